// arrowfall: the command line. With no subcommand it starts the game; each subcommand is a
// small tool for players and support (see Commands.h).
#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/Commands.h"
#include "app/Game.h"

int main(int argc, char** argv) {
    CLI::App cli{"Arrowfall, a four-lane rhythm game"};
    cli.set_version_flag("--version", "arrowfall 0.1.0");
    app::CommandRun run;
    app::GameOptions game;
    app::AddGameOptions(cli, game);
    // Subcommands register here as they land; order is the order of --help.
    app::AddChartCommand(cli, run);
    app::AddPrefsCommand(cli, run);
    app::AddPlayCommand(cli, run);
    (void)run;
    CLI11_PARSE(cli, argc, argv);
    if (run) return run();
    return app::RunGame(game);
}
