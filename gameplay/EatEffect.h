#pragma once
// EatEffect: a pooled judgement label that pops up, rises, fades and returns to its pool.
#include <array>

#include "engine/Object.h"
#include "engine/Sprite.h"

namespace engine {
class Image;
class CanvasGroup;
}

namespace gameplay {

class EatEffect : public engine::Behaviour {
public:
    std::array<const engine::Sprite*, 4> listEffect{};   // 0 best .. 3 worst
    engine::Image* img = nullptr;                        // looked up on creation
    engine::CanvasGroup* group = nullptr;                // looked up on creation

    void SetData(int type);

protected:
    void Awake() override;
};

}  // namespace gameplay
