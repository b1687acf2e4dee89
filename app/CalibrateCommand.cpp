// `arrowfall calibrate [--headless] [--autoplay offset:MS|random:SEED] [--data-dir D] [--json]`:
// the calibration screen on its own. The player (or, headless, an autoplayer) taps with the
// click; the measured offset is stored as "audioOffsetMs" in the data folder's settings.json.
//
// The autoplayer taps the left lane's first key at each click as heard plus MS milliseconds
// ("offset:MS"), or around each click with a seeded human scatter ("random:SEED": 12 ms of
// jitter, one tap in eight a stray 100 to 200 ms off), stamped at those moments between
// frames as a keyboard would.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/Boot.h"
#include "app/Commands.h"
#include "app/ConsoleLog.h"
#include "engine/DataFolder.h"
#include "engine/Engine.h"
#include "state/Settings.h"
#include "menus/CalibrationMediator.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"
#include "scenes/OptionsScene.h"
#include "state/Options.h"

using namespace menus;

using namespace state;

namespace app {

namespace {

struct CalibrateOptions {
    bool headless = false;
    std::string autoplay;
    bool json = false;
    std::vector<std::string> settings;   // "name=value" over settings.json for this run
};

// offsetMs counts only for Offset and seed only for Random.
struct TapPlan {
    enum class Kind { Offset, Random } kind = Kind::Offset;
    double offsetMs = 0;
    std::uint32_t seed = 0;
};

// Gives nothing for an unknown prefix or a malformed number. "offset:-30" taps 30 ms early;
// "offset:+30" is refused because std::from_chars takes no plus sign, and "random:-1" because the
// seed is unsigned.
std::optional<TapPlan> ParsePlan(const std::string& text) {
    auto number = [](std::string_view digits, auto& out) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        // The whole text must be used up, so "offset:30ms" fails instead of reading as 30.
        return error == std::errc{} && end == digits.data() + digits.size() && !digits.empty();
    };
    TapPlan plan;
    if (text.starts_with("offset:")) {
        int ms = 0;
        if (!number(std::string_view(text).substr(7), ms) || ms < -240 || ms > 240) return std::nullopt;
        plan.offsetMs = ms;
        return plan;
    }
    if (text.starts_with("random:")) {
        plan.kind = TapPlan::Kind::Random;
        if (!number(std::string_view(text).substr(7), plan.seed)) return std::nullopt;
        return plan;
    }
    return std::nullopt;
}

// Taps the A key with the click, a beat or more ahead, on the headless platform's script.
class CalibrationAutoplay final : public engine::Behaviour {
public:
    platform::headless::HeadlessPlatform* platform = nullptr;
    engine::Ref<CalibrationMediator> calibration;
    TapPlan plan;

protected:
    void Update() override {
        if (!platform || !calibration || !calibration->click || !calibration->click->isPlaying()) return;
        const double now = platform->Now();
        // A negative nextClick_ means not started. Going back by the phase reaches the current
        // beat's start, and one beat more is the next click: at 10.2 s with a phase of 0.2 and a
        // beat of 0.5, that is 10.5.
        if (nextClick_ < 0) {
            random_.seed(plan.seed);
            nextClick_ = now - calibration->Phase() + CalibrationMediator::kBeatSeconds;
        }
        constexpr double kAhead = 1.0;
        // Taps are queued up to a second ahead, so they carry exact times whatever the frame
        // length. nextClick_ persists between frames, so a click is handled once.
        while (nextClick_ < now + kAhead) {
            const double at = nextClick_ + OffsetMs() / 1000;
            // A negative offset can put the first tap in the past; it is skipped, but the click
            // still advances and any random draw is still used up.
            if (at > now) {
                const engine::Key key = OptionsOf(engine()).bindings().slots[0][0];   // the left lane's first key
                platform->PressKey(key, at);
                platform->ReleaseKey(key, at + 0.05);
            }
            nextClick_ += CalibrationMediator::kBeatSeconds;
        }
    }

private:
    // Draws come from random_ alone, one click after another, so a seed repeats its taps with the
    // same standard library. Adding or reordering draws changes the taps for existing seeds.
    double OffsetMs() {
        if (plan.kind == TapPlan::Kind::Offset) return plan.offsetMs;
        if (std::uniform_int_distribution<int>(0, 7)(random_) == 0) {
            const double stray = std::uniform_real_distribution<double>(100, 200)(random_);
            return std::uniform_int_distribution<int>(0, 1)(random_) ? stray : -stray;
        }
        return std::normal_distribution<double>(0, 12)(random_);
    }

