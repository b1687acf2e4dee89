#pragma once
// UI widgets and the pointer dispatch that drives them.
//
//   Event<Args...>     a list of listeners (a button's onClick, a slider's onValueChanged)
//   Image              sprite (or a plain quad), colour, size, pivot, raycastTarget
//   Text               a label: text, fontSize, colour, alignment, box size
//   Button             interactable; onPress (pointer down), onRelease (pointer up), onClick
//                      (pressed and lifted on the button); IsPressed while held
//   Slider             minValue..maxValue; the slider clamps its own value and fires
//                      onValueChanged only when the value really changes; moves its fill image
//                      and handle to match
//   TouchGroup         on an object, governs touches for everything beneath it:
//                      blocksRaycasts false - nothing beneath can be touched (touches pass
//                      through to what lies below); interactable false - buttons beneath are
//                      touched but do not act
//   IPointerHandler    press / lift / click hooks for any component of a touched object
//   PointerDispatcher  the engine's input-phase step: hit tests this frame's pointer events
//
// Hit testing. A pointer event touches the topmost raycast target under it: an enabled Image
// with raycastTarget on an active object that no TouchGroup above shuts off, topmost in
// drawing order (sorting order, then hierarchy order, the active scene before the persistent
// one). The press goes to the nearest object from there upward that has a pointer handler;
// a click is a lift over that same object. Every pointer is tracked on its own.
//
// Widgets are sized in layout units around their transform's position; `pivot` follows the
// DrawCommand convention ((0,0) centre, (-0.5,-0.5) bottom left).
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/Platform.h"
#include "engine/Render.h"
#include "engine/Sprite.h"

namespace engine {

// Listeners run in the order they were added. A listener added while the event runs waits for
// the next Invoke; RemoveAllListeners during a run takes effect when the run ends, and the
// listeners not yet called are skipped.
template <class... Args> class Event {
public:
    using Listener = std::function<void(Args...)>;

    void AddListener(Listener listener) {
        if (running_) pending_.push_back(std::move(listener));
        else listeners_.push_back(std::move(listener));
    }
    void RemoveAllListeners() {
        if (running_) cleared_ = true, pending_.clear();
        else listeners_.clear();
    }
    std::size_t ListenerCount() const { return listeners_.size() + pending_.size(); }

    void Invoke(Args... args) {
        if (running_) return;   // a listener re-firing its own event would recurse forever
        running_ = true;
        for (std::size_t i = 0; i < listeners_.size() && !cleared_; ++i)
            if (listeners_[i]) listeners_[i](args...);
        running_ = false;
        if (cleared_) listeners_.clear(), cleared_ = false;
        for (auto& l : pending_) listeners_.push_back(std::move(l));
        pending_.clear();
    }

private:
    std::vector<Listener> listeners_;
    std::vector<Listener> pending_;
    bool running_ = false;
    bool cleared_ = false;
};

// ---------------------------------------------------------------------------------------------
class Image : public Behaviour, public IRenderable {
public:
    const Sprite* sprite = nullptr;   // none: a plain quad of `color`
    Color color;
    Vec2 size;                        // layout units; (0,0): the sprite's own size
    Vec2 pivot;
    int sortingOrder = 0;
    bool raycastTarget = true;        // catches touches

    void Draw(DrawList& out, const RenderState& state) override;
    int SortingOrder() const override { return sortingOrder; }
    Vec2 DrawSize() const;
    // Whether a world point lies on the image's rectangle (rotation and scale included).
    bool Contains(Vec2 world) const;
};

class Text : public Behaviour, public IRenderable {
public:
    std::string text;
    float fontSize = 32;              // layout units
    Color color;
    TextAlign alignment = TextAlign::Center;
    Vec2 size{400, 60};               // the box the text is aligned in
    bool fitWidth = false;            // shrink a line wider than the box (a name of any length)
    int sortingOrder = 0;

    void Draw(DrawList& out, const RenderState& state) override;
    int SortingOrder() const override { return sortingOrder; }
};

// ---------------------------------------------------------------------------------------------
struct PointerEvent {
    int pointer = 0;
    Vec2 position;   // layout units
    double time = 0;
};

class IPointerHandler {
public:
    virtual ~IPointerHandler() = default;
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}
};

class TouchGroup : public Behaviour {
public:
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Whether buttons on `object` may act: no enabled TouchGroup on it or above it says otherwise.
bool GroupsAllowInteraction(const GameObject& object);

class Button : public Behaviour, public IPointerHandler {
public:
    bool interactable = true;
    Event<> onClick;
    Event<> onPress;
    Event<> onRelease;

    // interactable, and no TouchGroup above forbids it.
    bool IsInteractable() const;
    // Held down by some pointer that pressed it while it could act.
    bool IsPressed() const { return pressedBy_ != 0; }

    void OnPointerDown(const PointerEvent& event) override;
    void OnPointerUp(const PointerEvent& event) override;
    void OnPointerClick(const PointerEvent& event) override;

protected:
    void Awake() override;
    void OnDisable() override { pressedBy_ = 0; }

private:
    unsigned pressedBy_ = 0;   // one bit per pointer
};

class Slider : public Behaviour {
public:
    Event<float> onValueChanged;
    // Children of the slider's object, laid along its x axis over `length` units centred on
    // it: the fill stretches from the left end to the value, the handle sits at the value.
    Ref<Image> fillImage;
    Ref<Transform> handle;
    float length = 100;
    bool wholeNumbers = false;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    float value() const { return value_; }
    float normalizedValue() const;
    // Both re-clamp the value (and report the change if it moves).
    void SetMinValue(float min);
    void SetMaxValue(float max);
    void SetValue(float value);                // clamped; onValueChanged only on a real change
    void SetValueWithoutNotify(float value);   // clamped; silent

protected:
    void OnEnable() override { UpdateVisuals(); }

private:
    float Clamp(float value) const;
    void Apply(float value, bool notify);
    void UpdateVisuals();

    float min_ = 0, max_ = 1, value_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Runs once per frame in the input phase, after the Input states are built and before Update.
// engine.Extension<PointerDispatcher>() starts it; every Button does so when it wakes.
class PointerDispatcher : public IEngineExtension, public IFrameSystem {
public:
    explicit PointerDispatcher(Engine& engine);
    ~PointerDispatcher() override;
    void Step(Engine& engine) override;
    // The object a press at `world` would reach (its pointer handler's object), or null.
    GameObject* HandlerAt(Engine& engine, Vec2 world);
    // The topmost raycast target under `world`, or null.
    Image* RaycastAt(Engine& engine, Vec2 world);
    // The pointer's press turned into something else (a drag of a list): it lifts without a
    // click, now.
    void CancelPress(int pointer);

private:
    Engine& engine_;
    void Press(Engine& engine, const InputEvent& event);
    void Lift(Engine& engine, const InputEvent& event);
    struct Hit {
        int order = 0;
        std::uint32_t sequence = 0;
        Image* image = nullptr;
    };
    void Visit(const GameObject& object, Vec2 world, Hit& best);

    std::uint32_t sequence_ = 0;
    Ref<GameObject> pressed_[Input::kMaxPointers];
};

}  // namespace engine
