// The chart rating: what it measures on small hand-made charts, and that each pattern a player
// finds harder (more arrows, jumps, jacks, pressing while holding) rates higher than the same
// chart without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "gameplay/ChartRating.h"

using namespace gameplay;

namespace {

Note Tap(float time, int lane) { return {time, lane, 0.0f, true}; }
Note Hold(float time, int lane, float length) { return {time, lane, length, true}; }

// `count` arrows every `gapMs`, walking the lanes 0 1 2 3 0 1 ...
std::vector<Note> Walk(int count, float gapMs, float from = 0.0f) {
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i) notes.push_back(Tap(from + i * gapMs, i % 4));
    return notes;
}

}  // namespace

TEST(ChartRating, MeasuresArrowsJumpsLanesAndTheBusiestFourSeconds) {
    // Twelve arrows in the first two seconds, then two more far away; one jump among them, a
    // hold, and an opponent note that counts for nothing.
    std::vector<Note> notes = Walk(12, 160.0f);
    notes.push_back(Tap(160.0f, 3));          // with the arrow at 160 in lane 1: a jump
    notes.push_back(Hold(20000.0f, 0, 800.0f));
    notes.push_back(Tap(21000.0f, 0));
    notes.push_back({500.0f, 2, 0.0f, false});

    const ChartMeasures m = MeasureChart(notes);
    EXPECT_EQ(m.notes, 15);
    EXPECT_EQ(m.moments, 14);
    EXPECT_EQ(m.jumps, 1);
    EXPECT_EQ(m.widestMoment, 2);
    EXPECT_EQ(m.holds, 1);
    EXPECT_DOUBLE_EQ(m.peakNotesPerSecond, 13 / 4.0);
    EXPECT_DOUBLE_EQ(m.laneShare[0], 5 / 15.0);
    EXPECT_DOUBLE_EQ(m.laneShare[1], 3 / 15.0);
    EXPECT_DOUBLE_EQ(m.laneShare[3], 4 / 15.0);
    // Lane 0's hold ends at 20800, its next tap comes 200 ms later; the walk's lanes repeat
    // every 640 ms, and the jump's lane 3 is pressed again at 480.
    EXPECT_DOUBLE_EQ(m.shortestJackMs, 200.0);
    EXPECT_GT(m.rating, 0.0f);
    EXPECT_EQ(m.rating, DifficultyRating(notes));
}

TEST(ChartRating, NothingForThePlayerToPressRatesZero) {
    const std::vector<std::vector<Note>> charts = {
        {},
        {{1000.0f, 1, 0.0f, false}, {2000.0f, 2, 300.0f, false}},
        {Tap(std::nanf(""), 0), Tap(INFINITY, 1)},
    };
    for (const auto& notes : charts) {
        const ChartMeasures m = MeasureChart(notes);
        EXPECT_EQ(m.notes, 0);
        EXPECT_EQ(m.rating, 0.0f);
        EXPECT_TRUE(std::isinf(m.shortestJackMs));
    }
}

TEST(ChartRating, EachHarderPatternRatesAboveTheSameChartWithoutIt) {
    const std::vector<Note> walk = Walk(40, 250.0f);
    std::vector<Note> denser = Walk(80, 125.0f);
    std::vector<Note> jumps = walk;
    for (int i = 0; i < 40; i += 4) jumps.push_back(Tap(i * 250.0f, (i + 2) % 4));
    std::vector<Note> jacks;   // the same arrows and times, two lanes each pressed twice running
    for (int i = 0; i < 40; ++i) jacks.push_back(Tap(i * 250.0f, (i / 2) % 2 ? 3 : 0));
    std::vector<Note> underHolds = walk;
    for (int i = 0; i < 40; i += 8) {
        underHolds[i].direct = 0;
        underHolds[i].length = 1500.0f;   // lane 0 held while the others are pressed
        for (int k = i + 1; k < i + 8 && k < 40; ++k) underHolds[k].direct = 1 + k % 3;
    }
    struct Case {
        const char* name;
        const std::vector<Note>& harder;
    };
    const Case cases[] = {{"twice the arrows", denser}, {"jumps", jumps}, {"jacks", jacks}, {"presses under holds", underHolds}};
    const float base = DifficultyRating(walk);
    for (const auto& c : cases) EXPECT_GT(DifficultyRating(c.harder), base + 0.5f) << c.name;
}

TEST(ChartRating, TheOrderOfTheNotesInTheListDoesNotMatter) {
    std::vector<Note> notes = Walk(60, 110.0f);
    for (int i = 0; i < 60; i += 3) notes.push_back(Tap(i * 110.0f, (i + 1) % 4));
    notes.push_back(Hold(300.0f, 2, 900.0f));
    const ChartMeasures sorted = MeasureChart(notes);
    std::mt19937 shuffle(7);
    std::shuffle(notes.begin(), notes.end(), shuffle);
    const ChartMeasures shuffled = MeasureChart(notes);
    EXPECT_EQ(shuffled.rating, sorted.rating);
    EXPECT_EQ(shuffled.shortestJackMs, sorted.shortestJackMs);
    EXPECT_EQ(shuffled.jumps, sorted.jumps);
}
