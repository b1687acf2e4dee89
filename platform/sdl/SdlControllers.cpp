// Game controllers through SDL's game controller API, which maps every known pad onto one
// layout (A, B, X, Y, shoulders, d-pad, ...), so the game never sees a raw joystick.
#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/sdl/SdlInternal.h"

namespace platform::sdl {
namespace {

using engine::InputEvent;
using engine::Key;

// Read in two directions: MapButton turns an SDL button into a key, and the removal case below
// walks all the rows to release what a vanishing pad still holds. Key::None marks a button that
// yields no event, so both users test for it.
constexpr std::array<std::pair<SDL_GameControllerButton, Key>, 15> kButtons{{
    {SDL_CONTROLLER_BUTTON_A, Key::PadA},
    {SDL_CONTROLLER_BUTTON_B, Key::PadB},
    {SDL_CONTROLLER_BUTTON_X, Key::PadX},
    {SDL_CONTROLLER_BUTTON_Y, Key::PadY},
    {SDL_CONTROLLER_BUTTON_BACK, Key::PadBack},
    {SDL_CONTROLLER_BUTTON_START, Key::PadStart},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, Key::PadLeftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, Key::PadRightStick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, Key::PadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Key::PadRightShoulder},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::PadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::PadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::PadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::PadRight},
    {SDL_CONTROLLER_BUTTON_GUIDE, Key::None},   // the system's own button
}};

// A trigger counts as pressed past half its travel and as let go below a quarter, so a
// trigger resting near the threshold does not chatter.
constexpr Sint16 kTriggerDown = 16384, kTriggerUp = 8192;

// A button outside the table gives the same Key::None as the guide button, so the caller needs one
// test to drop either.
Key MapButton(Uint8 button) {
    for (const auto& [sdl, key] : kButtons)
        if (sdl == button) return key;
    return Key::None;
}

}  // namespace

bool Controllers::Start(std::function<double()> now, std::string nodeStandIn) {
    now_ = std::move(now);
    nodeStandIn_ = std::move(nodeStandIn);
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        spdlog::warn("sdl: game controllers unavailable: {}", SDL_GetError());
        return false;
    }
    started_ = true;
    // Pads already plugged in announce themselves with a device-added event.
    return true;
}

void Controllers::Stop() {
    for (Open& pad : open_) {
        pending_.Forget(pad.id);
        SDL_GameControllerClose(pad.controller);
    }
    open_.clear();
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
}

// The pointer leads into open_, so it holds only until a pad is added or erased. Null means that
// no open pad has this id.
Controllers::Open* Controllers::Find(SDL_JoystickID id) {
    for (Open& pad : open_)
        if (pad.id == id) return &pad;
    return nullptr;
}

