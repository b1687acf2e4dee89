/*
 * Moves transforms, colours, alphas and plain numbers toward an end value over time, using pooled
 * records. The makers at the end fill a record through Claim and return a handle through Launch;
 * each Step then lets Advance take the record from Waiting through Running to Ended. Callbacks may
 * start or kill tweens in the middle of this, so ending only marks a record, and Sweep frees the
 * slots once depth_, the count of nested walks and callbacks, is back at 0. Built with an engine,
 * the object is stepped in the Late phase; built without one, it moves only when Step is called
 * with the frame times.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/Render.h"
#include "engine/UI.h"

namespace engine {

// Maps progress to the share of the way travelled. The ends are returned exactly, so rounding in a
// curve never shows there, while the back eases leave the 0 to 1 range in between.
float Evaluate(Ease ease, float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    constexpr float pi = std::numbers::pi_v<float>;
    constexpr float c1 = 1.70158f;   // the usual 10% overshoot of the back eases
    constexpr float c3 = c1 + 1;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * pi / 2);
        case Ease::OutSine: return std::sin(t * pi / 2);
        case Ease::InOutSine: return -(std::cos(pi * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2 - t);
        // Two half-parabolas that meet at 0.5. At t = 0.75 the second gives 1 - 0.5 * 0.5 / 2 =
        // 0.875.
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: {
            const float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4 * t * t * t;
            const float u = 2 - 2 * t;
            return 1 - u * u * u / 2;
        }
        // Dips below 0 first: at t = 0.5 it is about -0.088, so the value backs away from its end
        // before setting off.
        case Ease::InBack: return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: {
            const float u = t - 1;
            // The mirror image of InBack: at t = 0.5 it is about 1.088, past the end, before it
            // settles on 1.
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
struct Tweens::Record {
    // Raised each time Sweep frees the slot, so a handle to an earlier tween in the same slot no
    // longer matches.
    std::uint32_t generation = 1;
    Phase phase = Phase::Free;
    Property property = Property::Float;
    Ease ease = kDefaultEase;
    bool relative = false;
    bool unscaled = false;
    int count = 0;
    // Read and Write cast this back to a concrete type chosen by `property`, so the two must be
    // set as a matching pair.
    void* target = nullptr;
    const void* key = nullptr;            // what Kill matches
    const GameObject* owner = nullptr;    // whose death ends the tween; may be null
    ObjectHandle ownerHandle;
    const ObjectRegistry* registry = nullptr;
    // `end` is what the caller asked for; `from` and `to` are the real start and finish, worked
    // out by Capture when the delay is over. Only the first `count` floats are used.
    float from[4] = {}, to[4] = {}, end[4] = {};
    // `elapsed` counts the delay too, so the time spent moving is elapsed minus delay.
    float delay = 0, duration = 0, elapsed = 0;
    std::function<void()> onComplete;
    std::function<void(float)> onFloat;
    std::function<void(int)> onInt;
};

// Records live in separately allocated blocks so they never move. A Record reference held across a
// callback stays good even when that callback starts enough tweens to add a block.
struct Tweens::Block {
    static constexpr std::uint32_t kSize = 64;
    Record records[kSize];
};

Tweens::Tweens() { order_.reserve(Block::kSize); }

Tweens::Tweens(Engine& engine) : Tweens() {
    engine_ = &engine;
    engine.AddSystem(FramePhase::Late, *this);
}

Tweens::~Tweens() {
    if (engine_) engine_->RemoveSystem(*this);
}

void Tweens::Step(Engine& engine) { Step(engine.time().deltaTime(), engine.time().unscaledDeltaTime()); }

Tweens::Record& Tweens::At(std::uint32_t index) const {
    // Index 70 is record 6 of block 1.
    return blocks_[index / Block::kSize]->records[index % Block::kSize];
}

Tweens::Record* Tweens::Find(TweenHandle tween) const {
    if (!tween || tween.index >= blocks_.size() * Block::kSize) return nullptr;
    Record& r = At(tween.index);
    // A record that has ended but not been swept still has its old generation, so the phase is
    // tested as well.
    return r.generation == tween.generation && (r.phase == Phase::Waiting || r.phase == Phase::Running) ? &r
                                                                                                         : nullptr;
}

bool Tweens::Alive(const Record& r) const {
    if (!r.registry) return true;
    // The registry is asked first because `owner` may point to an object already gone; only a live
    // handle makes it right to follow the pointer.
    return r.registry->IsAlive(r.ownerHandle) && !r.owner->IsDestroying();
}

// ---------------------------------------------------------------------------------------------
std::uint32_t Tweens::Claim(Property property, void* target, const void* key, const GameObject* owner,
                            const float* end, int count, float duration, TweenOptions&& options) {
    if (free_.empty()) {
        const auto first = static_cast<std::uint32_t>(blocks_.size() * Block::kSize);
        blocks_.push_back(std::make_unique<Block>());
        // Pushed from high to low, so slots are taken from the back in rising order: 0, 1, 2 and
        // so on.
        for (std::uint32_t i = Block::kSize; i-- > 0;) free_.push_back(first + i);
    }
    const std::uint32_t index = free_.back();
    free_.pop_back();
    Record& r = At(index);
    r.phase = Phase::Waiting;
    r.property = property;
    r.ease = options.ease;
    r.relative = options.relative;
    r.unscaled = options.unscaledTime;
    r.count = count;
    r.target = target;
    r.key = key;
    r.owner = owner;
    r.ownerHandle = owner ? owner->handle() : ObjectHandle{};
    r.registry = owner ? &RegistryOf(*owner) : nullptr;
    std::copy(end, end + count, r.end);
    // Negative times become 0, and so does NaN, since the comparison with it fails and max keeps
    // its first argument.
    r.delay = std::max(0.0f, options.delay);
    r.duration = std::max(0.0f, duration);
    r.elapsed = 0;
    r.onComplete = std::move(options.onComplete);
    order_.push_back(index);
    return index;
}

TweenHandle Tweens::Launch(std::uint32_t index) {
    Record& r = At(index);
    // Taken before anything runs, because the Sweep below may free the slot and raise its
    // generation. The handle of an instant tween is then already inactive when the caller gets it.
    const TweenHandle handle{index, r.generation};
    // A tween with no delay and no duration takes effect at once, callbacks included, rather than
    // at the next Step.
    if (r.delay == 0 && r.duration == 0) {
        ++depth_;
        Advance(index, 0);
        --depth_;
        if (depth_ == 0) Sweep();
    }
    return handle;
}

// Fetches the target's present value in the layout Write expects, filling as many floats as the
// maker gave for `count`.
void Tweens::Read(const Record& r, float* out) const {
    auto put3 = [out](Vec3 v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; };
    auto put4 = [out](Color c) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; };
    switch (r.property) {
        case Property::Position: put3(static_cast<Transform*>(r.target)->position()); break;
        case Property::LocalPosition: put3(static_cast<Transform*>(r.target)->localPosition); break;
        case Property::LocalX: out[0] = static_cast<Transform*>(r.target)->localPosition.x; break;
        case Property::LocalY: out[0] = static_cast<Transform*>(r.target)->localPosition.y; break;
        case Property::Scale: put3(static_cast<Transform*>(r.target)->localScale); break;
        case Property::SpriteColor: put4(static_cast<SpriteRenderer*>(r.target)->color); break;
        case Property::SpriteAlpha: out[0] = static_cast<SpriteRenderer*>(r.target)->color.a; break;
        case Property::ImageColor: put4(static_cast<Image*>(r.target)->color); break;
        case Property::ImageAlpha: out[0] = static_cast<Image*>(r.target)->color.a; break;
        case Property::GroupAlpha: out[0] = static_cast<CanvasGroup*>(r.target)->alpha; break;
        case Property::Float:
        case Property::Int: out[0] = r.from[0]; break;   // numbers start where they were told
    }
}

void Tweens::Write(std::uint32_t index, const float* v) {
    Record& r = At(index);
    auto vec3 = [v] { return Vec3{v[0], v[1], v[2]}; };
    auto color = [v] { return Color{v[0], v[1], v[2], v[3]}; };
    switch (r.property) {
        case Property::Position: static_cast<Transform*>(r.target)->SetPosition(vec3()); break;
        case Property::LocalPosition: static_cast<Transform*>(r.target)->localPosition = vec3(); break;
        // Only one axis is touched, so MoveLocalX and MoveLocalY can run on the same transform
        // together. A MoveLocal beside them would write all three.
        case Property::LocalX: static_cast<Transform*>(r.target)->localPosition.x = v[0]; break;
        case Property::LocalY: static_cast<Transform*>(r.target)->localPosition.y = v[0]; break;
        case Property::Scale: static_cast<Transform*>(r.target)->localScale = vec3(); break;
        case Property::SpriteColor: static_cast<SpriteRenderer*>(r.target)->color = color(); break;
        case Property::SpriteAlpha: static_cast<SpriteRenderer*>(r.target)->color.a = v[0]; break;
        case Property::ImageColor: static_cast<Image*>(r.target)->color = color(); break;
        case Property::ImageAlpha: static_cast<Image*>(r.target)->color.a = v[0]; break;
        case Property::GroupAlpha: static_cast<CanvasGroup*>(r.target)->alpha = v[0]; break;
        case Property::Float:
            if (r.onFloat) {
                // The raised depth holds off Sweep, which would otherwise destroy this very
                // function while it runs if the callback killed its own tween.
                ++depth_;
                r.onFloat(v[0]);
                --depth_;
            }
            break;
        case Property::Int:
            if (r.onInt) {
                ++depth_;
                // Rounds to the nearest whole number, halves away from zero: 2.4 gives 2 and 2.5
                // gives 3.
                r.onInt(static_cast<int>(std::lround(v[0])));
                --depth_;
            }
            break;
    }
}

// The start is read when the delay ends, not when the tween was made, so it picks up whatever
// moved the target meanwhile. A relative tween starting at 10 with an end of 5 runs to 15.
void Tweens::Capture(Record& r) {
    Read(r, r.from);
    for (int i = 0; i < r.count; ++i) r.to[i] = r.relative ? r.from[i] + r.end[i] : r.end[i];
    r.phase = Phase::Running;
}

void Tweens::Advance(std::uint32_t index, float dt) {
    Record& r = At(index);
    if (r.phase != Phase::Waiting && r.phase != Phase::Running) return;
    // A tween whose owner is gone ends quietly: no last write and no onComplete, as its target may
    // no longer exist.
    if (!Alive(r)) {
        End(r);
        return;
    }
    r.elapsed += dt;
    if (r.phase == Phase::Waiting) {
        if (r.elapsed < r.delay) return;
        Capture(r);
    }
    // Time beyond the delay is not lost: with a delay of 0.5 and 0.6 elapsed, the tween is already
    // 0.1 into its run.
    const float run = r.elapsed - r.delay;
    // Lands exactly on `to` instead of a rounded value. A zero duration always ends here, which
    // keeps the division below from dividing by 0.
    if (run >= r.duration) {
        float values[4];
        std::copy(r.to, r.to + r.count, values);
        Write(index, values);
        Complete(index);
        return;
    }
    const float k = Evaluate(r.ease, run / r.duration);
    float values[4];
    for (int i = 0; i < r.count; ++i) values[i] = r.from[i] + (r.to[i] - r.from[i]) * k;
    Write(index, values);
}

void Tweens::Complete(std::uint32_t index) {
    Record& r = At(index);
    if (r.phase != Phase::Running) return;   // a callback already ended it
    // Ended before the callback runs, so the callback sees the tween as inactive and killing the
    // same target from inside cannot complete it twice.
    End(r);
    std::function<void()> done = std::move(r.onComplete);
    r.onComplete = nullptr;
    if (done) {
        ++depth_;
        done();
        --depth_;
    }
}

// The record keeps its callbacks and its place in order_ until Sweep, since this may be called
// from inside one of them.
void Tweens::End(Record& r) {
    r.phase = Phase::Ended;
    dirty_ = true;
}

// Ended records give their slots back only when no callback can be running on them.
void Tweens::Sweep() {
    if (!dirty_) return;
    dirty_ = false;
    std::size_t kept = 0;
    for (std::uint32_t index : order_) {
        Record& r = At(index);
        if (r.phase != Phase::Ended) {
            // Live entries slide down over ended ones in place, which keeps the order in which the
            // tweens were made. Where two write the same property, the later one still has the
            // last word.
            order_[kept++] = index;
            continue;
        }
        // Dropping the functions also releases whatever they captured, which would otherwise live
        // until the slot was used again.
        r.onComplete = nullptr;
        r.onFloat = nullptr;
        r.onInt = nullptr;
        r.target = nullptr;
        r.owner = nullptr;
        r.registry = nullptr;
        r.phase = Phase::Free;
        // Generation 0 is skipped when the counter wraps, so a slot in use never carries it.
        if (++r.generation == 0) r.generation = 1;
        free_.push_back(index);
    }
    order_.resize(kept);
}

void Tweens::Step(float deltaTime, float unscaledDeltaTime) {
    ++depth_;
    // Tweens made by callbacks during this step are appended and wait for the next one.
    const std::size_t count = order_.size();
    // Goes by index because a callback may append to order_ and move its storage. Nothing is
    // removed during the walk, since depth_ is above 0.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t index = order_[i];
        Advance(index, At(index).unscaled ? unscaledDeltaTime : deltaTime);
    }
    --depth_;
    if (depth_ == 0) Sweep();
}

// ---------------------------------------------------------------------------------------------
int Tweens::KillMatching(const void* key, const GameObject* owner, bool complete) {
    int stopped = 0;
    ++depth_;
    const std::size_t count = order_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t index = order_[i];
        Record& r = At(index);
        if (r.phase != Phase::Waiting && r.phase != Phase::Running) continue;
        // Matching by owner reaches the tweens of all the object's components. A number tween made
        // without an owner has neither key nor registry, so only its handle or KillAll can stop
        // it.
        const bool match = key ? r.key == key : (r.registry && r.ownerHandle == owner->handle());
        if (!match) continue;
        ++stopped;
        if (complete && Alive(r)) {
            // A tween still in its delay has no `to` yet; without this the jump to the end would
            // write zeros.
            if (r.phase == Phase::Waiting) Capture(r);
            float values[4];
            std::copy(r.to, r.to + r.count, values);
            Write(index, values);
            // Only a completing kill runs onComplete; a plain kill leaves the target where it is
            // and calls nothing.
            Complete(index);
        } else {
            End(r);
        }
    }
    --depth_;
    if (depth_ == 0) Sweep();
    return stopped;
}

int Tweens::Kill(const Transform& target, bool complete) { return KillMatching(&target, nullptr, complete); }
int Tweens::Kill(const Component& target, bool complete) { return KillMatching(&target, nullptr, complete); }
int Tweens::Kill(const GameObject& object, bool complete) { return KillMatching(nullptr, &object, complete); }

// False means the handle was stale or its tween had already ended. Otherwise it acts like
// KillMatching on a single record.
bool Tweens::Kill(TweenHandle tween, bool complete) {
    Record* r = Find(tween);
    if (!r) return false;
    ++depth_;
    if (complete && Alive(*r)) {
        if (r->phase == Phase::Waiting) Capture(*r);
        float values[4];
        std::copy(r->to, r->to + r->count, values);
        Write(tween.index, values);
        // The write above may have run a callback that killed this tween; Complete then finds it
        // no longer Running and does not call onComplete.
        Complete(tween.index);
    } else {
        End(*r);
    }
    --depth_;
    if (depth_ == 0) Sweep();
    return true;
}

// Stops everything where it stands, without final values or onComplete. Called from a callback, it
// leaves the freeing to the outermost walk.
void Tweens::KillAll() {
    for (std::uint32_t index : order_) {
        Record& r = At(index);
        if (r.phase == Phase::Waiting || r.phase == Phase::Running) End(r);
    }
    if (depth_ == 0) Sweep();
}

bool Tweens::IsActive(TweenHandle tween) const { return Find(tween) != nullptr; }

// A tween still waiting out its delay counts too. The scan covers all tweens, so its cost grows
// with their number.
bool Tweens::IsTweening(const Transform& target) const {
    return std::any_of(order_.begin(), order_.end(), [&](std::uint32_t i) {
        const Record& r = At(i);
        return r.key == &target && (r.phase == Phase::Waiting || r.phase == Phase::Running);
    });
}

bool Tweens::IsTweening(const Component& target) const {
    return std::any_of(order_.begin(), order_.end(), [&](std::uint32_t i) {
        const Record& r = At(i);
        return r.key == &target && (r.phase == Phase::Waiting || r.phase == Phase::Running);
    });
}

// ---------------------------------------------------------------------------------------------
// The public makers: each names its property, its target and how many floats it moves.

TweenHandle Tweens::Move(Transform& t, Vec3 end, float duration, TweenOptions options) {
    const float v[3] = {end.x, end.y, end.z};
    return Launch(Claim(Property::Position, &t, &t, &t.gameObject(), v, 3, duration, std::move(options)));
}

TweenHandle Tweens::MoveLocal(Transform& t, Vec3 end, float duration, TweenOptions options) {
    const float v[3] = {end.x, end.y, end.z};
    return Launch(Claim(Property::LocalPosition, &t, &t, &t.gameObject(), v, 3, duration, std::move(options)));
}

TweenHandle Tweens::MoveLocalX(Transform& t, float end, float duration, TweenOptions options) {
    // Passing the address of a parameter is fine because Claim copies the floats before it
    // returns.
    return Launch(Claim(Property::LocalX, &t, &t, &t.gameObject(), &end, 1, duration, std::move(options)));
}

TweenHandle Tweens::MoveLocalY(Transform& t, float end, float duration, TweenOptions options) {
    return Launch(Claim(Property::LocalY, &t, &t, &t.gameObject(), &end, 1, duration, std::move(options)));
}

TweenHandle Tweens::ScaleTo(Transform& t, Vec3 end, float duration, TweenOptions options) {
    const float v[3] = {end.x, end.y, end.z};
    return Launch(Claim(Property::Scale, &t, &t, &t.gameObject(), v, 3, duration, std::move(options)));
}

TweenHandle Tweens::ColorTo(SpriteRenderer& s, Color end, float duration, TweenOptions options) {
    const float v[4] = {end.r, end.g, end.b, end.a};
    // Converted to Component first, so the stored address equals the one Kill and IsTweening get
    // from a Component reference. The address of the derived object could differ from it.
    const Component* key = &s;
    return Launch(Claim(Property::SpriteColor, &s, key, &s.gameObject(), v, 4, duration, std::move(options)));
}

TweenHandle Tweens::ColorTo(Image& image, Color end, float duration, TweenOptions options) {
    const float v[4] = {end.r, end.g, end.b, end.a};
    const Component* key = &image;
    return Launch(Claim(Property::ImageColor, &image, key, &image.gameObject(), v, 4, duration, std::move(options)));
}

TweenHandle Tweens::FadeTo(SpriteRenderer& s, float alpha, float duration, TweenOptions options) {
    const Component* key = &s;
    return Launch(Claim(Property::SpriteAlpha, &s, key, &s.gameObject(), &alpha, 1, duration, std::move(options)));
}

TweenHandle Tweens::FadeTo(Image& image, float alpha, float duration, TweenOptions options) {
    const Component* key = &image;
    return Launch(Claim(Property::ImageAlpha, &image, key, &image.gameObject(), &alpha, 1, duration, std::move(options)));
}

TweenHandle Tweens::FadeTo(CanvasGroup& group, float alpha, float duration, TweenOptions options) {
    const Component* key = &group;
    return Launch(Claim(Property::GroupAlpha, &group, key, &group.gameObject(), &alpha, 1, duration, std::move(options)));
}

TweenHandle Tweens::Number(const Component* owner, float from, float to, float duration,
                           std::function<void(float)> onUpdate, TweenOptions options) {
    const std::uint32_t index = Claim(Property::Float, nullptr, owner, owner ? &owner->gameObject() : nullptr, &to, 1,
                                      duration, std::move(options));
    // Start value and callback go in between Claim and Launch, because Launch may run an instant
    // tween straight away and would otherwise find no callback to call.
    At(index).from[0] = from;
    At(index).onFloat = std::move(onUpdate);
    return Launch(index);
}

TweenHandle Tweens::Integer(const Component* owner, int from, int to, float duration,
                            std::function<void(int)> onUpdate, TweenOptions options) {
    // The count runs in floats, which hold every whole number exactly only up to 16777216.
    const auto end = static_cast<float>(to);
    const std::uint32_t index = Claim(Property::Int, nullptr, owner, owner ? &owner->gameObject() : nullptr, &end, 1,
                                      duration, std::move(options));
    At(index).from[0] = static_cast<float>(from);
    At(index).onInt = std::move(onUpdate);
    return Launch(index);
}

}  // namespace engine
