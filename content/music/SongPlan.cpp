/*
 * Derives a plan for every song in the game's catalogue. planCatalogue walks weeks and then songs,
 * takes the style from the week, and draws tempo and length from a generator seeded by the title,
 * so a plan depends only on the catalogue and the style's range.
 */
#include "content/music/SongPlan.h"

#include <array>

#include "content/music/Random.h"
#include "content/music/Style.h"
#include "state/Catalogue.h"

namespace content::music {

namespace {

constexpr std::array<std::string_view, 10> kWeekStyles{
    "synthpop",   // Tutorial
    "synthpop",   // Neon Harbor
    "chiptune",   // Paper Lanterns
    "funkhouse",  // Static Bloom
    "rock",       // Glass Canyon
    "synthpop",   // Midnight Orchard
    "funkhouse",  // Copper Tide
    "funkhouse",  // Velvet Circuit
    "rock",       // Ember Lighthouse
    "chiptune",   // Starfall Arcade
};

}  // namespace

std::string_view weekStyle(int week) {
    // An index outside the table falls back to the second entry.
    return week >= 0 && week < static_cast<int>(kWeekStyles.size()) ? kWeekStyles[week] : kWeekStyles[1];
}

int spawnOffsetMs(int week, int song) { return state::catalogue::StartOffsetMs(week, song); }

std::vector<SongPlan> planCatalogue() {
    std::vector<SongPlan> plans;
    for (int w = 0; w < static_cast<int>(state::catalogue::kWeeks.size()); ++w) {
        const auto& week = state::catalogue::kWeeks[w];
        for (int s = 0; s < week.songCount; ++s) {
            const std::string title(week.songs[s].title);
            const std::uint64_t seed = hashName(title);
            // The changed seed keeps these draws apart from a generator started with the plan's
            // own seed.
            Random random(seed ^ 0x5eedull);
            const Style& style = styleNamed(weekStyle(w));
            const bool tutorial = w == 0;
            // Later weeks sit higher in the style's tempo range.
            const int span = style.bpmMax - style.bpmMin;
            // With a span of 20, week 9 gets a lift of 10 and draws from the upper half of the
            // range; the top is still bpmMax.
            const int lift = span * w / 18;
            const int bpm = tutorial ? 90 : style.bpmMin + lift + random.range(0, span - lift);
            // Tempo is drawn before length; swapping the two would change the songs.
            const float target = tutorial ? 60.0f : static_cast<float>(random.between(90.0, 115.0));
            plans.push_back({w, s, title, style.name, seed, bpm, target, tutorial, spawnOffsetMs(w, s)});
        }
    }
    return plans;
}

}  // namespace content::music
