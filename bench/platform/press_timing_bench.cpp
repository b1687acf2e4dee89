// Timing as a player feels it, in the window under a private X server with a private sound
// server (PulseAudio on a null sink, which takes samples at the system clock's rate).
//
// PressStamps/<fps>: real key presses sent through the X server (XTest) from a thread at
// random known moments while the engine runs paced frames at that rate. For each press:
//   stamp_*    the stamp the press reaches the game with, less the moment the key went down
//              (sent); on a loaded machine the server may take a press late, so also
//   stamp_outside_*   how far the stamp lies outside [sent, the server's answer to the next
//              request], the span in which the server took it, and send_to_taken_* that span
//   poll_*     the frame's poll less that moment: what a press stamped when polled would read
// and, every frame, where the frame draws things against the music heard at the moment the
// frame's present returned:
//   shown_*    the song clock's ShownNow (what the notes are placed for)
//   start_*    the song clock's Now (the frame's start, what they were placed for before)
// Each as mean and 99th percentile of the magnitude, in milliseconds.
// PadPressStamps/<fps>/<node>: the same for a game controller's button (below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "bench/platform/WindowBench.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/SongClock.h"
#include "platform/sdl/SdlPlatform.h"
#include "sdl_pulse.h"
#include "sdl_support.h"
#include <SDL.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
// Last: Xlib's macros (None, True, Status, ...) would rewrite the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kPresses = 300;

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double AbsPercentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    for (double& v : values) v = std::fabs(v);
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

void Report(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
    state.counters[name + "_mean_ms"] = Mean(values);
    state.counters[name + "_p99_ms"] = AbsPercentile(values, 0.99);
}

void SleepUntil(const engine::IPlatform& platform, double at) {
    for (double left = at - platform.Now(); left > 0; left = at - platform.Now())
        std::this_thread::sleep_for(std::chrono::duration<double>(left > 0.002 ? left - 0.001 : left / 2));
}

// Presses the A key at random moments 40 to 90 ms apart, holding each for 20 ms, and keeps
// the platform-clock moment each went down.
class KeySender {
public:
    explicit KeySender(const engine::IPlatform& platform) : platform_(platform) {}
    ~KeySender() {
        if (thread_.joinable()) thread_.join();
    }
    bool Start(double startAt) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return false;
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) return false;
        // The window is centred on the screen, and the keyboard follows the pointer.
        const Screen* screen = DefaultScreenOfDisplay(display_);
        XTestFakeMotionEvent(display_, -1, screen->width / 2, screen->height / 2, 0);
        XFlush(display_);
        thread_ = std::thread([this, startAt] { Run(startAt); });
        return true;
    }
    bool Done() const { return done_.load(); }
    std::vector<double> pressed, taken;   // sent, and known to be taken by the server

private:
    void WaitUntil(double at) const { SleepUntil(platform_, at); }
    void Run(double startAt) {
        const KeyCode key = XKeysymToKeycode(display_, XK_a);
        std::mt19937 random(24);
        double at = startAt;
        for (int i = 0; i < kPresses; ++i) {
            at += std::uniform_real_distribution<double>(0.040, 0.090)(random);
            WaitUntil(at);
            const double now = platform_.Now();
            XTestFakeKeyEvent(display_, key, True, 0);
            XSync(display_, False);   // the server has taken the press once this returns
            pressed.push_back(now);
            taken.push_back(platform_.Now());
            WaitUntil(now + 0.020);
            XTestFakeKeyEvent(display_, key, False, 0);
            XFlush(display_);
        }
        XCloseDisplay(display_);
        done_.store(true);
    }

    const engine::IPlatform& platform_;
    Display* display_ = nullptr;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

