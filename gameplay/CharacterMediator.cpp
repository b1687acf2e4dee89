/*
 * Passes a pose number to the chosen figure's animator, and does nothing where none is set.
 */
#include "gameplay/CharacterMediator.h"

#include "engine/Animator.h"

namespace gameplay {

void CharacterMediator::PlayAnimation(AnimatorIndex index, int direct) {
    engine::Animator* animator = listAnimator[static_cast<std::size_t>(index)];
    if (animator) animator->SetInteger("direct", direct);
}

}  // namespace gameplay
