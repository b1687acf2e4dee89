// How well the play keeps time, on the densest shipped chart.
//
// JudgedOffsetError/<frame µs>: headless, every player note pressed on its key exactly 10 ms
// after its true time, the moment the music plays it (stamped between frames, as a player's
// key is), and each judged offset compared with those 10 ms: mean, 99th percentile and worst
// error, and the share of presses graded below the grade that 10 ms earns.
//
// NoteAgainstMusic: the whole song in the window under a private X server with SDL's dummy
// audio driver, whose clock runs apart from the wall clock as a real device's does. Every
// frame, each note on screen says where the music should be heard (its chart time, less its
// distance from the hit line at the song's speed); the error is that against the music's heard
// position as the frame began ("error"), and as it ended ("after_frame", which also counts the
// frame's own drawing and pacing). Mean and 99th percentile over the play, and the error at
// its end; how many frames measured notes, and how many a second of play. (The shipped songs are under two minutes; the densest is played whole.)
//
// NoteAgainstMusicThroughPauses: the tutorial song whole in the window, in real time, its
// sound on a private PulseAudio server's null sink, autoplayed through twenty quarter-second
// pauses, each frame's notes checked against the music heard around it: the worst and mean
// error and the frames measured. It fails (a benchmark error, and the program exits 1) when
// what the suite's virtual-clock play of the same song must hold does not hold here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/gameplay/DensestChart.h"
#include "bench/platform/WindowBench.h"
#include "NoteAgainstMusic.h"
#include "sdl_pulse.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"
#include "engine/SongClock.h"
#include "gameplay/Autoplay.h"
#include "gameplay/NoteItem.h"
#include "gameplay/NoteSpawnMediator.h"
#include "gameplay/PlaySceneMediator.h"
#include "gameplay/PlayServices.h"
#include "gameplay/SongReader.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"
#include "scenes/PlayScene.h"
#include "state/Catalogue.h"
#include "state/GameConfig.h"

using namespace gameplay;

using namespace state;

