/*
 * Draws images and labels, keeps slider values and visuals in step, and turns each frame's pointer
 * events into handler calls. A press hit-tests the active and persistent scenes for the topmost
 * image, then climbs its parents to an object with a pointer handler and remembers that object per
 * pointer. The lift goes to the remembered object wherever the pointer ends up, and a click
 * follows if a fresh hit test still finds it. Touch groups act in two places: the hit test skips
 * whole subtrees, while buttons ask about their ancestors when called.
 */
#include "engine/UI.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"

namespace engine {

namespace {
// Brings a world point into an object's local space; false when the object is squashed flat
// (scale 0 on an axis), which nothing can touch.
bool ToLocal(const Transform& transform, Vec2 world, Vec2& local) {
    // Undoes the translation, then applies the inverse of the 2x2 part. With scale 2 and origin
    // (10, 0), world (14, 6) gives det 4 and local (2, 3).
    const Affine2 m = transform.LocalToWorld();
    const float det = m.m00 * m.m11 - m.m01 * m.m10;
    if (det == 0 || !std::isfinite(det)) return false;
    const float x = world.x - m.tx, y = world.y - m.ty;
    local = {(m.m11 * x - m.m01 * y) / det, (-m.m10 * x + m.m00 * y) / det};
    return true;
}

template <class F> void ForEachPointerHandler(GameObject& object, F&& visit) {
    // Handlers may add components; the object's list is read by index, up to its old length.
    IPointerHandler* found[8];
    int count = 0;
    object.ForEachComponent([&](Component& c) {
        // Handlers are gathered before any is called, so changes to the component list cannot
        // disturb the walk. The first eight take part; further ones get no call.
        if (auto* h = dynamic_cast<IPointerHandler*>(&c); h && count < 8) found[count++] = h;
    });
    for (int i = 0; i < count; ++i) visit(*found[i]);
}

bool HasPointerHandler(const GameObject& object) {
    bool has = false;
    object.ForEachComponent([&](Component& c) { has = has || dynamic_cast<IPointerHandler*>(&c) != nullptr; });
    return has;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
Vec2 Image::DrawSize() const {
    // One nonzero axis is enough for the explicit size to win, so (0, 20) stays as it is and Draw
    // then emits nothing.
    if (size.x != 0 || size.y != 0) return size;
    return sprite ? sprite->NaturalSize() : Vec2{};
}

void Image::Draw(DrawList& out, const RenderState& state) {
    if (!enabled()) return;
    const Vec2 drawSize = DrawSize();
    if (drawSize.x == 0 || drawSize.y == 0) return;
    DrawCommand& c = out.commands.emplace_back();
    if (sprite)
        SetSpriteSource(c, *sprite);
    else
        c.kind = DrawCommand::Kind::Quad;
    c.size = drawSize;
    c.pivot = pivot;
    c.transform = state.world;
    c.color = color;
    // The group alpha scales the command's colour, leaving the image's own colour untouched from
    // frame to frame.
    c.color.a *= state.alpha;
}

bool Image::Contains(Vec2 world) const {
    Vec2 local;
    if (!ToLocal(transform(), world, local)) return false;
    const Vec2 s = DrawSize();
    // The pivot is a fraction of the size measured from the centre, so the rectangle's centre lies
    // opposite it. Pivot (-0.5, -0.5) with size (100, 40) puts the centre at (50, 20), covering
    // 0..100 by 0..40, edges included.
    const Vec2 center{-pivot.x * s.x, -pivot.y * s.y};
    return std::abs(local.x - center.x) <= s.x / 2 && std::abs(local.y - center.y) <= s.y / 2;
}

void Text::Draw(DrawList& out, const RenderState& state) {
    if (!enabled() || text.empty()) return;
    DrawCommand& c = out.commands.emplace_back();
    c.kind = DrawCommand::Kind::Text;
    c.text = text;
    c.fontSize = fontSize;
    c.align = alignment;
    c.size = size;
    c.fitWidth = fitWidth;
    c.transform = state.world;
    c.color = color;
    c.color.a *= state.alpha;
}

// ---------------------------------------------------------------------------------------------
bool GroupsAllowInteraction(const GameObject& object) {
    // The walk starts at the object itself and goes to the root; a single forbidding group is
    // enough, and no group further down can override it.
    for (const Transform* t = &object.transform; t; t = t->parent()) {
        bool allowed = true;
        t->gameObject().ForEachComponent([&](Component& c) {
            if (auto* g = dynamic_cast<TouchGroup*>(&c); g && g->enabled() && !g->interactable) allowed = false;
        });
        if (!allowed) return false;
    }
    return true;
}

void Button::Awake() { engine().Extension<PointerDispatcher>(); }

bool Button::IsInteractable() const { return interactable && GroupsAllowInteraction(gameObject()); }

void Button::OnPointerDown(const PointerEvent& event) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    // Pointer 2 sets bit value 4. The bit is set before the listeners run, so IsPressed already
    // reads true inside onPress.
    pressedBy_ |= 1u << event.pointer;
    onPress.Invoke();
}

void Button::OnPointerUp(const PointerEvent& event) {
    const unsigned bit = 1u << event.pointer;
    // Interactability is not asked here, so a button switched off by its flag or a group while
    // held still gets its onRelease. A press that was refused, or wiped by OnDisable, has no bit
    // and releases nothing.
    if (!(pressedBy_ & bit)) return;
    pressedBy_ &= ~bit;
    onRelease.Invoke();
}

void Button::OnPointerClick(const PointerEvent&) {
    // Checked anew because the dispatcher sends the lift first, and an onRelease listener may have
    // turned the button off.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

// ---------------------------------------------------------------------------------------------
float Slider::Clamp(float v) const {
    // Rounding comes before the limits, so the limits have the last word. If min exceeds max for a
    // while, as when both are being moved up, the result is min.
    if (wholeNumbers) v = std::round(v);
    return std::max(min_, std::min(v, max_));
}

float Slider::normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0; }

void Slider::Apply(float v, bool notify) {
    // Without this, the comparisons in Clamp would turn NaN into the minimum.
    if (std::isnan(v)) return;
    const float clamped = Clamp(v);
    if (clamped == value_) return;
    // Value and visuals are updated before the event, so listeners see the new state.
    value_ = clamped;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) { Apply(v, true); }
void Slider::SetValueWithoutNotify(float v) { Apply(v, false); }

void Slider::SetMinValue(float min) {
    min_ = min;
    Apply(value_, true);
    // Apply returns early when the value stands, yet its fraction still shifts: value 5 in 0..10
    // is at 0.5, but at 1/6 once min is 4.
    UpdateVisuals();
}

void Slider::SetMaxValue(float max) {
    max_ = max;
    Apply(value_, true);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const float k = normalizedValue();
    const float left = -length / 2;
    if (Image* fill = fillImage.Get()) {
        const float width = length * k;
        fill->size.x = width;
        // Places the fill so its left edge stays at the slider's left end whatever its pivot.
        // Length 200 at 0.25 gives width 50: x is -75 for a centred pivot and -100 for pivot x
        // -0.5, both spanning -100 to -50.
        fill->transform().localPosition.x = left + width / 2 + fill->pivot.x * width;
    }
    if (Transform* h = handle.Get()) h->localPosition.x = left + length * k;
}

// ---------------------------------------------------------------------------------------------
void PointerDispatcher::Visit(const GameObject& object, Vec2 world, Hit& best) {
    if (!object.activeInHierarchy()) return;
    bool blocked = false;
    object.ForEachComponent([&](Component& c) {
        if (auto* g = dynamic_cast<TouchGroup*>(&c); g && g->enabled() && !g->blocksRaycasts) blocked = true;
    });
    // Returning here drops the object's own images and its whole subtree.
    if (blocked) return;
    for (IRenderable* r : object.renderables()) {
        // Numbered before the filters, in visiting order; a later number wins a tie in sorting
        // order, while a higher sorting order wins outright.
        const std::uint32_t sequence = sequence_++;
        auto* image = dynamic_cast<Image*>(r);
        if (!image || !image->enabled() || !image->raycastTarget) continue;
        const bool above = !best.image || image->sortingOrder > best.order ||
                           (image->sortingOrder == best.order && sequence > best.sequence);
        if (above && image->Contains(world)) best = {image->sortingOrder, sequence, image};
    }
    for (const Transform* child : object.transform.children()) Visit(child->gameObject(), world, best);
}

Image* PointerDispatcher::RaycastAt(Engine& engine, Vec2 world) {
    Hit best;
    sequence_ = 0;
    // The persistent scene is visited second, so its images win ties against the active scene.
    for (const Scene* scene : {&engine.scenes().ActiveScene(), &engine.scenes().PersistentScene()})
        for (const GameObject* root : scene->roots()) Visit(*root, world, best);
    return best.image;
}

GameObject* PointerDispatcher::HandlerAt(Engine& engine, Vec2 world) {
    Image* hit = RaycastAt(engine, world);
    if (!hit) return nullptr;
    // Only the topmost image's ancestors are searched. An image with no handler above it therefore
    // shields whatever lies beneath, unless its raycastTarget is off.
    for (Transform* t = &hit->transform(); t; t = t->parent())
        if (HasPointerHandler(t->gameObject())) return &t->gameObject();
    return nullptr;
}

void PointerDispatcher::Press(Engine& engine, const InputEvent& event) {
    if (event.pointer < 0 || event.pointer >= Input::kMaxPointers) return;
    GameObject* target = HandlerAt(engine, event.position);
    // Stored before the handlers run, so one of them may already call CancelPress for this
    // pointer. A miss stores null, which clears the slot.
    pressed_[event.pointer] = target;
    if (!target) return;
    engine.input().Claim(event.pointer);
    const PointerEvent e{event.pointer, event.position, event.time};
    ForEachPointerHandler(*target, [&](IPointerHandler& h) { h.OnPointerDown(e); });
}

void PointerDispatcher::Lift(Engine& engine, const InputEvent& event) {
    if (event.pointer < 0 || event.pointer >= Input::kMaxPointers) return;
    GameObject* target = pressed_[event.pointer].Get();
    // Emptied before the callbacks, so neither CancelPress nor the sweep at the end of Step can
    // send a second lift.
    pressed_[event.pointer].Reset();
    if (!target || !target->activeInHierarchy()) return;
    const PointerEvent e{event.pointer, event.position, event.time};
    ForEachPointerHandler(*target, [&](IPointerHandler& h) { h.OnPointerUp(e); });
    // Tested again after OnPointerUp, which may have hidden the object or changed what lies under
    // the pointer.
    if (target->activeInHierarchy() && HandlerAt(engine, event.position) == target)
        ForEachPointerHandler(*target, [&](IPointerHandler& h) { h.OnPointerClick(e); });
}

void PointerDispatcher::CancelPress(int pointer) {
    if (pointer < 0 || pointer >= Input::kMaxPointers) return;
    GameObject* target = pressed_[pointer].Get();
    // With the slot empty, the pointer's real lift later finds no target and so produces no click.
    pressed_[pointer].Reset();
    if (!target || !target->activeInHierarchy()) return;
    const Input& input = engine_.input();
    const PointerEvent e{pointer, input.PointerPosition(pointer), engine_.platform().Now()};
    ForEachPointerHandler(*target, [&](IPointerHandler& h) { h.OnPointerUp(e); });
}

PointerDispatcher::PointerDispatcher(Engine& engine) : engine_(engine) {
    engine.AddSystem(FramePhase::Input, *this);
}

// The engine must still be alive here, since the dispatcher takes itself off its system list.
PointerDispatcher::~PointerDispatcher() { engine_.RemoveSystem(*this); }

void PointerDispatcher::Step(Engine& engine) {
    Input& input = engine.input();
    // Events are handled in list order, so a press and lift within one frame still make a click.
    for (const InputEvent& event : input.Events()) {
        if (event.kind == InputEvent::Kind::PointerDown) Press(engine, event);
        else if (event.kind == InputEvent::Kind::PointerUp) Lift(engine, event);
    }
    // A pointer let go without an event of its own (focus lost) lifts without a click.
    for (int p = 0; p < Input::kMaxPointers; ++p) {
        if (!pressed_[p] || input.GetPointer(p)) continue;
        GameObject* target = pressed_[p].Get();
        pressed_[p].Reset();
        if (!target->activeInHierarchy()) continue;
        const PointerEvent e{p, input.PointerPosition(p), input.Pointer(p)->liftTime};
        ForEachPointerHandler(*target, [&](IPointerHandler& h) { h.OnPointerUp(e); });
    }
}

}  // namespace engine
