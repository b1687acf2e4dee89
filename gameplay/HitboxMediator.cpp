#include "gameplay/HitboxMediator.h"

#include "engine/UI.h"
#include "gameplay/PlayServices.h"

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

void HitboxMediator::PlayEffect() {
    if (effect.empty()) return;
    engine::GameObject* burst = play::ResourcesOf(engine()).Instantiate(effect, &imgTrigger->transform());
    if (!burst) return;
    engine::Vec3 world = burst->transform.position();
    world.z -= 1;   // towards the viewer, in front of the target
    burst->transform.SetPosition(world);
}

engine::Vec2 HitboxMediator::GetPosEffect() const { return imgTrigger->transform().position().xy(); }
