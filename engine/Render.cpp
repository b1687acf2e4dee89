// The render pass: one walk of the two scenes in hierarchy order collects what to draw with
// the state each object inherits (transform, canvas-group alpha, mask), then a sort by
// sorting order (ties keep hierarchy order) and one Draw call each.
#include "engine/Render.h"

#include <algorithm>

#include "engine/Engine.h"

namespace engine {

namespace {
// The result applies b first and then a, so the parent goes on the left. With a parent of scale 2
// at x 10 and a child at x 3, tx is 2 * 3 + 10 = 16.
Affine2 Compose(const Affine2& a, const Affine2& b) {
    return {a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
            a.m10 * b.m00 + a.m11 * b.m10, a.m10 * b.m01 + a.m11 * b.m11,
            a.m00 * b.tx + a.m01 * b.ty + a.tx, a.m10 * b.tx + a.m11 * b.ty + a.ty};
}

// Transforms all four corners, since rotation or a negative scale can make any of them the
// outermost. A 2 by 2 box turned 45 degrees comes out about 2.83 wide.
Rect BoundsOf(const Affine2& world, Vec2 center, Vec2 size) {
    const Vec2 h = size * 0.5f;
    const Vec2 corners[4] = {world.Apply({center.x - h.x, center.y - h.y}), world.Apply({center.x + h.x, center.y - h.y}),
                             world.Apply({center.x - h.x, center.y + h.y}), world.Apply({center.x + h.x, center.y + h.y})};
    Vec2 lo = corners[0], hi = corners[0];
    for (const Vec2& c : corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
    }
    return {{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2}, {hi.x - lo.x, hi.y - lo.y}};
}

Rect FromEdges(float left, float right, float bottom, float top) {
    return {{(left + right) / 2, (bottom + top) / 2}, {right - left, top - bottom}};
}

// The part of `box` outside `mask`, as one rect: exact when the mask spans the box across one
// axis; otherwise the larger side that remains. False when nothing remains.
bool Outside(const Rect& box, const Rect& mask, Rect& out) {
    if (!box.Overlaps(mask)) {
        out = box;
        return true;
    }
    struct Side {
        float area;
        Rect rect;
    };
    const float w = box.size.x, h = box.size.y;
    // One strip per side of the mask; max gives area 0 where the mask reaches past the box. For a
    // box 0..10 by 0..4 and a mask covering x -1..6 and the full height, left is 0 and right is 4
    // * 4 = 16, so out becomes x 6..10. A strip of area 0 may have a negative size, but the area
    // test below keeps it from being returned.
    const Side sides[4] = {
        {std::max(0.0f, mask.Left() - box.Left()) * h, FromEdges(box.Left(), mask.Left(), box.Bottom(), box.Top())},
        {std::max(0.0f, box.Right() - mask.Right()) * h, FromEdges(mask.Right(), box.Right(), box.Bottom(), box.Top())},
        {std::max(0.0f, mask.Bottom() - box.Bottom()) * w, FromEdges(box.Left(), box.Right(), box.Bottom(), mask.Bottom())},
        {std::max(0.0f, box.Top() - mask.Top()) * w, FromEdges(box.Left(), box.Right(), mask.Top(), box.Top())},
    };
    const Side* best = &sides[0];
    for (const Side& s : sides)
        if (s.area > best->area) best = &s;
    if (best->area <= 0) return false;
    out = best->rect;
    return true;
}

Rect Intersect(const Rect& a, const Rect& b) {
    const float left = std::max(a.Left(), b.Left()), right = std::min(a.Right(), b.Right());
    const float bottom = std::max(a.Bottom(), b.Bottom()), top = std::min(a.Top(), b.Top());
    // Masks that do not meet give a rect of size zero, not a negative one, so the state stays
    // masked with nothing left to show.
    if (right <= left || top <= bottom) return {{left, bottom}, {0, 0}};
    return {{(left + right) / 2, (bottom + top) / 2}, {right - left, top - bottom}};
}
}  // namespace

// One non-zero component is enough to use size as it stands: (5, 0) means height 0, not the
// sprite's own height.
Vec2 SpriteRenderer::DrawSize() const {
    if (size.x != 0 || size.y != 0) return size;
    return sprite ? sprite->NaturalSize() : Vec2{};
}

bool SpriteRenderer::MaskBounds(const RenderState& state, Rect& bounds) const {
    if (maskInteraction == MaskInteraction::None || !sprite) return false;
    const Vec2 s = DrawSize();
    // The pivot is a fraction of the size measured from the centre: pivot.x 0.5 on a width of 2
    // puts the box centre at local x -1.
    bounds = BoundsOf(state.world, {-sprite->pivot.x * s.x, -sprite->pivot.y * s.y}, s);
    return true;
}

void SpriteRenderer::Draw(DrawList& out, const RenderState& state) {
    if (!enabled() || !sprite) return;
    Rect clip = state.mask;
    if (state.masked && maskInteraction == MaskInteraction::VisibleOutsideMask) {
        Rect bounds;
        // The result can be ignored: the sprite and the interaction were checked above, so bounds
        // is filled in.
        MaskBounds(state, bounds);
        if (!Outside(bounds, state.mask, clip)) return;   // wholly hidden
    }
    DrawCommand& c = out.commands.emplace_back();
    SetSpriteSource(c, *sprite);
    c.size = DrawSize();
    c.pivot = sprite->pivot;
    c.transform = state.world;
    // Negating the first column mirrors local x before the world transform; tx and ty stay, so the
    // object keeps its place.
    if (flipX) {
        c.transform.m00 = -c.transform.m00;
        c.transform.m10 = -c.transform.m10;
    }
    if (flipY) {
        c.transform.m01 = -c.transform.m01;
        c.transform.m11 = -c.transform.m11;
    }
    c.color = color;
    c.color.a *= state.alpha;
    c.clipped = state.masked && maskInteraction != MaskInteraction::None;
    c.clip = clip;
}

void CanvasGroup::Enter(RenderState& state) const {
    if (!enabled()) return;
    state.alpha *= std::clamp(alpha, 0.0f, 1.0f);
}

Rect SpriteMask::WorldRect() const { return BoundsOf(transform().LocalToWorld(), offset, size); }

// A scene-wide mask must not set masked here, or ApplySceneWideMasks would skip everything beneath
// it. Collect gathers it instead.
void SpriteMask::Enter(RenderState& state) const {
    if (!enabled() || sceneWide) return;
    const Rect mine = BoundsOf(state.world, offset, size);
    state.mask = state.masked ? Intersect(state.mask, mine) : mine;
    state.masked = true;
}

const DrawList& Renderer::Build(Engine& engine) {
    items_.clear();
    sceneMasks_.clear();
    list_.commands.clear();
    list_.viewHeight = engine.ViewHeight();
    list_.clearColor = clearColor;
    sequence_ = 0;
    const RenderState top;
    for (const Scene* scene : {&engine.scenes().ActiveScene(), &engine.scenes().PersistentScene()})
        for (const GameObject* root : scene->roots()) Collect(*root, top);
    // Has to wait until both scenes are walked, as a mask may come later in the hierarchy than the
    // renderers it clips, and has to precede Draw, which reads the mask from the state.
    ApplySceneWideMasks();
    // std::sort is not stable; the unique sequence number is what keeps hierarchy order among
    // equal sorting orders.
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });
    for (Item& item : items_) item.renderable->Draw(list_, item.state);
    return list_;
}

