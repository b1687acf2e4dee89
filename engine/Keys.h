#pragma once
// Names of keys, as a settings file stores them and a screen shows them.
//
//   KeyName        "A", "Left", "F11", "PadA", ...; "" for Key::None or out of range
//   KeyFromName    the key of a name (exact, case-sensitive); Key::None when unknown
//   IsPadKey       a game controller's button rather than a keyboard key
#include <string_view>

#include "engine/Platform.h"

namespace engine {

std::string_view KeyName(Key key);
Key KeyFromName(std::string_view name);
constexpr bool IsPadKey(Key key) { return key >= Key::PadA && key < Key::Count; }

}  // namespace engine
