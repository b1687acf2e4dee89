#pragma once
// The whole run: every song of the catalogue (music and four charts), then the interface
// sounds, the countdown and the menu loop, shared out over a few worker threads. Songs are
// independent and each is fully determined by its plan, so the split over workers never changes
// a byte of the output.
#include <cstdint>
#include <string>
#include <vector>

namespace content::music {

struct GenerateOptions {
    std::string outDir;
    int jobs = 3;
    std::vector<std::string> only;   // song titles; empty: everything, sounds included
};

struct GeneratedFile {
    std::string path;        // resource path relative to outDir
    std::uintmax_t bytes;
};

struct GenerateReport {
    std::vector<GeneratedFile> files;   // in a fixed order, whatever the workers did
    double seconds = 0.0;
};

GenerateReport generate(const GenerateOptions& options);

// Every resource path a full run writes, in the same order as GenerateReport::files.
std::vector<std::string> resourcePaths();

}  // namespace content::music
