#pragma once
// The judging's numbers, named once: the play controller grades by them, the notes and the
// spawner place by them, and the play screen's layout (scenes/PlayScene.h) is built around them.
//
// Heights are layout units in the notes' container, whose local height 0 is the spawn points
// and whose local height kHitLine - H is the hit line (H the play's reference screen height),
// so the hit line lies kHitLine above the screen's bottom edge.
//
//   kHitLine         the hit line's height above the bottom edge
//   kOpponentLine    where the opponent takes its notes: 20 above the hit line
//   kGradeLimits     a press at most this far from the hit line gets grade 0, 1 or 2; beyond
//                    the last, grade 3
//   GradeOf          the grade of a judged distance
//   kHealthMin/Max   the health the play keeps (the health bar shows it): it starts at the
//                    top, and the play is lost at the bottom
#include <array>

namespace gameplay {

inline constexpr float kHitLine = 160;
inline constexpr float kOpponentLine = 180;
inline constexpr std::array<float, 3> kGradeLimits{50, 100, 150};
inline constexpr float kHealthMin = 0;
inline constexpr float kHealthMax = 2;

constexpr int GradeOf(float distance) {
    for (int grade = 0; grade < static_cast<int>(kGradeLimits.size()); ++grade)
        if (distance <= kGradeLimits[static_cast<std::size_t>(grade)]) return grade;
    return static_cast<int>(kGradeLimits.size());
}

}  // namespace gameplay
