// The rules every shipped chart keeps, as a player meets them: how dense each difficulty may get,
// how fast one finger is asked to tap twice, where jumps fall, that streams and trills come with
// Hard and Alt, that every lane carries its share, and that the catalogue's charts rise in
// difficulty (by the game's own chart rating) from Easy to Alt and from the first week to the last.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>

#include "content/music/SongPlan.h"
#include "gameplay/ChartRating.h"
#include "tests/content/SongSet.h"

using namespace gameplay;

using namespace state;

using namespace content_test;

namespace {

struct DifficultyRules {
    double peakBelow;          // notes per second over any four seconds, always less
    int widestMoment;          // most arrows due at once
    bool jumps;                // at least one jump, every jump on a beat
    double shortestJackMs;     // one lane's next note at least this long after its last ends
    bool holds;                // at least one hold
    int streamMoments;         // a run of this many moments, each at most streamGapEighths of an
    double streamGapEighths;   // eighth after the last (0: no stream asked for)
    bool trill;                // two lanes alternating for at least kTrillMoments moments
};

// In ListMode order: easy, normal, hard, alt.
constexpr DifficultyRules kRules[] = {
    {2.0, 1, false, 600.0, false, 0, 0.0, false},
    {6.0, 2, true, 330.0, true, 0, 0.0, false},
    {9.0, 2, true, 220.0, true, 6, 1.0, true},
    {14.0, 3, true, 150.0, true, 12, 1.0, true},
};
constexpr double kLeastLaneShare = 0.15;
constexpr int kTrillMoments = 5;   // A B A B A
constexpr double kAltPeakInLastWeeks = 8.0;
constexpr int kFirstStoryWeek = 1, kLastWeek = 9;

struct Moment {
    double time;
    std::vector<int> lanes;
};

std::vector<Moment> PlayerMoments(const Song& song) {
    std::vector<Moment> moments;
    for (const Note& n : song.notes) {
        if (!n.mustClick) continue;
        if (!moments.empty() && n.time - moments.back().time < 1.0) moments.back().lanes.push_back(n.direct);
        else moments.push_back({n.time, {n.direct}});
    }
    return moments;
}

// The longest run of moments each at most `gapMs` after the one before.
int LongestRun(const std::vector<Moment>& moments, double gapMs) {
    int best = moments.empty() ? 0 : 1, run = 1;
    for (std::size_t i = 1; i < moments.size(); ++i) {
        run = moments[i].time - moments[i - 1].time <= gapMs ? run + 1 : 1;
        best = std::max(best, run);
    }
    return best;
}

// The longest run of single arrows alternating between two lanes, each at most `gapMs` apart.
int LongestTrill(const std::vector<Moment>& moments, double gapMs) {
    int best = 0, run = 0;
    for (std::size_t i = 0; i < moments.size(); ++i) {
        const bool single = moments[i].lanes.size() == 1;
        const bool continues = single && run >= 1 && moments[i].time - moments[i - 1].time <= gapMs &&
                               moments[i].lanes[0] != moments[i - 1].lanes[0] &&
                               (run < 2 || moments[i].lanes[0] == moments[i - 2].lanes[0]);
        run = continues ? run + 1 : single ? 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

float Rating(const SongFiles& song, std::size_t difficulty) { return DifficultyRating(song.read[difficulty].song->notes); }

}  // namespace

TEST(ChartRules, EveryShippedChartKeepsTheRulesOfItsDifficulty) {
    for (const auto& song : allSongs())
        for (std::size_t d = 0; d < song.read.size(); ++d) {
            SCOPED_TRACE(song.title + " " + GameConfig::ListMode[d]);
            ASSERT_TRUE(song.read[d]);
            const Song& chart = *song.read[d].song;
            const DifficultyRules& rules = kRules[d];
            const ChartMeasures m = MeasureChart(chart.notes);
            EXPECT_LT(m.peakNotesPerSecond, rules.peakBelow);
            EXPECT_LE(m.widestMoment, rules.widestMoment);
            EXPECT_GE(m.shortestJackMs, rules.shortestJackMs) << "a jack faster than this difficulty taps";
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_GE(m.laneShare[lane], kLeastLaneShare) << "lane " << lane << " carries too little";
            if (rules.holds) {
                EXPECT_GT(m.holds, 0);
            }

            const double beatMs = 60000.0 / chart.bpm, eighthMs = beatMs / 2;
            const int offset = content::music::spawnOffsetMs(song.week, song.song);
            const std::vector<Moment> moments = PlayerMoments(chart);
            if (rules.jumps) {
                EXPECT_GT(m.jumps, 0);
            } else {
                EXPECT_EQ(m.jumps, 0);
            }
            for (const Moment& moment : moments) {
                if (moment.lanes.size() < 2) continue;
                const double beats = (moment.time - offset) / beatMs;
                EXPECT_NEAR(beats, std::round(beats), 1.0 / beatMs) << "a jump off the beat at " << moment.time;
            }
            if (rules.streamMoments > 0) {
                EXPECT_GE(LongestRun(moments, rules.streamGapEighths * eighthMs + 1.0), rules.streamMoments) << "no stream";
            }
            if (rules.trill) {
                EXPECT_GE(LongestTrill(moments, eighthMs + 1.0), kTrillMoments) << "no trill";
            }
        }
}

TEST(ChartRules, EverySongRatesHigherFromEasyToAlt) {
    for (const auto& song : allSongs()) {
        SCOPED_TRACE(song.title);
        for (std::size_t d = 1; d < song.read.size(); ++d) {
            ASSERT_TRUE(song.read[d - 1] && song.read[d]);
            EXPECT_GT(Rating(song, d), Rating(song, d - 1)) << GameConfig::ListMode[d];
        }
    }
}

// The tutorial is left out: it is the first play of all, a minute long, and its Easy chart must
// still hold more notes than an idle player can miss, which rates it above the first weeks' Easy.
TEST(ChartRules, StoryWeeksRiseWithinEachDifficultyAndTheLastWeeksAltPeaksAtEightNotesPerSecond) {
    for (std::size_t d = 0; d < GameConfig::ListMode.size(); ++d) {
        SCOPED_TRACE(GameConfig::ListMode[d]);
        std::map<int, std::vector<float>> byWeek;
        for (const auto& song : allSongs()) {
            ASSERT_TRUE(song.read[d]);
            byWeek[song.week].push_back(Rating(song, d));
            if (d == 3 && song.week >= kLastWeek - 1) {
                EXPECT_GE(MeasureChart(song.read[d].song->notes).peakNotesPerSecond, kAltPeakInLastWeeks) << song.title;
            }
        }
        double previous = -1;
        for (int week = kFirstStoryWeek; week <= kLastWeek; ++week) {
            const auto& ratings = byWeek[week];
            ASSERT_FALSE(ratings.empty());
            const double mean = std::accumulate(ratings.begin(), ratings.end(), 0.0) / static_cast<double>(ratings.size());
            EXPECT_GT(mean, previous) << "week " << week;
            previous = mean;
        }
    }
}
