// The play screen headless: how many seconds of play are judged per second of the machine's
// time on the densest shipped chart, and what a frame of play allocates once warmed up.
//
// Allocations are counted by replacing the global operator new; the count covers everything
// the frame does (engine, play screen, autoplay). Notes, labels and hit bursts all come from
// pools, so once warmed up neither frames with a hit nor the others should allocate.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/AllocationCounter.h"
#include "bench/gameplay/DensestPlay.h"
#include "platform/headless/HeadlessPlatform.h"

using namespace gameplay;

namespace {

using bench::kDifficulties;

// One play of the densest chart on the headless backend.
struct Play {
    platform::headless::HeadlessPlatform platform;
    bench::DensestPlay play{platform};
    engine::Engine* engine = play.engine.get();
    PlaySceneMediator* mediator = play.mediator;
    bool Over() const { return play.Over(); }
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
    const bench::ChartPick& pick = bench::DensestChart();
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
        const int before = play.play.Judged();
        const auto start = bench::AllocationCount();
        play.engine->Frame();
        const auto made = static_cast<long long>(bench::AllocationCount() - start);
        allocations += made;
        framesWithAllocations += made > 0;
        const int hitsNow = play.play.Judged() - before;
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
