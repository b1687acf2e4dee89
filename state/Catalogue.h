#pragma once
// The fixed catalogue as plain data: week titles, song titles, prices, character keys and the
// songs' start offsets.
// GameConfig builds its lists from this table; the content generator reads the same table so
// every title and key has its chart, music, figures and icon. Titles are file and key names:
// no '/' and no leading or trailing space.
#include <array>
#include <string_view>

namespace state::catalogue {

struct SongEntry {
    std::string_view title;
    int price;                     // coins
    std::string_view character;    // character key: "Prefabs/<key>" and "<key>_icon"
};

struct WeekEntry {
    std::string_view title;
    int songCount;
    std::array<SongEntry, 4> songs;   // the first songCount are used
};

inline constexpr std::array<WeekEntry, 10> kWeeks{{
    {"Tutorial", 1, {{{"Tutorial", 0, "guide"}}}},
    {"Neon Harbor", 1, {{{"First Light", 1000, "rook"}}}},
    {"Paper Lanterns", 1, {{{"Pocket Thunder", 1000, "mara"}}}},
    {"Static Bloom", 4, {{{"Harbor Lights", 1000, "captain"},
                          {"Salt and Signal", 1500, "captain"},
                          {"Foghorn Waltz", 2000, "captain"},
                          {"Tideline", 2500, "captain"}}}},
    {"Glass Canyon", 4, {{{"Cinder Steps", 3000, "sol"},
                          {"Canyon Echo", 3500, "vex"},
                          {"Dust Devil", 4000, "dune"},
                          {"Mirage Run", 4500, "dune"}}}},
    {"Midnight Orchard", 4, {{{"Orchard Gate", 5000, "picker"},
                              {"Moonpickers", 7000, "picker"},
                              {"Windfall", 10000, "owl"},
                              {"Night Harvest", 10000, "scarecrow"}}}},
    {"Copper Tide", 3, {{{"Copper Coil", 15000, "smith"},
                         {"Riptide", 15000, "smith"},
                         {"Undertow Drive", 20000, "siren"}}}},
    {"Velvet Circuit", 4, {{{"Velvet Static", 25000, "selector"},
                            {"Pulse Garden", 30000, "selector"},
                            {"Ribbon Cable", 35000, "robo"},
                            {"Overclock", 40000, "robo"}}}},
    {"Ember Lighthouse", 3, {{{"Lamp Keeper", 50000, "keeper"},
                              {"Ember Shore", 60000, "keeper"},
                              {"Beacon", 70000, "keeper"}}}},
    {"Starfall Arcade", 4, {{{"Coin Rush", 90000, "ace"},
                             {"Pixel Comet", 100000, "comet"},
                             {"High Score Heart", 110000, "heart"},
                             {"Final Stage", 120000, "boss"}}}},
}};

inline constexpr int kSongCount = 29;

// Songs whose music opens before their first beat. The note spawner starts its clock this many
// milliseconds below 0 for them (so their notes meet the hit line that much later against the
// music), and the chart generator writes their notes that much earlier to make up for it: both
// read this one table, so a change here moves the notes and the charts together.
struct StartOffsetEntry {
    int week, song;
    int ms;   // zero or negative
};

inline constexpr std::array<StartOffsetEntry, 5> kStartOffsets{{
    {3, 0, -1300}, {3, 2, -950}, {4, 0, -500}, {5, 1, -150}, {5, 2, -150},
}};

// The start offset of a song by its place in the catalogue; 0 for every song not listed.
constexpr int StartOffsetMs(int week, int song) {
    for (const StartOffsetEntry& entry : kStartOffsets)
        if (entry.week == week && entry.song == song) return entry.ms;
    return 0;
}

}  // namespace state::catalogue
