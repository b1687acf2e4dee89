// Utils::LoadYourAsyncScene lives with the menus: it drives the loading overlay and the menu
// music, which the state layer below cannot see.
#include <spdlog/spdlog.h>

#include <string>

#include "engine/Engine.h"
#include "menus/Loader.h"
#include "menus/MenuAudio.h"
#include "state/SceneNames.h"
#include "state/Utils.h"

engine::Routine Utils::LoadYourAsyncScene(engine::Engine& engine, std::string sceneName, float delay) {
    // Every wait lasts at least one frame, so a delay of 0 still waits one.
    co_await engine::WaitForSeconds{delay};
    if (auto* loader = Loader::instance.Get()) loader->UnLoad();
    if (auto* music = MenuSoundMediator::Instance()) {
        if (sceneName.find(scene_names::kPlay) != std::string::npos) music->PauseMenuSound();
        else music->PlayMenuSound();
    }
    spdlog::info("scene: loading {}", sceneName);
    engine::AsyncOperation load = engine.scenes().LoadSceneAsync(sceneName);
    // The load replaces this routine's screen at the next frame boundary, ending it; a failed
    // load reads done at once.
    while (!load.isDone()) co_await engine::NextFrame{};
}
