// The calibration screen in the window, fed perfectly steady taps: under a private X server and
// a private sound server (PulseAudio on a null sink), `arrowfall calibrate --json` runs at each
// frame rate given, and 30 key presses go through the X server (XTest) exactly every 500 ms.
// Taps that steady should read with a spread (sdMs) well under a millisecond whatever the
// frame rate; what the command prints is printed with the rate, and beside it how evenly the
// X server took the taps (on a busy machine it may take one several milliseconds late, and
// stamps it when it takes it).
//
//   calibrate_taps [FPS...]     the maxFps values to run at, 47 and 144 when not given
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sdl_pulse.h"
#include "sdl_xvfb.h"
// Last: Xlib's macros (None, True, Status, ...) would rewrite the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kTaps = 30;
constexpr double kBeat = 0.5;

double Monotonic() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

void WaitUntil(double at) {
    for (double left = at - Monotonic(); left > 0; left = at - Monotonic())
        if (left > 0.002) std::this_thread::sleep_for(std::chrono::duration<double>(left - 0.001));
}

// Runs the command with its standard output read back; the whole output once it exits.
// `late`: for each tap, milliseconds from sending it until the server had taken it.
std::string Calibrate(const std::filesystem::path& folder, int fps, std::vector<double>& late) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return "cannot make a pipe";
    const std::string dataDir = (folder / ("data-" + std::to_string(fps))).string();
    const std::string setting = "maxFps=" + std::to_string(fps);
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], 1);
        ::execl(ARROWFALL_BINARY, ARROWFALL_BINARY, "calibrate", "--json", "--data-dir", dataDir.c_str(), "--set",
                setting.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);

    // The window opens, the click starts and the sound server settles its queue.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "no display";
    const Screen* screen = DefaultScreenOfDisplay(display);
    XTestFakeMotionEvent(display, -1, screen->width / 2, screen->height / 2, 0);   // over the window
    XSync(display, False);
    const KeyCode key = XKeysymToKeycode(display, XK_a);
    const double start = Monotonic() + 0.25;
    for (int i = 0; i < kTaps; ++i) {
        WaitUntil(start + i * kBeat);
        const double sent = Monotonic();
        XTestFakeKeyEvent(display, key, True, 0);
        XSync(display, False);   // the server has taken the press once this returns
        late.push_back(1000 * (Monotonic() - sent));
        WaitUntil(start + i * kBeat + 0.05);
        XTestFakeKeyEvent(display, key, False, 0);
        XFlush(display);
    }
    XCloseDisplay(display);

    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return output;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> rates;
    for (int i = 1; i < argc; ++i) rates.push_back(std::atoi(argv[i]));
    if (rates.empty()) rates = {47, 144};
    sdl_test::XvfbServer x;
    sdl_test::PulseServer sound;
    for (const std::string& failure : {x.Start(), sound.Start()})
        if (!failure.empty()) {
            std::fprintf(stderr, "calibrate_taps: %s\n", failure.c_str());
            return 1;
        }
    char pattern[] = "/tmp/arrowfall-calibrate-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::filesystem::path folder = pattern;
    for (int fps : rates) {
        std::vector<double> late;
        std::string output = Calibrate(folder, fps, late);
        while (!output.empty() && output.back() == '\n') output.pop_back();
        // How unevenly the X server itself took the taps: a spread the game cannot take away.
        double mean = 0, squares = 0, worst = 0;
        for (double ms : late) mean += ms / static_cast<double>(late.size());
        for (double ms : late) {
            squares += (ms - mean) * (ms - mean) / static_cast<double>(late.size());
            worst = std::max(worst, ms);
        }
        std::printf("maxFps=%d: %s  (the X server took the taps %.2f ms after sending on average, spread %.2f ms, "
                    "worst %.2f ms)\n",
                    fps, output.c_str(), mean, std::sqrt(squares), worst);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
