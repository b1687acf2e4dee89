#pragma once
// What the screens above the state layer do as each scene change starts
// (Utils::LoadYourAsyncScene): the loading overlay's fade-out, and the menu music paused for a
// play or played again for a menu. Each is set by its owner (menus/Loader.h, menus/MenuAudio.h)
// when it wakes in an engine; a change without them only loads.
#include <functional>
#include <string>

#include "engine/Engine.h"

namespace state {

struct SceneChangeHooks : engine::IEngineExtension {
    explicit SceneChangeHooks(engine::Engine&) {}
    std::function<void()> unloadOverlay;
    std::function<void(const std::string& sceneName)> menuMusic;
};

}  // namespace state
