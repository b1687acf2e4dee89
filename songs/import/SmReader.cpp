/*
 * Reads the tags in two passes. The first gathers the song's names, its timing and the chart tags
 * without decoding any, so timing written after a chart still applies to it. The second decodes
 * the rows of the single charts against one timeline. A chart of another kind is passed over, but
 * a fault in a single chart refuses the whole file.
 */
#include "songs/import/SmReader.h"

#include "songs/SongManifest.h"

#include "songs/import/Msd.h"
#include "songs/import/StepChart.h"

namespace songs::import {

ImportRead ReadSm(std::string_view text) {
    ImportedSong song;
    StepTiming timing;
    // Points into `tags`, which stays unchanged until the function returns.
    std::vector<const MsdTag*> charts;
    const std::vector<MsdTag> tags = ParseMsd(text);
    for (const MsdTag& tag : tags) {
        std::string reason;
        if (tag.name == "TITLE") song.title = tag.First();
        else if (tag.name == "ARTIST") song.artist = tag.First();
        else if (tag.name == "MUSIC") song.music = tag.First();
        else if (tag.name == "NOTES") charts.push_back(&tag);
        else ReadTimingTag(tag, timing, reason);
        // `reason` alone signals failure: an unknown tag leaves it empty and is passed over.
        if (!reason.empty()) return ImportRead::Refuse("line " + std::to_string(tag.line) + ": " + reason);
    }
    if (charts.empty()) return ImportRead::Refuse("no #NOTES: the file holds no chart");
    std::string reason;
    const auto timeline = timing.Timeline(reason);
    if (!timeline) return ImportRead::Refuse(reason);
    song.bpm = RecordBpm(timeline->FirstBpm());

    // The limit before the work: a file of many thousand charts is refused before any is read.
    std::size_t singles = 0;
    // Tags with fewer than six values are not counted; the loop below refuses the file at the
    // first one.
    for (const MsdTag* chart : charts)
        if (chart->values.size() >= 6 && TrimSpace(chart->values[0]) == kSingleStepsType) ++singles;
    if (singles > kMaxCharts) return TooManyCharts(singles);

    int skipped = 0;
    for (const MsdTag* chart : charts) {
        if (chart->values.size() < 6)
            return ImportRead::Refuse("line " + std::to_string(chart->line) + ": #NOTES has " +
                                      std::to_string(chart->values.size()) + " values, not 6");
        if (TrimSpace(chart->values[0]) != kSingleStepsType) {
            ++skipped;
            continue;
        }
        std::string difficulty = OneLineName(chart->values[2]);
        // Messages about the chart start with this name, so it must not be blank.
        if (difficulty.empty()) difficulty = "Edit";
        if (!DecodeStepRows(difficulty, chart->values[5], timing, *timeline, song, reason))
            return ImportRead::Refuse("line " + std::to_string(chart->line) + ": " + reason);
    }
    if (song.charts.empty()) return ImportRead::Refuse("no 4-panel single chart (dance-single) in the file");
    if (skipped > 0)
        song.warnings.push_back("skipped " + std::to_string(skipped) + " chart(s) that are not 4-panel single");
    return SettleCharts(std::move(song));
}

}  // namespace songs::import
