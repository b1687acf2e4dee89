#pragma once
// HitboxMediator: one lane's hit target: pressed and idle looks, and the hit burst.
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Sprite.h"

namespace engine {
class Image;
}

class HitboxMediator : public engine::Behaviour {
public:
    std::vector<const engine::Sprite*> listSpriteTrigger;   // 0 idle, 1 pressed
    engine::Image* imgHitbox = nullptr;                     // highlight over the target
    engine::Image* imgTrigger = nullptr;                    // the target; anchors the bursts
    std::string effect;                                     // the burst's template path

    void OnClick();
    void OnEndClick();
    void PlayEffect();
    engine::Vec2 GetPosEffect() const;
};
