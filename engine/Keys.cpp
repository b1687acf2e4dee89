// One table, in the enum's order, so a key added to the enum is named in one place.
#include "engine/Keys.h"

#include <array>
#include <cstddef>

namespace engine {

namespace {

// Entry i names the key with value i + 1, so "A" is 1 and "S" is 2; Key::None has no entry. The
// order must follow the enum exactly. Too many names fail to compile, but too few leave empty
// names at the end.
constexpr std::array<std::string_view, static_cast<std::size_t>(Key::Count) - 1> kNames{{
    "A",
    "S",
    "W",
    "D",
    "Left",
    "Down",
    "Up",
    "Right",
    "Space",
    "Enter",
    "Escape",
    "Backspace",
    "P",
    "B",
    "C",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    "Q",
    "R",
    "T",
    "U",
    "V",
    "X",
    "Y",
    "Z",
    "Num0",
    "Num1",
    "Num2",
    "Num3",
    "Num4",
    "Num5",
    "Num6",
    "Num7",
    "Num8",
    "Num9",
    "Semicolon",
    "Apostrophe",
    "Comma",
    "Period",
    "Slash",
    "Backslash",
    "LeftBracket",
    "RightBracket",
    "Minus",
    "Equals",
    "Grave",
    "Tab",
    "LeftShift",
    "RightShift",
    "LeftControl",
    "RightControl",
    "LeftAlt",
    "RightAlt",
    "Keypad0",
    "Keypad1",
    "Keypad2",
    "Keypad3",
    "Keypad4",
    "Keypad5",
    "Keypad6",
    "Keypad7",
    "Keypad8",
    "Keypad9",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "Home",
    "End",
    "PageUp",
    "PageDown",
    "Insert",
    "Delete",
    "PadA",
    "PadB",
    "PadX",
    "PadY",
    "PadBack",
    "PadStart",
    "PadLeftStick",
    "PadRightStick",
    "PadLeftShoulder",
    "PadRightShoulder",
    "PadLeftTrigger",
    "PadRightTrigger",
    "PadUp",
    "PadDown",
    "PadLeft",
    "PadRight",
}};

}  // namespace

// The view points at static text, so it stays valid for the whole run.
std::string_view KeyName(Key key) {
    const auto index = static_cast<std::size_t>(key);
    // An index equal to the size is still valid, because the lookup subtracts one. The empty
    // result has a null data pointer.
    if (key == Key::None || index > kNames.size()) return {};
    return kNames[index - 1];
}

Key KeyFromName(std::string_view name) {
    // The first match wins, so names must be unique for a key to survive the round trip through
    // KeyName.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<Key>(i + 1);
    return Key::None;
}

}  // namespace engine
