// What the window backend does over and over: the text cache's bookkeeping against a plain
// model of "least recently used", and counts of heap allocations (operator new is replaced
// in this test program) in frames that only change what they show.
#include <gtest/gtest.h>

#include <list>
#include <random>
#include <string>
#include <vector>

#include "bench/AllocationCounter.h"
#include "platform/sdl/LruCache.h"
#include "platform/sdl/SdlPlatform.h"
#include "sdl_xvfb.h"

namespace {

using platform::sdl::LruCache;

// Keys from a small range, so that lookups hit, miss, replace and evict in every mix, and
// the index's runs of neighbours are removed from their middles, ends and wrapped starts.
TEST(SdlTextCache, FindsAndForgetsExactlyAsALeastRecentlyUsedListWould) {
    for (const std::size_t capacity : {1u, 2u, 5u, 16u}) {
        std::vector<int> released;
        LruCache<int, int> cache(capacity, [&](int& value) { released.push_back(value); });
        std::list<std::pair<int, int>> model;   // newest first
        std::vector<int> modelReleased;
        std::mt19937 random(static_cast<unsigned>(capacity));
        std::uniform_int_distribution<int> key(0, static_cast<int>(3 * capacity + 2));
        for (int step = 0; step < 4000; ++step) {
            const int k = key(random);
            auto found = model.begin();
            while (found != model.end() && found->first != k) ++found;
            if (step % 3 == 0) {
                int* value = cache.Find(k);
                ASSERT_EQ(value != nullptr, found != model.end()) << "key " << k << " at step " << step;
                if (found == model.end()) continue;
                EXPECT_EQ(*value, found->second);
                model.splice(model.begin(), model, found);
            } else {
                if (found != model.end()) {
                    modelReleased.push_back(found->second);
                    model.erase(found);
                } else if (model.size() == capacity) {
                    modelReleased.push_back(model.back().second);
                    model.pop_back();
                }
                model.emplace_front(k, step);
                EXPECT_EQ(cache.Insert(k, step), step);
            }
            ASSERT_EQ(cache.Size(), model.size());
        }
        for (const auto& [k, value] : model) ASSERT_NE(cache.Find(k), nullptr) << "key " << k;
        EXPECT_EQ(released, modelReleased);
        cache.Clear();
        EXPECT_EQ(cache.Size(), 0u);
        EXPECT_EQ(released.size(), modelReleased.size() + model.size());
    }
}

TEST(SdlTextCache, AFullCacheTakesNewLabelsWithoutAllocating) {
    LruCache<std::string, int> cache(8, nullptr);
    cache.PrepareKeys([](std::string& key) { key.reserve(64); });
    std::string label;
    label.reserve(64);
    auto labelFor = [&](int i) { label.assign("Score: ").append(std::to_string(i % 1000000)).append(" | Misses: 0 | Combo: 12"); };
    for (int i = 0; i < 8; ++i) {
        labelFor(i);
        cache.Insert(label, i);
    }
    const auto before = bench::AllocationCount();
    for (int i = 8; i < 200; ++i) {
        labelFor(i);
        if (!cache.Find(label)) cache.Insert(label, i);
    }
    EXPECT_EQ(bench::AllocationCount() - before, 0u);
}

engine::DrawCommand Label(std::string_view text, float y) {
    engine::DrawCommand c;
    c.kind = engine::DrawCommand::Kind::Text;
    c.text = text;
    c.fontSize = 40;
    c.transform.ty = y;
    return c;
}

// A play's frame in miniature: a score line that changes every frame, a fixed title, a few
// quads; the cache is small, so old score lines are evicted all along.
TEST(SdlSteadyFrames, FramesWithAChangingScoreLineAllocateNothingOnceWarm) {
    const std::string failure = sdl_test::EnsureDisplay();
    ASSERT_TRUE(failure.empty()) << failure;
    for (const bool software : {true, false}) {
        platform::sdl::SdlPlatformConfig config;
        config.softwareRenderer = software;
        config.textCacheEntries = 4;
        auto platform = platform::sdl::SdlPlatform::Create(config);
        ASSERT_NE(platform, nullptr);
        engine::DrawList frame;
        frame.commands.reserve(8);
        std::string score;
        score.reserve(64);
        std::uint64_t made = 0;
        for (int i = 0; i < 60; ++i) {
            score.assign("Score: ").append(std::to_string(1000 * i)).append(" | Misses: 0 | Combo: ").append(std::to_string(i));
            frame.commands.clear();
            frame.commands.push_back(Label("Arrowfall", 300));
            frame.commands.push_back(Label(score, 0));
            engine::DrawCommand quad;
            quad.kind = engine::DrawCommand::Kind::Quad;
            quad.size = {100, 100};
            frame.commands.push_back(quad);
            const auto before = bench::AllocationCount();
            platform->Present(frame);
            if (i >= 10) made += bench::AllocationCount() - before;
        }
        EXPECT_EQ(made, 0u) << (software ? "software" : "accelerated") << " renderer";
    }
}

}  // namespace