void Renderer::ApplySceneWideMasks() {
    if (sceneMasks_.empty()) return;
    for (Item& item : items_) {
        Rect bounds;
        if (item.state.masked || !item.renderable->MaskBounds(item.state, bounds)) continue;
        // Masks are tried in the order Collect met them, and the first overlap wins; they are not
        // intersected with each other.
        for (const Rect& mask : sceneMasks_)
            if (mask.Overlaps(bounds)) {
                item.state.masked = true;
                item.state.mask = mask;
                break;
            }
    }
}

void Renderer::Collect(const GameObject& object, const RenderState& parent) {
    if (!object.activeInHierarchy()) return;
    // Works on a copy, so what this object changes reaches its children but not its siblings.
    RenderState state = parent;
    state.world = Compose(parent.world, object.transform.LocalMatrix());
    // Every scope runs before any renderable is recorded, so a mask or group also affects
    // renderers on its own object, whatever the order of the components.
    for (const IRenderScope* scope : object.renderScopes()) {
        scope->Enter(state);
        if (auto* mask = dynamic_cast<const SpriteMask*>(scope); mask && mask->sceneWide && mask->enabled())
            sceneMasks_.push_back(BoundsOf(state.world, mask->offset, mask->size));
    }
    for (IRenderable* r : object.renderables()) items_.push_back({r->SortingOrder(), sequence_++, r, state});
    for (const Transform* child : object.transform.children()) Collect(child->gameObject(), state);
}

}  // namespace engine
