/*
 * Measures, checks and repairs UTF-8 without decoding code points. The two whole-text functions
 * share one walk: ask Utf8SequenceLength about the front of the view, then cut that many bytes
 * off. Its 0 makes IsValidUtf8 give up, and ValidUtf8 substitute U+FFFD and go on.
 */
#include "engine/Utf8.h"

namespace engine {

std::size_t Utf8SequenceLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // Must come before the loop, which would otherwise read past the end of a text cut
    // mid-sequence.
    if (length == 0 || length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and values past U+10FFFF.
    if (lead == 0xE0 && b(1) < 0xA0) return 0;
    // ED A0 80 would decode to U+D800, the first surrogate.
    if (lead == 0xED && b(1) >= 0xA0) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0;
    if (lead == 0xF4 && b(1) >= 0x90) return 0;
    return length;
}

bool IsValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string ValidUtf8(std::string_view text, bool* replaced) {
    if (replaced) *replaced = false;
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            if (replaced) *replaced = true;
            // Only one byte goes, so E2 82 41 gives two replacements and then the A.
            text.remove_prefix(1);
            continue;
        }
        out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace engine
