#pragma once
// CharacterMediator: the two figures of a song, driven by their "direct" parameter.
//   0 idle, lane + 1 singing that lane, 5 the player's miss.
#include <array>

#include "engine/Object.h"

namespace engine {
class Animator;
}

namespace gameplay {

enum class AnimatorIndex { OPPONENT = 0, PLAYER = 1 };

class CharacterMediator : public engine::Behaviour {
public:
    std::array<engine::Animator*, 2> listAnimator{};

    void PlayAnimation(AnimatorIndex index, int direct);
};

}  // namespace gameplay
