// Accuracy and the week's figures.
#include "state/PlayDetails.h"

#include <gtest/gtest.h>

using namespace state;

namespace {

// The four grades weigh 1, 0.5, 0.25 and 0, and the sum is divided by all graded presses plus
// misses, then scaled to 100. With nothing judged the divisor would be zero, so the result is
// defined as 0.
TEST(PlayDetails, AccuracyWeighsTheGradesOverEveryJudgedPressAndMiss) {
    struct Case {
        std::array<int, 4> grades;
        int miss;
        double accuracy;
    };
    const Case cases[] = {
        {{100, 0, 0, 0}, 0, 100.0},   // every note at the best grade
        {{0, 100, 0, 0}, 0, 50.0},
        {{0, 0, 100, 0}, 0, 25.0},
        {{0, 0, 0, 100}, 0, 0.0},
        {{50, 0, 0, 0}, 50, 50.0},    // misses count against it
        {{6, 2, 4, 0}, 4, 50.0},      // (6 + 1 + 1) / 16
        {{0, 0, 0, 0}, 0, 0.0},       // nothing judged
    };
    for (const Case& c : cases) {
        PlayDetails details;
        details.grades = c.grades;
        details.miss = c.miss;
        EXPECT_DOUBLE_EQ(details.Accuracy(), c.accuracy) << c.grades[0] << " " << c.grades[1] << " " << c.grades[2]
                                                         << " " << c.grades[3] << " miss " << c.miss;
    }
}

// Each limit belongs to the higher letter: 95 is still an S and 94.99 already an A. S+ needs the
// full 100, and anything below 60 is an F.
TEST(PlayDetails, TheGradeLetterStepsDownAtEachLimitOfTheScale) {
    struct Case {
        double accuracy;
        const char* letter;
    };
    const Case cases[] = {{100, "S+"},   {99.99, "S"}, {95, "S"}, {94.99, "A"}, {90, "A"}, {89.9, "B"}, {80, "B"},
                          {79.9, "C"},   {70, "C"},    {69.9, "D"}, {60, "D"},  {59.9, "F"}, {0, "F"}};
    for (const Case& c : cases) EXPECT_STREQ(PlayDetails::GradeLetter(c.accuracy), c.letter) << c.accuracy;
}

TEST(PlayDetails, AWeekAddsItsSongsOneAfterAnother) {
    PlayDetails week;
    PlayDetails first;
    first.grades = {10, 2, 0, 1};
    first.miss = 3;
    first.maxCombo = 9;
    first.early = 5;
    first.late = 8;
    first.lengthMs = 60000;
    first.gradeLimitsMs = {40, 80, 120};
    first.presses = {{1000, -5, 0}};
    // Copying the first song makes each plain sum below twice its value, so only the fields
    // changed here need separate reasoning.
    PlayDetails second = first;
    second.maxCombo = 14;
    second.gradeLimitsMs = {30, 60, 90};
    second.presses = {{500, 12, 0}};
    week.Add(first);
    week.Add(second);
    EXPECT_EQ(week.grades, (std::array<int, 4>{20, 4, 0, 2}));
    EXPECT_EQ(week.miss, 6);
    EXPECT_EQ(week.maxCombo, 14) << "the longest, not the sum";
    EXPECT_EQ(week.early, 10);
    EXPECT_EQ(week.late, 16);
    EXPECT_FLOAT_EQ(week.lengthMs, 120000);
    ASSERT_EQ(week.presses.size(), 2u);
    // A press time is shifted by the length gathered before its song is added: 60000 + 500 =
    // 60500. Adding the second song's own length first would give 120500.
    EXPECT_FLOAT_EQ(week.presses[1].songTimeMs, 60500) << "the second song's presses come after the first song";
    // The first song's limit of 120 stands; the second song's 90 does not replace it.
    EXPECT_FLOAT_EQ(week.gradeLimitsMs[2], 120);
}

}  // namespace
