#pragma once
// Keys and pointers for this frame, built from the platform's events before Update.
//
//   GetKeyDown / GetKeyUp / GetKey      pressed this frame / released this frame / held now
//   KeyDownTime / KeyUpTime             when this frame's press or release happened
//   Events()                            this frame's events, oldest first, with their times
//   WheelDelta                          how far the mouse wheel turned this frame
//   GetPointerDown / GetPointer / GetPointerUp / PointerPosition    the same for pointers
//   Pointers()                          every pointer slot (for the UI widgets' hit testing)
//
// A key pressed and released inside one frame reads down and up this frame and not held.
// UI hit testing runs as a FramePhase::Input system (engine/Engine.h), after these states are
// built and before any Update; a widget that takes a press can Claim the pointer so that
// gameplay reading the pointer can tell it was used.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/Platform.h"

namespace engine {

struct PointerState {
    bool held = false;      // down now
    bool down = false;      // went down this frame
    bool up = false;        // went up this frame
    bool claimed = false;   // a UI widget took this frame's press
    Vec2 position;          // last known, layout units
    Vec2 pressPosition;     // where the latest press began
    double pressTime = 0;   // platform clock
    double liftTime = 0;
};

class Input {
public:
    static constexpr int kMaxPointers = 10;   // 0 mouse, 1.. touch fingers

    Input() { events_.reserve(64); }

    bool GetKeyDown(Key key) const { return Valid(key) && keys_[Index(key)].down; }
    bool GetKeyUp(Key key) const { return Valid(key) && keys_[Index(key)].up; }
    bool GetKey(Key key) const { return Valid(key) && keys_[Index(key)].held; }
    // Platform-clock time of this frame's first press / last release; negative when none.
    double KeyDownTime(Key key) const { return GetKeyDown(key) ? keys_[Index(key)].downTime : -1; }
    double KeyUpTime(Key key) const { return GetKeyUp(key) ? keys_[Index(key)].upTime : -1; }

    std::span<const InputEvent> Events() const { return events_; }
    // Mouse wheel notches this frame, positive away from the player.
    float WheelDelta() const { return wheel_; }

    bool GetPointerDown(int pointer = 0) const { return ValidPointer(pointer) && pointers_[pointer].down; }
    bool GetPointer(int pointer = 0) const { return ValidPointer(pointer) && pointers_[pointer].held; }
    bool GetPointerUp(int pointer = 0) const { return ValidPointer(pointer) && pointers_[pointer].up; }
    Vec2 PointerPosition(int pointer = 0) const { return ValidPointer(pointer) ? pointers_[pointer].position : Vec2{}; }
    const PointerState* Pointer(int pointer) const { return ValidPointer(pointer) ? &pointers_[pointer] : nullptr; }
    std::span<const PointerState> Pointers() const { return pointers_; }
    void Claim(int pointer) {
        if (ValidPointer(pointer)) pointers_[pointer].claimed = true;
    }

    // Driven by the frame loop: clears the per-frame flags, then applies each event.
    void BeginFrame();
    void Apply(const InputEvent& event);
    // Lets go of everything held (focus lost): releases are reported this frame.
    void ReleaseAll(double time);

private:
    struct KeyState {
        bool held = false, down = false, up = false;
        double downTime = 0, upTime = 0;
    };
    static constexpr bool Valid(Key key) { return key != Key::None && key < Key::Count; }
    static constexpr std::size_t Index(Key key) { return static_cast<std::size_t>(key); }
    static constexpr bool ValidPointer(int pointer) { return pointer >= 0 && pointer < kMaxPointers; }

    std::array<KeyState, static_cast<std::size_t>(Key::Count)> keys_{};
    std::array<PointerState, kMaxPointers> pointers_{};
    std::vector<InputEvent> events_;
    float wheel_ = 0;
};

}  // namespace engine
