// The play screen headless: how many seconds of play are judged per second of the machine's
// time on the densest shipped chart, and what a frame of play allocates once warmed up.
//
// Allocations are counted by replacing the global operator new; the count covers everything
// the frame does (engine, play screen, autoplay). A hit makes a copy of the lane's hit burst,
// which is not pooled (it removes itself when it has played), so frames with a hit allocate
// and the others should not.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/AllocationCounter.h"
#include "bench/gameplay/DensestChart.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"
#include "gameplay/Autoplay.h"
#include "gameplay/PlaySceneMediator.h"
#include "gameplay/SongReader.h"
#include "platform/headless/HeadlessPlatform.h"
#include "scenes/PlayScene.h"
#include "state/Catalogue.h"
#include "state/GameConfig.h"

namespace {

using bench::kDifficulties;
using Pick = bench::ChartPick;
const Pick& Densest() { return bench::DensestChart(); }

// One play of the densest chart on its own engine, played perfectly.
struct Play {
    std::unique_ptr<engine::Preferences> prefs = engine::Preferences::InMemory();
    headless::HeadlessPlatform platform;
    std::unique_ptr<engine::Engine> engine;
    PlaySceneMediator* mediator = nullptr;

    Play() {
        const Pick& pick = Densest();
        GameConfig::Reset();
        GameConfig::SelectingMode = 1;
        GameConfig::SelectingWeek = pick.week;
        GameConfig::SelectingSong = pick.song;
        GameConfig::SelectingDifficult = pick.difficulty;
        GameConfig::_showTutorial = 0;
        GameConfig::CurrentReward = 0;
        engine::PlayerPrefs::SetCurrent(prefs.get());
        engine = std::make_unique<engine::Engine>(platform);
        engine->Extension<AutoplaySource>().mode = *AutoplayMode::Parse("perfect");
        scenes::RegisterPlayScene(*engine);
        engine->scenes().LoadSceneAsync("PlayScene");
        engine->Frame();
        mediator = engine->FindObject("PlayScene")->GetComponent<PlaySceneMediator>();
    }
    ~Play() {
        engine.reset();
        engine::PlayerPrefs::SetCurrent(nullptr);
    }
    bool Over() const { return mediator->result.stopped; }
};

void BM_PlayDensestChart(benchmark::State& state) {
    double simulated = 0;
    int notes = 0;
    for (auto _ : state) {
        Play play;
        while (!play.Over()) play.engine->Frame();
        simulated += play.mediator->result.simulatedSeconds;
        notes = play.mediator->result.playerNotes;
        if (play.mediator->result.miss != 0) state.SkipWithError("the perfect play missed");
    }
    const Pick& pick = Densest();
    state.SetLabel(pick.title + " (" + kDifficulties[pick.difficulty] + "), " + std::to_string(notes) + " player notes, " +
                   std::to_string(pick.notesPerSecond).substr(0, 4) + " notes/s");
    // Seconds of play per second of wall time: the speed-up over real time.
    state.counters["simulated_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayDensestChart)->Unit(benchmark::kMillisecond);

// Frames of play after a warm-up of the countdown and the first seconds of the song: every
// note clone and label the song needs at once has been made by then.
void BM_AllocationsPerFrameOfPlay(benchmark::State& state) {
    Play play;
    while (!play.Over() && play.engine->time().unscaledTime() < 25) play.engine->Frame();
    long long allocations = 0, frames = 0, hits = 0, framesWithAllocations = 0;
    long long quietFrames = 0, quietAllocations = 0;   // frames without a hit
    for (auto _ : state) {
        if (play.Over()) {
            state.SkipWithError("the song ended before the measurement did");
            break;
        }
        const int before = play.mediator->result.grades[0] + play.mediator->result.grades[1] +
                           play.mediator->result.grades[2] + play.mediator->result.grades[3];
        const auto start = bench::AllocationCount();
        play.engine->Frame();
        const auto made = static_cast<long long>(bench::AllocationCount() - start);
        allocations += made;
        framesWithAllocations += made > 0;
        const int hitsNow = play.mediator->result.grades[0] + play.mediator->result.grades[1] +
                            play.mediator->result.grades[2] + play.mediator->result.grades[3] - before;
        hits += hitsNow;
        if (hitsNow == 0) {
            ++quietFrames;
            quietAllocations += made;
        }
        ++frames;
    }
    state.counters["allocations_per_frame"] = frames ? static_cast<double>(allocations) / frames : 0;
    state.counters["frames_with_allocations"] = frames ? static_cast<double>(framesWithAllocations) / frames : 0;
    state.counters["allocations_per_hit"] = hits ? static_cast<double>(allocations - quietAllocations) / hits : 0;
    // Frames in which no press hit a note: notes, labels and routines come from pools.
    state.counters["allocations_per_frame_without_hit"] = quietFrames ? static_cast<double>(quietAllocations) / quietFrames : 0;
}
BENCHMARK(BM_AllocationsPerFrameOfPlay)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
