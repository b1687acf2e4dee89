#pragma once
// The subcommands of `arrowfall`. Each lives in its own file and registers itself on the
// CLI11 app; `run` is set to the body to execute when that subcommand was chosen.
#include <filesystem>
#include <functional>
#include <string_view>

#include "engine/DataFolder.h"
#include "engine/Preferences.h"

namespace CLI { class App; }

namespace app {

// The player's data folder is named after the game: ~/.local/share/arrowfall.
inline constexpr const char* kDataFolderName = "arrowfall";

using CommandRun = std::function<int()>;   // returns the process exit status

// One copy of the game saves into a data folder at a time: every command that writes a file the
// game keeps there (the store, settings.json, the queued messages) holds the folder's lock: the
// game, play and calibrate. A second copy says so and stops (CanUseStore false); where no lock
// can be had at all (a read-only folder) the store is only read, and the window shows
// kNotSavedNotice. prefs only reads. import takes no lock, and needs none: it writes nothing the
// game keeps, only a new song folder, built aside and moved into songs/ in one rename, which a
// running game reads at its next listing; so a song can be imported while the game runs.
bool CanUseStore(const engine::DataFolderLock& lock);
engine::Preferences::Access StoreAccess(const engine::DataFolderLock& lock);
inline constexpr std::string_view kNotSavedNotice = "Progress will not be saved: the data folder cannot be written";

// Each Add... registers one subcommand and sets `run` when it is parsed. The commands that use
// the player's data take the game's own `--data-dir` variable and bind their flag to it too, so
// the flag counts on either side of the subcommand's name (`arrowfall --data-dir X prefs` and
// `arrowfall prefs --data-dir X`); given twice, the later one wins.
void AddChartCommand(CLI::App& cli, CommandRun& run);
void AddPrefsCommand(CLI::App& cli, CommandRun& run, std::filesystem::path& dataDir);
void AddPlayCommand(CLI::App& cli, CommandRun& run, std::filesystem::path& dataDir);
void AddImportCommand(CLI::App& cli, CommandRun& run, std::filesystem::path& dataDir);
void AddCalibrateCommand(CLI::App& cli, CommandRun& run, std::filesystem::path& dataDir);
// `replay FILE` reads nothing of the data folder's and writes nothing there.
void AddReplayCommand(CLI::App& cli, CommandRun& run);

// The `--data-dir` flag, on the game or on a subcommand.
void AddDataDirOption(CLI::App& app, std::filesystem::path& dataDir);

}  // namespace app
