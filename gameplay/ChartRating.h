#pragma once
// ChartRating: how hard a chart is to play, worked out from its notes alone, so the same number
// rates the catalogue's charts, a player's own imported charts and anything the content
// generator makes.
//
//   ChartMeasures             what a chart asks of the player: arrows, density, jumps, lanes, jacks
//   MeasureChart(notes)       the measures of the player's notes (mustClick) in a note list
//   DifficultyRating(notes)   one number, MeasureChart(notes).rating
//
// Only the player's notes count; the opponent's play themselves. Arrows due within
// kSameMomentMs of the first arrow of a moment are one moment, a jump when the moment holds two
// or more. Each arrow carries an effort:
//   - 1 for the first arrow of a moment; each further arrow of it adds kChordArrowEffort (one
//     motion of two hands, but more to read and to hit together);
//   - up to kJackEffort more when its lane was last pressed (or released, after a hold) less than
//     kJackWindowMs before, growing as the gap shrinks: the same finger again;
//   - kHeldEffort more when another lane is being held at that moment;
//   - kHoldEffort more when it is itself a hold, which must be kept down to its end.
// Each moment opens a window of kWindowMs (holding what starts less than half a millisecond short
// of its end, so arrows exactly one window apart never share one, however their times were
// rounded). The peak effort is the largest sum of efforts in one, per second; the busy effort the
// mean of the kBusyShare busiest of the windows laid every kBusyStepMs over the chart (the hard
// passages, not one burst); the sustained effort the sum over the whole chart per second of its
// span (at least one window). The rating blends the three, kPeakWeight of the peak and
// kBusyWeight of the busy effort: roughly the arrows per second a player must keep up with,
// adjusted for the patterns, moving by small steps as a chart gains notes so that close charts
// still rate apart. An empty chart rates 0. Notes with a non-finite time are ignored; lanes
// outside 0 to 3 count as arrows but take no part in lane shares, jacks or holds.
#include <array>
#include <limits>
#include <vector>

#include "gameplay/Song.h"

namespace gameplay {

struct ChartMeasures {
    int notes = 0;                     // the player's arrows
    int moments = 0;                   // distinct times among them
    int jumps = 0;                     // moments of two or more arrows
    int widestMoment = 0;              // the most arrows due at once
    int holds = 0;                     // arrows with a hold length above 0
    double peakNotesPerSecond = 0;     // the most arrows in any kWindowMs, per second
    double peakEffort = 0;             // the most effort in any kWindowMs, per second
    double busyEffort = 0;             // the mean effort of the busiest windows, per second
    double sustainedEffort = 0;        // all the effort per second of the chart's span
    std::array<double, 4> laneShare{}; // each lane's fraction of the arrows
    // The shortest gap between two arrows of one lane, from the earlier one's time (or the end
    // of its hold) to the later one's time; infinity when no lane has two arrows.
    double shortestJackMs = std::numeric_limits<double>::infinity();
    float rating = 0;                  // rounded to hundredths
};

}  // namespace gameplay

namespace gameplay::chart_rating {
inline constexpr double kSameMomentMs = 1.0;
inline constexpr double kWindowMs = 4000.0;
inline constexpr double kChordArrowEffort = 0.75;
inline constexpr double kJackWindowMs = 500.0;
inline constexpr double kJackEffort = 1.0;
inline constexpr double kHeldEffort = 0.5;
inline constexpr double kHoldEffort = 0.25;
inline constexpr double kBusyShare = 0.1;
inline constexpr double kBusyStepMs = 250.0;
inline constexpr double kMostBusyWindows = 1e6;   // a chart spanning years still rates in bounded time
inline constexpr double kPeakWeight = 0.3;
inline constexpr double kBusyWeight = 0.5;
}  // namespace gameplay::chart_rating

namespace gameplay {

ChartMeasures MeasureChart(const std::vector<Note>& notes);
float DifficultyRating(const std::vector<Note>& notes);

}  // namespace gameplay
