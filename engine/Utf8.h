#pragma once
// UTF-8 for text that comes from outside (file and folder names, host names, players' files)
// and goes where only valid UTF-8 may go: JSON, the telemetry wire, the screen.
//
//   Utf8SequenceLength   the length of the valid sequence at the start of a text, 0 if none
//   IsValidUtf8          the whole text is valid UTF-8
//   ValidUtf8            the text with each byte that starts no valid sequence as U+FFFD
//
// Valid means what RFC 3629 allows: no overlong forms, no surrogates, nothing past U+10FFFF,
// so no lead byte 0xC0, 0xC1 or 0xF5 to 0xFF.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

std::size_t Utf8SequenceLength(std::string_view text);
bool IsValidUtf8(std::string_view text);
// `replaced`, when given, is set to whether anything was replaced.
std::string ValidUtf8(std::string_view text, bool* replaced = nullptr);

}  // namespace engine
