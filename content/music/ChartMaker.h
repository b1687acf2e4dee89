#pragma once
// Charts from the composition: each phrase of the score becomes one chart section, sung by the
// player (a must-hit section) or by the opponent (the counter-melody's notes, an opponent
// section); phrases nobody sings become empty sections.
//
// A note's chart time is the sample at which its sound starts in the audio, in milliseconds, plus
// the song's spawn start offset. The game starts the music one travel time after the spawn clock,
// and the spawn clock starts at that (zero or negative) offset, so a note with chart time t meets
// the hit line when the music is at t minus the offset; adding the offset here puts every note on
// its sound.
//
// The player's notes are chosen in two passes. First the moments: every start of a lead note in
// the phrase on the difficulty's grid, and the starts of the drums' hits (not the shaker's
// grains) on the difficulty's fill grid where the mix shows a clear onset (kChartOnsets), so a
// drum moment is a sound the player hears too. They are taken strongest first: in Hard and Alt
// the two-bar stream passages (a few, picked by the bars' hash), then the melody, then the other
// drums by beat (downbeat, half bar, beat, eighth, sixteenth), each keeping the difficulty's
// shortest gap to its neighbours and no four seconds holding more than its cap of moments. Then
// the lanes, in time order: a lead note's lane is its pitch's place among the phrase's chosen
// lead notes, counted by notes, so the melody's contour spreads over all four lanes; drum
// moments walk across the lanes; a trill passage alternates two lanes and a stream passage walks
// all four. From Normal up the first downbeat of each phrase and, at the difficulty's chance,
// other strong beats take a second arrow (a jump), never inside a trill. A lane is free again
// only a jack gap after its last note (or tail) ends, and when the wanted lane is not free the
// nearest free one is taken, leaning the way the melody moves; a moment that fits no lane is left
// out. Last, notes move from the busiest lane to the idlest while a lane holds under
// kLeastLaneShare of the notes and a move fits.
//
// How hard a chart comes out is tuned, not hoped for: each difficulty has a rating to reach in
// each week, rising from the first week to the last, and a search over how many of the strongest
// moments to consider finds the fewest that reach it, with the game's own chart rating (on the
// times as the file will hold them) as the judge; Alt in the last two weeks must also reach its
// peak, and every chart holds at least kLeastPlayerNotes and as many notes as the difficulty
// below. Jumps, passages and ties are drawn from hashes of the title, difficulty and step, so
// the search moves the density without reshuffling them.
//
// Playability, as the game judges a press: only the oldest note of a lane can be hit, and it is
// judged by its distance from the hit line, 150 layout units being the last graded distance
// before the worst grade. A note scrolls at v = 2 * 1366 * s / 3400 units per millisecond at the
// reference height, s being the chart "speed" / 10 (taller screens scroll faster, so this is the
// tightest case). If two notes of one lane were closer than twice that distance, a player who
// struck the second one on time could still find the first one hittable and spend the press on it;
// so same-lane notes keep at least 300 units, or 300 / v ms, apart, and never less than the
// difficulty's jack gap. The same spacing follows the end of a long note's tail. A hold counts
// as a long note only when its length times v exceeds 180 units (so above 224 / s ms); shorter
// holds are written as taps. Tails are cut at one screen height, so holds are kept under
// 1700 / s ms. Below Hard nothing starts while a hold is down. Opponent notes are always taps: a
// short opponent note is taken back at the opponent's height whatever the lane areas look like,
// while a long one relies on their placement to avoid being counted as the player's miss. Notes
// of different moments, whoever plays them, keep 40 ms apart.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "content/music/Composer.h"
#include "content/music/OnsetDetector.h"

namespace content::music {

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
    int gridSteps;               // lead and opponent notes only on multiples of this many
                                 // sixteenths of a phrase
    double minGapMs;             // the opponent's: between two of its taps, any lanes; half of
                                 // it after the end of a long note
    double holdFromBeats;        // a note sounding this long or longer becomes a long note
    int fillSteps;               // drum moments on multiples of this many steps; 0 for none
    int jumpSteps;               // jumps only on multiples of this many steps; 0 for none
    double jumpChance;           // of a jump where one may fall, first week to last
    double jumpChanceLast;
    double jackMs;               // shortest gap between two notes of one lane
    bool pressWhileHolding;      // other lanes may be pressed while a hold is down
    double momentGapMs;          // shortest gap between two of the player's moments
    int momentsPerWindow;        // most of the player's moments in any four seconds
    std::array<double, 10> ratingByWeek;   // the chart rating to reach, week by week
    double peakLastWeeks;        // notes per second to reach at the peak in the last two weeks
};

const std::array<DifficultyRule, 4>& difficultyRules();

inline constexpr double kAnyNoteGapMs = 40.0;
inline constexpr double kLeastLaneShare = 0.17;
inline constexpr int kLastWeek = 9;

double scrollUnitsPerMs(float chartSpeed);
double sameLaneGapMs(float chartSpeed, double jackMs);
double shortestLongNoteMs(float chartSpeed);
double longestHoldMs(float chartSpeed);

// The rating a difficulty's chart aims at in `week` (0 to kLastWeek).
double targetRating(const DifficultyRule& rule, int week);

// Onsets found this much more strongly than a check of the music asks are the ones a drum
// moment may sit on, so that the encoded music still shows them.
inline constexpr OnsetSettings kChartOnsets{.minStrength = 3.0};
inline constexpr double kOnsetToleranceMs = 4.0;

// A player who does nothing must lose: the health bar loses 0.05 of its 2 per miss, so a chart
// needs more than 40 notes; a few more keep that true whatever the first presses do.
inline constexpr std::size_t kLeastPlayerNotes = 48;

// `onsetsMs` are the mix's onsets (detectOnsetsMs with kChartOnsets), in audio milliseconds. The
// chart gives the player at least `leastPlayerNotes` notes (and kLeastPlayerNotes), so that each
// difficulty can hold at least as many as the one below it.
Chart makeChart(const Score& score, const std::vector<double>& onsetsMs, const DifficultyRule& rule,
                std::string_view title, int spawnOffsetMs, int week, std::size_t leastPlayerNotes = 0);

std::size_t playerNoteCount(const Chart& chart);

std::string chartJson(const Chart& chart);

}  // namespace content::music
