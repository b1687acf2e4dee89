// `arrowfall replay FILE [--headless] [--json]`: plays a replay back on the play screen, through
// the judge every play goes through, and reports the play as `play` did. The replay's chart must
// be the one it was made on: a chart whose bytes changed would judge the same presses against
// other notes, so such a replay is refused, as is a file that is not a whole replay.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/Boot.h"
#include "app/Commands.h"
#include "app/ConsoleLog.h"
#include "app/PlayReport.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/Resources.h"
#include "gameplay/PlaySceneMediator.h"
#include "gameplay/Replay.h"
#include "gameplay/SongChoice.h"
#include "scenes/PlayScene.h"
#include "songs/SongFolder.h"
#include "state/GameConfig.h"
#include "state/SceneNames.h"

using namespace gameplay;

using namespace state;

namespace app {

namespace {

// Turns a recorded play back into a report. Parsing fills a ReplayOptions and stores a call to
// RunReplay, which finds the song the replay names, starts the engine, compares the chart's hash
// with the recorded one and hands the replay to the engine's ReplayShelf. Frames then run until
// the play stops or the user quits, and PlayReport or a one-line summary goes to standard output.
// GameConfig's selection and the shelf are shared state the play screen works from, so both are
// set before its scene is loaded.
struct ReplayOptions {
    std::string file;
    bool headless = false;
    bool json = false;
    std::string resources;
};

// Exit statuses: a file that cannot be replayed, and a chart that changed under its replay.
constexpr int kBadReplay = 2;
// Returned on a hash mismatch alone; a chart that is missing or unreadable gives kBadReplay.
constexpr int kChartChanged = 3;

int Fail(std::string message, int status = kBadReplay) {
    // The cast matters where char is signed: bytes of 0x80 and up would count as negative, fall
    // below 0x20 and turn UTF-8 names into question marks. A newline in a path becomes '?', which
    // keeps the error on one line.
    for (char& c : message)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return status;
}

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int RunReplay(const ReplayOptions& options) {
    UseConsoleLog(ConsoleStream::StandardError, "replay");
    GameConfig::Reset();
    std::string reason;
    const auto replay = gameplay::ReadReplay(options.file, reason);
    if (!replay) return Fail(options.file + " is not a replay this game can play: " + reason);

    // The chart as the play found it: the catalogue's, or a song folder's by its chart's name.
    std::optional<gameplay::PlayerSongChoice> own;
    std::string title, difficultyName;
    // A non-empty songDir marks a play from a song folder. From here on, whether `own` holds a
    // value decides between folder and catalogue.
    if (!replay->songDir.empty()) {
        const songs::SongFolder folder = songs::ReadSongFolder(replay->songDir);
        if (!folder.Playable()) return Fail("the replay's song folder " + replay->songDir + ": " + folder.problem);
        const auto chart = folder.manifest.FindChart(replay->difficultyName);
        if (!chart) return Fail("the replay's song folder " + replay->songDir + " has no chart \"" + replay->difficultyName + "\" any more");
        own = songs::ChoiceFor(folder, *chart);
        title = own->title;
        difficultyName = Lower(songs::DisplayText(own->difficulty));
    } else {
        // The casts let one comparison refuse both ends of the range: an index of -1 becomes the
        // largest size_t and fails the >= test. The week is tested first, so ListSong[week] is not
        // reached with a bad week.
        const auto week = static_cast<std::size_t>(replay->week);
        if (week >= GameConfig::ListSong.size() || static_cast<std::size_t>(replay->song) >= GameConfig::ListSong[week].size() ||
            static_cast<std::size_t>(replay->difficulty) >= GameConfig::ListMode.size())
            return Fail("the replay names a song this game does not have (week " + std::to_string(replay->week) + ", song " +
                        std::to_string(replay->song) + ", difficulty " + std::to_string(replay->difficulty) + ")");
        title = GameConfig::ListSong[week][static_cast<std::size_t>(replay->song)];
        difficultyName = Lower(GameConfig::ListMode[static_cast<std::size_t>(replay->difficulty)]);
    }

    PlatformChoice choice;
    choice.headless = options.headless;
    // A headless play's own frames make the same play again; any other runs at 60 a second.
    if (replay->clock.headless) {
        // The replay's clock keeps milliseconds and the platform takes seconds: a 20 ms frame
        // becomes 0.02. The seed goes along so that the jitter repeats too.
        choice.headlessOptions.frameLength = replay->clock.frameMs / 1000;
        choice.headlessOptions.jitter = replay->clock.jitterMs / 1000;
        choice.headlessOptions.seed = replay->clock.seed;
    }
    choice.headlessOptions.screenWidth = replay->clock.screenWidth;
    choice.headlessOptions.screenHeight = replay->clock.screenHeight;
    // No data folder: a replay keeps nothing, writes no settings and leaves no replay.
    Boot boot({});
    if (std::string bad; !boot.LoadSettings({}, bad, /*sayIfMissing=*/false)) return Fail("settings: " + bad);
    if (!boot.MakePlatform(choice)) return Fail("cannot open a window (try --headless)");
    engine::Engine& engine = boot.StartEngine();
    engine.app().dataFolder.clear();
    engine::Resources& resources = engine.Extension<engine::Resources>();
    // Has to come before Locate below, or the hash would be taken from a chart in the default
    // folder.
    if (!options.resources.empty()) resources.SetRoot(options.resources);

    const std::optional<std::filesystem::path> chartFile =
        own ? std::optional(own->chartFile)
            : resources.Locate(GameConfig::ChartResource(title, GameConfig::ListMode[static_cast<std::size_t>(replay->difficulty)]), ".json");
    const std::string chartName = own ? own->chartFile.string() : title + " (" + difficultyName + ")";
    // A chart that was not located and one that could not be read both end as an empty hash, so
    // one check covers them.
    const auto hash = chartFile ? gameplay::ChartFileHash(*chartFile) : std::nullopt;
    if (!hash) return Fail("the replay's chart " + chartName + " cannot be read");
    if (*hash != replay->chartHash)
        return Fail("the chart " + chartName + " has changed since this replay was made (it was " + replay->chartHash +
                        ", it is " + *hash + "); a replay plays only the chart it was made on",
                    kChartChanged);
    // The play screen gets a folder's song through PlayerSongsOf, as in RunPlay; a catalogue song
    // is found by the GameConfig indices instead.
    if (own) {
        if (!resources.LoadAudioFile(own->musicFile)) return Fail("cannot play the music " + own->musicFile.string());
        gameplay::PlayerSongsOf(engine).song = *own;
    }

    // Preferences written during the playback land in memory, not in the player's store.
    // SetCurrent gets a raw pointer, so this unique_ptr must outlive the play.
    std::unique_ptr<engine::Preferences> store = engine::Preferences::InMemory();
    engine::PlayerPrefs::SetCurrent(store.get());
    GameConfig::SelectingMode = replay->mode;
    // A folder's song has no place in the catalogue; its indices are 0, as RunPlay leaves them for
    // --song-dir.
    GameConfig::SelectingWeek = own ? 0 : replay->week;
    GameConfig::SelectingSong = own ? 0 : replay->song;
    GameConfig::SelectingDifficult = own ? 0 : replay->difficulty;
    GameConfig::_showTutorial = replay->tutorial ? 1 : 0;
    GameConfig::CurrentReward = 0;

    gameplay::ReplayShelf& shelf = gameplay::ReplayShelfOf(engine);
    shelf.playback = *replay;
    shelf.recording = false;
    scenes::RegisterPlayScene(engine, {.resultOverlays = false});
    engine.scenes().LoadSceneAsync(state::scene_names::kPlay);
    // The load is asynchronous: a frame has to run before the screen can be looked up.
    engine.Frame();
    engine::GameObject* screen = engine.FindObject(state::scene_names::kPlay);
    PlaySceneMediator* play = screen ? screen->GetComponent<PlaySceneMediator>() : nullptr;
    if (!play) return Fail("the play screen did not start");
    // The screen can exist and still have no playable chart, so this is checked apart from the
    // null test above.
    if (!play->chartError.empty()) return Fail(play->chartError);
    // Times the playback for the log only; the report carries the wall time stored in the replay.
    const double wallStart = gameplay::ReplayShelf::WallNow();
    while (!engine.IsQuitRequested() && !play->result.stopped) engine.Frame();
    spdlog::info("replay: played back in {:.3f} s", gameplay::ReplayShelf::WallNow() - wallStart);

    const bool finished = play->result.stopped;
    // Quitting early leaves `stopped` false; the tally up to then is reported and the exit status
    // is still 0.
    const PlayResult result = finished ? play->result : play->ResultSoFar();
    if (options.json) {
        // The report of the play itself: its wall time is the play's, the rest the judge's anew.
        nlohmann::ordered_json which;
        // ordered_json keeps insertion order, so these keys must be added as RunPlay adds them for
        // the two reports to match.
        if (own) {
            which["songDir"] = replay->songDir;
        } else {
            which["week"] = replay->week;
            which["song"] = replay->song;
        }
        std::printf("%s\n", PlayReport(std::move(which), title, difficultyName, result, replay->wallSeconds).dump().c_str());
    } else {
        // Only a player's own title goes through DisplayText; the JSON branch passes the raw
        // title, which PlayReport makes valid UTF-8.
        const std::string titleLine = own ? songs::DisplayText(title, 200) : title;
        std::printf("replay %s: %s (%s) score %d, combo %d, miss %d, reward %d\n",
                    !finished ? "left unfinished" : result.won ? "won" : "lost", titleLine.c_str(), difficultyName.c_str(),
                    result.score, result.combo, result.miss, result.reward);
    }
    std::fflush(stdout);
    // The in-memory store stays current until End returns, so it is still there for anything that
    // reads preferences during shutdown.
    boot.End();
    engine::PlayerPrefs::SetCurrent(nullptr);
    return 0;
}

}  // namespace

void AddReplayCommand(CLI::App& cli, CommandRun& run) {
    // Shared because CLI11 writes into these fields at parse time, after this function has
    // returned; the lambdas below keep them alive until the run.
    auto options = std::make_shared<ReplayOptions>();
    CLI::App* command = cli.add_subcommand("replay", "Play a replay back through the judge and report the play");
    command->add_option("FILE", options->file, "A replay (replays/ in the data folder keeps the latest plays')")->required();
    command->add_flag("--headless", options->headless, "No window: a virtual clock, as fast as the machine goes");
    command->add_flag("--json", options->json, "Print the end of the play as one JSON object, as `play --json` did");
    command->add_option("--resources", options->resources, "Resource folder (default: resources/ beside the program)");
    // Parsing only stores the work in `run`, whose result is RunReplay's exit status. `run` is
    // captured by reference and must outlive the parse.
    command->callback([&run, options] { run = [options] { return RunReplay(*options); }; });
}

}  // namespace app
