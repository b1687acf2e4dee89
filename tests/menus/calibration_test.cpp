// The calibration's rule on lists of offsets: warm-up taps dropped, strays left out, the
// median of what is kept.
#include "menus/CalibrationMediator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace menus;

namespace {

std::vector<double> Steady(int count, double ms) { return std::vector<double>(static_cast<std::size_t>(count), ms); }

TEST(Calibration, WarmUpTapsAndStraysAreLeftOutAndTheMedianOfTheRestIsTheOffset) {
    struct Case {
        const char* story;
        std::vector<double> taps;
        bool done;
        int offset;
        int kept;
    };
    // The first four are dropped before anything else is judged, so these values reach neither the
    // count nor the median: sixteen taps of 25 remain.
    std::vector<double> warmUpWild = {-200, 180, 150, -90};   // the first four, however wild
    for (double t : Steady(16, 25)) warmUpWild.push_back(t);
    // Four zeros fill the warm-up. Then i % 3 gives six 20s, five 21s and five 22s, so the eighth
    // and ninth of the sixteen in order are both 21, the expected median.
    std::vector<double> withStrays = Steady(4, 0);
    for (int i = 0; i < 16; ++i) withStrays.push_back(20 + (i % 3));   // 20, 21, 22, ...
    withStrays.push_back(160);
    withStrays.push_back(-140);
    std::vector<double> tooFew = Steady(4, 0);
    for (double t : Steady(15, 10)) tooFew.push_back(t);
    // Twenty taps, as many as warmUpWild holds, but 200 is a stray and only fifteen are kept. The
    // unfinished result then reports zeros, not a partial median.
    std::vector<double> strayTakesOneAway = tooFew;
    strayTakesOneAway.push_back(200);

    const Case cases[] = {
        {"warm-up taps do not count", warmUpWild, true, 25, 16},
        {"strays are left out", withStrays, true, 21, 16},
        {"fifteen after the warm-up are not enough", tooFew, false, 0, 0},
        {"a stray does not make the sixteenth", strayTakesOneAway, false, 0, 0},
    };
    for (const Case& c : cases) {
        const CalibrationResult result = CalibrationMediator::Evaluate(c.taps);
        EXPECT_EQ(result.done, c.done) << c.story;
        EXPECT_EQ(result.audioOffsetMs, c.offset) << c.story;
        EXPECT_EQ(result.taps, c.kept) << c.story;
    }
    const CalibrationResult spread = CalibrationMediator::Evaluate(withStrays);
    // The kept taps average 20.94 and deviate by about 0.83; counting 160 and -140 would raise
    // that to dozens.
    EXPECT_NEAR(spread.sdMs, 0.82, 0.05) << "the spread of the kept taps alone";
}

}  // namespace
