#include "menus/Loader.h"

#include "engine/Engine.h"
#include "engine/Tween.h"
#include "state/SceneChange.h"

using namespace state;

namespace menus {

engine::Ref<Loader> Loader::instance;
bool Loader::isLoading = false;

void Loader::Awake() {
    instance = this;
    engine().scenes().DontDestroyOnLoad(gameObject());
    // Every screen change starts the overlay's fade-out (Utils::LoadYourAsyncScene).
    engine().Extension<SceneChangeHooks>().unloadOverlay = [] {
        if (auto* loader = Loader::instance.Get()) loader->UnLoad();
    };
}

void Loader::OnDestroy() {
    // Only the registered overlay clears the shared state; another one being destroyed must not
    // disturb it.
    if (instance == engine::Ref<Loader>(this)) {
        instance.Reset();
        // The pending fade-out died with the overlay; a later overlay starts clean.
        isLoading = false;
    }
}

void Loader::SetAlpha(float alpha) {
    if (!loading) return;
    engine::Color c = loading->color;
    c.a = alpha;
    loading->color = c;
}

void Loader::FadeTo(float alpha, bool hideWhenDone) {
    if (!loading) return;
    auto& tweens = engine().Extension<engine::Tweens>();
    // A new fade takes over from one still running, so two never fight over the alpha.
    tweens.Kill(*loading);
    engine::TweenOptions options;
    options.ease = engine::Ease::Linear;
    if (hideWhenDone) {
        // The callback holds its own Ref and tests it, since the image may be gone when the fade
        // ends.
        engine::Ref<engine::Image> image = loading;
        options.onComplete = [image] {
            if (image) image->gameObject().SetActive(false);
        };
    }
    tweens.FadeTo(*loading, alpha, kFadeSeconds, std::move(options));
}

void Loader::Load() {
    isLoading = true;
    if (!loading) return;
    loading->gameObject().SetActive(true);
    SetAlpha(0);
    FadeTo(1, false);
}

void Loader::UnLoad() {
    // Without an earlier Load there is nothing to fade, so callers may call this freely.
    if (!isLoading) return;
    StartCoroutine(FadeOutLater());
}

engine::Routine Loader::FadeOutLater() {
    co_await engine::WaitForSeconds{kHoldSeconds};
    isLoading = false;
    // Starts from opaque even if the fade-in was cut short.
    SetAlpha(1);
    FadeTo(0, true);
}

}  // namespace menus
