// The boot: data folder, settings, preference store and analytics first, then a backend, the
// engine with every scene registered, the start scene, and the frame loop.
#include "app/Game.h"

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <csignal>
#include <memory>

#include "ads/Analytics.h"
#include "ads/DesktopAds.h"
#include "app/Boot.h"
#include "app/Commands.h"
#include "app/ConsoleLog.h"
#include "app/GameAutoplay.h"
#include "app/GameTelemetry.h"
#include "engine/DataFolder.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "state/Settings.h"
#include "gameplay/PlaySceneMediator.h"
#include "gameplay/PlayServices.h"
#include "gameplay/SongChoice.h"
#include "gameplay/Replay.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"
#include "platform/services/AnalyticsSink.h"
#include "scenes/MenuScenes.h"
#include "scenes/PlayScene.h"
#include "songs/SongFolder.h"
#include "songs/import/SongImport.h"
#include "state/GameConfig.h"
#include "state/Options.h"
#include "state/SceneNames.h"
#include "telemetry/NetMonobehavior.h"

using namespace gameplay;

using namespace ads;

using namespace state;

namespace app {

namespace {

std::atomic<bool> stopSignalled{false};

extern "C" void OnStopSignal(int) { stopSignalled = true; }

// Escape leaves the game from the start screen, where there is nothing further back to go to;
// elsewhere it belongs to the screen (the mode select screen asks first, the play pauses).
bool EscapeQuits(const engine::Engine& engine) { return engine.scenes().ActiveSceneName().empty(); }

PlatformChoice PlatformFor(const GameOptions& options, const state::Settings& settings) {
    PlatformChoice choice;
    choice.headless = options.headless;
    choice.headlessOptions.screenWidth = settings.windowWidth;
    choice.headlessOptions.screenHeight = settings.windowHeight;
    choice.window.width = settings.windowWidth;
    choice.window.height = settings.windowHeight;
    choice.window.audio.bufferFrames = settings.audioBufferFrames;
    choice.window.hostPacesFrames = options.hostPacesFrames;
    return choice;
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
    cli.add_flag("--summary", options.summary, "At the end, print how the last play went");
    cli.add_option("--log-level", options.logLevel, "The console log from this level on (default info)")
        ->check(CLI::IsMember({"trace", "debug", "info", "warning", "error", "critical", "off"}));
}

// Declared in the order they must start; they end in reverse (the destructor ends the engine
// before the analytics it reports to).
struct GameRun::Parts {
    GameOptions options;
    Boot boot;
    std::unique_ptr<platform::services::JsonLinesAnalyticsSink> analyticsSink;
    std::unique_ptr<GameAnalytics> analytics;
    int status = 0;
    bool screenshotTaken = true;
    bool playSeenRunning = false;   // the play now on screen has not ended yet
    std::string lastPlay;

