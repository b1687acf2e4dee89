// The view-to-window fit and the rendered-text cache: the arithmetic under drawing and taps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/Letterbox.h"
#include "platform/sdl/LruCache.h"

namespace {

using platform::sdl::DefaultViewHeight;
using platform::sdl::Letterbox;

TEST(SdlLetterbox, TallScreensGetATallerViewAndWideOnesThe1366View) {
    struct Case {
        int width, height;
        float viewHeight;
    } cases[] = {
        {540, 960, 1366},             // 1.7778, just under the reference ratio
        {768, 1366, 1366},            // the reference screen itself
        {1080, 2340, 1664},           // a long phone: 768 / 1080 * 2340
        {720, 1600, 1706.6667f},
        {1280, 720, 1366},            // landscape: the view keeps its height, bars at the sides
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DefaultViewHeight(c.width, c.height), c.viewHeight, 0.01f) << c.width << "x" << c.height;
}

TEST(SdlLetterbox, TheViewFitsCentredWithBarsOnTheSpareSide) {
    struct Case {
        int width, height;
        float viewHeight;
        float scale, offsetX, offsetY;
    } cases[] = {
        {384, 683, 1366, 0.5f, 0, 0},                  // exact fit
        {540, 960, 1366, 960.0f / 1366, 0.1318f, 0},   // a hair too narrow for its height
        {900, 960, 1366, 960.0f / 1366, 180.13f, 0},   // bars left and right
        {768, 2000, 1366, 1, 0, 317},                  // bars above and below
    };
    for (const Case& c : cases) {
        const Letterbox box = Letterbox::Fit(c.width, c.height, c.viewHeight);
        EXPECT_NEAR(box.scale, c.scale, 1e-4f) << c.width << "x" << c.height;
        EXPECT_NEAR(box.offsetX, c.offsetX, 0.01f) << c.width << "x" << c.height;
        EXPECT_NEAR(box.offsetY, c.offsetY, 0.01f) << c.width << "x" << c.height;
    }
}

TEST(SdlLetterbox, CornersOfTheViewLandOnTheViewRectangleAndMapBack) {
    const Letterbox box = Letterbox::Fit(900, 960, 1366);
    const engine::Vec2 topLeft = box.ToPixels({-384, 683});
    const engine::Vec2 bottomRight = box.ToPixels({384, -683});
    EXPECT_NEAR(topLeft.x, box.offsetX, 1e-3f);
    EXPECT_NEAR(topLeft.y, 0, 1e-3f);
    EXPECT_NEAR(bottomRight.x, 900 - box.offsetX, 1e-3f);
    EXPECT_NEAR(bottomRight.y, 960, 1e-3f);
    for (engine::Vec2 point : {engine::Vec2{0, 0}, engine::Vec2{-100, 250}, engine::Vec2{383, -682}}) {
        const engine::Vec2 back = box.ToLayout(box.ToPixels(point));
        EXPECT_NEAR(back.x, point.x, 1e-3f);
        EXPECT_NEAR(back.y, point.y, 1e-3f);
    }
}

TEST(SdlTextCache, EvictsTheLeastRecentlyUsedAndReleasesEverythingItDrops) {
    std::vector<int> released;
    {
        platform::sdl::LruCache<std::string, int> cache(2, [&](int& value) { released.push_back(value); });
        cache.Insert("a", 1);
        cache.Insert("b", 2);
        ASSERT_NE(cache.Find("a"), nullptr);   // "a" is now newer than "b"
        cache.Insert("c", 3);                   // so "b" goes
        EXPECT_EQ(cache.Find("b"), nullptr);
        EXPECT_EQ(*cache.Find("a"), 1);
        EXPECT_EQ(*cache.Find("c"), 3);
        EXPECT_EQ(cache.Size(), 2u);
        cache.Insert("c", 4);                   // replacing releases the old value
        EXPECT_EQ(*cache.Find("c"), 4);
        EXPECT_EQ(released, (std::vector<int>{2, 3}));
    }
    EXPECT_EQ(released.size(), 4u);   // the two left were released when the cache went
}

}  // namespace
