// The song clock against music whose device runs apart from the frame clock, as real devices
// do: it must follow the heard position closely, never step backward, and join the music
// without a jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core_support.h"
#include "engine/Audio.h"
#include "engine/SongClock.h"

namespace {

// One voice whose position the test moves: `rate` device seconds per second of the frame
// clock, reported only in whole steps of `granularity` seconds when that is set.
class FakeDevice final : public engine::IAudioDevice {
public:
    double rate = 1, granularity = 0;
    double played = 0;
    bool playing = false;

    engine::ClipHandle LoadClip(const std::filesystem::path&) override { return {1}; }
    double ClipLength(engine::ClipHandle) const override { return 1000; }
    engine::VoiceHandle Play(engine::ClipHandle, bool, float) override {
        playing = true;
        played = 0;
        return {0, 1};
    }
    void Stop(engine::VoiceHandle) override { playing = false; }
    void Pause(engine::VoiceHandle) override { playing = false; }
    void Resume(engine::VoiceHandle) override { playing = true; }
    void SetVolume(engine::VoiceHandle, float) override {}
    bool IsPlaying(engine::VoiceHandle) const override { return playing; }
    bool IsPaused(engine::VoiceHandle) const override { return false; }
    double Position(engine::VoiceHandle) const override {
        return granularity > 0 ? std::floor(played / granularity) * granularity : played;
    }
    void Advance(double seconds) {
        if (playing) played += seconds * rate;
    }
};

constexpr double kFrame = 1.0 / 60;

class SongClockTest : public ::testing::Test {
protected:
    SongClockTest() : platform(device, {.frameLength = kFrame}), engine(platform) {
        music = &engine.CreateObject("Music").AddComponent<engine::AudioSource>();
        music->playOnAwake = false;
        music->clip.handle = {1};
    }
    engine::SongClock& Clock() { return engine.Extension<engine::SongClock>(); }
    // One frame; the device plays on for the frame's length. Returns what was truly heard as
    // the frame began.
    double Frame(double zeroMs = 0) {
        const double heard = device.played * 1000 + zeroMs;
        engine.Frame();
        device.Advance(kFrame);
        return heard;
    }