namespace {

using bench::kDifficulties;
using Pick = bench::ChartPick;
const Pick& Densest() { return bench::DensestChart(); }

constexpr double kLateMs = 10;
constexpr engine::Key kLaneKeys[4] = {engine::Key::A, engine::Key::S, engine::Key::W, engine::Key::D};

PlaySceneMediator* OpenPlay(engine::Engine& engine) {
    scenes::RegisterPlayScene(engine, {.resultOverlays = false});
    engine.scenes().LoadSceneAsync("PlayScene");
    engine.Frame();
    return engine.FindObject("PlayScene")->GetComponent<PlaySceneMediator>();
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

void JudgedOffsetError(benchmark::State& state) {
    const Pick& pick = Densest();
    const double frame = static_cast<double>(state.range(0)) / 1e6;
    const double jitter = static_cast<double>(state.range(1)) / 1e6;
    std::vector<double> errors;
    int downgraded = 0, presses = 0, bestGrades = 0;
    for (auto _ : state) {
        bench::SelectChart(pick);
        auto prefs = engine::Preferences::InMemory();
        engine::PlayerPrefs::SetCurrent(prefs.get());
        platform::headless::HeadlessPlatform platform({.frameLength = frame, .jitter = jitter});
        engine::Engine engine(platform);
        PlaySceneMediator* play = OpenPlay(engine);
        const float v = play->song.GetSpeedOnMilisecond(play->ScreenHeight());
        // The silent music's position counts from the start of the frame that starts it, and a
        // note of chart time n is due when it plays n - offset + lead.
        double musicStart = -1;
        while (musicStart < 0) {
            const double before = platform.Now();
            engine.Frame();
            if (play->started) musicStart = before;
        }
        const double shift = -NoteSpawnMediator::StartOffset(pick.week, pick.song) + gameplay::CalibrationOf(engine).musicLeadMs;
        auto due = [&](const Note& n) { return musicStart + (n.time + shift) / 1000; };
        std::array<double, 4> lastRelease{};
        const auto& notes = play->song.notes;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const Note& n = notes[i];
            if (!n.mustClick) continue;
            const double press = due(n) + kLateMs / 1000;
            double release = press + std::max(0.03, n.length / 1000.0);
            for (std::size_t j = i + 1; j < notes.size(); ++j)
                if (notes[j].mustClick && notes[j].direct == n.direct) {
                    release = std::min(release, due(notes[j]) + kLateMs / 1000 - 0.001);
                    break;
                }
            const engine::Key key = kLaneKeys[n.direct];
            platform.PressKey(key, std::max(press, lastRelease[static_cast<std::size_t>(n.direct)] + 1e-6));
            platform.ReleaseKey(key, release);
            lastRelease[static_cast<std::size_t>(n.direct)] = release;
        }
        while (!play->result.stopped) engine.Frame();
        const int best = PlaySceneMediator::Grade(v * static_cast<float>(kLateMs));
        const std::vector<PressTiming>& offsets = play->details.presses;
        for (const PressTiming& press : offsets) {
            const float judged = press.offsetMs;
            errors.push_back(judged - kLateMs);
            const int grade = PlaySceneMediator::Grade(v * std::fabs(judged));
            downgraded += grade > best;
            bestGrades += grade == 0;
        }
        presses += static_cast<int>(offsets.size());
        engine::PlayerPrefs::SetCurrent(nullptr);
    }
    std::vector<double> magnitude;
    for (double e : errors) magnitude.push_back(std::fabs(e));
    state.counters["presses"] = presses / static_cast<double>(state.iterations());
    state.counters["error_mean_ms"] = Mean(errors);
    state.counters["error_abs_p99_ms"] = Percentile(magnitude, 0.99);
    state.counters["error_abs_max_ms"] = magnitude.empty() ? 0 : *std::max_element(magnitude.begin(), magnitude.end());
    state.counters["downgraded_pct"] = presses ? 100.0 * downgraded / presses : 0;
    state.counters["best_grades"] = bestGrades / static_cast<double>(state.iterations());
    state.SetLabel(pick.title + " (" + kDifficulties[pick.difficulty] + ")");
}
BENCHMARK(JudgedOffsetError)
    ->ArgNames({"frame_us", "jitter_us"})
    ->Args({1000, 0})->Args({8333, 0})->Args({16667, 0})->Args({33333, 0})->Args({50000, 0})
    ->Args({8333, 2500})->Args({16667, 5000})->Args({33333, 10000})->Args({50000, 15000})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// Where the notes stand against the music: `Reading` takes the heard position as the frame
// begins (right after the song clock), `Step` where the notes stand once the frame has placed
// them; `after` takes the heard position again once the frame is over (drawn and paced), as
// the measurement on the old build did.
class NotesAgainstMusic : public engine::IFrameSystem {
public:
    NotesAgainstMusic(PlaySceneMediator& play, double shift) : play_(play), shift_(shift) {}
    std::vector<double> errors, errorsAfterFrame;
    double lastSays = 0;
    bool haveSays = false;

    struct Reading : engine::IFrameSystem {
        NotesAgainstMusic* owner = nullptr;
        void Step(engine::Engine&) override {
            const engine::AudioSource& music = *owner->play_.musicAudioSource;
            owner->heard_ = music.isPlaying() ? music.time() * 1000 : -1;
        }
    } reading;

