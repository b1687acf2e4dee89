#pragma once
// Charts from the composition: each phrase of the score becomes one chart section, sung by the
// player (the lead's notes, a must-hit section) or by the opponent (the counter-melody's notes,
// an opponent section); phrases nobody sings become empty sections.
//
// A note's chart time is the sample at which its note starts in the audio, in milliseconds, plus
// the song's spawn start offset. The game starts the music one travel time after the spawn clock,
// and the spawn clock starts at that (zero or negative) offset, so a note with chart time t meets
// the hit line when the music is at t minus the offset; adding the offset here puts every note on
// its sound. Lanes follow the melody's contour: within a phrase, the note's rank among the
// phrase's pitches picks lane 0 (lowest) to 3 (highest). When the rules below forbid that lane
// the nearest allowed lane is taken, leaning the way the melody moves, and a note that fits no
// lane is left out. Difficulties thin the notes to a rhythmic grid and a minimum spacing, hold
// longer notes as long notes, and scroll faster as they rise.
//
// Playability, as the game judges a press: only the oldest note of a lane can be hit, and it is
// judged by its distance from the hit line, 150 layout units being the last graded distance
// before the worst grade. A note scrolls at v = 2 * 1366 * s / 3400 units per millisecond at the
// reference height, s being the chart "speed" / 10 (taller screens scroll faster, so this is the
// tightest case). If two notes of one lane were closer than twice that distance, a player who
// struck the second one on time could still find the first one hittable and spend the press on it;
// so same-lane notes keep at least 300 units, or 300 / v ms, apart, and never less than
// kSameLaneFloorMs, which keeps repeated taps of one finger within reach. The same spacing
// follows the end of a long note's tail, and no note starts inside it. A hold counts as a long
// note only when its length times v exceeds 180 units (so above 224 / s ms); shorter holds are
// written as taps. Tails are cut at one screen height, so holds are kept under 1700 / s ms.
// Opponent notes are always taps: a short opponent note is taken back at the opponent's height
// whatever the lane areas look like, while a long one relies on their placement to avoid being
// counted as the player's miss. Every two notes, whoever plays them, keep 40 ms apart, since the
// spawner releases one note per frame.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "content/music/Composer.h"

namespace music {

struct ChartNote {
    double timeMs;
    int lane;
    double lengthMs;   // 0 for a tap
};

struct ChartSection {
    bool mustHitSection;
    int lengthInSteps;
    std::vector<ChartNote> notes;
};

struct Chart {
    std::string title;
    float speed;       // as written in the file: ten times the game's speed
    int bpm;
    std::vector<ChartSection> sections;
};

struct DifficultyRule {
    std::string_view fileName;   // "easy", "normal", ...
    float baseSpeed;             // chart "speed" at 120 bpm
    int gridSteps;               // notes only on multiples of this many sixteenths of a phrase
    double minGapMs;             // between two taps of the same side, any lanes; half of it
                                 // after the end of a long note
    double holdFromBeats;        // a note sounding this long or longer becomes a long note
};

const std::array<DifficultyRule, 4>& difficultyRules();

inline constexpr double kSameLaneFloorMs = 150.0;
inline constexpr double kAnyNoteGapMs = 40.0;

double scrollUnitsPerMs(float chartSpeed);
double sameLaneGapMs(float chartSpeed);
double shortestLongNoteMs(float chartSpeed);
double longestHoldMs(float chartSpeed);

Chart makeChart(const Score& score, const DifficultyRule& rule, std::string_view title,
                int spawnOffsetMs);

std::string chartJson(const Chart& chart);

}  // namespace music
