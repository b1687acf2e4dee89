#pragma once
// A chart ready to play, or why not: the one check the play screen, `arrowfall play` and the
// songs folder's listing make before a play.
//
//   ReadPlayableChart   a chart file (a player's own song), named `chart` in the reason
//   LoadPlayableChart   a chart resource of the catalogue ("Music/<title>/<difficulty>")
//
// Playable: found, read, and with a usable speed (Song::HasUsableSpeed). Otherwise no song, and
// a reason naming the chart.
#include <filesystem>
#include <string>

#include "gameplay/SongReader.h"

namespace engine {
class Resources;
}

namespace gameplay {

SongReadResult ReadPlayableChart(const std::filesystem::path& file, const std::string& chart);
SongReadResult LoadPlayableChart(engine::Resources& resources, const std::string& chart);

}  // namespace gameplay
