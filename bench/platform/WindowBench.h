// What every window benchmark does around its measurements: open the window (drawn in
// software when the benchmark's first argument is 1) and run under a private X server, with
// SDL's silent audio driver unless the benchmark brings a sound server.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/sdl/SdlPlatform.h"
#include "sdl_xvfb.h"

namespace bench {

// Null, with the benchmark skipped, when no window opens.
inline std::unique_ptr<platform::sdl::SdlPlatform> OpenWindow(benchmark::State& state) {
    platform::sdl::SdlPlatformConfig config;
    config.softwareRenderer = state.range(0) == 1;
    auto platform = platform::sdl::SdlPlatform::Create(config);
    if (!platform) state.SkipWithError("no SDL window");
    return platform;
}

// `dummyAudio` false keeps the sound driver the environment names (a benchmark that started
// its own sound server).
inline int RunUnderXvfb(int argc, char** argv, const char* program, bool dummyAudio = true) {
    sdl_test::XvfbServer server;
    if (const std::string failure = server.Start(); !failure.empty()) {
        std::fprintf(stderr, "%s: %s\n", program, failure.c_str());
        return 1;
    }
    if (dummyAudio) ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
