// SDL events into engine input events: keys by physical position (so the lane keys sit in
// the same place on every keyboard layout), pointers through the letterbox into layout units.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/sdl/SdlInternal.h"

namespace platform::sdl {
namespace {

using engine::InputEvent;
using engine::Key;

// Turns SDL events into engine events appended to the caller's list. Translate handles one event
// at a time: keys are looked up in this table by MapKey, mouse and touch positions go through the
// letterbox, and what it does not recognise is offered to the controllers. State kept between
// calls decides whether an event counts: appPaused and mouseHeld drop repeated changes, and
// FingerSlots ties each finger to one pointer number from its press to its lift. Pointer 0 is the
// mouse and fingers start at 1, so the two never collide.
constexpr std::array<std::pair<SDL_Scancode, Key>, 93> kKeys{{
    {SDL_SCANCODE_A, Key::A},
    {SDL_SCANCODE_S, Key::S},
    {SDL_SCANCODE_W, Key::W},
    {SDL_SCANCODE_D, Key::D},
    {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_DOWN, Key::Down},
    {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_RIGHT, Key::Right},
    {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_RETURN, Key::Enter},
    {SDL_SCANCODE_KP_ENTER, Key::Enter},
    {SDL_SCANCODE_ESCAPE, Key::Escape},
    {SDL_SCANCODE_AC_BACK, Key::Escape},   // a phone's back button means the same as Escape
    {SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDL_SCANCODE_P, Key::P},
    {SDL_SCANCODE_PAUSE, Key::P},
    {SDL_SCANCODE_B, Key::B}, {SDL_SCANCODE_C, Key::C}, {SDL_SCANCODE_E, Key::E}, {SDL_SCANCODE_F, Key::F},
    {SDL_SCANCODE_G, Key::G}, {SDL_SCANCODE_H, Key::H}, {SDL_SCANCODE_I, Key::I}, {SDL_SCANCODE_J, Key::J},
    {SDL_SCANCODE_K, Key::K}, {SDL_SCANCODE_L, Key::L}, {SDL_SCANCODE_M, Key::M}, {SDL_SCANCODE_N, Key::N},
    {SDL_SCANCODE_O, Key::O}, {SDL_SCANCODE_Q, Key::Q}, {SDL_SCANCODE_R, Key::R}, {SDL_SCANCODE_T, Key::T},
    {SDL_SCANCODE_U, Key::U}, {SDL_SCANCODE_V, Key::V}, {SDL_SCANCODE_X, Key::X}, {SDL_SCANCODE_Y, Key::Y},
    {SDL_SCANCODE_Z, Key::Z},
    {SDL_SCANCODE_0, Key::Num0}, {SDL_SCANCODE_1, Key::Num1}, {SDL_SCANCODE_2, Key::Num2}, {SDL_SCANCODE_3, Key::Num3},
    {SDL_SCANCODE_4, Key::Num4}, {SDL_SCANCODE_5, Key::Num5}, {SDL_SCANCODE_6, Key::Num6}, {SDL_SCANCODE_7, Key::Num7},
    {SDL_SCANCODE_8, Key::Num8}, {SDL_SCANCODE_9, Key::Num9},
    {SDL_SCANCODE_SEMICOLON, Key::Semicolon}, {SDL_SCANCODE_APOSTROPHE, Key::Apostrophe},
    {SDL_SCANCODE_COMMA, Key::Comma}, {SDL_SCANCODE_PERIOD, Key::Period}, {SDL_SCANCODE_SLASH, Key::Slash},
    {SDL_SCANCODE_BACKSLASH, Key::Backslash}, {SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket}, {SDL_SCANCODE_MINUS, Key::Minus},
    {SDL_SCANCODE_EQUALS, Key::Equals}, {SDL_SCANCODE_GRAVE, Key::Grave}, {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_LSHIFT, Key::LeftShift}, {SDL_SCANCODE_RSHIFT, Key::RightShift},
    {SDL_SCANCODE_LCTRL, Key::LeftControl}, {SDL_SCANCODE_RCTRL, Key::RightControl},
    {SDL_SCANCODE_LALT, Key::LeftAlt}, {SDL_SCANCODE_RALT, Key::RightAlt},
    {SDL_SCANCODE_KP_0, Key::Keypad0}, {SDL_SCANCODE_KP_1, Key::Keypad1}, {SDL_SCANCODE_KP_2, Key::Keypad2},
    {SDL_SCANCODE_KP_3, Key::Keypad3}, {SDL_SCANCODE_KP_4, Key::Keypad4}, {SDL_SCANCODE_KP_5, Key::Keypad5},
    {SDL_SCANCODE_KP_6, Key::Keypad6}, {SDL_SCANCODE_KP_7, Key::Keypad7}, {SDL_SCANCODE_KP_8, Key::Keypad8},
    {SDL_SCANCODE_KP_9, Key::Keypad9},
    {SDL_SCANCODE_F1, Key::F1}, {SDL_SCANCODE_F2, Key::F2}, {SDL_SCANCODE_F3, Key::F3}, {SDL_SCANCODE_F4, Key::F4},
    {SDL_SCANCODE_F5, Key::F5}, {SDL_SCANCODE_F6, Key::F6}, {SDL_SCANCODE_F7, Key::F7}, {SDL_SCANCODE_F8, Key::F8},
    {SDL_SCANCODE_F9, Key::F9}, {SDL_SCANCODE_F10, Key::F10}, {SDL_SCANCODE_F11, Key::F11}, {SDL_SCANCODE_F12, Key::F12},
    {SDL_SCANCODE_HOME, Key::Home}, {SDL_SCANCODE_END, Key::End}, {SDL_SCANCODE_PAGEUP, Key::PageUp},
    {SDL_SCANCODE_PAGEDOWN, Key::PageDown}, {SDL_SCANCODE_INSERT, Key::Insert}, {SDL_SCANCODE_DELETE, Key::Delete},
}};

// A linear search in which several scancodes may lead to one key, as Return and keypad Enter do.
// The table's declared length must match its entries: a larger one would add zeroed pairs that
// this search could match.
Key MapKey(SDL_Scancode code) {
    for (const auto& [scancode, key] : kKeys)
        if (scancode == code) return key;
    // Translate drops a key that maps to None, so the engine hears nothing of it.
    return Key::None;
}

}  // namespace

// Gives the lowest free number, so numbers stay small and are reused: with 1, 2 and 3 held,
// lifting the second finger makes the next press 2 again.
int FingerSlots::Press(SDL_FingerID finger) {
    // A finger already held keeps its number, so a second press without a lift adds no second
    // slot.
    if (int held = Find(finger)) return held;
    // Counting starts at 1 because 0 means unknown to Find and Lift, and is the mouse's pointer in
    // Translate.
    int number = 1;
    while (std::any_of(held_.begin(), held_.end(), [&](const auto& slot) { return slot.second == number; })) ++number;
    held_.emplace_back(finger, number);
    return number;
}

// Translate uses this for motion, where a 0 makes it ignore a finger whose press it never saw.
int FingerSlots::Find(SDL_FingerID finger) const {
    for (const auto& [id, number] : held_)
        if (id == finger) return number;
    return 0;
}

int FingerSlots::Lift(SDL_FingerID finger) {
    for (auto slot = held_.begin(); slot != held_.end(); ++slot) {
        if (slot->first != finger) continue;
        // Copied out first, since erase invalidates the iterator; returning straight after keeps
        // the loop from stepping it.
        const int number = slot->second;
        held_.erase(slot);
        return number;
    }
    return 0;
}

// Appends to `out` without clearing it, and stamps its own events with the caller's `time`. It
// changes the pause, mouse and finger state, so events must come in the order they happened.
void SdlPlatform::Impl::Translate(const SDL_Event& event, double time, std::vector<InputEvent>& out) {
    int pixelWidth = 0, pixelHeight = 0, windowWidth = 0, windowHeight = 0;
    OutputSize(pixelWidth, pixelHeight);
    // Read for every event, so positions follow a window that has just been resized.
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const Letterbox box = CurrentLetterbox();
    // Mouse positions are in window points, touches in 0..1 of the window; drawing is in
    // pixels, which differ from points on a high-density screen.
    auto fromWindow = [&](float x, float y) {
        // With 2560 pixels across 1280 points the factor is 2, and a click at x = 100 lands on
        // pixel 200. A window without size uses 1 instead of dividing by zero.
        const float sx = windowWidth > 0 ? static_cast<float>(pixelWidth) / windowWidth : 1;
        const float sy = windowHeight > 0 ? static_cast<float>(pixelHeight) / windowHeight : 1;
        return box.ToLayout({x * sx, y * sy});
    };
    // A touch at 0.5 across 1920 pixels is pixel 960, whatever the window's size in points.
    auto fromTouch = [&](float x, float y) { return box.ToLayout({x * pixelWidth, y * pixelHeight}); };
    // The reference points into `out` and is good only until the next event is added, so each case
    // fills it in at once.
    auto emit = [&](InputEvent::Kind kind) -> InputEvent& {
        InputEvent& made = out.emplace_back();
        made.kind = kind;
        made.time = time;
        return made;
    };
    // One switch away can bring several SDL events, such as focus lost, then minimised, then
    // hidden; only the first changes appPaused and is passed on.
    auto pause = [&](bool paused) {
        if (paused == appPaused) return;
        appPaused = paused;
        emit(paused ? InputEvent::Kind::AppPause : InputEvent::Kind::AppResume);
    };

    switch (event.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            emit(InputEvent::Kind::Quit);
            break;
        // Pausing on "will" and resuming on "did" keeps the pause around the whole passage between
        // foreground and background.
        case SDL_APP_WILLENTERBACKGROUND: pause(true); break;
        case SDL_APP_DIDENTERFOREGROUND: pause(false); break;
        case SDL_WINDOWEVENT:
            // A browser tab put in the background (visibilitychange) arrives as hidden and shown.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                event.window.event == SDL_WINDOWEVENT_HIDDEN)
                pause(true);
            // Which event caused the pause is not recorded, so any of these three ends it.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_RESTORED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN)
                pause(false);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // SDL repeats key-downs while a key is held; the engine gets one KeyDown for each
            // hold.
            if (event.key.repeat) break;
            const Key key = MapKey(event.key.keysym.scancode);
            if (key == Key::None) break;
            emit(event.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp).key = key;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL also makes mouse events out of touches. Those are dropped here and in the wheel
            // and motion cases, or a finger would arrive both as itself and as the mouse.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            // Drops a release whose press was never taken, and a second press without a release,
            // so downs and ups of pointer 0 alternate.
            if (down == mouseHeld) break;
            mouseHeld = down;
            InputEvent& made = emit(down ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp);
            made.pointer = 0;
            made.position = fromWindow(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            break;
        }
        case SDL_MOUSEWHEEL: {
            // A purely sideways scroll has y = 0 and makes no event.
            if (event.wheel.which == SDL_TOUCH_MOUSEID || event.wheel.y == 0) break;
            const float notches = static_cast<float>(event.wheel.y);
            // A flipped device reports reversed values, so the sign is turned back: -1 flipped
            // becomes 1.
            emit(InputEvent::Kind::Wheel).wheel =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
            break;
        }
        case SDL_MOUSEMOTION: {
            // Motion counts only as a drag; moving the mouse with the button up sends nothing.
            if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseHeld) break;
            InputEvent& made = emit(InputEvent::Kind::PointerMove);
            made.pointer = 0;
            made.position = fromWindow(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int pointer = 0;
            InputEvent::Kind kind = InputEvent::Kind::PointerMove;
            if (event.type == SDL_FINGERDOWN) {
                pointer = fingers.Press(event.tfinger.fingerId);
                kind = InputEvent::Kind::PointerDown;
            } else if (event.type == SDL_FINGERUP) {
                // The number is free again at once, yet this PointerUp still carries it, so the
                // engine sees the old finger end before a new one can take the number.
                pointer = fingers.Lift(event.tfinger.fingerId);
                kind = InputEvent::Kind::PointerUp;
            } else {
                pointer = fingers.Find(event.tfinger.fingerId);
            }
            // Only a motion or lift of an unknown finger gets here with 0, as Press never returns
            // it.
            if (pointer == 0) break;
            InputEvent& made = emit(kind);
            made.pointer = pointer;
            made.position = fromTouch(event.tfinger.x, event.tfinger.y);
            break;
        }
        default:
            // The result is not needed: an event that is not a controller's simply ends here.
            controllers.Translate(event, time, out);
            break;
    }
}

}  // namespace platform::sdl
