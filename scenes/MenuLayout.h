#pragma once
// Building blocks of the menu screens' layouts: images, labels and buttons placed in layout
// units of the 768-wide reference screen (origin at the centre, y up).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/DesktopAds.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/UI.h"
#include "menus/MenuFocus.h"

namespace scenes::layout {

// Text colours of the menus.
inline constexpr engine::Color kWhite{1, 1, 1, 1};
inline constexpr engine::Color kGold{1.0f, 0.84f, 0.35f, 1};
inline constexpr engine::Color kSoft{0.86f, 0.82f, 1.0f, 1};
inline constexpr engine::Color kShade{0.05f, 0.02f, 0.12f, 0.72f};   // panels behind text

// From the view's top edge to the highest place a control may reach: below the ad banner.
inline constexpr float kBannerClearance = ads::kBannerHeight + 6;

engine::Resources& ResourcesOf(engine::Engine& engine);
const engine::Sprite* Sprite(engine::Engine& engine, std::string_view path);

engine::GameObject& Node(engine::Engine& engine, std::string name, engine::Transform* parent,
                         engine::Vec2 position = {});

// An image at `position`; a zero `size` keeps the sprite's own size. No sprite: a plain quad of
// `color` and `size`.
engine::Image& MakeImage(engine::Engine& engine, std::string name, engine::Transform* parent,
                         const engine::Sprite* sprite, engine::Vec2 position, engine::Vec2 size = {},
                         engine::Color color = kWhite);

engine::Text& MakeText(engine::Engine& engine, std::string name, engine::Transform* parent, std::string text,
                       engine::Vec2 position, float fontSize, engine::Color color = kWhite,
                       engine::Vec2 box = {700, 80}, engine::TextAlign align = engine::TextAlign::Center);

// A button on an image of `sprite`; `onClick` runs on a click while it can act.
engine::Button& MakeButton(engine::Engine& engine, std::string name, engine::Transform* parent,
                           const engine::Sprite* sprite, engine::Vec2 position, std::function<void()> onClick,
                           engine::Vec2 size = {});

inline constexpr engine::Color kFocusFrame{1.0f, 0.84f, 0.35f, 1.0f};       // the ring round the focused button
inline constexpr engine::Color kFocusGlow{1.0f, 0.84f, 0.35f, 0.0f};        // inside it: the button as it is
inline constexpr engine::Color kButtonFace{0.26f, 0.17f, 0.46f, 0.96f};   // plain buttons with a label

struct LabelledButton {
    engine::Button& button;
    engine::Text& label;
};

// A plain button: a quad of `size` with a centred label, drawn at `order` (the label above it).
LabelledButton MakeTextButton(engine::Engine& engine, std::string name, engine::Transform* parent, std::string label,
                              engine::Vec2 position, engine::Vec2 size, std::function<void()> onClick,
                              float fontSize = 26, int order = 0);

// Keyboard and pad focus over `buttons` (menus/MenuFocus.h), on `host`, with its highlight
// frame drawn at `order` under `parent`.
menus::MenuFocus& AddMenuFocus(engine::Engine& engine, engine::GameObject& host, engine::Transform* parent,
                        std::vector<engine::Button*> buttons, int order);

}  // namespace scenes::layout
