#include "gameplay/HitboxMediator.h"

#include "engine/Pool.h"
#include "engine/UI.h"

namespace gameplay {

namespace {
// Present but invisible: the highlight keeps its place without showing.
constexpr float kIdleAlpha = 1.0f / 255.0f;
}

void HitboxMediator::OnClick() {
    imgHitbox->color = {1, 1, 1, 1};
    imgTrigger->sprite = listSpriteTrigger.size() > 1 ? listSpriteTrigger[1] : nullptr;
}

void HitboxMediator::OnEndClick() {
    imgHitbox->color = {1, 1, 1, kIdleAlpha};
    imgTrigger->sprite = listSpriteTrigger.empty() ? nullptr : listSpriteTrigger[0];
}

// The fields are set once the layout has added this behaviour, so the pool is filled at the
// first frame, before any hit.
void HitboxMediator::Start() {
    if (engine::ObjectPool* pool = Bursts()) pool->Prewarm(kPrewarmedBursts);
}

engine::ObjectPool* HitboxMediator::Bursts() {
    if (!bursts_ && !effect.empty()) {
        bursts_ = &gameObject().AddComponent<engine::ObjectPool>();
        bursts_->SetTemplate(effect);
    }
    return bursts_;
}

// The burst template's root sits at its parent's origin, so the target's own place is where
// a copy made under the target would stand; then it moves towards the viewer.
void HitboxMediator::PlayEffect() {
    engine::ObjectPool* pool = Bursts();
    if (!pool || !imgTrigger) return;
    engine::Transform& target = imgTrigger->transform();
    engine::Vec3 world = target.position();
    world.z -= 1;   // in front of the target
    pool->Get(world, target.rotation(), &target);
}

engine::Vec2 HitboxMediator::GetPosEffect() const { return imgTrigger->transform().position().xy(); }

}  // namespace gameplay
