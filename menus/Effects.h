#pragma once
// Small behaviours that the screens' designers attach to objects.
//
//   Flicker        Flick(): three random pictures of `bgs`, 0.15 s each, back to the first
//                  picture, then the loading overlay (Loader::Load); FindInScene finds the
//                  screen's first one
//   ButtonEffect   on a click of an interactable button: blinks its object every 0.1 s until
//                  the screen ends, or plays the "Animation" state when HasClickAnimation
//   DiscMediator   turns its object 1 degree clockwise every fixed step
//   SelfRotation   turns its object by direction * speed degrees per second of scaled time
//
// All of them end with their screen; a routine or a blink still running then simply stops.
#include <random>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/Sprite.h"
#include "engine/UI.h"

namespace engine {
class Engine;
}

namespace menus {

class Flicker final : public engine::Behaviour {
public:
    static constexpr int kPasses = 3;
    static constexpr float kPassSeconds = 0.15f;

    std::vector<const engine::Sprite*> bgs;   // pictures to flicker through
    engine::Ref<engine::Image> image;         // the picture on the same object
    const engine::Sprite* startSprite = nullptr;

    void Flick();

    // The first Flicker among the active objects of the active scene, or null: callers take
    // it afresh each time rather than hold one.
    static Flicker* FindInScene(engine::Engine& engine);

protected:
    void Awake() override;

private:
    engine::Routine FlickRoutine();
    std::minstd_rand random_{std::random_device{}()};
};

class ButtonEffect final : public engine::Behaviour, public engine::IPointerHandler {
public:
    static constexpr float kBlinkSeconds = 0.1f;
    static constexpr const char* kClickState = "Animation";

    bool HasClickAnimation = false;

    void OnPointerClick(const engine::PointerEvent& event) override;

private:
    void Flick();   // shown <-> hidden
};

class DiscMediator final : public engine::Behaviour {
protected:
    void FixedUpdate() override;
};

// The engine draws in 2D: only the z part of `direction` turns the picture; x and y are kept
// for the designer's values but have nothing to turn.
class SelfRotation final : public engine::Behaviour {
public:
    float speed = 0;
    engine::Vec3 direction{0, 0, 1};

protected:
    void Update() override;
};

}  // namespace menus
