#pragma once
// The whole menu flow on the headless backend: the start scene as the game builds it, the
// registered menu scenes, an in-memory preference store, the real JSON-lines analytics sink in
// a temporary folder, and a stand-in "PlayScene" that only marks that play was entered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "headless_game.h"
#include "menus/Loader.h"
#include "menus/MenuAudio.h"
#include "platform/services/AnalyticsSink.h"
#include "scenes/MenuScenes.h"
#include "state/GameConfig.h"

namespace menus_test {

inline std::filesystem::path FreshFolder(const std::string& stem) {
    static std::mt19937_64 random{std::random_device{}()};
    auto folder = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

// One run of the game over a store that can outlive it (a second launch reuses it).
class MenuGame : public HeadlessGame {
public:
    explicit MenuGame(engine::Preferences& store, const std::filesystem::path& dataFolder, std::string notice = {})
        : HeadlessGame({.condition = 30, .scene = 30}), sink_(dataFolder / platform::services::JsonLinesAnalyticsSink::kFileName) {
        previousStore_ = engine::PlayerPrefs::SetCurrent(&store);
        state::GameConfig::Reset();
        state::GameConfig::_showTutorial = 0;
        engine_ = std::make_unique<engine::Engine>(platform_);
        engine_->scenes().RegisterScene("PlayScene", [this](engine::Engine& e) {
            ++playEntries;
            e.CreateObject("PlayStandIn");
        });
        scenes::RegisterMenuScenes(*engine_);
        scenes::StartSceneServices services;
        services.analytics = &sink_;
        services.notice = std::move(notice);
        scenes::BuildStartScene(*engine_, services);
        // The readiness check is a real thread while the clock is virtual: unwaited, a busy
        // machine lets the 30 virtual seconds of a wait pass before the flag is set.
        sink_.WaitForCheck();
    }
    ~MenuGame() {
        engine_.reset();
        sink_.WaitForCheck();
        state::GameConfig::Reset();
        engine::PlayerPrefs::SetCurrent(previousStore_);
    }

    platform::headless::HeadlessPlatform& platform() { return platform_; }
    platform::services::JsonLinesAnalyticsSink& sink() { return sink_; }

    // The analytics log's event names, in order.
    std::vector<std::string> LoggedEvents() {
        std::vector<std::string> names;
        std::ifstream in(sink_.File());
        std::string line;
        while (std::getline(in, line)) names.push_back(nlohmann::json::parse(line).at("name").get<std::string>());
        return names;
    }

    bool OverlayShown() {
        auto* loader = menus::Loader::instance.Get();
        return loader && loader->loading && loader->loading->gameObject().activeInHierarchy();
    }

    int playEntries = 0;

private:
    platform::services::JsonLinesAnalyticsSink sink_;
    engine::Preferences* previousStore_ = nullptr;
};

}  // namespace menus_test
