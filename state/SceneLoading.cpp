// Utils::LoadYourAsyncScene: the wait, what the menus do as a change starts (state/SceneChange.h),
// then the load.
#include <spdlog/spdlog.h>

#include <string>

#include "engine/Engine.h"
#include "engine/Packages.h"
#include "state/GameConfig.h"
#include "state/SceneChange.h"
#include "state/SceneNames.h"
#include "state/Utils.h"

namespace state {

namespace {

// A story week's music and figures come as one package ("week-N"); the tutorial's are always
// there.
std::string WeekPackage(int week) { return "week-" + std::to_string(week); }

}  // namespace

engine::Routine Utils::LoadYourAsyncScene(engine::Engine& engine, std::string sceneName, float delay) {
    // Every wait lasts at least one frame, so a delay of 0 still waits one.
    co_await engine::WaitForSeconds{delay};
    // While the week's package is on its way the overlay stays up; a player who gives up on
    // it goes back to the screen they came from. (A player's own song needs none: the host's
    // answer says so, as it knows what is chosen.)
    if (sceneName == scene_names::kPlay && GameConfig::SelectingWeek > 0) {
        const auto& packages = engine.Extension<engine::ContentPackages>();
        const std::string name = WeekPackage(GameConfig::SelectingWeek);
        const std::string label = "Week " + std::to_string(GameConfig::SelectingWeek);
        engine::PackageState state;
        while ((state = packages.Require(name, label)) == engine::PackageState::Coming) co_await engine::NextFrame{};
        if (state == engine::PackageState::GivenUp) {
            spdlog::info("scene: {} not downloaded; back to {}", label, engine.scenes().ActiveSceneName());
            sceneName = engine.scenes().ActiveSceneName();
        }
    }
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

}  // namespace state
