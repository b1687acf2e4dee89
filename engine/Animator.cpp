/*
 * Plays sprite animations driven by a state machine. StateMachine turns a controller's named
 * transitions into indexes once, then each Step() either takes one transition or advances the
 * clock and picks the frame. Animator puts that frame on a SpriteRenderer or an Image, and
 * AnimatorSystem ticks the enabled animators in the Late phase. Parameters set between ticks take
 * effect at the next Step(), while Play() switches state and shows its frame straight away.
 */
#include "engine/Animator.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/Render.h"
#include "engine/UI.h"

namespace engine {

StateMachine::StateMachine(std::shared_ptr<const AnimatorController> controller)
    : controller_(std::move(controller)) {
    if (!controller_) return;
    for (const AnimatorParameter& p : controller_->parameters) {
        parameterNames_.push_back(p.name);
        values_.push_back(p.value);
    }
    // Parameters must be loaded before this loop, since ParameterIndex() searches them. An empty
    // source name becomes -1, which Step() reads as "from any state".
    for (const AnimatorTransition& t : controller_->transitions) {
        const int from = t.from.empty() ? -1 : StateIndex(t.from);
        const int to = StateIndex(t.to);
        if ((!t.from.empty() && from < 0) || to < 0) {
            spdlog::error("animator: transition '{}' -> '{}' names an unknown state; left out",
                          t.from.empty() ? "(any)" : t.from, t.to);
            continue;
        }
        Transition compiled{from, to, {}, t.atEnd, t.toSelf};
        bool valid = true;
        for (const AnimatorCondition& c : t.conditions) {
            const int parameter = ParameterIndex(c.parameter);
            if (parameter < 0) {
                spdlog::error("animator: transition to '{}' tests unknown parameter '{}'; left out", t.to, c.parameter);
                valid = false;
                break;
            }
            compiled.conditions.push_back({parameter, c.test, c.value});
        }
        // One unknown parameter drops the whole transition; keeping it without that condition
        // would let it fire too easily.
        if (valid) transitions_.push_back(std::move(compiled));
    }
    if (!controller_->states.empty()) Enter(0);
}

int StateMachine::ParameterIndex(std::string_view name) const {
    for (std::size_t i = 0; i < parameterNames_.size(); ++i)
        if (parameterNames_[i] == name) return static_cast<int>(i);
    return -1;
}

int StateMachine::StateIndex(std::string_view name) const {
    if (!controller_) return -1;
    const auto& states = controller_->states;
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

bool StateMachine::SetInteger(std::string_view name, int value) {
    const int i = ParameterIndex(name);
    if (i < 0) return false;
    values_[i] = value;
    return true;
}

int StateMachine::GetInteger(std::string_view name) const {
    const int i = ParameterIndex(name);
    // An unknown name reads as 0, the same as a parameter that holds 0.
    return i < 0 ? 0 : values_[i];
}

bool StateMachine::Play(std::string_view name) {
    const int i = StateIndex(name);
    if (i < 0) return false;
    Enter(i);
    return true;
}

// Restarts the clock even if the state is already current, so playing a running state starts it
// over.
void StateMachine::Enter(int state) {
    state_ = state;
    time_ = 0;
    frame_ = 0;
}

const AnimatorState* StateMachine::state() const {
    // Points into the controller, which the machine keeps alive through its shared pointer.
    return state_ < 0 ? nullptr : &controller_->states[static_cast<std::size_t>(state_)];
}

std::string_view StateMachine::stateName() const {
    const AnimatorState* s = state();
    return s ? std::string_view(s->name) : std::string_view();
}

const Sprite* StateMachine::frame() const {
    const AnimatorState* s = state();
    return s && !s->frames.empty() ? s->frames[static_cast<std::size_t>(frame_)] : nullptr;
}

bool StateMachine::finished() const {
    const AnimatorState* s = state();
    if (!s || s->loop) return false;
    // With no frames or no frame rate there is nothing to wait for, so an atEnd transition may
    // fire at the next Step().
    if (s->frames.empty() || s->fps <= 0) return true;
    return time_ * s->fps >= static_cast<float>(s->frames.size());
}

int StateMachine::FrameAt(float time) const {
    const AnimatorState* s = state();
    if (!s || s->frames.empty() || s->fps <= 0) return 0;
    const int count = static_cast<int>(s->frames.size());
    const int frame = static_cast<int>(std::floor(time * s->fps));
    // With 4 frames at 10 fps, 0.55 s is raw frame 5: a looping state shows frame 1, the other
    // kind stays on frame 3.
    return s->loop ? frame % count : std::min(frame, count - 1);
}

// All conditions have to pass, and an empty list passes. A looping state is never finished, so an
// atEnd transition cannot leave it.
bool StateMachine::Holds(const Transition& t) const {
    if (t.atEnd && !finished()) return false;
    for (const Condition& c : t.conditions) {
        const int v = values_[static_cast<std::size_t>(c.parameter)];
        switch (c.test) {
            case AnimatorCondition::Test::Equals: if (v != c.value) return false; break;
            case AnimatorCondition::Test::NotEqual: if (v == c.value) return false; break;
            case AnimatorCondition::Test::Greater: if (v <= c.value) return false; break;
            case AnimatorCondition::Test::Less: if (v >= c.value) return false; break;
        }
    }
    return true;
}

bool StateMachine::Step(float deltaTime) {
    if (state_ < 0) return false;
    const int before = frame_;
    bool changed = false;
    const Transition* taken = nullptr;
    // The first pass tries any-state transitions, the second those of the current state, so the
    // former win whatever their place in the list. Within a pass the first match wins, and at most
    // one is taken per step.
    for (int pass = 0; pass < 2 && !taken; ++pass)
        for (const Transition& t : transitions_) {
            const bool fromHere = pass == 0 ? t.from < 0 : t.from == state_;
            // Without the toSelf test, an any-state transition whose condition stays true would
            // restart its own target on each step.
            if (!fromHere || (t.from < 0 && t.to == state_ && !t.toSelf) || !Holds(t)) continue;
            taken = &t;
            break;
        }
    if (taken) {
        Enter(taken->to);
        // Needed because the old and new states may both be at frame 0 while their sprites differ.
        // The new state starts at time 0; this step's delta is not added.
        changed = true;
    } else {
        // A negative delta, for example from a negative speed, holds the clock and does not rewind
        // it.
        time_ += std::max(0.0f, deltaTime);
        // Keep a looping clock small so that float steps stay exact over a long play.
        const AnimatorState* s = state();
        if (s->loop && s->fps > 0 && !s->frames.empty()) {
            const float period = static_cast<float>(s->frames.size()) / s->fps;
            if (time_ >= period) time_ = std::fmod(time_, period);
        }
        frame_ = FrameAt(time_);
    }
    return changed || frame_ != before;
}

// ---------------------------------------------------------------------------------------------
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    // Replaces the whole machine, so parameters return to the new controller's starting values.
    machine_ = StateMachine(std::move(controller));
    Show();
}

void Animator::SetInteger(std::string_view name, int value) {
    if (!machine_.SetInteger(name, value))
        spdlog::warn("animator on '{}': no parameter '{}'", gameObject().name, name);
}

void Animator::Play(std::string_view state) {
    if (!machine_.Play(state)) {
        spdlog::warn("animator on '{}': no state '{}'", gameObject().name, state);
        return;
    }
    Show();
}

void Animator::Tick(float deltaTime, float unscaledDeltaTime) {
    // The sprite is written only when the state or frame changed, so a sprite set by other code
    // stays until then.
    if (machine_.Step((unscaledTime ? unscaledDeltaTime : deltaTime) * speed)) Show();
}

void Animator::Show() {
    const AnimatorState* s = machine_.state();
    const Sprite* sprite = machine_.frame();
    // A state without a frame leaves the last sprite in place.
    if (!s || !sprite) return;
    GameObject* target = &gameObject();
    if (!s->target.empty()) {
        Transform* t = transform().Find(s->target);
        if (!t) return;
        target = &t->gameObject();
    }
    if (auto* r = target->GetComponent<SpriteRenderer>()) r->sprite = sprite;
    else if (auto* image = target->GetComponent<Image>()) image->sprite = sprite;
}

void Animator::OnEnable() {
    engine().Extension<AnimatorSystem>().Add(*this);
    registered_ = true;
    // Shows the current frame at once, without waiting for the next tick.
    Show();
}

void Animator::OnDisable() {
    // Makes a second call, or one without a matching OnEnable(), do nothing.
    if (!registered_) return;
    registered_ = false;
    if (auto* system = engine().FindExtension<AnimatorSystem>()) system->Remove(*this);
}

// ---------------------------------------------------------------------------------------------
AnimatorSystem::AnimatorSystem(Engine& engine) : engine_(engine) {
    animators_.reserve(64);
    engine.AddSystem(FramePhase::Late, *this, kOrder);
}

AnimatorSystem::~AnimatorSystem() { engine_.RemoveSystem(*this); }

void AnimatorSystem::Add(Animator& animator) { animators_.push_back(&animator); }

// Empties the slot first, because erasing during Step() would shift the later animators and make
// the loop skip one. Outside Step() the slot is erased at once.
void AnimatorSystem::Remove(Animator& animator) {
    auto it = std::find(animators_.begin(), animators_.end(), &animator);
    if (it == animators_.end()) return;
    *it = nullptr;
    dirty_ = true;
    if (!stepping_) std::erase(animators_, nullptr), dirty_ = false;
}

void AnimatorSystem::Step(Engine& engine) {
    stepping_ = true;
    const float dt = engine.time().deltaTime(), real = engine.time().unscaledDeltaTime();
    // The count is fixed before the loop, so an animator added during a tick waits for the next
    // frame. Indexing also survives the vector reallocating, which iterators would not.
    const std::size_t count = animators_.size();
    for (std::size_t i = 0; i < count; ++i)
        if (Animator* a = animators_[i]) a->Tick(dt, real);
    stepping_ = false;
    // Sweeps out the slots that Remove() emptied during the loop.
    if (dirty_) std::erase(animators_, nullptr), dirty_ = false;
}

}  // namespace engine
