/*
 * Turns short calls into engine objects for the menu screens, each helper building on a simpler
 * one. Node places an object, MakeImage and MakeText put a component on it, MakeButton adds a
 * button to an image, and MakeTextButton adds a label to that. The references handed back point at
 * the new components, so callers can adjust colour, order or scale afterwards. AddMenuFocus comes
 * last, as it takes the finished buttons.
 */
#include "scenes/MenuLayout.h"

using namespace menus;

namespace scenes::layout {

engine::Resources& ResourcesOf(engine::Engine& engine) { return engine.Extension<engine::Resources>(); }

const engine::Sprite* Sprite(engine::Engine& engine, std::string_view path) {
    return ResourcesOf(engine).LoadSprite(path);
}

engine::GameObject& Node(engine::Engine& engine, std::string name, engine::Transform* parent,
                         engine::Vec2 position) {
    engine::GameObject& object = engine.CreateObject(std::move(name), parent);
    object.transform.localPosition = {position.x, position.y, 0};
    return object;
}

engine::Image& MakeImage(engine::Engine& engine, std::string name, engine::Transform* parent,
                         const engine::Sprite* sprite, engine::Vec2 position, engine::Vec2 size,
                         engine::Color color) {
    engine::GameObject& object = Node(engine, std::move(name), parent, position);
    auto& image = object.AddComponent<engine::Image>();
    image.sprite = sprite;
    image.size = size;
    image.color = color;
    return image;
}

engine::Text& MakeText(engine::Engine& engine, std::string name, engine::Transform* parent, std::string text,
                       engine::Vec2 position, float fontSize, engine::Color color, engine::Vec2 box,
                       engine::TextAlign align) {
    engine::GameObject& object = Node(engine, std::move(name), parent, position);
    auto& label = object.AddComponent<engine::Text>();
    label.text = std::move(text);
    label.fontSize = fontSize;
    label.color = color;
    label.size = box;
    label.alignment = align;
    return label;
}

engine::Button& MakeButton(engine::Engine& engine, std::string name, engine::Transform* parent,
                           const engine::Sprite* sprite, engine::Vec2 position, std::function<void()> onClick,
                           engine::Vec2 size) {
    engine::Image& image = MakeImage(engine, std::move(name), parent, sprite, position, size);
    auto& button = image.gameObject().AddComponent<engine::Button>();
    // An empty handler is not added as a listener, so a button can be built without one.
    if (onClick) button.onClick.AddListener(std::move(onClick));
    return button;
}

LabelledButton MakeTextButton(engine::Engine& engine, std::string name, engine::Transform* parent, std::string label,
                              engine::Vec2 position, engine::Vec2 size, std::function<void()> onClick, float fontSize,
                              int order) {
    // The name is copied here, not moved, because the label's name below is made from it.
    engine::Button& button = MakeButton(engine, name, parent, nullptr, position, std::move(onClick), size);
    auto& face = *button.GetComponent<engine::Image>();
    face.color = kButtonFace;
    face.sortingOrder = order;
    // As a child of the button, the label moves and scales with it. Its box is 8 units narrower
    // than the face: a 200-wide button gets 192 for text.
    engine::Text& text = MakeText(engine, name + "Label", &button.transform(), std::move(label), {}, fontSize, kWhite,
                                  {size.x - 8, size.y});
    text.sortingOrder = order + 1;
    return {button, text};
}

MenuFocus& AddMenuFocus(engine::Engine& engine, engine::GameObject& host, engine::Transform* parent,
                        std::vector<engine::Button*> buttons, int order) {
    auto& focus = host.AddComponent<MenuFocus>();
    // Null entries are dropped; the others keep the caller's order.
    for (engine::Button* button : buttons)
        if (button) focus.buttons.emplace_back(button);
    engine::Image& frame = MakeImage(engine, host.name + "Focus", parent, nullptr, {}, {100, 60}, kFocusGlow);
    frame.sortingOrder = order;
    // The frame and its edges are drawn over buttons, so they must not catch the clicks meant for
    // those.
    frame.raycastTarget = false;
    for (std::size_t i = 0; i < focus.edges.size(); ++i) {
        engine::Image& edge = MakeImage(engine, "Edge" + std::to_string(i), &frame.transform(), nullptr, {}, {}, kFocusFrame);
        edge.sortingOrder = order;
        edge.raycastTarget = false;
        focus.edges[i] = edge;
    }
    // The edges are children of the frame, so this hides them too.
    frame.gameObject().SetActive(false);
    focus.frame = frame;
    return focus;
}

}  // namespace scenes::layout
