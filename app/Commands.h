#pragma once
// The subcommands of `arrowfall`. Each lives in its own file and registers itself on the
// CLI11 app; `run` is set to the body to execute when that subcommand was chosen.
#include <functional>

namespace CLI { class App; }

namespace app {

// The player's data folder is named after the game: ~/.local/share/arrowfall.
inline constexpr const char* kDataFolderName = "arrowfall";

using CommandRun = std::function<int()>;   // returns the process exit status

// Each Add... registers one subcommand and sets `run` when it is parsed.
void AddChartCommand(CLI::App& cli, CommandRun& run);
void AddPrefsCommand(CLI::App& cli, CommandRun& run);
void AddPlayCommand(CLI::App& cli, CommandRun& run);
void AddImportCommand(CLI::App& cli, CommandRun& run);
void AddCalibrateCommand(CLI::App& cli, CommandRun& run);

}  // namespace app
