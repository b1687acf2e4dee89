/*
 * Assigns each tag by its position: those before the first #NOTEDATA describe the song, later ones
 * the chart opened last. Once all tags are gathered, each single chart gets a timeline of its own
 * and its rows are decoded into the one song. The first error refuses the whole file, even when
 * earlier charts were read.
 */
#include "songs/import/SscReader.h"

#include "songs/SongManifest.h"

#include "songs/import/Msd.h"
#include "songs/import/StepChart.h"

namespace songs::import {

namespace {

// One chart's tags as gathered, before any row is decoded. `notes` points into the tag list, so it
// stays valid when the vector of charts grows; if the tag is repeated, the last one counts.
struct SscChart {
    int line = 0;
    std::string stepsType, difficulty, description;
    const MsdTag* notes = nullptr;
    StepTiming timing;
};

}  // namespace

ImportRead ReadSsc(std::string_view text) {
    ImportedSong song;
    StepTiming songTiming;
    std::vector<SscChart> charts;
    const std::vector<MsdTag> tags = ParseMsd(text);
    for (const MsdTag& tag : tags) {
        std::string reason;
        if (tag.name == "NOTEDATA") {
            charts.emplace_back().line = tag.line;
        } else if (charts.empty()) {
            if (tag.name == "TITLE") song.title = tag.First();
            else if (tag.name == "ARTIST") song.artist = tag.First();
            else if (tag.name == "MUSIC") song.music = tag.First();
            else if (tag.name == "NOTES" || tag.name == "NOTES2") reason = "#NOTES before any #NOTEDATA";
            else ReadTimingTag(tag, songTiming, reason);
        } else {
            // Fetched anew for each tag, as a reference kept past the next #NOTEDATA could dangle
            // when the vector grows.
            SscChart& chart = charts.back();
            if (tag.name == "STEPSTYPE") chart.stepsType = tag.First();
            else if (tag.name == "DIFFICULTY") chart.difficulty = OneLineName(tag.First());
            else if (tag.name == "DESCRIPTION") chart.description = tag.First();
            else if (tag.name == "NOTES" || tag.name == "NOTES2") chart.notes = &tag;
            else ReadTimingTag(tag, chart.timing, reason);
        }
        if (!reason.empty()) return ImportRead::Refuse("line " + std::to_string(tag.line) + ": " + reason);
    }
    if (charts.empty()) return ImportRead::Refuse("no #NOTEDATA: the file holds no chart");

    // The limit before the work: a file of many thousand charts is refused before any is read.
    std::size_t singles = 0;
    for (const SscChart& chart : charts) singles += chart.stepsType == kSingleStepsType;
    if (singles > kMaxCharts) return TooManyCharts(singles);

    int skipped = 0;
    for (const SscChart& chart : charts) {
        const std::string where = "line " + std::to_string(chart.line) + ": ";
        // Tested before the notes and the timeline, so a chart of another kind may lack rows or a
        // usable tempo without refusing the file.
        if (chart.stepsType != kSingleStepsType) {
            ++skipped;
            continue;
        }
        if (!chart.notes) return ImportRead::Refuse(where + "a chart without #NOTES");
        std::string reason;
        // A chart that gives only #BPMS keeps the song's stops, delays, offset and fakes.
        const StepTiming timing = chart.timing.Over(songTiming);
        const auto timeline = timing.Timeline(reason);
        if (!timeline) return ImportRead::Refuse(where + reason);
        // Charts may differ in tempo but the song records one: the first nonzero value stays.
        if (song.bpm == 0) song.bpm = RecordBpm(timeline->FirstBpm());
        std::string difficulty = chart.difficulty.empty() ? "Edit" : chart.difficulty;
        // The rows are the tag's one value; a ':' in it would be a broken file.
        if (chart.notes->values.size() != 1)
            return ImportRead::Refuse(where + "#NOTES holds " + std::to_string(chart.notes->values.size()) +
                                      " values, not 1");
        if (!DecodeStepRows(difficulty, chart.notes->values[0], timing, *timeline, song, reason))
            return ImportRead::Refuse(where + reason);
    }
    if (song.charts.empty()) return ImportRead::Refuse("no 4-panel single chart (dance-single) in the file");
    if (skipped > 0)
        song.warnings.push_back("skipped " + std::to_string(skipped) + " chart(s) that are not 4-panel single");
    return SettleCharts(std::move(song));
}

}  // namespace songs::import
