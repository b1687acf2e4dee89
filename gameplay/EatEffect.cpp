/*
 * Runs a pooled label's whole life as tweens queued together by one SetData call, the last of
 * which hands the object back to its pool.
 */
#include "gameplay/EatEffect.h"

#include "engine/Pool.h"
#include "engine/UI.h"
#include "gameplay/PlayServices.h"

namespace gameplay {

void EatEffect::Awake() {
    img = GetComponent<engine::Image>();
    group = GetComponent<engine::CanvasGroup>();
}

void EatEffect::SetData(int type) {
    // An index outside the list keeps the sprite of the previous use.
    if (type >= 0 && type < static_cast<int>(listEffect.size())) img->sprite = listEffect[static_cast<std::size_t>(type)];
    engine::Tweens& tweens = gameplay::TweensOf(engine());
    engine::Transform& t = transform();

    tweens.FadeTo(*group, 0, 0);
    tweens.ScaleTo(t, {0, 0, 0}, 0);

    engine::TweenOptions pop;
    pop.ease = engine::Ease::OutSine;
    tweens.ScaleTo(t, {1, 1, 1}, 0.15f, pop);
    tweens.FadeTo(*group, 1, 0.15f);

    engine::TweenOptions rise;
    rise.ease = engine::Ease::OutSine;
    rise.relative = true;
    tweens.MoveLocalY(t, 70, 0.25f, rise);

    // Waits out the rise, which ends at 0.25 s; 70 up and 40 down leave the label 30 above its
    // start.
    engine::TweenOptions settle;
    settle.ease = engine::Ease::InSine;
    settle.relative = true;
    settle.delay = 0.3f;
    tweens.MoveLocalY(t, -40, 0.6f, settle);

    engine::TweenOptions fade;
    fade.delay = 0.8f;
    tweens.FadeTo(*group, 0, 0.25f, fade);

    // The fade is over at 1.05 s, so this shrink runs unseen; its end at 1.5 s frees the object.
    engine::TweenOptions shrink;
    shrink.delay = 1.25f;
    shrink.onComplete = [this] { gameplay::ReturnToPool(gameObject()); };
    tweens.ScaleTo(t, {0, 0, 0}, 0.25f, shrink);
}

}  // namespace gameplay
