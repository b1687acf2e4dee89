#pragma once
// The two persistent sound holders of the menus.
//
//   MenuSoundMediator   the menu music on its object's sound source; the first one made is
//                       Instance() for good, and its object survives every scene load
//   SoundFX             the four interface sounds as one-shots on its object's sound source;
//                       the latest one made is `instance`, its object survives scene loads
//
// Both are reached through their statics by the scene loader and the screens. A static reads
// null once its object is gone (and is cleared when that object is destroyed), so a screen
// built without them simply plays nothing.
#include "engine/Audio.h"
#include "engine/Object.h"

namespace menus {

class MenuSoundMediator final : public engine::Behaviour {
public:
    engine::Ref<engine::AudioSource> menuSound;   // the source on the same object

    static MenuSoundMediator* Instance() { return _instance.Get(); }

    // Starts the music unless it is playing; a paused track goes on where it was paused.
    void PlayMenuSound();
    void PauseMenuSound();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static engine::Ref<MenuSoundMediator> _instance;
};

class SoundFX final : public engine::Behaviour {
public:
    static engine::Ref<SoundFX> instance;

    engine::AudioClip scroll, confirm, button, goConfirm;
    engine::Ref<engine::AudioSource> audioSource;   // the source on the same object

    // Each plays its clip once; a new one does not cut one still sounding.
    void Play();           // confirm
    void PlayScroll();     // scroll
    void PlayButton();     // button
    void PlayGOConfirm();  // goConfirm

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void PlayOnce(const engine::AudioClip& clip);
};

}  // namespace menus
