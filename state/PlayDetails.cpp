/*
 * Turns a play's counts into an accuracy and a letter, and folds later songs into a running total.
 * Add shifts the later presses by the length gathered so far, so lengthMs may grow only after that
 * loop. Week hands out one object for the whole process, which its callers share and change.
 */
#include "state/PlayDetails.h"

#include <algorithm>

namespace state {

double PlayDetails::Accuracy() const {
    const int judged = grades[0] + grades[1] + grades[2] + grades[3] + miss;
    if (judged == 0) return 0;
    // Two at grade 0, one each at grades 1 and 2, one miss: 100 x 2.75 / 5 = 55, an F.
    return 100.0 * (grades[0] + grades[1] / 2.0 + grades[2] / 4.0) / judged;
}

const char* PlayDetails::GradeLetter(double accuracy) {
    struct Step {
        double from;
        const char* letter;
    };
    static constexpr Step kScale[] = {{100, "S+"}, {95, "S"}, {90, "A"}, {80, "B"}, {70, "C"}, {60, "D"}};
    // Highest step first, since the first one reached wins: 99.9 gives S, not S+.
    for (const Step& step : kScale)
        if (accuracy >= step.from) return step.letter;
    return "F";
}

void PlayDetails::Add(const PlayDetails& later) {
    for (std::size_t g = 0; g < grades.size(); ++g) grades[g] += later.grades[g];
    miss += later.miss;
    maxCombo = std::max(maxCombo, later.maxCombo);
    early += later.early;
    late += later.late;
    // The week's graph runs its songs one after another.
    for (PressTiming press : later.presses) {
        press.songTimeMs += lengthMs;
        presses.push_back(press);
    }
    lengthMs += later.lengthMs;
    for (std::size_t g = 0; g < gradeLimitsMs.size(); ++g) gradeLimitsMs[g] = std::max(gradeLimitsMs[g], later.gradeLimitsMs[g]);
}

PlayDetails& PlayDetails::Week() {
    static PlayDetails week;
    return week;
}

}  // namespace state