    double nextClick_ = -1;
    std::mt19937 random_;
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return 2;
}

int RunCalibrate(const CalibrateOptions& options, const std::filesystem::path& dataDir) {
    UseConsoleLog(ConsoleStream::StandardError, "calibrate");
    std::optional<TapPlan> plan;
    if (!options.autoplay.empty()) {
        plan = ParsePlan(options.autoplay);
        if (!plan) return Fail("unknown autoplay \"" + options.autoplay + "\" (offset:MS with MS from -240 to 240, or random:SEED)");
        if (!options.headless) return Fail("--autoplay needs --headless");
    }
    Boot boot(dataDir);
    if (!boot.data.Ensure()) return Fail("the data folder " + boot.data.Root().string() + " cannot be made");
    // The offset goes into settings.json, which a running game rewrites whole with its next
    // save: calibrating beside it would be lost, so it is refused before it begins.
    if (!boot.TakeLock()) return Fail("another copy of the game is using " + boot.data.Root().string());
    if (std::string bad; !boot.LoadSettings(options.settings, bad)) return Fail("--set " + bad + ": not a setting");
    const auto file = boot.SettingsFile();

    PlatformChoice choice;
    choice.headless = options.headless;
    choice.window.width = boot.settings.windowWidth;
    choice.window.height = boot.settings.windowHeight;
    choice.window.audio.bufferFrames = boot.settings.audioBufferFrames;
    if (!boot.MakePlatform(choice)) return Fail("cannot open a window (try --headless)");
    auto* virtualClock = options.headless ? static_cast<platform::headless::HeadlessPlatform*>(boot.platform.get()) : nullptr;
    // No store: the calibration writes settings.json alone, through the options, under the lock.
    engine::Engine& engine = boot.StartEngine();
    std::optional<CalibrationResult> outcome;
    engine.scenes().RegisterScene(state::scene_names::kCalibration, [&](engine::Engine& e) {
        CalibrationMediator& calibration = scenes::BuildCalibrationScreen(e);
        calibration.onBack = [&e] { e.RequestQuit(); };
        calibration.onDone = [&outcome](const CalibrationResult& result) { outcome = result; };
        if (plan) {
            auto& autoplay = calibration.gameObject().AddComponent<CalibrationAutoplay>();
            autoplay.platform = virtualClock;
            autoplay.calibration = calibration;
            autoplay.plan = *plan;
        }
    });
    engine.scenes().LoadSceneAsync(state::scene_names::kCalibration);

    // Headless, a minute of clicks is plenty: 120 taps for the 20 the screen needs.
    constexpr double kHeadlessLimit = 60;
    double shownUntil = -1;
    while (!engine.IsQuitRequested()) {
        engine.Frame();
        const double clock = engine.time().unscaledTime();
        if (outcome && shownUntil < 0) shownUntil = clock + (options.headless ? 0 : 3);   // the window shows it a while
        if (shownUntil >= 0 && clock >= shownUntil) break;
        if (options.headless && clock > kHeadlessLimit) break;
    }
    if (!outcome) return Fail("the calibration ended before 16 steady taps");
    if (options.json) {
        nlohmann::ordered_json out;
        out["audioOffsetMs"] = outcome->audioOffsetMs;
        out["taps"] = outcome->taps;
        out["sdMs"] = std::round(outcome->sdMs * 10) / 10;
        std::printf("%s\n", out.dump().c_str());
    } else {
        std::printf("audio offset %+d ms (%d taps, spread %.1f ms), stored in %s\n", outcome->audioOffsetMs, outcome->taps,
                    outcome->sdMs, file.string().c_str());
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

void AddCalibrateCommand(CLI::App& cli, CommandRun& run, std::filesystem::path& dataDir) {
    auto options = std::make_shared<CalibrateOptions>();
    CLI::App* command = cli.add_subcommand("calibrate", "Measure the audio offset by tapping with a click");
    command->add_flag("--headless", options->headless, "No window: a virtual clock (with --autoplay)");
    command->add_option("--autoplay", options->autoplay, "Headless taps: offset:MS or random:SEED");
    AddDataDirOption(*command, dataDir);
    command->add_flag("--json", options->json, "Print {\"audioOffsetMs\", \"taps\", \"sdMs\"}");
    command->add_option("--set", options->settings, "A setting as name=value for this run (overrides settings.json)");
    command->callback([&run, options, &dataDir] { run = [options, &dataDir] { return RunCalibrate(*options, dataDir); }; });
}

}  // namespace app