    explicit Parts(const GameOptions& runOptions) : options(runOptions), boot(runOptions.dataDir) {}
};

std::unique_ptr<GameRun> GameRun::Start(const GameOptions& options) {
    auto parts = std::make_unique<Parts>(options);
    Boot& boot = parts->boot;
    if (!boot.OpenStore(/*required=*/true)) return nullptr;
    songs::import::RemoveAbandonedImports(songs::SongsFolderIn(boot.data.Root()));
    std::string badSetting;
    if (!boot.LoadSettings(options.settings, badSetting)) return nullptr;
    state::Settings& settings = boot.settings;
    if (options.telemetryUrl && !settings.Set(BrambleSDK::kTelemetryUrlSetting, *options.telemetryUrl)) return nullptr;

    parts->analyticsSink =
        std::make_unique<platform::services::JsonLinesAnalyticsSink>(boot.data.File(platform::services::JsonLinesAnalyticsSink::kFileName));
    parts->analytics = std::make_unique<GameAnalytics>(*parts->analyticsSink);
    GameConfig::SetAnalytics(parts->analytics.get());
    // From here on the run's end (the destructor) undoes what was set up.
    std::unique_ptr<GameRun> run(new GameRun(std::move(parts)));
    Parts& p = *run->parts_;

    const PlatformChoice platformChoice = PlatformFor(options, settings);
    if (!boot.MakePlatform(platformChoice)) {
        spdlog::error("no window could be opened; `arrowfall --headless` runs without one");
        return nullptr;
    }
    engine::Engine& engine = boot.StartEngine();
    gameplay::ReplayShelfOf(engine).clock = ReplayClockOf(platformChoice);
    scenes::RegisterPlayScene(engine);
    scenes::RegisterMenuScenes(engine);
    if (!options.autoplay.empty() && !InstallAutoplay(engine, options.autoplay)) p.status = 1;

    scenes::StartSceneServices services;
    services.analytics = p.analyticsSink.get();
    if (!boot.store->IsPersistent()) services.notice = std::string(kNotSavedNotice);
    // Ads: the desktop's own network; a run without a player lets every ad run out and close.
    ads::DesktopAdsConfig adsConfig = ads::DesktopAdsConfig::FromSettings(settings, options.headless);
    adsConfig.attribution = p.analyticsSink.get();
    ads::InstallDesktopAds(engine, adsConfig);
    services.hosts.push_back([](engine::Engine& e) { ads::BuildAdHosts(e); });
    services.hosts.push_back([url = settings.telemetryUrl](engine::Engine& e) { AddTelemetryHost(e, url); });
    if (p.status == 0) scenes::BuildStartScene(engine, services);
    // The virtual clock runs a headless boot in milliseconds, before a connection could
    // open or the analytics check's worker could end; in the window both come up while the
    // start screen runs. Waiting here keeps a headless run's story off the machine's load.
    if (p.status == 0 && options.headless) {
        p.analyticsSink->WaitForCheck();
        WaitForTelemetrySession(engine, kTelemetrySessionWait);
    }
    p.screenshotTaken = options.screenshot.empty();
    return run;
}

// Notes the end of each play as it comes (a story week plays several in one run).
void GameRun::FollowPlay(Parts& p) {
    engine::GameObject* screen = p.boot.engine->FindObject(state::scene_names::kPlay);
    const PlaySceneMediator* play = screen ? screen->GetComponent<PlaySceneMediator>() : nullptr;
    if (!play) {
        p.playSeenRunning = false;
        return;
    }
    if (!play->result.stopped) {
        p.playSeenRunning = true;
        return;
    }
    if (!p.playSeenRunning) return;
    p.playSeenRunning = false;
    std::string difficulty;
    if (const gameplay::PlayerSongChoice* own = gameplay::PlayerSongOf(*p.boot.engine)) difficulty = own->difficulty;
    else if (GameConfig::SelectingDifficult >= 0 && GameConfig::SelectingDifficult < static_cast<int>(GameConfig::ListMode.size()))
        difficulty = GameConfig::ListMode[static_cast<std::size_t>(GameConfig::SelectingDifficult)];
    p.lastPlay = PlaySummary(play->songName, difficulty, play->result);
}

std::string PlaySummary(const std::string& song, const std::string& difficulty, const PlayResult& result) {
    std::string lower = difficulty;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return fmt::format("{} ({}): {}, score {} - {} Dazzling, {} Nice, {} Shaky, {} Whiff, {} misses - accuracy {:.1f}%",
                       song, lower, result.won ? "won" : "lost", result.score, result.grades[0], result.grades[1],
                       result.grades[2], result.grades[3], result.miss, result.Accuracy());
}

GameRun::GameRun(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

GameRun::~GameRun() {
    Parts& p = *parts_;
    if (p.boot.engine) {
        OptionsOf(*p.boot.engine).RememberWindowSize();
        // What the last frames logged still goes out; the engine's end closes the connection.
        FlushTelemetry(*p.boot.engine, kTelemetryFlushWait);
    }
    p.boot.engine.reset();
    p.boot.platform.reset();
    GameConfig::SetAnalytics(nullptr);
    engine::PlayerPrefs::SetCurrent(nullptr);
}

bool GameRun::Frame() {
    Parts& p = *parts_;
    if (p.status != 0 || p.boot.engine->IsQuitRequested()) return false;
    engine::Engine& engine = *p.boot.engine;
    engine.Frame();
    if (p.options.summary) FollowPlay(p);
    const double clock = engine.time().unscaledTime();
    if (!p.screenshotTaken && clock >= p.options.screenshotAfter) {
        p.screenshotTaken = true;
        if (p.boot.platform->SaveScreenshot(p.options.screenshot)) spdlog::info("screenshot: {}", p.options.screenshot.string());
        else p.status = 1;
        return false;   // the picture was what this run was for
    }
    if (p.options.quitAfter >= 0 && clock >= p.options.quitAfter) return false;
    if (engine.input().GetKeyDown(engine::Key::Escape) && EscapeQuits(engine)) engine.RequestQuit();
    return p.status == 0 && !engine.IsQuitRequested();
}

int GameRun::Status() const { return parts_->status; }
const std::string& GameRun::LastPlay() const { return parts_->lastPlay; }
engine::Engine& GameRun::Engine() { return *parts_->boot.engine; }

int RunGame(const GameOptions& options) {
    UseConsoleLog(ConsoleStream::StandardOutput, "arrowfall");
    spdlog::set_level(spdlog::level::from_str(options.logLevel == "warning" ? "warn" : options.logLevel));
    if (!options.autoplay.empty() && !options.headless) {
        spdlog::error("--autoplay needs --headless");
        return 1;
    }
    std::unique_ptr<GameRun> run = GameRun::Start(options);
    if (!run) return 1;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    while (!stopSignalled && run->Frame()) {
    }
    const int status = run->Status();
    const std::string lastPlay = run->LastPlay();
    run.reset();
    if (options.summary) {
        std::printf("%s\n", lastPlay.empty() ? "No play ended in this run." : lastPlay.c_str());
        std::fflush(stdout);
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return status;
}

}  // namespace app
