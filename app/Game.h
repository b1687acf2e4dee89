#pragma once
// The game itself: what `arrowfall` with no subcommand runs.
//
//   GameOptions      window or headless, data folder, autoplay, simulated run length, a
//                    screenshot after some seconds, settings overrides, the telemetry URL
//   AddGameOptions   the top-level flags that fill GameOptions
//   RunGame          boots the start scene and runs frames until the player quits (window
//                    closed, Escape on the top menus, SIGINT/SIGTERM) or the run length ends
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace CLI { class App; }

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
};

void AddGameOptions(CLI::App& cli, GameOptions& options);
// The process exit status: 0 after a normal end, 1 when the game cannot start.
int RunGame(const GameOptions& options);

}  // namespace app
