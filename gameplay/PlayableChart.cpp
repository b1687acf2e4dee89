/*
 * Turns both a failed read and an unusable speed into a result whose reason names the chart; the
 * catalogue form locates the file first.
 */
#include "gameplay/PlayableChart.h"

#include "engine/Resources.h"

namespace gameplay {

SongReadResult ReadPlayableChart(const std::filesystem::path& file, const std::string& chart) {
    SongReadResult read = SongReader::ReadFromJsonFile(file);
    read.file = chart;
    if (!read) {
        read.reason = "cannot read chart \"" + chart + "\": " + read.reason;
    } else if (!read.song->HasUsableSpeed()) {
        // Drops the parsed song, so that the result does not offer one its reason rejects.
        read.song.reset();
        read.reason = "chart \"" + chart + "\" has no usable speed (it must be above 0)";
    }
    return read;
}

SongReadResult LoadPlayableChart(engine::Resources& resources, const std::string& chart) {
    const auto file = resources.Locate(chart, ".json");
    if (!file) return {std::nullopt, chart, "no chart \"" + chart + "\""};
    return ReadPlayableChart(*file, chart);
}

}  // namespace gameplay
