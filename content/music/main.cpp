// Generates the game's music, sounds and charts into a resource folder.
//
//   arrowfall_gen_music --out <dir> [--jobs N] [--only <title>]... [--list]
//
// --only limits the run to the named songs (their music and charts, no sounds); --list prints
// every resource path a full run writes and exits.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "content/music/Generator.h"

int main(int argc, char** argv) {
    content::music::GenerateOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue) {
            options.outDir = argv[++i];
        } else if (arg == "--jobs" && hasValue) {
            options.jobs = std::atoi(argv[++i]);
        } else if (arg == "--only" && hasValue) {
            options.only.emplace_back(argv[++i]);
        } else if (arg == "--list") {
            for (const auto& path : content::music::resourcePaths()) std::printf("%s\n", path.c_str());
            return 0;
        } else {
            std::fprintf(stderr, "usage: %s --out <dir> [--jobs N] [--only <title>]... [--list]\n", argv[0]);
            return 2;
        }
    }
    if (options.outDir.empty()) {
        std::fprintf(stderr, "%s: --out is required\n", argv[0]);
        return 2;
    }
    try {
        const auto report = content::music::generate(options);
        std::uintmax_t total = 0;
        for (const auto& f : report.files) total += f.bytes;
        std::printf("music: %zu files, %.1f MB, generated in %.1f s\n", report.files.size(),
                    static_cast<double>(total) / (1024.0 * 1024.0), report.seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "music generation failed: %s\n", e.what());
        return 1;
    }
}