    void Step(engine::Engine&) override {
        haveSays = false;
        if (heard_ < 0) return;
        const float H = play_.ScreenHeight();
        const float v = play_.song.GetSpeedOnMilisecond(H);
        double sum = 0;
        int count = 0;
        for (const auto& lane : play_.listNodeItem)
            for (const NoteItem* note : lane) {
                sum += note->time + shift_ - (note->transform().localPosition.y - (160 - H)) / v;
                ++count;
            }
        if (count == 0) return;
        lastSays = sum / count;
        haveSays = true;
        errors.push_back(lastSays - heard_);
    }
    void AfterFrame() {
        const engine::AudioSource& music = *play_.musicAudioSource;
        if (haveSays && music.isPlaying()) errorsAfterFrame.push_back(lastSays - music.time() * 1000);
    }

private:
    PlaySceneMediator& play_;
    double shift_;
    double heard_ = -1;
};

void NoteAgainstMusic(benchmark::State& state) {
    const Pick& pick = Densest();
    std::vector<double> errors, afterFrame;
    double playSeconds = 0;
    for (auto _ : state) {
        bench::SelectChart(pick);
        auto prefs = engine::Preferences::InMemory();
        engine::PlayerPrefs::SetCurrent(prefs.get());
        platform::sdl::SdlPlatformConfig config;
        config.hidden = true;
        auto platform = platform::sdl::SdlPlatform::Create(config);
        if (!platform) {
            state.SkipWithError("no SDL window");
            return;
        }
        engine::Engine engine(*platform);
        engine.Extension<AutoplaySource>().mode = *AutoplayMode::Parse("perfect");
        PlaySceneMediator* play = OpenPlay(engine);
        // A note of chart time n reaches the hit line when the music is heard at n - offset + lead.
        NotesAgainstMusic probe(*play, -NoteSpawnMediator::StartOffset(pick.week, pick.song) + gameplay::CalibrationOf(engine).musicLeadMs);
        probe.reading.owner = &probe;
        engine.AddSystem(engine::FramePhase::Input, probe.reading, engine::SongClock::kSystemOrder + 1);
        engine.AddSystem(engine::FramePhase::Late, probe, 1000);
        const double playStart = platform->Now();
        while (!play->result.stopped) {
            engine.Frame();
            probe.AfterFrame();
        }
        playSeconds = platform->Now() - playStart;
        engine.RemoveSystem(probe);
        engine.RemoveSystem(probe.reading);
        errors = probe.errors;
        afterFrame = probe.errorsAfterFrame;
        engine::PlayerPrefs::SetCurrent(nullptr);
    }
    auto report = [&](const std::string& name, const std::vector<double>& values) {
        std::vector<double> magnitude;
        for (double e : values) magnitude.push_back(std::fabs(e));
        state.counters[name + "_mean_ms"] = Mean(values);
        state.counters[name + "_abs_p99_ms"] = Percentile(magnitude, 0.99);
        state.counters[name + "_at_end_ms"] = values.empty() ? 0 : values.back();
    };
    report("error", errors);
    report("after_frame", afterFrame);
    state.counters["frames"] = static_cast<double>(errors.size());
    // The window tests check notes against the music whatever the frame rate; here is the rate.
    state.counters["measured_frames_per_second"] = playSeconds > 0 ? errors.size() / playSeconds : 0;
    state.SetLabel(pick.title + " (" + kDifficulties[pick.difficulty] + "), SDL dummy audio");
}
BENCHMARK(NoteAgainstMusic)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

bool gChecksFailed = false;

void NoteAgainstMusicThroughPauses(benchmark::State& state) {
    if (const std::string noServer = sdl_test::EnsureSoundServer(); !noServer.empty()) {
        state.SkipWithError(("no sound server: " + noServer).c_str());
        gChecksFailed = true;
        return;
    }
    // This one only: the others keep the silent driver.
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    std::vector<std::string> failures;
    bool played = false;
    double playSeconds = 0, worst = 0, mean = 0;
    int frames = 0;
    for (auto _ : state) {
        play_timing::SelectWholeSong();
        auto prefs = engine::Preferences::InMemory();
        prefs->SetInt("ShowTutorial", 0);
        engine::PlayerPrefs::SetCurrent(prefs.get());
        auto platform = platform::sdl::SdlPlatform::Create(platform::sdl::SdlPlatformConfig{});
        if (!platform || platform->Speakers().DriverName() != "pulseaudio") {
            state.SkipWithError(platform ? "the sound server's driver did not open" : "no SDL window");
            gChecksFailed = true;
            break;
        }
        engine::Engine engine(*platform);
        engine.Extension<AutoplaySource>().mode = *AutoplayMode::Parse("perfect");
        PlaySceneMediator* play = OpenPlay(engine);
        play_timing::NoteAgainstMusic probe(*play);
        const double start = platform->Now();
        const int pauses = play_timing::PlayWholeSongThroughPauses(engine, *play, probe);
        playSeconds = platform->Now() - start;
        failures = play_timing::WholeSongFailures(probe, *play, pauses);
        worst = probe.worst;
        mean = probe.MeanDistance();
        frames = probe.frames;
        played = true;
        state.counters["pauses"] = pauses;
        engine::PlayerPrefs::SetCurrent(nullptr);
    }
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!played) return;
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = mean;
    state.counters["frames"] = frames;
    state.counters["measured_frames_per_second"] = playSeconds > 0 ? frames / playSeconds : 0;
    state.SetLabel("Tutorial (easy), PulseAudio null sink");
    if (!failures.empty()) {
        std::string all;
        for (const std::string& failure : failures) all += (all.empty() ? "" : "; ") + failure;
        std::fprintf(stderr, "NoteAgainstMusicThroughPauses: %s\n", all.c_str());
        state.SkipWithError(all.c_str());
        gChecksFailed = true;
    }
}
BENCHMARK(NoteAgainstMusicThroughPauses)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int status = bench::RunUnderXvfb(argc, argv, "timing_bench");
    return gChecksFailed ? 1 : status;
}
