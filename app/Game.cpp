// The boot: data folder, settings, preference store and analytics first, then a backend, the
// engine with every scene registered, the start scene, and the frame loop.
#include "app/Game.h"

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <csignal>
#include <memory>

#include "ads/Analytics.h"
#include "ads/DesktopAds.h"
#include "app/Commands.h"
#include "app/ConsoleLog.h"
#include "app/GameAutoplay.h"
#include "app/GameTelemetry.h"
#include "engine/DataFolder.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/Settings.h"
#include "gameplay/PlayServices.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"
#include "platform/services/AnalyticsSink.h"
#include "scenes/FreeplayScene.h"
#include "scenes/MenuScenes.h"
#include "scenes/PlayScene.h"
#include "state/Options.h"
#include "telemetry/NetMonobehavior.h"

namespace app {

namespace {

std::atomic<bool> stopSignalled{false};

extern "C" void OnStopSignal(int) { stopSignalled = true; }

// Escape leaves the game from the start screen, where there is nothing further back to go to;
// elsewhere it belongs to the screen (the mode select screen asks first, the play pauses).
bool EscapeQuits(const engine::Engine& engine) { return engine.scenes().ActiveSceneName().empty(); }

std::unique_ptr<engine::IPlatform> MakePlatform(const GameOptions& options, const engine::Settings& settings) {
    if (options.headless) {
        headless::HeadlessOptions headlessOptions;
        headlessOptions.screenWidth = settings.windowWidth;
        headlessOptions.screenHeight = settings.windowHeight;
        return std::make_unique<headless::HeadlessPlatform>(headlessOptions);
    }
    platform::sdl::SdlPlatformConfig config;
    config.width = settings.windowWidth;
    config.height = settings.windowHeight;
    config.audio.bufferFrames = settings.audioBufferFrames;
    return platform::sdl::SdlPlatform::Create(config);
}

}  // namespace

void AddDataDirOption(CLI::App& app, std::filesystem::path& dataDir) {
    app.add_option("--data-dir", dataDir, "Player data folder (default: $XDG_DATA_HOME/arrowfall)");
}

void AddGameOptions(CLI::App& cli, GameOptions& options) {
    cli.add_flag("--headless", options.headless, "Run without a window, on the simulated clock");
    AddDataDirOption(cli, options.dataDir);
    cli.add_option("--autoplay", options.autoplay, "Headless: who plays the songs (" + AutoplayModes() + ")");
    cli.add_option("--quit-after", options.quitAfter, "End after this many seconds of game clock")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--screenshot", options.screenshot, "Write the screen as PNG (window only)");
    cli.add_option("--screenshot-after", options.screenshotAfter, "Seconds before the screenshot (default 1)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--set", options.settings, "A setting as name=value (overrides settings.json)");
    cli.add_option(std::string(BrambleSDK::kTelemetryUrlFlag), options.telemetryUrl,
                   "Telemetry server URL (overrides the setting; empty: telemetry off)");
}

int RunGame(const GameOptions& options) {
    UseConsoleLog(ConsoleStream::StandardOutput, "arrowfall");
    if (!options.autoplay.empty() && !options.headless) {
        spdlog::error("--autoplay needs --headless");
        return 1;
    }
    const engine::DataFolder data(engine::DataFolder::Resolve(app::kDataFolderName, options.dataDir));
    if (!data.Ensure()) return 1;
    const engine::DataFolderLock lock(data);
    if (!CanUseStore(lock)) return 1;
    const engine::Settings stored = engine::Settings::Load(data.File(engine::Settings::kFileName));
    engine::Settings settings = stored;
    for (const auto& assignment : options.settings)
        if (!settings.ApplyOverride(assignment)) return 1;
    if (options.telemetryUrl && !settings.Set(BrambleSDK::kTelemetryUrlSetting, *options.telemetryUrl)) return 1;

    engine::Preferences store(data.File(engine::Preferences::kFileName), StoreAccess(lock));
    engine::PlayerPrefs::SetCurrent(&store);
    services::JsonLinesAnalyticsSink analyticsSink(data.File(services::JsonLinesAnalyticsSink::kFileName));
    GameAnalytics analytics(analyticsSink);
    GameConfig::SetAnalytics(&analytics);

    std::unique_ptr<engine::IPlatform> platform = MakePlatform(options, settings);
    if (!platform) {
        spdlog::error("no window could be opened; `arrowfall --headless` runs without one");
        GameConfig::SetAnalytics(nullptr);
        engine::PlayerPrefs::SetCurrent(nullptr);
        return 1;
    }

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    int status = 0;
    {
        engine::Engine engine(*platform);
        engine.app().dataFolder = data.Root();
        play::CalibrationOf(engine).musicLeadMs = static_cast<float>(settings.audioOffsetMs);
        play::JudgeRuleOf(engine).Set(settings.judgeAt);
        scenes::RegisterPlayScene(engine);
        scenes::RegisterFreeplayScene(engine);   // before the menus, which then keep it
        scenes::RegisterMenuScenes(engine);
        OptionsOf(engine).Load(stored, settings, data.File(engine::Settings::kFileName));
        if (!options.autoplay.empty() && !InstallAutoplay(engine, options.autoplay)) status = 1;

        scenes::StartSceneServices services;
        services.analytics = &analyticsSink;
        if (!store.IsPersistent()) services.notice = std::string(kNotSavedNotice);
        // Ads: the desktop's own network; a run without a player lets every ad run out and close.
        ads::DesktopAdsConfig adsConfig = ads::DesktopAdsConfig::FromSettings(settings, options.headless);
        adsConfig.attribution = &analyticsSink;
        ads::InstallDesktopAds(engine, adsConfig);
        services.hosts.push_back([](engine::Engine& e) { ads::BuildAdHosts(e); });
        services.hosts.push_back([url = settings.telemetryUrl](engine::Engine& e) { AddTelemetryHost(e, url); });
        if (status == 0) scenes::BuildStartScene(engine, services);
        // The virtual clock runs a headless boot in milliseconds, before a connection could
        // open or the analytics check's worker could end; in the window both come up while the
        // start screen runs. Waiting here keeps a headless run's story off the machine's load.
        if (status == 0 && options.headless) {
            analyticsSink.WaitForCheck();
            WaitForTelemetrySession(engine, kTelemetrySessionWait);
        }

        bool screenshotTaken = options.screenshot.empty();
        while (status == 0 && !engine.IsQuitRequested() && !stopSignalled) {
            engine.Frame();
            const double clock = engine.time().unscaledTime();
            if (!screenshotTaken && clock >= options.screenshotAfter) {
                screenshotTaken = true;
                if (platform->SaveScreenshot(options.screenshot)) spdlog::info("screenshot: {}", options.screenshot.string());
                else status = 1;
                break;   // the picture was what this run was for
            }
            if (options.quitAfter >= 0 && clock >= options.quitAfter) break;
            if (engine.input().GetKeyDown(engine::Key::Escape) && EscapeQuits(engine)) engine.RequestQuit();
        }
        OptionsOf(engine).RememberWindowSize();
        // What the last frames logged still goes out; the engine's end closes the connection.
        FlushTelemetry(engine, kTelemetryFlushWait);
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    GameConfig::SetAnalytics(nullptr);
    engine::PlayerPrefs::SetCurrent(nullptr);
    return status;
}

}  // namespace app
