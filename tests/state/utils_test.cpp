#include <gtest/gtest.h>

#include "state/Utils.h"

using namespace state;

namespace {

struct ScreenCase {
    int width, height;
    float expected;
};

// Screens on both sides of 1366 : 768 and exactly on it (the reference itself is not "taller").
TEST(UtilsTest, ReferenceHeightFollowsOnlyScreensTallerThanTheReference) {
    const ScreenCase cases[] = {
        {768, 1366, 1366.0f},    // exactly the reference: not taller
        {1536, 2732, 1366.0f},   // the same ratio, twice the pixels
        {1080, 1920, 1366.0f},   // 16:9 is 1.7777..., below 1.7786459
        {768, 1024, 1366.0f},    // a squat tablet keeps 1366
        {1920, 1080, 1366.0f},   // landscape
        {1080, 2340, 768.0f / 1080.0f * 2340.0f},   // a tall phone stretches: 1664
        {1170, 2532, 768.0f / 1170.0f * 2532.0f},
        {768, 1367, 1367.0f},
    };
    for (const ScreenCase& c : cases)
        EXPECT_FLOAT_EQ(Utils::GetScreeHeight(c.width, c.height), c.expected) << c.width << " x " << c.height;
    EXPECT_FLOAT_EQ(Utils::GetScreeHeight(1080, 2340), 1664.0f);
}

TEST(UtilsTest, HeightsScaleFromTheReferenceScreen) {
    EXPECT_FLOAT_EQ(Utils::ConvertHeightWithCurrentScreen(90.0f, 1366.0f), 90.0f);
    EXPECT_FLOAT_EQ(Utils::ConvertHeightWithCurrentScreen(180.0f, 1664.0f), 180.0f / 1366.0f * 1664.0f);
    EXPECT_FLOAT_EQ(Utils::ConvertHeightWithCurrentScreen(0.0f, 1664.0f), 0.0f);
}

}  // namespace
