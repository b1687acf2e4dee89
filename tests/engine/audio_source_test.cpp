/*
 * Exercises AudioSource against the headless audio device, whose clock moves only as the engine
 * runs frames, so playback positions can be compared exactly. The fixture writes two silent-device
 * test clips to a temporary folder, loads them through Resources and builds sources on demand.
 * Each test then drives a source, runs a number of frames, and reads the result from the source or
 * from the device's voices. Positions carry over from one step of a test to the next, so adding or
 * removing a frame shifts the expectations after it.
 */
#include "engine/Audio.h"

#include <gtest/gtest.h>

#include "engine/DataFolder.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/engine/store_support.h"
#include "tests/support/Wav.h"

using engine::AudioClip;
using engine::AudioSource;
using store_test::CapturedLog;
using store_test::TempFolder;

namespace {

// Frames of exactly 0.125 s of virtual time (a binary fraction, so positions add up exactly).
class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine::WriteFileAtomically(temp_ / "song.wav", test_support::PcmWav(1000, 1, 2000)));    // 2 s
        ASSERT_TRUE(engine::WriteFileAtomically(temp_ / "click.wav", test_support::PcmWav(1000, 1, 500)));    // 0.5 s
        // The root has to be set before the loads, which name the clips relative to it and without
        // their extension.
        auto& resources = engine_.Extension<engine::Resources>();
        resources.SetRoot(temp_.Path());
        song_ = resources.LoadAudioClip("song");
        click_ = resources.LoadAudioClip("click");
        ASSERT_TRUE(song_ && click_);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) engine_.Frame();
    }
    // A source built the way a scene builds one: fields set before it wakes.
    AudioSource& MakeSource(bool playOnAwake, bool loop = false) {
        // While the scope is open the new object does not wake. It closes as the function returns,
        // after the fields are set, so a source with playOnAwake is already playing when the
        // caller gets it.
        engine::Engine::BuildScope scope(engine_);
        auto& source = engine_.CreateObject("music").AddComponent<AudioSource>();
        source.clip = song_;
        source.playOnAwake = playOnAwake;
        source.loop = loop;
        return source;
    }
    // The cast holds because platform_ is the headless one. It lets tests count voices and read
    // their volumes, which the source itself does not report.
    platform::headless::HeadlessAudio& Device() { return static_cast<platform::headless::HeadlessAudio&>(platform_.Audio()); }

    // The order of these members matters: engine_ is built on platform_ and so must come after it.
    // Destruction runs backwards, so clips and engine go before the platform and the folder.
    TempFolder temp_;
    platform::headless::HeadlessPlatform platform_{platform::headless::HeadlessOptions{.frameLength = 0.125}};
    engine::Engine engine_{platform_};
    AudioClip song_, click_;
};

}  // namespace

TEST_F(AudioSourceTest, PauseHoldsThePlacePlayOrUnPauseGoOnFromItAndStopRewinds) {
    AudioSource& music = MakeSource(/*playOnAwake=*/true);
    EXPECT_TRUE(music.isPlaying()) << "plays when it wakes";
    Frames(4);
    EXPECT_DOUBLE_EQ(music.time(), 0.5);

    music.Pause();
    Frames(8);
    EXPECT_FALSE(music.isPlaying());
    EXPECT_TRUE(music.isPaused());
    EXPECT_DOUBLE_EQ(music.time(), 0.5) << "paused: the place is held";

    music.UnPause();
    Frames(2);
    EXPECT_DOUBLE_EQ(music.time(), 0.75) << "resumed where it was paused";

    music.Pause();
    Frames(3);
    // The position was 0.75 s when paused, so one more frame gives 0.875 s. A Play that rewound
    // would give 0.125 s.
    music.Play();
    Frames(1);
    EXPECT_DOUBLE_EQ(music.time(), 0.875) << "Play on a paused source goes on too";

    music.UnPause();   // not paused: no effect
    Frames(1);
    EXPECT_DOUBLE_EQ(music.time(), 1.0);

    music.Play();   // playing: starts over
    EXPECT_DOUBLE_EQ(music.time(), 0);
    Frames(2);
    EXPECT_DOUBLE_EQ(music.time(), 0.25);

    music.Stop();
    EXPECT_FALSE(music.isPlaying());
    EXPECT_EQ(music.time(), 0);
    music.UnPause();
    Frames(2);
    EXPECT_FALSE(music.isPlaying()) << "UnPause does not restart a stopped source";
}

