// `arrowfall play --week W --song S --difficulty D ...`: plays one song straight from the play
// screen, in the window or headless on a virtual clock, and reports how the play ended. Used
// by players to practise a song, and by the tests to play every shipped chart. With
// `--song-dir DIR` instead of --week and --song it plays one of the player's own song folders,
// its chart picked by --difficulty from the names in its song.json.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Boot.h"
#include "app/Commands.h"
#include "app/ConsoleLog.h"
#include "app/GameTelemetry.h"
#include "app/PlayReport.h"
#include "engine/DataFolder.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"
#include "state/Settings.h"
#include "gameplay/Autoplay.h"
#include "gameplay/PlayServices.h"
#include "gameplay/PlaySceneMediator.h"
#include "gameplay/PlayableChart.h"
#include "gameplay/Replay.h"
#include "gameplay/SongChoice.h"
#include "engine/UI.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"
#include "scenes/PlayScene.h"
#include "songs/SongFolder.h"
#include "state/GameConfig.h"
#include "state/Options.h"
#include "state/SceneNames.h"
#include "telemetry/NetMonobehavior.h"

using namespace gameplay;

using namespace state;

namespace app {

namespace {

struct PlayOptions {
    std::string week, song, difficulty;
    std::string songDir;
    std::string autoplay;
    bool headless = false;
    double frameMs = 1000.0 / 60.0;
    double jitterMs = 0;
    std::string mode = "freeplay";
    bool tutorial = false;
    bool json = false;
    int width = 768, height = 1366;
    std::string resources;
    std::string screenshot;
    double screenshotAfter = 10;
    std::optional<std::string> telemetryUrl;   // none: the play touches no network
    std::vector<std::string> settings;         // "name=value": the timing settings apply
    std::optional<double> rate;                // practice: music and chart this much faster
    std::optional<double> startSeconds;        // practice: from this point of the chart
};

// One "error: " line, with control characters of user text made harmless.
int Fail(std::string message) {
    // The cast keeps bytes from 0x80 up, such as those of UTF-8 letters, from counting as negative
    // and being replaced where char is signed.
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    std::fprintf(stderr, "error: %s\n", message.c_str());
    // RunPlay returns this value directly, so a refused play gives 2, while one that ran gives 0
    // even if it was lost.
    return 2;
}

// Takes the text only if from_chars uses up all of it: "2" gives 2, while "2nd", " 2", an empty
// text and a number too large for int give nullopt. A minus sign does parse, so the range check is
// left to Pick.
std::optional<int> ParseIndex(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
// It goes byte by byte, so it does not fold letters that UTF-8 writes in several bytes.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An index, or a name from `names` (compared without case).
std::optional<int> Pick(const std::string& text, const std::vector<std::string>& names) {
    // Text that is wholly a number counts as an index and never falls through to the names: with
    // four names "3" picks the last and "4" fails, even if some name reads "4".
    if (const auto index = ParseIndex(text)) {
        if (*index >= 0 && *index < static_cast<int>(names.size())) return index;
        return std::nullopt;
    }
    // Of names that differ only in case, the first one wins.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (Lower(names[i]) == Lower(text)) return static_cast<int>(i);
    return std::nullopt;
}

// Builds the list for error messages: the names a and b give 0 "a", 1 "b", and an empty list gives
// an empty string.
std::string Choices(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + std::to_string(i) + " \"" + names[i] + "\"";
    return out;
}

int RunPlay(const PlayOptions& options, const std::filesystem::path& dataDir) {
    const double wallStart = gameplay::ReplayShelf::WallNow();
    // Standard output carries the play's report alone; the log goes to standard error.
    UseConsoleLog(ConsoleStream::StandardError, "play");
    GameConfig::Reset();

    // A folder of the player's own stands in for the catalogue's week and song. The choice is
    // made here, once: what it names, how its chart and music are checked once the engine is
    // up, and how the report says which song it was.
    int week = 0, song = 0, difficulty = 0;
    std::string title, titleLine, difficultyName;
    nlohmann::ordered_json which;
    // Checks the chosen song's chart and music and readies the play for it; says why not.
    std::function<std::optional<std::string>(engine::Engine&)> prepareSong;
    if (!options.songDir.empty()) {
        if (!options.week.empty() || !options.song.empty()) return Fail("--song-dir plays a folder: leave out --week and --song");
        const songs::SongFolder folder = songs::ReadSongFolder(options.songDir);
        if (!folder.Playable()) return Fail(options.songDir + ": " + folder.problem);
        const auto chart = folder.manifest.FindChart(options.difficulty);
        if (!chart) {
            std::vector<std::string> names;
            for (const auto& c : folder.manifest.charts) names.push_back(c.difficulty);
            return Fail("unknown difficulty \"" + options.difficulty + "\" in " + options.songDir + " (difficulties: " + Choices(names) + ")");
        }
        if (options.mode != "freeplay") return Fail("a song folder plays in freeplay only (--mode freeplay)");
        gameplay::PlayerSongChoice own = songs::ChoiceFor(folder, *chart);
        title = own.title;
        titleLine = songs::DisplayText(title, 200);   // a player's title may hold any text
        difficultyName = Lower(songs::DisplayText(own.difficulty));
        which["songDir"] = options.songDir;
        // A song folder's charts were read when the folder was.
        prepareSong = [own](engine::Engine& engine) -> std::optional<std::string> {
            if (!engine.Extension<engine::Resources>().LoadAudioFile(own.musicFile))
                return "cannot play the music " + own.musicFile.string();
            gameplay::PlayerSongsOf(engine).song = own;
            return std::nullopt;
        };
    } else {
        if (options.week.empty() || options.song.empty()) return Fail("give --week and --song, or --song-dir");
        const auto pickedWeek = Pick(options.week, GameConfig::ListWeek);
        if (!pickedWeek) return Fail("unknown week \"" + options.week + "\" (weeks: " + Choices(GameConfig::ListWeek) + ")");
        const auto& weekSongs = GameConfig::ListSong[static_cast<std::size_t>(*pickedWeek)];
        const auto pickedSong = Pick(options.song, weekSongs);
        if (!pickedSong) return Fail("unknown song \"" + options.song + "\" in week " + std::to_string(*pickedWeek) + " (songs: " + Choices(weekSongs) + ")");
        const auto pickedDifficulty = Pick(options.difficulty, GameConfig::ListMode);
        if (!pickedDifficulty) return Fail("unknown difficulty \"" + options.difficulty + "\" (difficulties: " + Choices(GameConfig::ListMode) + ")");
        week = *pickedWeek;
        song = *pickedSong;
        difficulty = *pickedDifficulty;
        title = weekSongs[static_cast<std::size_t>(song)];
        titleLine = title;
        const std::string& mode = GameConfig::ListMode[static_cast<std::size_t>(difficulty)];
        difficultyName = Lower(mode);
        which["week"] = week;
        which["song"] = song;
        prepareSong = [chart = GameConfig::ChartResource(title, mode), clip = GameConfig::MusicClipResource(title)](
                          engine::Engine& engine) -> std::optional<std::string> {
            engine::Resources& resources = engine.Extension<engine::Resources>();
            if (const SongReadResult read = gameplay::LoadPlayableChart(resources, chart); !read) return read.reason;
            if (!resources.LoadAudioClip(clip)) return "no music \"" + clip + "\"";
            return std::nullopt;
        };
    }
    int selectingMode = 1;
    if (options.mode == "story") selectingMode = 0;
    else if (options.mode == "trial") selectingMode = -1;
    else if (options.mode != "freeplay") return Fail("unknown mode \"" + options.mode + "\" (story, freeplay or trial)");
    const auto autoplay = AutoplayMode::Parse(options.autoplay.empty() ? "none" : options.autoplay);
    if (!autoplay) return Fail("unknown autoplay mode \"" + options.autoplay + "\" (perfect, none, random:SEED or offset:MS)");
    if (options.rate && !(*options.rate >= gameplay::Practice::kMinRate && *options.rate <= gameplay::Practice::kMaxRate))
        return Fail("--rate must be from 0.5 to 2.0");
    if (options.startSeconds && !(*options.startSeconds >= 0 && std::isfinite(*options.startSeconds)))
        return Fail("--start must be 0 or more seconds");
    if ((options.rate || options.startSeconds) && options.mode != "freeplay") return Fail("--rate and --start practise in freeplay only");
    if (!(options.frameMs > 0) || !(options.jitterMs >= 0) || options.jitterMs >= options.frameMs)
        return Fail("--frame-ms must be above 0 and --jitter-ms from 0 to below it");
    // The player's settings (keys, buttons, volumes, timing) with the run's --set on top.
    Boot boot(dataDir);
    if (std::string bad; !boot.LoadSettings(options.settings, bad, /*sayIfMissing=*/false))
        return Fail("--set " + bad + ": not a setting this play can take");
    const state::Settings& settings = boot.settings;

    GameConfig::SelectingMode = selectingMode;
    GameConfig::SelectingWeek = week;
    GameConfig::SelectingSong = song;
    GameConfig::SelectingDifficult = difficulty;
    GameConfig::_showTutorial = options.tutorial ? 1 : 0;
    GameConfig::CurrentReward = 0;

    PlatformChoice choice;
    choice.headless = options.headless;
    choice.headlessOptions.frameLength = options.frameMs / 1000;
    choice.headlessOptions.jitter = options.jitterMs / 1000;
    choice.headlessOptions.screenWidth = options.width;
    choice.headlessOptions.screenHeight = options.height;
    choice.window.audio.bufferFrames = settings.audioBufferFrames;
    if (!boot.MakePlatform(choice)) return Fail("cannot open a window (try --headless)");
    engine::Engine& engine = boot.StartEngine();
    engine::Resources& resources = engine.Extension<engine::Resources>();
    if (!options.resources.empty()) resources.SetRoot(options.resources);

    // The play screen would show why it cannot play and go back to a menu this run does not
    // have: say it here instead.
    if (const auto unplayable = prepareSong(engine)) return Fail(*unplayable);

    // The player's store, for the screens that follow a play.
    if (!boot.OpenStore(/*required=*/false)) return Fail("another copy of the game is using " + boot.data.Root().string());

    // The session first, so that the stop's level log has one to go out on.
    if (options.telemetryUrl) {
        AddTelemetryHost(engine, *options.telemetryUrl);
        WaitForTelemetrySession(engine, kTelemetrySessionWait);
    }

    engine.Extension<AutoplaySource>().mode = *autoplay;
    // The replay this play leaves names the clock it ran on, so that it can be run again on it.
    gameplay::ReplayShelf& shelf = gameplay::ReplayShelfOf(engine);
    shelf.clock = ReplayClockOf(choice);
    shelf.wallStart = wallStart;
    shelf.songDirName = options.songDir;
    if (options.rate || options.startSeconds) {
        gameplay::Practice& practice = gameplay::PracticeOf(engine);
        practice.active = true;
        practice.rate = options.rate.value_or(1);
        practice.startMs = options.startSeconds.value_or(0) * 1000;
    }
    scenes::RegisterPlayScene(engine, {.resultOverlays = false});   // the run ends at the stop
    engine.scenes().LoadSceneAsync(state::scene_names::kPlay);
    engine.Frame();
    engine::GameObject* screen = engine.FindObject(state::scene_names::kPlay);
    PlaySceneMediator* play = screen ? screen->GetComponent<PlaySceneMediator>() : nullptr;
    if (!play) return Fail("the play screen did not start");

    bool shot = options.screenshot.empty();
    while (!engine.IsQuitRequested() && !play->result.stopped) {
        engine.Frame();
        if (!shot && engine.time().unscaledTime() >= options.screenshotAfter) {
            shot = true;
            if (!boot.platform->SaveScreenshot(options.screenshot)) spdlog::error("no screenshot written to {}", options.screenshot);
            break;   // a picture of the play was what this run was for
        }
    }
    if (options.telemetryUrl) FlushTelemetry(engine, kTelemetryFlushWait);
    // A finished play's wall time is the one its replay keeps (to its stop), so that the
    // replay's report can be this one's to the byte.
    const double wallSeconds = play->result.stopped && shelf.last ? shelf.last->wallSeconds : gameplay::ReplayShelf::WallNow() - wallStart;

    // A play left unfinished (the window closed, the screenshot taken) reports the play as it stood.
    const bool finished = play->result.stopped;
    const PlayResult result = finished ? play->result : play->ResultSoFar();
    if (options.json) {
        std::printf("%s\n", PlayReport(std::move(which), title, difficultyName, result, wallSeconds).dump().c_str());
    } else {
        std::printf("%s: %s (%s) score %d, combo %d, miss %d, reward %d\n",
                    !finished ? "left unfinished" : result.won ? "won" : "lost", titleLine.c_str(),
                    difficultyName.c_str(), result.score,
                    result.combo, result.miss, result.reward);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

void AddPlayCommand(CLI::App& cli, CommandRun& run, std::filesystem::path& dataDir) {
    auto options = std::make_shared<PlayOptions>();
    CLI::App* command = cli.add_subcommand("play", "Play one song straight from the play screen");
    command->add_option("--week", options->week, "Week: index or title");
    command->add_option("--song", options->song, "Song of the week: index or title");
    command->add_option("--song-dir", options->songDir, "A song folder of your own instead of --week and --song");
    command->add_option("--difficulty", options->difficulty,
                        "easy, normal, hard or alt (or 0 to 3); for --song-dir a chart's name in its song.json")
        ->required();
    command->add_option("--autoplay", options->autoplay,
                        "Who plays: perfect, none, random:SEED or offset:MS (every press MS ms late; default: the player)");
    command->add_flag("--headless", options->headless, "No window: a virtual clock, as fast as the machine goes");
    command->add_option("--frame-ms", options->frameMs, "Headless: milliseconds per frame (default 16.667)");
    command->add_option("--jitter-ms", options->jitterMs, "Headless: each frame up to this much longer or shorter");
    command->add_option("--mode", options->mode, "story, freeplay (default) or trial");
    command->add_flag("--tutorial", options->tutorial, "Show the tutorial overlay");
    AddDataDirOption(*command, dataDir);
    command->add_flag("--json", options->json, "Print the end of the play as one JSON object");
    command->add_option("--width", options->width, "Headless: screen width in pixels (default 768)");
    command->add_option("--height", options->height, "Headless: screen height in pixels (default 1366)");
    command->add_option("--resources", options->resources, "Resource folder (default: resources/ beside the program)");
    command->add_option("--screenshot", options->screenshot, "Save the screen as PNG (window only), then end the play");
    command->add_option("--screenshot-after", options->screenshotAfter, "Seconds of play before the screenshot (default 10)");
    command->add_option("--rate", options->rate, "Practice: music and chart at this speed, 0.5 to 2.0 (keeps and pays nothing)");
    command->add_option("--start", options->startSeconds, "Practice: from this many seconds into the chart (keeps and pays nothing)");
    command->add_option("--set", options->settings, "A setting as name=value: audioOffsetMs, audioBufferFrames, judgeAt");
    command->add_option(std::string(BrambleSDK::kTelemetryUrlFlag), options->telemetryUrl,
                        "Telemetry server URL: the play is logged there (waits up to 5 s for the session)");
    command->callback([&run, options, &dataDir] { run = [options, &dataDir] { return RunPlay(*options, dataDir); }; });
}

}  // namespace app
