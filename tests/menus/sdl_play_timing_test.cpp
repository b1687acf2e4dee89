// A whole song in the window under a private X server, its sound on a private PulseAudio
// server's null sink, which takes samples at the system clock's rate through a sound server's
// queue as a player's speakers do: the notes must stay with the music's heard position,
// through twenty pauses. What it checks holds at any frame rate: each frame's notes against
// the music heard around that frame, and notes seen after the pauses however few frames a
// busy machine draws; how many frames it draws is the timing benchmark's to report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Audio.h"
#include "engine/SongClock.h"
#include "gameplay/Autoplay.h"
#include "gameplay/NoteItem.h"
#include "gameplay/PlaySceneMediator.h"
#include "scenes/PlayScene.h"
#include "sdl_window_fixture.h"
#include "state/GameConfig.h"
#include "state/Signals.h"

using namespace gameplay;

using namespace state;

namespace {

// The music's heard position read as the frame begins, just before and just after the song
// clock takes its own reading, and where the notes stand once the frame has placed them: each
// note says where the music should be, its chart time less its distance above the hit line at
// the song's speed (less the lead the frame is drawn ahead by, for the moment it is seen), and
// the error is how far that lies outside the two readings (a busy machine may stall the frame
// between them).
class NoteAgainstMusic : public engine::IFrameSystem {
public:
    explicit NoteAgainstMusic(PlaySceneMediator& play) : play_(play) {}
    double worst = 0;
    int frames = 0;
    // The music's positions, in ms, of the first and the last frame whose notes were compared.
    double firstMs = -1, lastMs = -1;
    // Frames that measured a moving note, for each stretch of play between two pauses.
    std::vector<int> measuredIn = std::vector<int>(1, 0);

    struct Reading : engine::IFrameSystem {
        Reading(NoteAgainstMusic* owner_, double* into_) : owner(owner_), into(into_) {}
        NoteAgainstMusic* owner;
        double* into;
        void Step(engine::Engine&) override {
            const engine::AudioSource& music = *owner->play_.musicAudioSource;
            *into = music.isPlaying() ? music.time() * 1000 + owner->play_.MusicStartMs() : -1;
        }
    } before{this, &before_}, after{this, &after_};

    void Step(engine::Engine& engine) override {
        if (before_ < 0 || after_ < 0 || GameConfig::Pause) return;
        const float H = play_.ScreenHeight();
        const float v = play_.song.GetSpeedOnMilisecond(H);
        // The notes are drawn for when the frame will be seen, that far past the frame's start.
        const engine::SongClock& clock = engine.Extension<engine::SongClock>();
        const double lead = clock.ShownNow() - clock.Now();
        bool measured = false;
        for (const auto& lane : play_.listNodeItem)
            for (const NoteItem* note : lane) {
                if (!note->IsMoving()) continue;
                const double says = note->time - (note->transform().localPosition.y - (160 - H)) / v - lead;
                worst = std::max({worst, before_ - says, says - after_});
                if (firstMs < 0) firstMs = before_;
                lastMs = before_;
                measured = true;
            }
        if (measured) ++measuredIn.back();
        ++frames;
    }

private:
    PlaySceneMediator& play_;
    double before_ = -1, after_ = -1;
};

class PlayWindowTiming : public menus_window_test::MenuWindowTest {
protected:
    void SetUp() override {
        OpenWindow(/*soundServer=*/true);
        if (HasFatalFailure()) return;
        GameConfig::SelectingMode = 1;
        GameConfig::SelectingWeek = 0;
        GameConfig::SelectingSong = 0;
        GameConfig::SelectingDifficult = 0;
        GameConfig::_showTutorial = 0;
        engine_ = std::make_unique<engine::Engine>(*platform_);
        engine_->Extension<AutoplaySource>().mode = *AutoplayMode::Parse("perfect");
        scenes::RegisterPlayScene(*engine_, {.resultOverlays = false});
        engine_->scenes().LoadSceneAsync("PlayScene");
        engine_->Frame();
        play_ = engine_->FindObject("PlayScene")->GetComponent<PlaySceneMediator>();
        ASSERT_NE(play_, nullptr);
    }
    void SetPaused(bool paused) {
        GameConfig::Pause = paused;
        engine_->time().SetTimeScale(paused ? 0 : 1);
        if (paused) Signals::Get<PauseGamePlaySiganel>().Dispatch();
        else Signals::Get<ResumeGamePlaySignal>().Dispatch();
    }

    PlaySceneMediator* play_ = nullptr;
};

TEST_F(PlayWindowTiming, NotesStayWithTheHeardMusicOverAWholeSongAndTwentyPauses) {
    ASSERT_EQ(platform_->Speakers().DriverName(), "pulseaudio");
    NoteAgainstMusic probe(*play_);
    engine_->AddSystem(engine::FramePhase::Input, probe.before, engine::SongClock::kSystemOrder - 1);
    engine_->AddSystem(engine::FramePhase::Input, probe.after, engine::SongClock::kSystemOrder + 1);
    engine_->AddSystem(engine::FramePhase::Late, probe, 1000);

    const double songSeconds = play_->musicAudioSource->clip.length;
    ASSERT_GT(songSeconds, 20);
    while (!play_->started) engine_->Frame();
    const double musicStart = platform_->Now();
    int pauses = 0;
    while (!play_->result.stopped) {
        engine_->Frame();
        // Twenty pauses spread over the song, each a quarter of a second.
        if (pauses < 20 && platform_->Now() - musicStart > 2 + pauses * (songSeconds - 4) / 20) {
            SetPaused(true);
            RunFor(0.25);
            SetPaused(false);
            ++pauses;
            probe.measuredIn.push_back(0);
        }
    }
    engine_->RemoveSystem(probe);
    engine_->RemoveSystem(probe.before);
    engine_->RemoveSystem(probe.after);
    EXPECT_EQ(pauses, 20);
    // The comparison ran through the song, from its first quarter into its last, however few
    // frames a slow machine drew.
    EXPECT_GT(probe.frames, 0);
    EXPECT_LT(probe.firstMs, songSeconds * 1000 / 4);
    EXPECT_GT(probe.lastMs, songSeconds * 1000 * 3 / 4);
    // A drift that a pause brings shows in the notes after it, so most pauses must be followed
    // by notes on screen (the song's opening bars have none; fifteen of its twenty pauses do).
    const auto pausesWithNotesAfter =
        std::count_if(probe.measuredIn.begin() + 1, probe.measuredIn.end(), [](int frames) { return frames > 0; });
    EXPECT_GE(pausesWithNotesAfter, 10) << "frames with a note measured, per stretch between pauses: "
                                        << ::testing::PrintToString(probe.measuredIn);
    EXPECT_LT(probe.worst, 2.0) << "ms between a note and the music it stands for";
    EXPECT_TRUE(play_->result.won);
    EXPECT_EQ(play_->miss, 0);
}

}  // namespace
