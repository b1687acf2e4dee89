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
#include "engine/UI.h"
#include "menus/Loader.h"
#include "menus/MenuAudio.h"
#include "platform/headless/HeadlessPlatform.h"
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
class MenuGame {
public:
    explicit MenuGame(engine::Preferences& store, const std::filesystem::path& dataFolder)
        : sink_(dataFolder / services::JsonLinesAnalyticsSink::kFileName) {
        previousStore_ = engine::PlayerPrefs::SetCurrent(&store);
        GameConfig::Reset();
        GameConfig::_showTutorial = 0;
        engine_ = std::make_unique<engine::Engine>(platform_);
        engine_->scenes().RegisterScene("PlayScene", [this](engine::Engine& e) {
            ++playEntries;
            e.CreateObject("PlayStandIn");
        });
        scenes::RegisterMenuScenes(*engine_);
        scenes::StartSceneServices services;
        services.analytics = &sink_;
        scenes::BuildStartScene(*engine_, services);
    }
    ~MenuGame() {
        engine_.reset();
        sink_.WaitForCheck();
        GameConfig::Reset();
        engine::PlayerPrefs::SetCurrent(previousStore_);
    }

    engine::Engine& engine() { return *engine_; }
    headless::HeadlessPlatform& platform() { return platform_; }
    services::JsonLinesAnalyticsSink& sink() { return sink_; }
    std::string Scene() const { return engine_->scenes().ActiveSceneName(); }

    void Frame() { engine_->Frame(); }
    void RunFor(double seconds) {
        const double end = platform_.Now() + seconds;
        while (platform_.Now() < end) Frame();
    }
    // Frames until `done` holds or `limit` seconds of virtual time pass; false on the limit.
    template <class F> bool RunUntil(F done, double limit = 30) {
        const double end = platform_.Now() + limit;
        while (!done()) {
            if (platform_.Now() >= end) return false;
            Frame();
        }
        return true;
    }
    bool RunUntilScene(const std::string& name, double limit = 30) {
        return RunUntil([&] { return Scene() == name; }, limit);
    }

    engine::GameObject* Find(const std::string& name) { return engine_->FindObject(name); }
    template <class T> T* Get(const std::string& name) {
        auto* object = Find(name);
        return object ? object->GetComponent<T>() : nullptr;
    }
    std::string TextOf(const std::string& name) {
        auto* text = Get<engine::Text>(name);
        return text ? text->text : "<no label " + name + ">";
    }
    bool Shown(const std::string& name) {
        auto* object = Find(name);
        return object && object->activeInHierarchy();
    }

    // A press and a lift on the named object's position, delivered over the next frames.
    void Tap(const std::string& name) {
        auto* object = Find(name);
        ASSERT_NE(object, nullptr) << name;
        const engine::Vec2 at = object->transform.position().xy();
        const double now = platform_.Now();
        platform_.PointerDown(at, now + 0.001);
        platform_.PointerUp(at, now + 0.040);
        RunFor(0.08);
    }

    // The analytics log's event names, in order.
    std::vector<std::string> LoggedEvents() {
        std::vector<std::string> names;
        std::ifstream in(sink_.File());
        std::string line;
        while (std::getline(in, line)) names.push_back(nlohmann::json::parse(line).at("name").get<std::string>());
        return names;
    }

    bool OverlayShown() {
        auto* loader = Loader::instance.Get();
        return loader && loader->loading && loader->loading->gameObject().activeInHierarchy();
    }

    int playEntries = 0;

private:
    headless::HeadlessPlatform platform_;
    services::JsonLinesAnalyticsSink sink_;
    std::unique_ptr<engine::Engine> engine_;
    engine::Preferences* previousStore_ = nullptr;
};

}  // namespace menus_test
