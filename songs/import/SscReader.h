#pragma once
// ReadSsc: a .ssc step chart file. The song's tags come first; each chart opens with
// #NOTEDATA and names its kind (#STEPSTYPE), its #DIFFICULTY and its #NOTES rows, and may give
// timing of its own (BPMS, STOPS, DELAYS, OFFSET), which then replaces the song's for it.
// Every 4-panel single chart becomes one ImportedChart; charts of other kinds are skipped
// with a warning.
#include <string_view>

#include "songs/import/ImportedSong.h"

namespace songs::import {

ImportRead ReadSsc(std::string_view text);

}  // namespace songs::import
