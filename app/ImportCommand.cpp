// `arrowfall import FILE [--out DIR]`: makes a song folder from a chart of another format, so
// players can bring the songs they already have. Without --out the folder goes into songs/ of
// the data folder, where freeplay lists it.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/Commands.h"
#include "engine/DataFolder.h"
#include "songs/SongFolder.h"
#include "songs/import/SongImport.h"

namespace app {

namespace {

struct ImportOptions {
    std::string file;
    std::optional<std::string> out;
};

// Control characters of file names and chart text made harmless, so each message is one line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return text;
}

int RunImport(const ImportOptions& options, const std::filesystem::path& dataDir) {
    const engine::DataFolder data(engine::DataFolder::Resolve(kDataFolderName, dataDir));
    std::optional<std::filesystem::path> out;
    if (options.out) out = *options.out;
    const songs::import::ImportOutcome outcome =
        songs::import::ImportSong(options.file, out, songs::SongsFolderIn(data.Root()));
    if (!outcome) {
        std::fprintf(stderr, "error: %s: %s\n", OneLine(options.file).c_str(), OneLine(outcome.reason).c_str());
        return 2;
    }
    for (const std::string& line : outcome.written) std::printf("wrote %s\n", OneLine(line).c_str());
    std::fflush(stdout);
    for (const std::string& warning : outcome.warnings)
        std::fprintf(stderr, "warning: %s: %s\n", OneLine(options.file).c_str(), OneLine(warning).c_str());
    return 0;
}

}  // namespace

void AddImportCommand(CLI::App& cli, CommandRun& run, std::filesystem::path& dataDir) {
    auto options = std::make_shared<ImportOptions>();
    CLI::App* command = cli.add_subcommand("import", "Make a song folder from a .sm, .ssc or 4-key .osu chart");
    command->add_option("FILE", options->file, "The chart file; its music is found beside it")->required();
    command->add_option("--out", options->out, "The song folder to create (default: a new folder in songs/ of the data folder)");
    AddDataDirOption(*command, dataDir);
    command->callback([&run, options, &dataDir] { run = [options, &dataDir] { return RunImport(*options, dataDir); }; });
}

}  // namespace app
