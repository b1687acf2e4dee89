// A play in the window under a private X server, its sound on a private PulseAudio server's
// null sink, which takes samples at the system clock's rate through a sound server's queue as
// a player's speakers do: the notes must stay with the music's heard position through a pause.
// Its stretches are waited for by the music's position, so a busy machine only takes longer.
// The whole song through twenty pauses is played on the virtual clock (play_timing_test.cpp)
// and, in the window in real time, by timing_bench's NoteAgainstMusicThroughPauses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/Autoplay.h"
#include "gameplay/PlaySceneMediator.h"
#include "NoteAgainstMusic.h"
#include "scenes/PlayScene.h"
#include "sdl_window_fixture.h"
#include "state/GameConfig.h"

using namespace gameplay;

using namespace state;

namespace {

class PlayWindowTiming : public menus_window_test::MenuWindowTest {
protected:
    void SetUp() override {
        OpenWindow(/*soundServer=*/true);
        if (HasFatalFailure()) return;
        GameConfig::SelectingMode = 1;
        // Cinder Steps at normal, whose notes come soonest after the countdown.
        GameConfig::SelectingWeek = 4;
        GameConfig::SelectingSong = 0;
        GameConfig::SelectingDifficult = 1;
        GameConfig::_showTutorial = 0;
        engine_ = std::make_unique<engine::Engine>(*platform_);
        engine_->Extension<AutoplaySource>().mode = *AutoplayMode::Parse("perfect");
        scenes::RegisterPlayScene(*engine_, {.resultOverlays = false});
        engine_->scenes().LoadSceneAsync("PlayScene");
        engine_->Frame();
        play_ = engine_->FindObject("PlayScene")->GetComponent<PlaySceneMediator>();
        ASSERT_NE(play_, nullptr);
    }
    PlaySceneMediator* play_ = nullptr;
};

TEST_F(PlayWindowTiming, NotesStayWithTheHeardMusicThroughAPauseOnASoundServer) {
    ASSERT_EQ(platform_->Speakers().DriverName(), "pulseaudio");
    play_timing::NoteAgainstMusic probe(*play_);
    probe.Attach(*engine_);
    const auto runUntil = [&](const auto& done) {
        // A minute is many times what a stretch needs; it is only a give-up.
        const double giveUp = platform_->Now() + 60;
        while (!done() && !play_->result.stopped && platform_->Now() < giveUp) engine_->Frame();
        return done();
    };
    // A second of music with notes on screen, a quarter-second pause, and a second more. A
    // busy machine can starve the device (a late callback: the music heard stops while the
    // frames go on, and three of them reopen it with a longer buffer); what a stretch measures
    // then is the machine, not the game, so it is played again further on in the song, and
    // one stretch the device played through without running dry must hold.
    constexpr int kStretches = 5;
    bool clean = false;
    std::vector<std::string> starved;
    for (int stretch = 0; stretch < kStretches && !clean && !play_->result.stopped; ++stretch) {
        const int lateBefore = platform_->Speakers().LateCallbacks();
        probe.worst = 0;
        probe.firstMs = -1;
        probe.measuredIn.push_back(0);
        const bool before = runUntil([&] { return probe.firstMs >= 0 && probe.lastMs - probe.firstMs > 1000; });
        ASSERT_TRUE(before) << "no second of notes before the pause";
        const double pausedAt = probe.lastMs;
        play_timing::SetPaused(*engine_, true);
        RunFor(play_timing::kPauseSeconds);
        play_timing::SetPaused(*engine_, false);
        probe.measuredIn.push_back(0);
        const bool after = runUntil([&] { return probe.measuredIn.back() > 0 && probe.lastMs - pausedAt > 1000; });
        ASSERT_TRUE(after) << "no second of notes after the pause; frames measured per stretch: "
                           << ::testing::PrintToString(probe.measuredIn);
        const int late = platform_->Speakers().LateCallbacks() - lateBefore;
        clean = late == 0;
        if (clean) {
            EXPECT_LT(probe.worst, 2.0) << "ms between a note and the music it stands for";
        } else {
            starved.push_back(std::to_string(late) + " late callbacks, worst " + std::to_string(probe.worst) + " ms");
        }
    }
    probe.Detach(*engine_);
    EXPECT_TRUE(clean) << "the device ran dry in every stretch: " << ::testing::PrintToString(starved);
    EXPECT_FALSE(play_->result.stopped && !play_->result.won) << "the play was lost";
    EXPECT_EQ(play_->miss, 0);
}

}  // namespace
