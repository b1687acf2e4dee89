#pragma once
// HitboxMediator: one lane's hit target: pressed and idle looks, and the hit burst.
//
// Hit bursts come from a pool of the lane's own (an ObjectPool beside this behaviour, made
// ahead of the play), and a burst that has played goes back to it, so a hit makes nothing.
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Sprite.h"

namespace engine {
class Image;
class ObjectPool;
}

namespace gameplay {

class HitboxMediator : public engine::Behaviour {
public:
    std::vector<const engine::Sprite*> listSpriteTrigger;   // 0 idle, 1 pressed
    engine::Image* imgHitbox = nullptr;                     // highlight over the target
    engine::Image* imgTrigger = nullptr;                    // the target; anchors the bursts
    std::string effect;                                     // the burst's template path

    // More than a lane ever shows at once: a burst lasts about half a second.
    static constexpr int kPrewarmedBursts = 4;

    void OnClick();
    void OnEndClick();
    void PlayEffect();
    engine::Vec2 GetPosEffect() const;

protected:
    void Start() override;

private:
    engine::ObjectPool* Bursts();

    engine::ObjectPool* bursts_ = nullptr;
};

}  // namespace gameplay
