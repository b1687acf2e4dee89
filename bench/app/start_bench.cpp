// The game's start beside a bare SDL program of the same kind (bare_window: a window, the
// OpenGL renderer, the mixer, a font and one picture), both under one private X server.
//
// Each run launches a program that quits after its first frame and reads its output for the
// line "first frame presented". Three figures per run:
//   first frame   from launch until that line arrives
//   whole start   from launch until the process has exited
//   peak memory   the process's largest resident set (wait4's ru_maxrss)
// One unmeasured run of each warms the file cache; then the two programs take turns, so a
// busy moment on the machine falls on both alike, and the medians are printed with the
// game's figures as ratios to the bare program's.
//
//   start_bench [RUNS]     RUNS of each program, 10 when not given
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sdl_xvfb.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kFirstFrameLine = "first frame presented";

struct Run {
    bool ok = false;
    double firstFrameMs = 0, wholeMs = 0, peakMb = 0;
};

Run Launch(const std::vector<std::string>& command) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);

    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);

    Run run;
    std::string seen;
    bool firstFrame = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        if (firstFrame) continue;
        seen.append(buffer, static_cast<std::size_t>(got));
        if (seen.find(kFirstFrameLine) != std::string::npos) {
            firstFrame = true;
            run.firstFrameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.wholeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.peakMb = usage.ru_maxrss / 1024.0;   // kilobytes on Linux
    run.ok = firstFrame && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) std::fprintf(stderr, "start_bench: %s failed; its output:\n%s\n", command[0].c_str(), seen.c_str());
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    double firstFrameMs, wholeMs, peakMb;
};

Figures Medians(const std::vector<Run>& runs) {
    std::vector<double> first, whole, peak;
    for (const Run& r : runs) {
        first.push_back(r.firstFrameMs);
        whole.push_back(r.wholeMs);
        peak.push_back(r.peakMb);
    }
    return {Median(first), Median(whole), Median(peak)};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    sdl_test::XvfbServer server;
    if (const std::string failure = server.Start(); !failure.empty()) {
        std::fprintf(stderr, "start_bench: %s\n", failure.c_str());
        return 1;
    }
    // No sound server here: both programs mix for SDL's dummy device alike.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    char folder[] = "/tmp/start_bench_XXXXXX";
    if (!::mkdtemp(folder)) return 1;

    const std::vector<std::string> game = {(bin / "arrowfall").string(), "--data-dir", folder, "--quit-after", "0"};
    const std::vector<std::string> bare = {(bin / "bare_window").string(),
                                           (bin / "resources/Sprites/UI/menu_background.png").string(),
                                           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
    // The warm-up also makes the game's data folder, so every measured run is a returning
    // player's start.
    if (!Launch(bare).ok || !Launch(game).ok) return 1;
    std::vector<Run> bareRuns, gameRuns;
    for (int i = 0; i < runs; ++i) {
        bareRuns.push_back(Launch(bare));
        gameRuns.push_back(Launch(game));
        if (!bareRuns.back().ok || !gameRuns.back().ok) return 1;
    }
    fs::remove_all(folder);

    const Figures b = Medians(bareRuns), g = Medians(gameRuns);
    std::printf("medians of %d runs each        first frame   whole start   peak memory\n", runs);
    std::printf("bare SDL program              %8.0f ms   %8.0f ms   %8.0f MB\n", b.firstFrameMs, b.wholeMs, b.peakMb);
    std::printf("the game                      %8.0f ms   %8.0f ms   %8.0f MB\n", g.firstFrameMs, g.wholeMs, g.peakMb);
    std::printf("game / bare                   %8.2fx     %8.2fx     %8.2fx\n", g.firstFrameMs / b.firstFrameMs,
                g.wholeMs / b.wholeMs, g.peakMb / b.peakMb);
    return 0;
}