bool Controllers::Translate(const SDL_Event& event, double time, std::vector<InputEvent>& out) {
    auto emit = [&](InputEvent::Kind kind, Key key) {
        InputEvent& made = out.emplace_back();
        made.kind = kind;
        made.key = key;
        made.time = time;
    };
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
            if (!controller) {
                spdlog::warn("sdl: a game controller could not be opened: {}", SDL_GetError());
                return true;
            }
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            if (Find(id)) {
                SDL_GameControllerClose(controller);   // opened twice: SDL counts references
                return true;
            }
            Open& pad = open_.emplace_back();
            pad.id = id;
            pad.controller = controller;
            OpenNode(pad);
            const char* name = SDL_GameControllerName(controller);
            spdlog::info("sdl: game controller \"{}\" connected{}", name ? name : "?",
                         pad.node ? "; its presses are stamped by the kernel" : "");
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const auto gone = std::find_if(open_.begin(), open_.end(),
                                           [&](const Open& pad) { return pad.id == event.cdevice.which; });
            if (gone == open_.end()) return true;
            // Whatever it held is let go, as a player lifting every finger would.
            for (int trigger = 0; trigger < 2; ++trigger)
                if (gone->triggerHeld[trigger])
                    emit(InputEvent::Kind::KeyUp, trigger == 0 ? Key::PadLeftTrigger : Key::PadRightTrigger);
            for (const auto& [button, key] : kButtons)
                if (key != Key::None && SDL_GameControllerGetButton(gone->controller, button))
                    emit(InputEvent::Kind::KeyUp, key);
            pending_.Forget(gone->id);
            SDL_GameControllerClose(gone->controller);
            open_.erase(gone);
            spdlog::info("sdl: a game controller was disconnected");
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const Key key = MapButton(event.cbutton.button);
            if (key != Key::None)
                emit(event.type == SDL_CONTROLLERBUTTONDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, key);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const int trigger = event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT    ? 0
                                : event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? 1
                                                                                       : -1;
            Open* pad = Find(event.caxis.which);
            if (trigger < 0 || !pad) return true;
            bool& held = pad->triggerHeld[trigger];
            const Key key = trigger == 0 ? Key::PadLeftTrigger : Key::PadRightTrigger;
            if (!held && event.caxis.value >= kTriggerDown) {
                held = true;
                emit(InputEvent::Kind::KeyDown, key);
            } else if (held && event.caxis.value < kTriggerUp) {
                held = false;
                emit(InputEvent::Kind::KeyUp, key);
            }
            return true;
        }
        default:
            return false;
    }
}

// Where the node cannot be read (no path, a HIDAPI pad's hidraw node, no permission, not
// Linux) the pad's presses keep the poll's stamp, as every pad's did before.
void Controllers::OpenNode(Open& pad) {
    std::string path = nodeStandIn_, why;
#if !defined(__EMSCRIPTEN__)
    if (path.empty()) {
        const char* own = SDL_GameControllerPath(pad.controller);
        path = own ? own : "";
    }
#endif
    if (path.empty()) {
        spdlog::debug("sdl: a game controller names no device node; its presses are stamped at the poll");
        return;
    }
    pad.node = nodeStandIn_.empty() ? EvdevNode::Open(path, why) : EvdevNode::OpenStandIn(path, why);
    if (!pad.node) {
        spdlog::debug("sdl: cannot read the game controller's node {} ({}); its presses are stamped at the poll", path,
                      why);
        return;
    }
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
        const SDL_GameControllerButtonBind bind =
            SDL_GameControllerGetBindForButton(pad.controller, static_cast<SDL_GameControllerButton>(button));
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON)
            pad.pressOf[button] = pad.node->ButtonPress(bind.value.button);
        else if (bind.bindType == SDL_CONTROLLER_BINDTYPE_HAT)
            pad.pressOf[button] = pad.node->HatDirectionPress(bind.value.hat.hat, bind.value.hat.hat_mask);
        // A button made from an axis has no kernel press of its own to match.
    }
    // What the node held from before we opened it was pressed before the pad was ours.
    ReadNode(pad);
    pending_.Forget(pad.id);
}

void Controllers::ReadNode(Open& pad) {
    if (!pad.node || pad.node->Drain(now_, pad.id, pending_)) return;
    pad.node.reset();   // gone; the pad's removal follows
}

void Controllers::ReadNodes() {
    for (Open& pad : open_) ReadNode(pad);
}

std::optional<double> Controllers::PressTime(const SDL_Event& event) {
    if (event.type != SDL_CONTROLLERBUTTONDOWN || event.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX)
        return std::nullopt;
    Open* pad = Find(event.cbutton.which);
    if (!pad || !pad->node) return std::nullopt;
    const std::optional<std::uint32_t> press = pad->pressOf[event.cbutton.button];
    if (!press) return std::nullopt;
    if (const std::optional<double> time = pending_.Claim(pad->id, *press, now_())) return time;
    // SDL reads the pads again at every event it hands out, so it may have met a press that
    // came after our read; the kernel gave us the record at the same moment.
    ReadNode(*pad);
    return pending_.Claim(pad->id, *press, now_());
}

}  // namespace platform::sdl
