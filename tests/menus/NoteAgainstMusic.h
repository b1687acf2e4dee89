#pragma once
// Whether the notes stay with the music the player hears: the probe, the pauses as the pause
// overlay makes them, and what must hold of a whole song played through twenty of them. Shared
// by the suite (on the virtual clock with a modelled sound card, and briefly in the window on a
// sound server) and by timing_bench (a whole song in the window on the sound server), so the
// checks are the same wherever the song is played. What it checks holds at any frame rate:
// each frame's notes against the music heard around that frame, and notes seen after the
// pauses however few frames a busy machine draws.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/SongClock.h"
#include "gameplay/NoteItem.h"
#include "gameplay/PlaySceneMediator.h"
#include "state/GameConfig.h"
#include "state/Signals.h"

namespace play_timing {

using gameplay::NoteItem;
using gameplay::PlaySceneMediator;
using state::GameConfig;
using state::Signals;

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
    // Notes compared, and the sum of their distances from the middle of the two readings.
    int notes = 0;
    double distanceSum = 0;
    // The music's positions, in ms, of the first and the last frame whose notes were compared.
    double firstMs = -1, lastMs = -1;
    // Frames that measured a moving note, for each stretch of play between two pauses.
    std::vector<int> measuredIn = std::vector<int>(1, 0);

    void Attach(engine::Engine& engine) {
        engine.AddSystem(engine::FramePhase::Input, before, engine::SongClock::kSystemOrder - 1);
        engine.AddSystem(engine::FramePhase::Input, after, engine::SongClock::kSystemOrder + 1);
        engine.AddSystem(engine::FramePhase::Late, *this, 1000);
    }
    void Detach(engine::Engine& engine) {
        engine.RemoveSystem(*this);
        engine.RemoveSystem(before);
        engine.RemoveSystem(after);
    }
    double MeanDistance() const { return notes ? distanceSum / notes : 0; }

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
                distanceSum += std::fabs(says - (before_ + after_) / 2);
                ++notes;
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

// As the pause overlay pauses and resumes a play.
inline void SetPaused(engine::Engine& engine, bool paused) {
    GameConfig::Pause = paused;
    engine.time().SetTimeScale(paused ? 0 : 1);
    if (paused) Signals::Get<PauseGamePlaySiganel>().Dispatch();
    else Signals::Get<ResumeGamePlaySignal>().Dispatch();
}

inline void RunFor(engine::Engine& engine, double seconds) {
    const double end = engine.platform().Now() + seconds;
    while (engine.platform().Now() < end) engine.Frame();
}

// The song played whole: the tutorial's music at easy, picked in freeplay with the tutorial
// done, so that nothing but the play runs.
inline void SelectWholeSong() {
    GameConfig::Reset();
    GameConfig::SelectingMode = 1;
    GameConfig::SelectingWeek = 0;
    GameConfig::SelectingSong = 0;
    GameConfig::SelectingDifficult = 0;
    GameConfig::_showTutorial = 0;
}

constexpr int kPauses = 20;
constexpr double kPauseSeconds = 0.25;

// Plays the open play screen to its end with kPauses pauses of kPauseSeconds spread over the
// song, the probe measuring every frame. Returns the pauses made.
inline int PlayWholeSongThroughPauses(engine::Engine& engine, PlaySceneMediator& play, NoteAgainstMusic& probe) {
    engine::IPlatform& platform = engine.platform();
    const double songSeconds = play.musicAudioSource->clip.length;
    probe.Attach(engine);
    while (!play.started) engine.Frame();
    const double musicStart = platform.Now();
    int pauses = 0;
    while (!play.result.stopped) {
        engine.Frame();
        if (pauses < kPauses && platform.Now() - musicStart > 2 + pauses * (songSeconds - 4) / kPauses) {
            SetPaused(engine, true);
            RunFor(engine, kPauseSeconds);
            SetPaused(engine, false);
            ++pauses;
            probe.measuredIn.push_back(0);
        }
    }
    probe.Detach(engine);
    return pauses;
}

// What must hold of such a play; each failure says what did not, none when all holds.
inline std::vector<std::string> WholeSongFailures(const NoteAgainstMusic& probe, const PlaySceneMediator& play, int pauses) {
    std::vector<std::string> failures;
    const auto fail = [&](bool failed, const std::string& what) {
        if (failed) failures.push_back(what);
    };
    const double songMs = play.musicAudioSource->clip.length * 1000;
    fail(songMs <= 20000, "the song is " + std::to_string(songMs) + " ms, too short to spread the pauses over");
    fail(pauses != kPauses, std::to_string(pauses) + " pauses made of " + std::to_string(kPauses));
    // The comparison ran through the song, from its first quarter into its last, however few
    // frames a slow machine drew.
    fail(probe.frames <= 0, "no frame compared its notes with the music");
    fail(!(probe.firstMs < songMs / 4), "the first notes compared at " + std::to_string(probe.firstMs) + " ms, not in the first quarter");
    fail(!(probe.lastMs > songMs * 3 / 4), "the last notes compared at " + std::to_string(probe.lastMs) + " ms, not in the last quarter");
    // A drift that a pause brings shows in the notes after it, so most pauses must be followed
    // by notes on screen (the song's opening bars have none; fifteen of its twenty pauses do).
    const auto pausesWithNotesAfter =
        std::count_if(probe.measuredIn.begin() + 1, probe.measuredIn.end(), [](int frames) { return frames > 0; });
    if (pausesWithNotesAfter < 10) {
        std::string stretches;
        for (int frames : probe.measuredIn) stretches += (stretches.empty() ? "" : " ") + std::to_string(frames);
        failures.push_back(std::to_string(pausesWithNotesAfter) +
                           " pauses with notes after them, of at least 10; frames with a note measured, per stretch "
                           "between pauses: " + stretches);
    }
    fail(!(probe.worst < 2.0), "a note stood " + std::to_string(probe.worst) + " ms from the music it stands for, of under 2");
    fail(!play.result.won, "the play was lost");
    fail(play.miss != 0, std::to_string(play.miss) + " notes missed");
    return failures;
}

}  // namespace play_timing
