#pragma once
// The game itself: what `arrowfall` with no subcommand runs.
//
//   GameOptions      window or headless, data folder, autoplay, simulated run length, a
//                    screenshot after some seconds, settings overrides, the telemetry URL
//   AddGameOptions   the top-level flags that fill GameOptions
//   GameRun          the boot, one frame of the game at a time and the end, for a host that
//                    owns the loop (the browser's animation callback drives one)
//   RunGame          boots the start scene and runs frames until the player quits (window
//                    closed, Escape on the top menus, SIGINT/SIGTERM) or the run length ends;
//                    with --summary it then says how the last play went (PlaySummary)
//   PlaySummary      that line: the song and difficulty, won or lost, the score, the count of
//                    each grade and of misses, and the accuracy
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI { class App; }
namespace gameplay {
struct PlayResult;
}  // namespace gameplay
namespace engine {
class Engine;
}

namespace app {

struct GameOptions {
    bool headless = false;
    std::filesystem::path dataDir;              // empty: DataFolder::Resolve's default
    std::string autoplay;                       // headless plays: the autoplay source's mode
    double quitAfter = -1;                      // seconds of game clock; < 0: until quit
    std::filesystem::path screenshot;           // written after screenshotAfter seconds, then the run ends
    double screenshotAfter = 1;
    std::vector<std::string> settings;          // "name=value" overrides of settings.json
    std::optional<std::string> telemetryUrl;    // given: overrides the "telemetryUrl" setting
    bool hostPacesFrames = false;               // the host's loop paces the frames (the browser's)
    bool summary = false;                       // at the end, a line on how the last play went
    std::string logLevel = "info";              // the console log's threshold
};

void AddGameOptions(CLI::App& cli, GameOptions& options);

class GameRun {
public:
    // Everything up to the start scene; null, with the reason logged, when the game cannot start.
    static std::unique_ptr<GameRun> Start(const GameOptions& options);
    // Lets what the last frames logged go out, then ends the engine and the store.
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // One frame; false once the run is over (quit asked, run length reached, a failure).
    bool Frame();
    // The process exit status so far: 0, or 1 after a failure.
    int Status() const;
    // How the last play that ended went (PlaySummary); empty before any has ended. Followed only
    // with GameOptions::summary.
    const std::string& LastPlay() const;
    engine::Engine& Engine();

    struct Parts;

private:
    explicit GameRun(std::unique_ptr<Parts> parts);
    static void FollowPlay(Parts& parts);
    std::unique_ptr<Parts> parts_;
};

// The process exit status: 0 after a normal end, 1 when the game cannot start.
int RunGame(const GameOptions& options);

// "Tutorial (easy): won, score 15750 - 44 Dazzling, 0 Nice, 0 Shaky, 0 Whiff, 0 misses -
// accuracy 100.0%"; empty when no play has ended in `engine`'s run so far.
std::string PlaySummary(const std::string& song, const std::string& difficulty, const gameplay::PlayResult& result);

}  // namespace app
