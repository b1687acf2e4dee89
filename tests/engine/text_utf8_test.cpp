// Text from outside made fit for JSON: each byte that starts no valid sequence becomes U+FFFD,
// and nothing valid is touched.
#include <gtest/gtest.h>

#include "engine/Utf8.h"

namespace {

// Replacement is per byte, not per broken sequence: E2 82 before an x gives two marks, and the x
// stays.
TEST(Utf8, EveryByteThatStartsNoValidSequenceBecomesOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        // These are std::string because the first row holds a NUL, which survives only through the
        // explicit length of 3.
        std::string in, out;
    } cases[] = {
        {"ASCII, a NUL and the largest of each length", std::string("a\0\x7F", 3) + "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         std::string("a\0\x7F", 3) + "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"an overlong two-byte form", "\xC0\xAF", r + r},
        {"an overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"lead bytes past 0xF4", "\xF5\x80\x80\x80\xFF", r + r + r + r + r},
        {"a sequence cut short, then ASCII", "\xE2\x82x", r + r + "x"},
        {"a stray continuation byte", "a\x80" "b", "a" + r + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true so that the valid row fails unless the call itself writes false.
        bool replaced = true;
        const std::string out = engine::ValidUtf8(c.in, &replaced);
        EXPECT_EQ(out, c.out);
        // Only a valid row has equal in and out, so comparing them gives the expected flag without
        // another column.
        EXPECT_EQ(replaced, c.in != c.out);
        EXPECT_EQ(engine::IsValidUtf8(c.in), c.in == c.out);
        EXPECT_TRUE(engine::IsValidUtf8(out));
    }
}

}  // namespace
