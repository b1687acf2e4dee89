#pragma once
// Analytics events and the start-up objects of the analytics services.
//
//   GameAnalytics      the four event operations behind GameConfig::LogWin/LogLose/
//                      LogAdsInterstitial/LogAdsReward: event names from the selection,
//                      sent to an analytics sink
//   AnalyticsEvents    the names themselves, as text, for a given selection
//   FirebaseInit       starts the analytics service's dependency check; its continuation, on
//                      a worker thread, enables collection and sets GameConfig::FirebaseReady
//   FBManager, FANInit the two other services' start-up, one log line each on desktop
//
// Names are fixed prefixes and catalogue texts lower-cased (nothing else changed, spaces kept):
//   story    win_story_<week>_<diff>   lose_story_<week>_<song>_<diff>
//            interstitial_story_<week>_<song>_<diff>   reward_story_<week>_<diff>
//   other    win_freeplay_<song>, lose_freeplay_<song>, interstitial_freeplay_<song>,
//            reward_freeplay_<song>   (any mode but 0, the trial's -1 included)
#include <optional>
#include <string>

#include "engine/Object.h"
#include "platform/services/AnalyticsSink.h"
#include "state/GameConfig.h"

namespace ads {

// The event name of each operation for the current selection; nothing when the selection
// lies outside the catalogue.
struct AnalyticsEvents {
    static std::optional<std::string> Win();
    static std::optional<std::string> Lose();
    static std::optional<std::string> AdsInterstitial();
    static std::optional<std::string> AdsReward();
    static constexpr const char* kInstall = "install_custom";
};

class GameAnalytics final : public state::IGameAnalytics {
public:
    explicit GameAnalytics(platform::services::IAnalyticsSink& sink) : sink_(sink) {}
    void LogLose() override { Send(AnalyticsEvents::Lose(), "LogLose"); }
    void LogWin() override { Send(AnalyticsEvents::Win(), "LogWin"); }
    void LogAdsInterstitial() override { Send(AnalyticsEvents::AdsInterstitial(), "LogAdsInterstitial"); }
    void LogAdsReward() override { Send(AnalyticsEvents::AdsReward(), "LogAdsReward"); }

private:
    void Send(const std::optional<std::string>& name, const char* operation);
    platform::services::IAnalyticsSink& sink_;
};

// Start-up objects: plain scene objects whose scene builder hands them the sink.
class FirebaseInit final : public engine::Behaviour {
public:
    platform::services::IAnalyticsSink* analytics = nullptr;   // not owned; null: a service that is absent

protected:
    void Awake() override;
};

class FBManager final : public engine::Behaviour {
protected:
    void Awake() override;
};

class FANInit final : public engine::Behaviour {
protected:
    void Awake() override;
};

}  // namespace ads
