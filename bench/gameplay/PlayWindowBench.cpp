// The play screen in a real window, under a private X server, paced as the game paces it
// (60 frames a second): what a frame of play allocates, what it costs the processor, and how
// even the frames come, once the densest chart is under way.
//
// Allocations are counted by replacing the global operator new, so they are the C++ code's
// (the game's, the engine's and the backend's); what SDL and the drivers take with malloc is
// not ours to pool and is not counted. Processor time is the whole process's (the mixer's
// thread and the renderer's own threads included). Frame times are the intervals between
// the ends of consecutive frames, each frame's end being where pacing lets the loop go on.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/AllocationCounter.h"
#include "bench/gameplay/DensestPlay.h"
#include "bench/platform/FrameStats.h"
#include "bench/platform/WindowBench.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

// Until the screen is well past its first busy stretches: by then every clone and label the
// song needs at once has been made and woken once (a clone's first waking grows the lists
// that will hold it), and the lists of live things have reached their size.
constexpr int kWarmUpHits = 150;

void BM_WindowPlay(benchmark::State& state) {
    auto platform = bench::OpenWindow(state);
    if (!platform) return;
    bench::DensestPlay play(*platform);
    while (!play.Over() && play.Judged() < kWarmUpHits) play.engine->Frame();

    long long allocations = 0, hits = 0, quietAllocations = 0, quietFrames = 0;
    bench::FrameStats stats(platform->Now(), static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        if (play.Over()) {
            state.SkipWithError("the song ended before the measurement did");
            break;
        }
        const int before = play.Judged();
        const auto start = bench::AllocationCount();
        play.engine->Frame();
        const auto made = static_cast<long long>(bench::AllocationCount() - start);
        stats.FrameEnded(platform->Now());
        allocations += made;
        const int hitsNow = play.Judged() - before;
        hits += hitsNow;
        if (hitsNow == 0) {
            ++quietFrames;
            quietAllocations += made;
        }
    }
    const auto frames = static_cast<double>(stats.Frames());
    if (frames == 0) return;
    stats.Report(state);
    state.counters["allocations_per_frame"] = allocations / frames;
    state.counters["allocations_per_hit"] = hits ? static_cast<double>(allocations - quietAllocations) / hits : 0;
    state.counters["allocations_per_frame_without_hit"] = quietFrames ? static_cast<double>(quietAllocations) / quietFrames : 0;
    state.SetLabel(platform->RendererName() + (platform->VsyncActive() ? ", vsync" : ", clock pacing"));
}
// Ten seconds of play per renderer.
BENCHMARK(BM_WindowPlay)->Arg(1)->Arg(0)->ArgName("software")->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunUnderXvfb(argc, argv, "play_window_bench"); }