TEST_F(AudioSourceTest, TheClipEndsOnUnscaledTimeAndALoopGoesRound) {
    AudioSource& once = MakeSource(false);
    AudioSource& looping = MakeSource(false, /*loop=*/true);
    EXPECT_FALSE(once.isPlaying()) << "playOnAwake off";
    once.Play();
    looping.Play();
    engine_.time().SetTimeScale(0);   // a paused game does not stop the device's clock
    // Fifteen frames reach 1.875 s, one frame short of the 2 s clip. The sixteenth ends it, and
    // two more put the looping source at 2.25 s, which is 0.25 s into its second round.
    Frames(15);
    EXPECT_DOUBLE_EQ(once.time(), 1.875);
    EXPECT_TRUE(once.isPlaying());
    Frames(1);
    EXPECT_FALSE(once.isPlaying()) << "ended at 2 s";
    EXPECT_EQ(once.time(), 0);
    Frames(2);
    EXPECT_TRUE(looping.isPlaying());
    EXPECT_DOUBLE_EQ(looping.time(), 0.25);
}

TEST_F(AudioSourceTest, OneShotsOverlapFollowTheSourceAndGoWithIt) {
    AudioSource& sfx = MakeSource(false);
    sfx.PlayOneShot(click_);
    Frames(1);
    sfx.PlayOneShot(click_, 0.5f);
    EXPECT_EQ(Device().ActiveVoiceCount(), 2) << "a new one-shot does not stop the sounding one";
    EXPECT_FALSE(sfx.isPlaying()) << "one-shots are not the source's clip";
    // The first click has now run four frames, its full 0.5 s. The second started one frame later
    // and has 0.125 s left.
    Frames(3);
    EXPECT_EQ(Device().ActiveVoiceCount(), 1) << "the first ended after 0.5 s";

    sfx.SetVolume(0.8f);
    sfx.Play();
    EXPECT_EQ(Device().ActiveVoiceCount(), 2);
    sfx.Pause();
    // Four frames are 0.5 s, more than the 0.125 s the second click still had, so it would have
    // ended had the pause not held it.
    Frames(4);
    EXPECT_EQ(Device().ActiveVoiceCount(), 2) << "paused one-shots do not run out";
    sfx.UnPause();
    sfx.Stop();
    EXPECT_EQ(Device().ActiveVoiceCount(), 0) << "Stop silences one-shots too";

    sfx.Play();
    sfx.PlayOneShot(click_);
    sfx.SetEnabled(false);
    EXPECT_EQ(Device().ActiveVoiceCount(), 0) << "disabling the source stops its sounds";
    sfx.SetEnabled(true);
    sfx.Play();
    sfx.PlayOneShot(click_);
    engine_.Destroy(sfx.gameObject());
    // The count is read after a frame has run, which gives the engine the chance to carry out the
    // destruction.
    Frames(1);
    EXPECT_EQ(Device().ActiveVoiceCount(), 0) << "so does destroying it";
}

TEST_F(AudioSourceTest, VolumeReachesTheVoicesAndMissingClipsAreHarmless) {
    AudioSource& source = MakeSource(false);
    source.Play();
    source.SetVolume(2);
    EXPECT_EQ(source.volume(), 1) << "clamped";
    source.SetVolume(0.5f);
    // The handles rely on the order in which this test starts its sounds: the clip has the first
    // voice and the one-shot below the second.
    EXPECT_EQ(Device().Volume(engine::VoiceHandle{0, 1}), 0.5f);
    source.PlayOneShot(click_, 0.5f);
    // A one-shot's own scale is multiplied by the source's volume, 0.5 times 0.5 here. The scale
    // is kept, so raising the source to 1 brings the sounding voice to 0.5.
    EXPECT_EQ(Device().Volume(engine::VoiceHandle{1, 1}), 0.25f);
    source.SetVolume(1);
    EXPECT_EQ(Device().Volume(engine::VoiceHandle{1, 1}), 0.5f);

    CapturedLog log;
    source.clip = {};
    source.Play();
    source.PlayOneShot({});
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(source.time(), 0);
    // One line for each of the two calls made without a clip.
    EXPECT_EQ(log.Lines().size(), 2u);
}
