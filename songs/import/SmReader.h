#pragma once
// ReadSm: a .sm step chart file. Every 4-panel single chart ("dance-single") of the file
// becomes one ImportedChart named after its difficulty; charts of other kinds are skipped
// with a warning. The song's one timing (BPMS, STOPS, DELAYS, OFFSET) serves every chart.
// A #NOTES tag holds six values: kind, description, difficulty, meter, groove radar, rows.
#include <string_view>

#include "songs/import/ImportedSong.h"

namespace songs::import {

ImportRead ReadSm(std::string_view text);

}  // namespace songs::import
