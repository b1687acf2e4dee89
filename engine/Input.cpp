/*
 * Turns the platform's event stream into per-key and per-pointer state that lasts one frame.
 * BeginFrame clears the edge flags, the wheel and the event list but keeps held, which carries
 * over between frames. Apply then folds in events one by one, in order, and ReleaseAll ends every
 * hold at once. Reads are meaningful only after both steps have run.
 */
#include "engine/Input.h"

namespace engine {

void Input::BeginFrame() {
    for (KeyState& k : keys_) k.down = k.up = false;
    for (PointerState& p : pointers_) p.down = p.up = p.claimed = false;
    events_.clear();
    wheel_ = 0;
}

void Input::Apply(const InputEvent& event) {
    events_.push_back(event);
    using Kind = InputEvent::Kind;
    switch (event.kind) {
        case Kind::KeyDown:
            if (Valid(event.key)) {
                KeyState& k = keys_[Index(event.key)];
                // Without this a repeat would set down again in later frames.
                if (k.held) break;   // a key repeat
                k.held = true;
                // Keeps the first press: down at 1.00, up at 1.02 and down at 1.04 in one frame
                // reports 1.00, while upTime takes the latest release.
                if (!k.down) k.downTime = event.time;
                k.down = true;
            }
            break;
        case Kind::KeyUp:
            if (Valid(event.key)) {
                KeyState& k = keys_[Index(event.key)];
                if (!k.held) break;
                k.held = false;
                k.up = true;
                k.upTime = event.time;
            }
            break;
        case Kind::PointerDown:
            if (ValidPointer(event.pointer)) {
                PointerState& p = pointers_[event.pointer];
                p.held = p.down = true;
                p.position = p.pressPosition = event.position;
                p.pressTime = event.time;
            }
            break;
        case Kind::PointerMove:
            if (ValidPointer(event.pointer)) pointers_[event.pointer].position = event.position;
            break;
        case Kind::PointerUp:
            if (ValidPointer(event.pointer)) {
                PointerState& p = pointers_[event.pointer];
                // The position is updated even when no press is known.
                p.position = event.position;
                if (!p.held) break;
                p.held = false;
                p.up = true;
                p.liftTime = event.time;
            }
            break;
        case Kind::Wheel:
            wheel_ += event.wheel;
            break;
        case Kind::Quit:
        case Kind::AppPause:
        case Kind::AppResume:
            break;
    }
}

// Adds nothing to events_, so these releases show only in the state flags.
void Input::ReleaseAll(double time) {
    for (KeyState& k : keys_)
        if (k.held) {
            k.held = false;
            k.up = true;
            k.upTime = time;
        }
    for (PointerState& p : pointers_)
        if (p.held) {
            p.held = false;
            p.up = true;
            p.liftTime = time;
        }
}

}  // namespace engine
