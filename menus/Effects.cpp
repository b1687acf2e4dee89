/*
 * Gives screen objects motion of their own: a timed run of pictures, a click response and two
 * steady rotations. Flick only starts a coroutine and returns at once, so the hand-over to the
 * loading overlay happens later, from inside the routine. The rotations add to localRotation, so
 * they build on whatever angle the object already has.
 */
#include "menus/Effects.h"

#include "engine/Animator.h"
#include "engine/Engine.h"
#include "menus/Loader.h"

namespace menus {

void Flicker::Awake() {
    if (!image) image = GetComponent<engine::Image>();
    if (image) startSprite = image->sprite;
}

void Flicker::Flick() { StartCoroutine(FlickRoutine()); }

engine::Routine Flicker::FlickRoutine() {
    for (int pass = 0; pass < kPasses; ++pass) {
        if (!bgs.empty() && image) {
            // Both ends of the distribution are inclusive, hence size - 1; the empty check above
            // keeps that from wrapping round to a huge index.
            std::uniform_int_distribution<std::size_t> pick(0, bgs.size() - 1);
            image->sprite = bgs[pick(random_)];
        }
        // The wait runs even with no picture to change, so the overlay comes 3 x 0.15 = 0.45 s
        // after Flick either way.
        co_await engine::WaitForSeconds{kPassSeconds};
    }
    if (image) image->sprite = startSprite;
    if (auto* loader = Loader::instance.Get()) loader->Load();
}

Flicker* Flicker::FindInScene(engine::Engine& engine) {
    for (engine::GameObject* root : engine.scenes().ActiveScene().roots())
        if (auto* found = root->GetComponentInChildren<Flicker>()) return found;
    return nullptr;
}

void ButtonEffect::OnPointerClick(const engine::PointerEvent&) {
    auto* button = GetComponent<engine::Button>();
    if (!button || !button->IsInteractable()) return;
    if (!HasClickAnimation) {
        // Nothing cancels the blink: it ends with the screen.
        InvokeRepeating<ButtonEffect>("Flick", &ButtonEffect::Flick, 0, kBlinkSeconds);
        return;
    }
    if (auto* animator = GetComponent<engine::Animator>()) animator->Play(kClickState);
}

void ButtonEffect::Flick() { gameObject().SetActive(!gameObject().activeSelf()); }

void DiscMediator::FixedUpdate() { transform().localRotation -= 1.0f; }

void SelfRotation::Update() {
    transform().localRotation += direction.z * speed * engine().time().deltaTime();
}

}  // namespace menus
