// Utils::LoadYourAsyncScene: the wait, what the menus do as a change starts (state/SceneChange.h),
// then the load.
#include <spdlog/spdlog.h>

#include <string>

#include "engine/Engine.h"
#include "state/SceneChange.h"
#include "state/Utils.h"

engine::Routine Utils::LoadYourAsyncScene(engine::Engine& engine, std::string sceneName, float delay) {
    // Every wait lasts at least one frame, so a delay of 0 still waits one.
    co_await engine::WaitForSeconds{delay};
    if (const auto* hooks = engine.FindExtension<SceneChangeHooks>()) {
        if (hooks->unloadOverlay) hooks->unloadOverlay();
        if (hooks->menuMusic) hooks->menuMusic(sceneName);
    }
    spdlog::info("scene: loading {}", sceneName);
    engine::AsyncOperation load = engine.scenes().LoadSceneAsync(sceneName);
    // The load replaces this routine's screen at the next frame boundary, ending it; a failed
    // load reads done at once.
    while (!load.isDone()) co_await engine::NextFrame{};
}
