// A whole song through twenty pauses on the virtual clock, its music on a modelled sound card
// that takes its samples a buffer at a time behind a sound server's queue, as the window's
// device does: the notes must stay with the music's heard position. The same song in the
// window on a real sound server, in real time, is timing_bench's NoteAgainstMusicThroughPauses.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "gameplay/Autoplay.h"
#include "gameplay/PlaySceneMediator.h"
#include "NoteAgainstMusic.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessPlatform.h"
#include "scenes/PlayScene.h"
#include "state/GameConfig.h"

using namespace gameplay;
using namespace state;

namespace {

struct DeviceCase {
    const char* name;
    platform::headless::DeviceModel card;
    platform::headless::HeadlessOptions frames;
};

class PlayAgainstTheCard : public ::testing::Test {
protected:
    void TearDown() override {
        engine::PlayerPrefs::SetCurrent(nullptr);
        GameConfig::Reset();
    }
};

TEST_F(PlayAgainstTheCard, NotesStayWithTheHeardMusicOverAWholeSongAndTwentyPauses) {
    const DeviceCase cases[] = {
        // What the window test's PulseAudio null sink gave: the default buffer, the server's
        // queue, a frame drawn 12 ms ahead, frames a little uneven.
        {"a sound server: 512 frames at 48 kHz behind a 20 ms queue, 60 frames a second",
         {.frequency = 48000, .bufferFrames = 512, .queueSeconds = 0.020},
         {.frameLength = 1.0 / 60, .jitter = 0.002, .seed = 3, .screenWidth = 540, .screenHeight = 960, .presentationLead = 0.012}},
        // A slow machine's 30 frames a second, on a card whose clock runs apart from the frame
        // clock.
        {"a card 0.5% fast: 1024 frames at 44.1 kHz, 30 frames a second",
         {.frequency = 44100, .bufferFrames = 1024, .clockRate = 1.005},
         {.frameLength = 1.0 / 30, .jitter = 0.002, .seed = 5, .screenWidth = 540, .screenHeight = 960, .presentationLead = 0.020}},
        // A buffer several frames long (the size a late device grows to): after each resume the
        // card hears nothing new until it has taken the voice's next buffer, and the notes must
        // wait for it rather than run on from where the pause left them.
        {"a long buffer: 2048 frames at 48 kHz behind a 20 ms queue, 144 frames a second",
         {.frequency = 48000, .bufferFrames = 2048, .queueSeconds = 0.020},
         {.frameLength = 1.0 / 144, .jitter = 0.001, .seed = 7, .screenWidth = 540, .screenHeight = 960, .presentationLead = 0.007}},
        {"a long buffer: 1024 frames at 48 kHz, 60 frames a second",
         {.frequency = 48000, .bufferFrames = 1024},
         {.frameLength = 1.0 / 60, .jitter = 0.002, .seed = 9, .screenWidth = 540, .screenHeight = 960, .presentationLead = 0.012}},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        play_timing::SelectWholeSong();
        auto prefs = engine::Preferences::InMemory();
        prefs->SetInt("ShowTutorial", 0);
        engine::PlayerPrefs::SetCurrent(prefs.get());
        platform::headless::HeadlessAudio card(c.card);
        platform::headless::HeadlessPlatform platform(card, c.frames);
        engine::Engine engine(platform);
        engine.Extension<AutoplaySource>().mode = *AutoplayMode::Parse("perfect");
        scenes::RegisterPlayScene(engine, {.resultOverlays = false});
        engine.scenes().LoadSceneAsync("PlayScene");
        engine.Frame();
        auto* play = engine.FindObject("PlayScene")->GetComponent<PlaySceneMediator>();
        ASSERT_NE(play, nullptr);

        play_timing::NoteAgainstMusic probe(*play);
        const int pauses = play_timing::PlayWholeSongThroughPauses(engine, *play, probe);
        for (const std::string& failure : play_timing::WholeSongFailures(probe, *play, pauses)) ADD_FAILURE() << failure;
        engine::PlayerPrefs::SetCurrent(nullptr);
    }
}

}  // namespace
