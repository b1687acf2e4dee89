// chart_table RESOURCES_DIR: one Markdown row per shipped chart (every song of the catalogue at
// every difficulty) with what the chart rating measures, read with the game's own reader. Used to
// compare the catalogue's charts before and after a change to the chart generator.
#include <cstdio>
#include <filesystem>
#include <string>

#include "gameplay/ChartRating.h"
#include "gameplay/SongReader.h"
#include "state/GameConfig.h"

using namespace gameplay;

using namespace state;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCES_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::printf("| week | song | difficulty | notes | peak nps | jumps | holds | lanes L/D/U/R %% | shortest jack ms | rating |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    int failures = 0;
    for (std::size_t w = 0; w < GameConfig::ListSong.size(); ++w)
        for (const auto& title : GameConfig::ListSong[w])
            for (const auto& mode : GameConfig::ListMode) {
                const auto file = root / (GameConfig::ChartResource(title, mode) + ".json");
                const SongReadResult read = SongReader::ReadFromJsonFile(file);
                if (!read) {
                    std::fprintf(stderr, "%s\n", read.Message().c_str());
                    ++failures;
                    continue;
                }
                const ChartMeasures m = MeasureChart(read.song->notes);
                std::printf("| %zu | %s | %s | %d | %.2f | %d | %d | %.0f/%.0f/%.0f/%.0f | %.0f | %.2f |\n", w,
                            title.c_str(), mode.c_str(), m.notes, m.peakNotesPerSecond, m.jumps, m.holds,
                            100 * m.laneShare[0], 100 * m.laneShare[1], 100 * m.laneShare[2], 100 * m.laneShare[3],
                            m.shortestJackMs, double(m.rating));
            }
    return failures ? 1 : 0;
}
