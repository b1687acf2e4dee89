#pragma once
// The render pass and the 2D drawing components.
//
//   IRenderable      a component that draws: Draw(DrawList&, const RenderState&), SortingOrder()
//   IRenderScope     a component that changes what its object and everything beneath it draw
//                    with: CanvasGroup (alpha), SpriteMask (clip rect)
//   RenderState      world transform, inherited alpha and the current mask rect
//   SpriteRenderer   sprite, colour, size (0 = the sprite's own), sortingOrder, flipX/flipY,
//                    maskInteraction
//   CanvasGroup      alpha that multiplies into every descendant's drawing
//   SpriteMask       an axis-aligned rect (size + offset, local units, boxed in world units)
//                    that clips the renderers beneath it whose maskInteraction is on; with
//                    sceneWide it clips every such renderer it overlaps, wherever it sits in
//                    the tree (a lane mask over notes that live elsewhere)
//   Renderer         walks the active scene then the persistent one, collects, sorts by
//                    sorting order and then hierarchy order, and presents the DrawList
//
// A disabled component neither draws nor scopes; an inactive object hides everything beneath
// it. Nested masks intersect. VisibleInsideMask shows only the part inside the mask;
// VisibleOutsideMask only the part outside, which a single clip rect can express when the mask
// spans the sprite across one axis (the larger remaining side is kept otherwise; a sprite wholly
// inside is not drawn). A renderer beneath a mask uses that one; otherwise the first enabled
// scene-wide mask its bounds overlap. The DrawList keeps its capacity between frames.
#include <cstdint>
#include <vector>

#include "engine/Object.h"
#include "engine/Platform.h"
#include "engine/Sprite.h"

namespace engine {

struct RenderState {
    Affine2 world;          // the object's local-to-world transform
    float alpha = 1;        // product of the canvas groups above and on the object
    bool masked = false;    // a sprite mask is in effect
    Rect mask;              // world units
};

class IRenderable {
public:
    virtual ~IRenderable() = default;
    virtual void Draw(DrawList& out, const RenderState& state) = 0;
    virtual int SortingOrder() const { return 0; }
    // For scene-wide masks: the world box it would cover, and whether it wants masking.
    virtual bool MaskBounds(const RenderState& /*state*/, Rect& /*bounds*/) const { return false; }
};

class IRenderScope {
public:
    virtual ~IRenderScope() = default;
    // Adjusts the state for the object's own renderables and its descendants.
    virtual void Enter(RenderState& state) const = 0;
};

enum class MaskInteraction : std::uint8_t { None, VisibleInsideMask, VisibleOutsideMask };

class SpriteRenderer : public Behaviour, public IRenderable {
public:
    const Sprite* sprite = nullptr;   // nothing is drawn without one
    Color color;
    Vec2 size;                        // layout units; (0,0): the sprite's pixels / pixelsPerUnit
    int sortingOrder = 0;
    bool flipX = false, flipY = false;
    MaskInteraction maskInteraction = MaskInteraction::None;

    void Draw(DrawList& out, const RenderState& state) override;
    int SortingOrder() const override { return sortingOrder; }
    bool MaskBounds(const RenderState& state, Rect& bounds) const override;
    Vec2 DrawSize() const;
};

class CanvasGroup : public Behaviour, public IRenderScope {
public:
    float alpha = 1;
    void Enter(RenderState& state) const override;
};

class SpriteMask : public Behaviour, public IRenderScope {
public:
    Vec2 size{1, 1};
    Vec2 offset;
    bool sceneWide = false;
    Rect WorldRect() const;
    void Enter(RenderState& state) const override;
};

class Renderer {
public:
    Renderer() {
        items_.reserve(256);
        list_.commands.reserve(256);
        sceneMasks_.reserve(8);
    }
    // Builds this frame's list; the Engine then hands it to IPlatform::Present.
    const DrawList& Build(Engine& engine);
    const DrawList& list() const { return list_; }
    Color clearColor{0, 0, 0, 1};

private:
    struct Item {
        int order;
        std::uint32_t sequence;   // hierarchy order
        IRenderable* renderable;
        RenderState state;
    };
    void Collect(const GameObject& object, const RenderState& parent);
    void ApplySceneWideMasks();

    std::vector<Item> items_;
    std::vector<Rect> sceneMasks_;
    DrawList list_;
    std::uint32_t sequence_ = 0;
};

}  // namespace engine
