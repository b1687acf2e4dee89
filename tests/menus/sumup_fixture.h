#pragma once
// The whole game on the headless backend for the result screens, the end of play and the
// freeplay list: the real start scene (with the ad manager and the desktop ad network and its
// view), the real play, freeplay and menu scenes, an autoplay source, the analytics events and
// the ad log recorded. Ads are closed the way a player does: a scripted tap on their close
// control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ads/DesktopAds.h"
#include "ads/IronSourceManager.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/UI.h"
#include "gameplay/Autoplay.h"
#include "gameplay/PlaySceneMediator.h"
#include "headless_game.h"
#include "menus/SumupMediator.h"
#include "scenes/FreeplayScene.h"
#include "scenes/MenuScenes.h"
#include "scenes/PlayScene.h"
#include "scenes/ResultOverlays.h"
#include "state/GameConfig.h"
#include "state/Utils.h"

namespace sumup_test {

struct AdLogLine {
    AdsType type;
    std::string where;
    int level;
    bool operator==(const AdLogLine&) const = default;
};

// The four analytics operations, by event name.
class RecordingAnalytics final : public state::IGameAnalytics {
public:
    std::vector<std::string> events;
    void LogLose() override { events.push_back("lose"); }
    void LogWin() override { events.push_back("win"); }
    void LogAdsInterstitial() override { events.push_back("interstitial"); }
    void LogAdsReward() override { events.push_back("reward"); }
};

struct FlowOptions {
    platform::services::DesktopAdOptions ads{.loadDelay = 0.5, .fillRate = 1.0, .adLength = 2.0, .seed = 3};
    int showTutorial = 0;
};

class FlowGame : public menus_test::HeadlessGame {
public:
    explicit FlowGame(engine::Preferences& store, FlowOptions options = {})
        : HeadlessGame({.condition = 400, .scene = 60}) {
        previousStore_ = engine::PlayerPrefs::SetCurrent(&store);
        state::GameConfig::Reset();
        state::GameConfig::_showTutorial = options.showTutorial;
        store.SetInt("ShowTutorial", options.showTutorial);   // the start screen reads it back
        state::GameConfig::SetAnalytics(&analytics);
        engine_ = std::make_unique<engine::Engine>(platform_);
        auto& services = engine_->Extension<BrambleSDK::Advertising::AdServices>();
        services.accountCode = [] { return -1; };
        services.log.logAds = [this](AdsType type, std::string_view, std::string_view, std::string_view,
                                     std::string_view where, int level) {
            adLog.push_back({type, std::string(where), level});
        };
        services.log.updateLogAds = [this](AdsStatus status) { adUpdates.push_back(status); };
        ads::DesktopAdsConfig config;
        config.network = options.ads;
        network = &ads::InstallDesktopAds(*engine_, config);

        scenes::RegisterPlayScene(*engine_);
        scenes::RegisterFreeplayScene(*engine_);
        scenes::RegisterMenuScenes(*engine_);
        // The result overlays alone, for stories that start at a result screen.
        engine_->scenes().RegisterScene("SumupOnly", [](engine::Engine& e) {
            auto& root = e.CreateObject("SumupOnly");
            scenes::BuildResultOverlays(e, root, nullptr, nullptr);
        });
        SetAutoplay("perfect");
        scenes::StartSceneServices start;
        start.hosts.push_back([](engine::Engine& e) { ads::BuildAdHosts(e); });
        scenes::BuildStartScene(*engine_, start);
    }
    ~FlowGame() {
        engine_.reset();
        state::GameConfig::SetAnalytics(nullptr);
        state::GameConfig::Reset();
        engine::PlayerPrefs::SetCurrent(previousStore_);
    }

    void SetAutoplay(const char* mode) { engine_->Extension<gameplay::AutoplaySource>().mode = *gameplay::AutoplayMode::Parse(mode); }

    // The start screen's way to the mode select screen, then a scene of the test's choice.
    void Enter(const std::string& scene) {
        ASSERT_TRUE(RunUntilScene("SelectModeScene"));
        engine_->scenes().LoadSceneAsync(scene);
        Frame();
        ASSERT_EQ(Scene(), scene);
    }

    // From the mode select screen into a play of the given selection (loaded on the next frame).
    void EnterPlay(int mode, int week, int song = 0) {
        Enter("SelectModeScene");
        state::GameConfig::SelectingMode = mode;
        state::GameConfig::SelectingWeek = week;
        state::GameConfig::SelectingSong = song;
        engine_->scenes().LoadSceneAsync("PlayScene");
    }

    menus::SumupMediator* Sumup() { return Get<menus::SumupMediator>("Sumup"); }
    gameplay::PlaySceneMediator* Play() { return Get<gameplay::PlaySceneMediator>("PlayScene"); }
    bool AdShown() { return network->Showing().has_value(); }
    bool WaitForAd(double limit = 30) { return RunUntil([&] { return AdShown(); }, limit); }
    // The player taps the ad's close control after `watchSeconds` of it.
    void CloseAdAfter(double watchSeconds) {
        ASSERT_TRUE(WaitForAd());
        RunFor(watchSeconds);
        Tap("AdClose");
        ASSERT_FALSE(AdShown());
        RunFor(0.1);   // the close notice arrives through the main-thread queue
    }

    std::vector<AdLogLine> adLog;
    std::vector<AdsStatus> adUpdates;
    RecordingAnalytics analytics;
    platform::services::DesktopAdNetwork* network = nullptr;

private:
    engine::Preferences* previousStore_ = nullptr;
};

inline int Stored(const std::string& key) { return engine::PlayerPrefs::GetInt(key, 0); }

}  // namespace sumup_test
