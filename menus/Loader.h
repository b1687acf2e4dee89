#pragma once
// The loading overlay: one full-screen image that survives scene changes, faded in before a
// change and out after it.
//
//   Loader::instance    the one overlay (null when the scene has none)
//   Loader::isLoading   true from Load until the delayed part of UnLoad runs
//   Load                show `loading`, alpha 0 at once, then to 1 over 0.5 s
//   UnLoad              if loading: after 1 s (on the overlay's own object, so it outlives the
//                       scene change) alpha 1 at once, then to 0 over 0.5 s, hidden at the end
//
// A menu choice thus runs: press, 0.45 s of flicker ending in Load, opaque at about 0.95 s;
// at 2 s the scene loader calls UnLoad and starts the load; at 3 s the fade-out starts and the
// overlay is gone at 3.5 s. A back button (no flicker) never shows it: its UnLoad does nothing.
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/UI.h"

namespace menus {

class Loader final : public engine::Behaviour {
public:
    static engine::Ref<Loader> instance;
    static bool isLoading;

    engine::Ref<engine::Image> loading;   // the overlay image (shown/hidden by its object)

    static constexpr float kFadeSeconds = 0.5f;
    static constexpr float kHoldSeconds = 1.0f;

    void Load();
    void UnLoad();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine FadeOutLater();
    void SetAlpha(float alpha);
    void FadeTo(float alpha, bool hideWhenDone);
};

}  // namespace menus