// Right after the song clock: this frame's presses of one key, with the frame's poll.
struct PressProbe : engine::IFrameSystem {
    explicit PressProbe(engine::Key key) : key(key) {}
    engine::Key key;
    std::vector<double> stamps, polls;
    double frameStart = 0;
    void Step(engine::Engine& engine) override {
        for (const engine::InputEvent& event : engine.input().Events()) {
            if (event.kind != engine::InputEvent::Kind::KeyDown || event.key != key) continue;
            stamps.push_back(event.time);
            polls.push_back(frameStart);
        }
    }
};

// The A key's presses, and what the frame is drawn for.
struct FrameProbe : PressProbe {
    FrameProbe() : PressProbe(engine::Key::A) {}
    double shownMs = 0, startMs = 0;
    void Step(engine::Engine& engine) override {
        const engine::SongClock& clock = engine.Extension<engine::SongClock>();
        shownMs = clock.ShownNow();
        startMs = clock.Now();
        PressProbe::Step(engine);
    }
};

bool EveryPressSeen(benchmark::State& state, const PressProbe& probe, const std::vector<double>& pressed) {
    if (probe.stamps.size() == pressed.size()) return true;
    state.SkipWithError(
        ("presses sent " + std::to_string(pressed.size()) + ", seen " + std::to_string(probe.stamps.size())).c_str());
    return false;
}

void PressStamps(benchmark::State& state) {
    const int fps = static_cast<int>(state.range(0));
    auto platform = platform::sdl::SdlPlatform::Create({});
    if (!platform) {
        state.SkipWithError("no SDL window");
        return;
    }
    sdl_test::ScratchFolder folder;
    // A minute of quiet noise: the music the frames are drawn against.
    std::mt19937 noise(7);
    sdl_test::WriteWav(folder / "music.wav", 60 * 48000, 48000, 2,
                       [&](int, int) { return static_cast<std::int16_t>(std::uniform_int_distribution<int>(-300, 300)(noise)); });
    std::vector<double> stampErrors, pollErrors, shownErrors, startErrors, outside, serverLate;
    for (auto _ : state) {
        engine::Engine engine(*platform);
        engine.time().SetTargetFrameRate(fps);
        FrameProbe probe;
        engine.AddSystem(engine::FramePhase::Input, probe, engine::SongClock::kSystemOrder + 1);
        engine::GameObject& object = engine.CreateObject("music");
        auto& music = object.AddComponent<engine::AudioSource>();
        music.playOnAwake = false;
        music.clip.handle = platform->Audio().LoadClip(folder / "music.wav");
        music.clip.length = platform->Audio().ClipLength(music.clip.handle);
        engine.Frame();
        music.Play();
        engine::SongClock& clock = engine.Extension<engine::SongClock>();
        clock.Start(0);
        clock.Follow(&music, 0);

        KeySender sender(*platform);
        if (!sender.Start(platform->Now() + 1.0)) {
            state.SkipWithError("no XTest on the display");
            return;
        }
        while (!sender.Done() || platform->Now() < sender.pressed.back() + 0.2) {
            probe.frameStart = platform->Now();
            engine.Frame();
            // From a second and a half into the music: the clock has joined it and measured its rate.
            if (!music.isPlaying() || music.time() < 1.5) continue;
            // The music heard as the present returned: now's position less the time since.
            const double heard = music.time() * 1000 - (platform->Now() - platform->LastPresentedAt()) * 1000;
            shownErrors.push_back(probe.shownMs - heard);
            startErrors.push_back(probe.startMs - heard);
        }
        state.counters["clock_corrections"] = clock.Corrections();
        engine.RemoveSystem(probe);
        if (!EveryPressSeen(state, probe, sender.pressed)) return;
        for (std::size_t i = 0; i < probe.stamps.size(); ++i) {
            stampErrors.push_back(1000 * (probe.stamps[i] - sender.pressed[i]));
            const double stamp = probe.stamps[i];
            outside.push_back(1000 * (stamp < sender.pressed[i] ? stamp - sender.pressed[i]
                                                                : std::max(0.0, stamp - sender.taken[i])));
            serverLate.push_back(1000 * (sender.taken[i] - sender.pressed[i]));
            pollErrors.push_back(1000 * (probe.polls[i] - sender.pressed[i]));
        }
    }
    Report(state, "stamp", stampErrors);
    state.counters["stamp_max_ms"] = AbsPercentile(stampErrors, 1.0);
    Report(state, "stamp_outside", outside);
    Report(state, "send_to_taken", serverLate);
    Report(state, "poll", pollErrors);
    Report(state, "shown", shownErrors);
    Report(state, "start", startErrors);
    state.counters["lead_ms"] = platform->PresentationLead() * 1000;
    state.SetLabel(platform->RendererName() + ", audio " + platform->Speakers().DriverName() +
                   (platform->StampsFromWindowSystem() ? ", X server stamps" : ", poll stamps"));
}
BENCHMARK(PressStamps)->ArgName("fps")->Arg(47)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pad's X button pressed at random moments 60 to 110 ms apart from a thread, each held for
// 30 ms (SDL reads a virtual pad's state, so a press must outlast a frame to be seen): the kernel's record of the press written (stamped at that moment, on CLOCK_MONOTONIC)
// to the FIFO standing for the pad's node, then the button set on SDL's virtual joystick.
class PadSender {
public:
    PadSender(const engine::IPlatform& platform, SDL_Joystick* joystick, int writer, int code)
        : platform_(platform), joystick_(joystick), writer_(writer), code_(code) {}
    ~PadSender() {
        if (thread_.joinable()) thread_.join();
    }
    void Start(double startAt) { thread_ = std::thread([this, startAt] { Run(startAt); }); }
    bool Done() const { return done_.load(); }
    std::vector<double> pressed;

private:
    void WaitUntil(double at) const { SleepUntil(platform_, at); }
    void Run(double startAt) {
        std::mt19937 random(42);
        double at = startAt;
        for (int i = 0; i < kPresses; ++i) {
            at += std::uniform_real_distribution<double>(0.060, 0.110)(random);
            WaitUntil(at);
            const double now = platform_.Now();
            timespec kernel{};
            clock_gettime(CLOCK_MONOTONIC, &kernel);
            input_event records[2]{};
            records[0].input_event_sec = kernel.tv_sec;
            records[0].input_event_usec = kernel.tv_nsec / 1000;
            records[0].type = EV_KEY;
            records[0].code = static_cast<__u16>(code_);
            records[0].value = 1;
            records[1].input_event_sec = kernel.tv_sec;
            records[1].input_event_usec = kernel.tv_nsec / 1000;
            records[1].type = EV_SYN;
            if (::write(writer_, records, sizeof records) != static_cast<ssize_t>(sizeof records)) break;
            SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_X, 1);
            pressed.push_back(now);
            WaitUntil(now + 0.030);
            SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_X, 0);
        }
        done_.store(true);
    }

    const engine::IPlatform& platform_;
    SDL_Joystick* joystick_;
    int writer_, code_;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

