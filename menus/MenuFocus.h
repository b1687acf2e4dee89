#pragma once
// MenuFocus: a menu screen by keyboard and pad. One per screen (or per dialog over it).
//
//   buttons        the screen's buttons in focus order; hidden or shut ones are skipped
//   frame          a highlight laid over the focused button, so the focus is always visible;
//                  its `edges` (top, bottom, left, right), when given, are drawn as a ring
//                  around the button, which a fill over it would dim like a disabled one
//   onBack         Escape or B (none: those keys do nothing here)
//   busy           while it says true the keys belong to someone else (a key being bound, a
//                  dialog over the screen); a full-screen ad always has them
//
// Up or Left (keys and d-pad) move the focus back, Down or Right on; it wraps around. Enter
// or A presses the focused button as a click would. The mouse keeps working as before: a
// click does not move the focus.
#include <array>
#include <functional>
#include <vector>

#include "engine/Object.h"
#include "engine/UI.h"

namespace menus {

class MenuFocus final : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::Button>> buttons;
    engine::Ref<engine::Image> frame;
    std::array<engine::Ref<engine::Image>, 4> edges;
    static constexpr float kEdge = 6;   // the ring's thickness, layout units
    std::function<void()> onBack;
    std::function<bool()> busy;
    // Told the focused button after every move (a list scrolls it into view).
    std::function<void(engine::Button&)> onFocus;
    int initial = 0;   // where the focus starts each time the screen (or dialog) opens

    int focused() const { return focused_; }
    engine::Button* Focused() const;
    void Move(int step);
    // The focus on `button` when it is one of `buttons` (a list reordered under it).
    void Focus(const engine::Button& button);
    void Activate();

protected:
    void OnEnable() override;
    void Update() override;

private:
    bool Usable(int index) const;
    void PlaceFrame();

    int focused_ = 0;
};

}  // namespace menus
