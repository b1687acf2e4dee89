#pragma once
// Which music each song of the catalogue gets: its style (one per week), its tempo and length
// (drawn from the style's range with a seed made from the title), and the spawn start offset the
// game applies to it. The tutorial is fixed: slow, short and gentle.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace content::music {

struct SongPlan {
    int week;
    int song;
    std::string title;
    std::string_view style;
    std::uint64_t seed;
    int bpm;
    float targetSeconds;
    bool gentle;
    int spawnOffsetMs;
};

// The style of each week, by week index.
std::string_view weekStyle(int week);

// The note spawner's start offset for a song, in milliseconds (zero or negative): the game
// starts the spawn clock there instead of at 0 for a few songs.
int spawnOffsetMs(int week, int song);

std::vector<SongPlan> planCatalogue();

}  // namespace content::music
