/*
 * Keeps the menu music and the interface sounds reachable through two statics while scenes come
 * and go. The music object also installs the hook that runs on a scene change and pauses or plays
 * the track by the new scene's name. The two statics follow opposite rules when a second object
 * appears: the music keeps the first, the effects take the latest.
 */
#include "menus/MenuAudio.h"

#include <spdlog/spdlog.h>

#include "engine/Engine.h"
#include "state/SceneChange.h"
#include "state/SceneNames.h"

using namespace state;

namespace menus {

engine::Ref<MenuSoundMediator> MenuSoundMediator::_instance;
engine::Ref<SoundFX> SoundFX::instance;

void MenuSoundMediator::Awake() {
    menuSound = GetComponent<engine::AudioSource>();
    if (!_instance) _instance = this;
    engine().scenes().DontDestroyOnLoad(gameObject());
    // Every screen change pauses the menu music for a play and plays it for anything else
    // (Utils::LoadYourAsyncScene).
    engine().Extension<SceneChangeHooks>().menuMusic = [](const std::string& sceneName) {
        // Looked up at each call instead of captured, since the hook stays installed after this
        // object is destroyed.
        if (auto* music = MenuSoundMediator::Instance()) {
            if (sceneName.find(state::scene_names::kPlay) != std::string::npos) music->PauseMenuSound();
            else music->PlayMenuSound();
        }
    };
}

void MenuSoundMediator::OnDestroy() {
    // Compared by handle: the registry may already have let go of this object.
    if (_instance == engine::Ref<MenuSoundMediator>(this)) _instance.Reset();
}

void MenuSoundMediator::PlayMenuSound() {
    if (!menuSound) return;
    if (!menuSound->isPlaying()) menuSound->Play();
}

void MenuSoundMediator::PauseMenuSound() {
    if (menuSound) menuSound->Pause();
}

void SoundFX::Awake() {
    audioSource = GetComponent<engine::AudioSource>();
    instance = this;
    engine().scenes().DontDestroyOnLoad(gameObject());
}

void SoundFX::OnDestroy() {
    // Only the current holder clears the static, so destroying an older one leaves its successor
    // in place.
    if (instance == engine::Ref<SoundFX>(this)) instance.Reset();
}

void SoundFX::PlayOnce(const engine::AudioClip& clip) {
    if (audioSource) audioSource->PlayOneShot(clip);
}

void SoundFX::Play() { PlayOnce(confirm); }
void SoundFX::PlayScroll() { PlayOnce(scroll); }
void SoundFX::PlayButton() { PlayOnce(button); }
void SoundFX::PlayGOConfirm() { PlayOnce(goConfirm); }

}  // namespace menus
