// The render pass: one walk of the two scenes in hierarchy order collects what to draw with
// the state each object inherits (transform, canvas-group alpha, mask), then a sort by
// sorting order (ties keep hierarchy order) and one Draw call each.
#include "engine/Render.h"

#include <algorithm>

#include "engine/Engine.h"

namespace engine {

namespace {
Affine2 Compose(const Affine2& a, const Affine2& b) {
    return {a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
            a.m10 * b.m00 + a.m11 * b.m10, a.m10 * b.m01 + a.m11 * b.m11,
            a.m00 * b.tx + a.m01 * b.ty + a.tx, a.m10 * b.tx + a.m11 * b.ty + a.ty};
}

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

Rect Intersect(const Rect& a, const Rect& b) {
    const float left = std::max(a.Left(), b.Left()), right = std::min(a.Right(), b.Right());
    const float bottom = std::max(a.Bottom(), b.Bottom()), top = std::min(a.Top(), b.Top());
    if (right <= left || top <= bottom) return {{left, bottom}, {0, 0}};
    return {{(left + right) / 2, (bottom + top) / 2}, {right - left, top - bottom}};
}
}  // namespace

Vec2 SpriteRenderer::DrawSize() const {
    if (size.x != 0 || size.y != 0) return size;
    if (!sprite) return {};
    const float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 1;
    return {sprite->width / ppu, sprite->height / ppu};
}

void SpriteRenderer::Draw(DrawList& out, const RenderState& state) {
    if (!enabled() || !sprite) return;
    DrawCommand& c = out.commands.emplace_back();
    c.kind = DrawCommand::Kind::Sprite;
    c.texture = sprite->texture;
    c.srcX = sprite->x;
    c.srcY = sprite->y;
    c.srcW = sprite->width;
    c.srcH = sprite->height;
    c.size = DrawSize();
    c.pivot = sprite->pivot;
    c.transform = state.world;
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
    c.clipped = state.masked && maskInteraction == MaskInteraction::VisibleInsideMask;
    c.clip = state.mask;
}

void CanvasGroup::Enter(RenderState& state) const {
    if (!enabled()) return;
    state.alpha *= std::clamp(alpha, 0.0f, 1.0f);
}

Rect SpriteMask::WorldRect() const { return BoundsOf(transform().LocalToWorld(), offset, size); }

void SpriteMask::Enter(RenderState& state) const {
    if (!enabled()) return;
    const Rect mine = BoundsOf(state.world, offset, size);
    state.mask = state.masked ? Intersect(state.mask, mine) : mine;
    state.masked = true;
}

const DrawList& Renderer::Build(Engine& engine) {
    items_.clear();
    list_.commands.clear();
    list_.viewHeight = engine.ViewHeight();
    list_.clearColor = clearColor;
    sequence_ = 0;
    const RenderState top;
    for (const Scene* scene : {&engine.scenes().ActiveScene(), &engine.scenes().PersistentScene()})
        for (const GameObject* root : scene->roots()) Collect(*root, top);
    std::sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
    });
    for (Item& item : items_) item.renderable->Draw(list_, item.state);
    return list_;
}

void Renderer::Collect(const GameObject& object, const RenderState& parent) {
    if (!object.activeInHierarchy()) return;
    RenderState state = parent;
    state.world = Compose(parent.world, object.transform.LocalMatrix());
    for (const IRenderScope* scope : object.renderScopes()) scope->Enter(state);
    for (IRenderable* r : object.renderables()) items_.push_back({r->SortingOrder(), sequence_++, r, state});
    for (const Transform* child : object.transform.children()) Collect(child->gameObject(), state);
}

}  // namespace engine
