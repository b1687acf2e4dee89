#pragma once
// ReadOsu: a .osu beatmap of the four-key mode (Mode: 3, CircleSize: 4). One file is one
// difficulty, named by [Metadata] Version. Times are milliseconds on the music's clock already;
// the timing points only give the tempo. Lines of the sections read here:
//   [General]      AudioFilename: <file>, Mode: <n>
//   [Metadata]     Title:, Artist:, Version:
//   [Difficulty]   CircleSize: <keys>
//   [TimingPoints] time,beatLength,meter,sampleSet,sampleIndex,volume,uninherited,effects
//   [HitObjects]   x,y,time,type,hitSound,params   (type bit 0 a tap, bit 7 a hold whose params
//                  begin with its end time "end:..."); the lane is floor(x * 4 / 512)
#include <string_view>

#include "songs/import/ImportedSong.h"

namespace songs::import {

ImportRead ReadOsu(std::string_view text);

}  // namespace songs::import
