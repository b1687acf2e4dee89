#pragma once
// How a play went, press by press, for the result screens: the count of each grade and of
// misses, the longest combo, the early and late presses, and each press's timing for a graph.
//
//   PlayDetails            one play's figures (the play controller fills them as it judges)
//   PlayDetails::Accuracy  100 x (grade 0 + grade 1 / 2 + grade 2 / 4) over every judged
//                          press and every miss: 100 when every note was hit at the best grade
//   PlayDetails::GradeLetter   the letter of an accuracy: S+ at 100, S from 95, A from 90,
//                          B from 80, C from 70, D from 60, F below
//   PlayDetails::Add       folds a later song of a story week into the week's figures
//   PlayDetails::Week      the week run so far (cleared when a week starts)
#include <array>
#include <vector>

namespace state {

struct PressTiming {
    float songTimeMs = 0;   // where in the song the press came
    float offsetMs = 0;     // judged offset: negative early (before the note met the line)
    int grade = 0;
};

struct PlayDetails {
    std::array<int, 4> grades{};   // presses judged 0 (best) .. 3
    int miss = 0;                  // missed notes and wrong presses, as the score line counts
    int maxCombo = 0;
    int early = 0, late = 0;       // a millisecond or more before or after the note
    std::vector<PressTiming> presses;
    float lengthMs = 0;                   // of the song (the graph's width)
    std::array<float, 3> gradeLimitsMs{};   // the widest offset of grades 0, 1 and 2 at the chart's speed

    double Accuracy() const;
    static const char* GradeLetter(double accuracy);
    void Add(const PlayDetails& later);

    static PlayDetails& Week();
};

}  // namespace state
