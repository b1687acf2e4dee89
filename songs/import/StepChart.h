#pragma once
// What the .sm and .ssc readers share beyond the tag syntax: the timing tags and the note rows.
//
//   StepTiming            tempo changes, stops, delays and the offset as written
//   ReadTimingTag         takes a timing tag into a StepTiming (false: not a timing tag)
//   DecodeStepRows        a 4-panel single chart's rows into notes on the music's clock
//   kSingleStepsType      the only kind of chart imported
//
// Note rows: measures separated by ',', each of any number of rows of four characters, one
// per lane (left, down, up, right); row r of n in measure m lies on beat 4m + 4r/n.
//   0 nothing   1 tap   2 hold head   4 roll head (imported as a hold)   3 hold or roll tail
//   M mine      L lift  F fake        K keysound                          (dropped, with a warning)
// as are the notes (a hold whole, by its head) in a fake section (.ssc #FAKES).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "songs/import/BeatTimeline.h"
#include "songs/import/ImportedSong.h"
#include "songs/import/Msd.h"

namespace songs::import {

inline constexpr std::string_view kSingleStepsType = "dance-single";

struct StepTiming {
    std::vector<TempoChange> tempos;
    std::vector<BeatPause> stops, delays;
    std::vector<BeatPause> fakes;   // beat and length in beats: notes there are never judged
    double offsetSeconds = 0;
    bool haveTempos = false, haveStops = false, haveDelays = false, haveOffset = false, haveFakes = false;

    // The chart's own timing where it gives some, the song's elsewhere.
    StepTiming Over(const StepTiming& song) const;
    std::optional<BeatTimeline> Timeline(std::string& reason) const;
};

// BPMS, STOPS (or FREEZES), DELAYS, OFFSET, FAKES, and WARPS (refused when it holds any). Returns
// false for any other tag; `reason` is set when the tag's value cannot be read.
bool ReadTimingTag(const MsdTag& tag, StepTiming& timing, std::string& reason);

// Appends the chart to `song`, with one warning per kind of dropped note.
// Notes in the timing's fake sections are dropped like fake notes.
// The refusal of a file with more 4-panel single charts than a song folder holds.
ImportRead TooManyCharts(std::size_t charts);

bool DecodeStepRows(std::string difficulty, std::string_view rows, const StepTiming& timing,
                    const BeatTimeline& timeline, ImportedSong& song, std::string& reason);

}  // namespace songs::import
