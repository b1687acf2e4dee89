/*
 * Turns key and pad presses into one action per frame on a list of buttons, then lays the
 * highlight over the focused one. The focus is an index that may point at a hidden or disabled
 * button, so users of it go through Focused, which gives null then. A frame stamp kept in the
 * engine is shared by every instance, so a press handled by one is not handled again by another.
 */
#include "menus/MenuFocus.h"

#include "ads/DesktopAds.h"
#include "engine/Engine.h"

#include <cstdint>

namespace menus {

namespace {

using engine::Key;

// The frame whose focus keys one MenuFocus already acted on: a dialog that closes on B must
// not have the screen under it act on the same B.
struct FocusKeysTaken : engine::IEngineExtension {
    explicit FocusKeysTaken(engine::Engine&) {}
    // Starts at the largest value, so that frame 0 does not count as already taken.
    std::uint64_t frame = ~std::uint64_t{0};
};

bool AnyDown(const engine::Input& input, std::initializer_list<Key> keys) {
    for (Key key : keys)
        if (input.GetKeyDown(key)) return true;
    return false;
}

}  // namespace

bool MenuFocus::Usable(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons.size())) return false;
    const engine::Button* button = buttons[static_cast<std::size_t>(index)].Get();
    return button && button->gameObject().activeInHierarchy() && button->isActiveAndEnabled() &&
           button->IsInteractable();
}

engine::Button* MenuFocus::Focused() const {
    return Usable(focused_) ? buttons[static_cast<std::size_t>(focused_)].Get() : nullptr;
}

void MenuFocus::OnEnable() {
    focused_ = initial;
    if (!Usable(focused_)) Move(1);
    PlaceFrame();
}

// Tries each position once, starting beside the current one. The double remainder keeps the index
// in range for negative steps: with 4 buttons, 0 and step -1 give -1, then 3. With a step of 1 or
// -1 the last try is the current button itself, so a lone usable button is reported to onFocus
// again. When none is usable the focus stays put and onFocus is not called.
void MenuFocus::Move(int step) {
    const int count = static_cast<int>(buttons.size());
    if (count == 0) return;
    int index = focused_;
    for (int tried = 0; tried < count; ++tried) {
        index = ((index + step) % count + count) % count;
        if (Usable(index)) {
            focused_ = index;
            if (onFocus) onFocus(*buttons[static_cast<std::size_t>(index)]);
            return;
        }
    }
}

// Sets the index without calling onFocus, and leaves it alone when the button is not in the list.
void MenuFocus::Focus(const engine::Button& button) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].Get() == &button) focused_ = static_cast<int>(i);
}

void MenuFocus::Activate() {
    if (engine::Button* button = Focused()) button->onClick.Invoke();
}

void MenuFocus::Update() {
    const engine::Input& input = engine().input();
    auto& taken = engine().Extension<FocusKeysTaken>();
    const std::uint64_t frame = engine().time().frameCount();
    // An ad over the screen has the keys: its Escape closes it, its Enter must not press a
    // button it hides.
    if (!(busy && busy()) && taken.frame != frame && !ads::AdHoldsKeys(engine())) {
        // Done before the keys are read, so an Enter in this same frame presses the replacement.
        // This move alone does not take the frame.
        if (!Usable(focused_)) Move(1);   // the focused button went away
        bool acted = true;
        if (AnyDown(input, {Key::Up, Key::Left, Key::PadUp, Key::PadLeft})) Move(-1);
        else if (AnyDown(input, {Key::Down, Key::Right, Key::PadDown, Key::PadRight})) Move(1);
        else if (AnyDown(input, {Key::Enter, Key::PadA})) Activate();
        else if (onBack && AnyDown(input, {Key::Escape, Key::PadB})) onBack();
        else acted = false;
        // The frame is taken even if Enter found no usable button.
        if (acted) taken.frame = frame;
    }
    // Runs while busy too, because that is when the highlight has to be hidden.
    PlaceFrame();
}

void MenuFocus::PlaceFrame() {
    if (!frame) return;
    engine::Button* button = Focused();
    const bool show = button && !(busy && busy());
    if (frame->gameObject().activeSelf() != show) frame->gameObject().SetActive(show);
    if (!show) return;
    const auto* image = button->GetComponent<engine::Image>();
    const engine::Vec3 scale = button->transform().lossyScale();
    const engine::Vec2 size = image ? image->DrawSize() : engine::Vec2{120, 60};
    frame->transform().SetPosition(button->transform().position());
    // The frame is 14 units larger than the scaled button: 120 by 60 at scale 1 gives 134 by 74.
    // The top and bottom edges then lie at y 37 and -37, 140 long, and the side edges at x -67 and
    // 67, 80 long. The extra kEdge in length closes the corners.
    frame->size = {size.x * scale.x + 14, size.y * scale.y + 14};
    const engine::Vec2 half = frame->size * 0.5f;
    const engine::Vec2 places[] = {{0, half.y}, {0, -half.y}, {-half.x, 0}, {half.x, 0}};
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (!edges[i]) continue;
        edges[i]->transform().localPosition = {places[i].x, places[i].y, 0};
        edges[i]->size = i < 2 ? engine::Vec2{frame->size.x + kEdge, kEdge} : engine::Vec2{kEdge, frame->size.y + kEdge};
    }
}

}  // namespace menus