// PadPressStamps/<fps>/<node>: pad presses (PadSender) while the engine runs paced frames at
// that rate; node 0 reads no node, as a pad whose node cannot be opened (and every pad before
// its node was read), node 1 reads the FIFO. stamp_* is the press's stamp less the moment it
// was made, poll_* the frame's poll less it, as PressStamps.
void PadPressStamps(benchmark::State& state) {
    const int fps = static_cast<int>(state.range(0));
    const bool node = state.range(1) != 0;
    sdl_test::ScratchFolder folder;
    const std::string fifo = (folder / "event0").string();
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        state.SkipWithError("no FIFO");
        return;
    }
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    platform::sdl::SdlPlatformConfig config;
    if (node) config.controllerNodeStandIn = fifo;
    auto platform = platform::sdl::SdlPlatform::Create(config);
    if (!platform || writer < 0) {
        state.SkipWithError("no SDL window");
        return;
    }
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!joystick) {
        state.SkipWithError("no virtual joystick");
        return;
    }
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(controller, SDL_CONTROLLER_BUTTON_X);
    SDL_GameControllerClose(controller);
    std::vector<double> stampErrors, pollErrors;
    for (auto _ : state) {
        engine::Engine engine(*platform);
        engine.time().SetTargetFrameRate(fps);
        PressProbe probe(engine::Key::PadX);
        engine.AddSystem(engine::FramePhase::Input, probe, engine::SongClock::kSystemOrder + 1);
        PadSender sender(*platform, joystick, writer, BTN_SOUTH + bind.value.button);
        sender.Start(platform->Now() + 1.0);
        while (!sender.Done() || platform->Now() < sender.pressed.back() + 0.2) {
            probe.frameStart = platform->Now();
            engine.Frame();
        }
        engine.RemoveSystem(probe);
        if (!EveryPressSeen(state, probe, sender.pressed)) break;
        for (std::size_t i = 0; i < probe.stamps.size(); ++i) {
            stampErrors.push_back(1000 * (probe.stamps[i] - sender.pressed[i]));
            pollErrors.push_back(1000 * (probe.polls[i] - sender.pressed[i]));
        }
    }
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
    ::close(writer);
    Report(state, "stamp", stampErrors);
    state.counters["stamp_max_ms"] = AbsPercentile(stampErrors, 1.0);
    Report(state, "poll", pollErrors);
    state.SetLabel(node ? "kernel stamps" : "poll stamps");
}
BENCHMARK(PadPressStamps)
    ->ArgNames({"fps", "node"})
    ->ArgsProduct({{47, 60, 144}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

sdl_test::PulseServer* gSound = nullptr;

// AudioBuffer/<frames>: the device at that buffer length (not allowed to grow) plays music for
// twenty seconds while the window runs 60 paced frames a second. Counted: callbacks that came
// more than two buffers after the one before (late_callbacks), and the sound server's own
// reports of underruns in its log (server_underruns).
void AudioBuffer(benchmark::State& state) {
    platform::sdl::SdlPlatformConfig config;
    config.audio.bufferFrames = static_cast<int>(state.range(0));
    config.audio.growWhenLate = false;
    auto platform = platform::sdl::SdlPlatform::Create(config);
    if (!platform) {
        state.SkipWithError("no SDL window");
        return;
    }
    sdl_test::ScratchFolder folder;
    sdl_test::WriteWav(folder / "tone.wav", 25 * 48000, 48000, 2,
                       [](int frame, int) { return static_cast<std::int16_t>(3000 * std::sin(frame * 0.0577)); });
    const int underrunsBefore = gSound->CountInLog("nderrun");
    const int lateBefore = platform->Speakers().LateCallbacks();
    for (auto _ : state) {
        engine::Engine engine(*platform);
        engine.time().SetTargetFrameRate(60);
        auto& music = engine.CreateObject("music").AddComponent<engine::AudioSource>();
        music.playOnAwake = false;
        music.clip.handle = platform->Audio().LoadClip(folder / "tone.wav");
        music.clip.length = platform->Audio().ClipLength(music.clip.handle);
        music.Play();
        const double until = platform->Now() + 20;
        while (platform->Now() < until) engine.Frame();
    }
    state.counters["late_callbacks"] = platform->Speakers().LateCallbacks() - lateBefore;
    state.counters["server_underruns"] = gSound->CountInLog("nderrun") - underrunsBefore;
    state.counters["latency_ms"] = platform->Speakers().OutputLatency() * 1000;
    state.SetLabel("audio " + platform->Speakers().DriverName());
}
BENCHMARK(AudioBuffer)->ArgName("frames")->Arg(128)->Arg(256)->Arg(512)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    sdl_test::PulseServer sound;
    gSound = &sound;
    if (const std::string failure = sound.Start(/*log=*/true); !failure.empty()) {
        std::fprintf(stderr, "press_timing_bench: %s\n", failure.c_str());
        return 1;
    }
    return bench::RunUnderXvfb(argc, argv, "press_timing_bench", /*dummyAudio=*/false);
}
