// arrowfall: the command line. With no subcommand it starts the game; each subcommand is a
// small tool for players and support (see Commands.h).
#include <CLI/CLI.hpp>

#include "app/Commands.h"
#include "app/Game.h"

int main(int argc, char** argv) {
    CLI::App cli{"Arrowfall, a four-lane rhythm game"};
    cli.set_version_flag("--version", "arrowfall " ARROWFALL_VERSION);
    app::GameOptions game;
    app::AddGameOptions(cli, game);
    app::CommandRun run;   // set by the subcommand that was chosen; order here is --help's order
    app::AddPlayCommand(cli, run, game.dataDir);
    app::AddImportCommand(cli, run, game.dataDir);
    app::AddChartCommand(cli, run);
    app::AddPrefsCommand(cli, run, game.dataDir);
    app::AddCalibrateCommand(cli, run, game.dataDir);
    app::AddReplayCommand(cli, run);
    CLI11_PARSE(cli, argc, argv);
    if (run) return run();
    return app::RunGame(game);
}
