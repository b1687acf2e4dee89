// Frame time, the time scale and the fixed-step accumulator.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/core_support.h"

namespace {

using core_test::EngineTest;

// Stands on an engine object so that a test can compare the FixedUpdate calls that really ran with
// the number it worked out. `steps` only grows, while `deltaSeen` keeps the value of the latest
// step.
class CountsFixedSteps : public engine::Behaviour {
public:
    int steps = 0;
    float deltaSeen = 0;

protected:
    void FixedUpdate() override {
        ++steps;
        deltaSeen = engine().time().deltaTime();
    }
};

class TimeTest : public EngineTest {
protected:
    // Frames of 0.1 s keep the expected sums short: with an empty first frame, n frames give (n -
    // 1) * 0.1 s of unscaled time.
    TimeTest() : EngineTest({.frameLength = 0.1}) {}
};

// Five frames in all: one empty, one at half speed and three frozen. Scaled time therefore stops
// at 0.05, while unscaled time counts four lengths of 0.1.
TEST_F(TimeTest, ScaledTimeFollowsTheScaleAndRealTimeDoesNot) {
    engine.Frame();   // the first frame has no length
    EXPECT_EQ(engine.time().deltaTime(), 0.0f);
    engine.time().SetTimeScale(0.5f);
    engine.Frame();
    EXPECT_NEAR(engine.time().unscaledDeltaTime(), 0.1, 1e-6);
    EXPECT_NEAR(engine.time().deltaTime(), 0.05, 1e-6);
    engine.time().SetTimeScale(0);
    Frames(3);
    EXPECT_EQ(engine.time().deltaTime(), 0.0f);
    EXPECT_NEAR(engine.time().time(), 0.05, 1e-6);
    EXPECT_NEAR(engine.time().unscaledTime(), 0.4, 1e-6);
    EXPECT_NEAR(engine.time().realtimeSinceStartup(), 0.5, 1e-6);   // the clock moved at Present
    EXPECT_EQ(engine.time().frameCount(), 5u);
    // A negative scale is clamped to zero, so scaled time can stand still but not run backwards.
    engine.time().SetTimeScale(-2);
    EXPECT_EQ(engine.time().timeScale(), 0.0f);
}

TEST_F(TimeTest, SmoothDeltaFollowsAChangeGradually) {
    Frames(10);
    EXPECT_NEAR(engine.time().smoothDeltaTime(), 0.1, 0.02);
    // After one short frame the smoothed value must have left 0.1 without dropping straight to
    // 0.02. The bounds leave the smoothing factor open, and 40 more frames must bring it within
    // 0.001.
    platform.SetFrameLength(0.02);
    engine.Frame();
    const float afterOne = engine.time().smoothDeltaTime();
    EXPECT_GT(afterOne, 0.03f);
    EXPECT_LT(afterOne, 0.1f);
    Frames(40);
    EXPECT_NEAR(engine.time().smoothDeltaTime(), 0.02, 1e-3);
}

TEST_F(TimeTest, FrameRateAndVSyncReachThePlatform) {
    engine.time().SetTargetFrameRate(60);
    engine.time().SetVSyncCount(1);
    EXPECT_EQ(platform.TargetFrameRate(), 60);
    EXPECT_TRUE(platform.VSync());
    // Zero means no target here, and the platform is told so as -1.
    engine.time().SetTargetFrameRate(0);
    engine.time().SetVSyncCount(0);
    EXPECT_EQ(platform.TargetFrameRate(), -1);
    EXPECT_FALSE(platform.VSync());
}

// Over many frames of uneven length the fixed steps add up to the scaled time, step for step.
TEST(FixedStep, TheAccumulatorRunsOneStepPerFixedDeltaOfScaledTime) {
    struct Case {
        double frameLength, jitter;
        float timeScale;
        int frames;
    };
    const Case cases[] = {
        {1.0 / 60, 0, 1, 600},      // 3 frames per 0.05 s: rounding must not lose a step
        {1.0 / 60, 0.008, 1, 600},
        {1.0 / 30, 0.015, 1, 300},
        {1.0 / 144, 0.003, 1, 1000},
        {1.0 / 60, 0.008, 0.5f, 600},
        {1.0 / 60, 0.008, 2.5f, 600},
    };
    for (const Case& c : cases) {
        // The fixed seed makes the jitter the same on each run, so a failing case can be repeated.
        platform::headless::HeadlessPlatform platform({.frameLength = c.frameLength, .jitter = c.jitter, .seed = 7});
        engine::Engine engine(platform);
        engine.time().SetTimeScale(c.timeScale);
        auto& counter = engine.CreateObject("counter").AddComponent<CountsFixedSteps>();
        int largestFrame = 0, before = 0;
        for (int i = 0; i < c.frames; ++i) {
            engine.Frame();
            largestFrame = std::max(largestFrame, counter.steps - before);
            before = counter.steps;
        }
        const double scaled = engine.time().time();
        // The small term keeps a quotient that rounding left just under a whole number from losing
        // a step. In the first case the empty first frame leaves 599 / 60 = 9.983 s, which is
        // 499.17 steps, so 499 are expected.
        const int expected = static_cast<int>(std::floor(scaled / 0.02 + 1e-6));
        EXPECT_EQ(counter.steps, expected) << c.frameLength << " jitter " << c.jitter << " scale " << c.timeScale;
        EXPECT_NEAR(engine.time().fixedTime(), counter.steps * 0.02, 1e-6);
        // The longest frame in steps, rounded up, plus one for time carried over from earlier
        // frames. At scale 2.5 that is 0.02467 * 2.5 / 0.02 = 3.08, so 4 + 1 = 5.
        EXPECT_LE(largestFrame, static_cast<int>(std::ceil((c.frameLength + c.jitter) * c.timeScale / 0.02)) + 1);
        EXPECT_FLOAT_EQ(counter.deltaSeen, 0.02f);   // deltaTime reads the fixed step inside one
    }
}

TEST(FixedStep, AHitchRunsAtMostTheCapAndDropsTheRest) {
    platform::headless::HeadlessPlatform platform({.frameLength = 0.02});
    engine::Engine engine(platform);
    auto& counter = engine.CreateObject("counter").AddComponent<CountsFixedSteps>();
    engine.Frame();
    engine.Frame();
    EXPECT_EQ(counter.steps, 1);
    platform.AdvanceClock(5);   // a five-second stall
    engine.Frame();
    EXPECT_EQ(counter.steps, 1 + engine.time().maxFixedStepsPerFrame());
    EXPECT_NEAR(engine.time().deltaTime(), engine.time().maximumDeltaTime(), 1e-6);
    engine.Frame();   // back to normal: no burst of owed steps
    // Two steps are allowed beyond the 1 + cap already run: one for this frame's 0.02 s and one
    // for a remainder the stall may have left.
    EXPECT_LE(counter.steps, 3 + engine.time().maxFixedStepsPerFrame());
}

}  // namespace
