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

constexpr std::array<std::pair<SDL_Scancode, Key>, 16> kKeys{{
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
}};

Key MapKey(SDL_Scancode code) {
    for (const auto& [scancode, key] : kKeys)
        if (scancode == code) return key;
    return Key::None;
}

}  // namespace

int FingerSlots::Press(SDL_FingerID finger) {
    if (int held = Find(finger)) return held;
    int number = 1;
    while (std::any_of(held_.begin(), held_.end(), [&](const auto& slot) { return slot.second == number; })) ++number;
    held_.emplace_back(finger, number);
    return number;
}

int FingerSlots::Find(SDL_FingerID finger) const {
    for (const auto& [id, number] : held_)
        if (id == finger) return number;
    return 0;
}

int FingerSlots::Lift(SDL_FingerID finger) {
    for (auto slot = held_.begin(); slot != held_.end(); ++slot) {
        if (slot->first != finger) continue;
        const int number = slot->second;
        held_.erase(slot);
        return number;
    }
    return 0;
}

void SdlPlatform::Impl::Translate(const SDL_Event& event, double time, std::vector<InputEvent>& out) {
    int pixelWidth = 0, pixelHeight = 0, windowWidth = 0, windowHeight = 0;
    OutputSize(pixelWidth, pixelHeight);
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const Letterbox box = CurrentLetterbox();
    // Mouse positions are in window points, touches in 0..1 of the window; drawing is in
    // pixels, which differ from points on a high-density screen.
    auto fromWindow = [&](float x, float y) {
        const float sx = windowWidth > 0 ? static_cast<float>(pixelWidth) / windowWidth : 1;
        const float sy = windowHeight > 0 ? static_cast<float>(pixelHeight) / windowHeight : 1;
        return box.ToLayout({x * sx, y * sy});
    };
    auto fromTouch = [&](float x, float y) { return box.ToLayout({x * pixelWidth, y * pixelHeight}); };
    auto emit = [&](InputEvent::Kind kind) -> InputEvent& {
        InputEvent& made = out.emplace_back();
        made.kind = kind;
        made.time = time;
        return made;
    };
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
        case SDL_APP_WILLENTERBACKGROUND: pause(true); break;
        case SDL_APP_DIDENTERFOREGROUND: pause(false); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST || event.window.event == SDL_WINDOWEVENT_MINIMIZED) pause(true);
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_RESTORED) pause(false);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.repeat) break;
            const Key key = MapKey(event.key.keysym.scancode);
            if (key == Key::None) break;
            emit(event.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp).key = key;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (down == mouseHeld) break;
            mouseHeld = down;
            InputEvent& made = emit(down ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp);
            made.pointer = 0;
            made.position = fromWindow(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            break;
        }
        case SDL_MOUSEMOTION: {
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
                pointer = fingers.Lift(event.tfinger.fingerId);
                kind = InputEvent::Kind::PointerUp;
            } else {
                pointer = fingers.Find(event.tfinger.fingerId);
            }
            if (pointer == 0) break;
            InputEvent& made = emit(kind);
            made.pointer = pointer;
            made.position = fromTouch(event.tfinger.x, event.tfinger.y);
            break;
        }
        default:
            break;
    }
}

}  // namespace platform::sdl