    FakeDevice device;
    platform::headless::HeadlessPlatform platform;
    engine::Engine engine;
    engine::AudioSource* music = nullptr;
};

TEST_F(SongClockTest, BeforeTheMusicItRunsOnScaledFrameTimeAndAPauseHoldsIt) {
    Clock().Start(-500);
    engine.Frame();   // the first frame's own length is 0
    for (int i = 0; i < 30; ++i) engine.Frame();
    EXPECT_NEAR(Clock().Now(), -500 + 30 * kFrame * 1000, 1e-3);
    engine.time().SetTimeScale(0);
    const double held = Clock().Now();
    for (int i = 0; i < 30; ++i) engine.Frame();
    EXPECT_EQ(Clock().Now(), held);
    engine.time().SetTimeScale(1);
    engine.Frame();
    EXPECT_NEAR(Clock().Now(), held + kFrame * 1000, 1e-3);
}

// Things are drawn for when the frame is seen: the display's lead on from the clock while it
// runs, none while a pause holds it or it is stopped, and never backward when the lead shrinks.
TEST_F(SongClockTest, DrawsForTheMomentTheFrameIsSeen) {
    platform.SetPresentationLead(0.012);
    engine.Frame();
    EXPECT_EQ(Clock().ShownNow(), Clock().Now()) << "a clock not started shows where it stands";
    Clock().Start(0);
    for (int i = 0; i < 10; ++i) engine.Frame();
    EXPECT_NEAR(Clock().ShownNow() - Clock().Now(), 12, 1e-6);
    platform.SetPresentationLead(0.002);
    const double shown = Clock().ShownNow();
    engine.Frame();
    EXPECT_GE(Clock().ShownNow(), shown);
    for (int i = 0; i < 3; ++i) engine.Frame();
    EXPECT_NEAR(Clock().ShownNow() - Clock().Now(), 2, 1e-6);
    engine.time().SetTimeScale(0);
    engine.Frame();
    const double held = Clock().ShownNow();
    engine.Frame();
    EXPECT_EQ(Clock().ShownNow(), held);
    EXPECT_GE(held, Clock().Now());
}

struct DeviceCase {
    const char* name;
    double rate, granularity;
    double bound;   // ms from the device's true position once joined
};

TEST_F(SongClockTest, FollowsTheHeardPositionOfADeviceThatRunsApartNeverSteppingBackward) {
    const DeviceCase cases[] = {
        {"exact", 1.0, 0, 1e-3},
        {"5% fast", 1.05, 0, engine::SongClock::kMaxDriftMs},
        {"3% slow", 0.97, 0, engine::SongClock::kMaxDriftMs},
        // A device that reports its position only every 40 ms is interpolated in between.
        {"coarse and 2% fast", 1.02, 0.040, 45},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        device.rate = c.rate;
        device.granularity = c.granularity;
        constexpr double kZero = 1000;   // the music's position 0 on the clock
        Clock().Start(800);
        Clock().Follow(music, kZero);
        engine.Frame();
        while (Clock().Now() < kZero) Frame();
        // Started a little late, as a frame-bound start is: the clock is ahead of the music,
        // and waits for it rather than stepping back.
        music->Play();
        double previous = Clock().Now();
        for (int i = 0; i < 60 * 60; ++i) {
            const double heard = Frame(kZero);
            const double now = Clock().Now();
            ASSERT_GE(now, previous) << "backward at frame " << i;
            previous = now;
            if (i > 60) {
                ASSERT_NEAR(now, heard, c.bound) << "frame " << i;
            }
        }
        // A pause (time frozen, the music paused) holds it; the music goes on from where it was
        // and the clock with it.
        engine.time().SetTimeScale(0);
        music->Pause();
        const double paused = Clock().Now();
        for (int i = 0; i < 30; ++i) Frame();
        EXPECT_EQ(Clock().Now(), paused);
        engine.time().SetTimeScale(1);
        music->UnPause();
        double heard = 0;
        for (int i = 0; i < 120; ++i) heard = Frame(kZero);
        EXPECT_NEAR(Clock().Now(), heard, c.bound);
        music->Stop();
    }
}

TEST_F(SongClockTest, AnEventBetweenTwoFramesReadsItsOwnMomentAndBack) {
    Clock().Start(0);
    engine.Frame();
    engine.Frame();
    const double before = Clock().Now();
    const double frameStart = platform.Now();
    engine.Frame();   // the clock's frame runs from the previous platform time to this one
    const double after = Clock().Now();
    ASSERT_GT(after, before);
    const double quarter = Clock().At(frameStart + 0.25 * kFrame - kFrame);
    EXPECT_NEAR(quarter, before + 0.25 * (after - before), 1e-9);
    EXPECT_NEAR(Clock().PlatformTimeAt(quarter), frameStart + 0.25 * kFrame - kFrame, 1e-12);
    EXPECT_EQ(Clock().At(1e9), after) << "later times read the frame's start, not a guess ahead";
}

// A browser hands a touch on when its page's thread is free, which can be frames after the
// finger landed: the press still reads the clock of its own moment, from the frames kept.
TEST_F(SongClockTest, AnEventHandedOnFramesLateReadsItsOwnMoment) {
    engine.Frame();
    const double started = platform.Now();
    Clock().Start(1000);
    std::vector<std::pair<double, double>> frames;   // (platform time, clock) at each frame
    for (std::size_t i = 0; i < engine::SongClock::kHistoryFrames + 10; ++i) {
        const double at = platform.Now();   // the frame's own moment
        engine.Frame();
        frames.emplace_back(at, Clock().Now());
    }
    const std::size_t last = frames.size() - 1;
    for (std::size_t back : {2, 3, 10}) {
        const auto [at, ms] = frames[last - back];
        const auto [nextAt, nextMs] = frames[last - back + 1];
        const double moment = at + 0.3 * (nextAt - at);
        EXPECT_NEAR(Clock().At(moment), ms + 0.3 * (nextMs - ms), 1e-9) << back << " frames back";
    }
    const double oldest = frames[last - (engine::SongClock::kHistoryFrames - 1)].second;
    EXPECT_EQ(Clock().At(started - 1), oldest) << "older than every frame kept reads the oldest";
    Clock().Start(5000);
    EXPECT_EQ(Clock().At(started), 5000) << "a restarted clock keeps nothing of its run before";
}

}  // namespace
