#pragma once
// The ad manager: the game's only way to an ad.
//
//   ShowAdsResult        what a show request reports to its optional result callback
//   AdServices           the services the manager runs on (an engine extension): the ad SDK,
//                        the attribution SDK, the native ad-network module, the ad log, the
//                        configured keys and game id; null forms until the application sets
//                        them
//   IronSourceManager    one persistent instance (IronSourceManager::Instance(engine)):
//     ShowInterstitialAd, ShowRewardedAds      with a placement text and a level for the ad log
//     IsInterstitialAdsAvailable, IsRewardedVideoAvailable, ShowOfferWall
//     SetRemoveInterstitialAds, IsRemovedInterstitialAds
//
// Start-up runs when the host object first becomes active: the SDK is initialised with the
// Android key, a top banner and an interstitial are loaded, the SDK's notifications are
// subscribed, and the offerwall gets the custom parameters "code" and "gameId".
//
// Callbacks. A reward callback runs after the rewarded video has closed, only if the SDK said
// the video earned its reward; when no video is available and the caller allows it, an
// interstitial is shown instead and the reward callback runs when that interstitial closes.
// Every shown ad is written to the telemetry ad log ("unknown" for what the native module
// cannot tell) and its outcome follows when it closes. Log lines begin "[IRON_SOURCE] ".
//
// Main thread only: the SDK's notifications arrive on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/MediationInfo.h"
#include "engine/Engine.h"
#include "platform/services/AdNetworkInfo.h"
#include "platform/services/AdSdk.h"
#include "platform/services/Attribution.h"
#include "telemetry/LogManager.h"
#include "telemetry/Singleton.h"

namespace BrambleSDK::Advertising {

enum class ShowAdsResult : int { OfferWallNotAvailable = 0, AdsNotAvailable = 1, RemovedInterstitial = 2, Success = 3 };

// Where the ad log goes; the telemetry log operations unless replaced.
struct AdLog {
    std::function<void(AdsType, std::string_view adId, std::string_view adSource, std::string_view adName,
                       std::string_view where, int level)>
        logAds = [](AdsType type, std::string_view id, std::string_view source, std::string_view name,
                    std::string_view where, int level) { LogManager::LogAds(type, id, source, name, where, level); };
    std::function<void(AdsStatus)> updateLogAds = [](AdsStatus status) { LogManager::UpdateLogAds(status); };
};

class AdServices final : public engine::IEngineExtension {
public:
    explicit AdServices(engine::Engine&) {}

    platform::services::IAdSdk* adSdk = &nullAdSdk_;
    platform::services::IAttributionSdk* attribution = &nullAttribution_;
    platform::services::INativeAdNetworkModule* nativeModule = &absentModule_;
    AdLog log;
    // Settings of the installation; empty keys are handed on as they are.
    std::string ironSourceKeyAndroid;
    std::string ironSourceKeyIos;
    std::string gameId = "-1";
    // The device's code at the publisher, -1 when none is stored.
    std::function<int()> accountCode;

    // Services this extension keeps alive (the desktop network and its view's helpers).
    std::vector<std::shared_ptr<void>> owned;

    // The banner belongs to the menus: a screen that needs the whole view (the play screen)
    // turns it off while it is up, and the manager's own return of the banner after an ad
    // closes then leaves it off.
    void SetBannerWanted(bool wanted);
    bool BannerWanted() const { return bannerWanted_; }

private:
    bool bannerWanted_ = true;
    platform::services::NullAdSdk nullAdSdk_;
    platform::services::NullAttributionSdk nullAttribution_;
    platform::services::AbsentNativeAdNetworkModule absentModule_;
};

class IronSourceManager final : public Singleton::BSDK_PersistentSingleton<IronSourceManager> {
public:
    static constexpr std::string_view TAG = "[IRON_SOURCE]";
    static constexpr std::string_view AppsflyerVideoAdsTrackKey = "VIDEO";
    static constexpr std::string_view AppsflyerFullscreenAdsTrackKey = "FULLSCREEN";
    static constexpr std::string_view KeyRemovedInterstitialAds = "iron_source_manager_removed_interstitial_ads";

    using Callback = std::function<void()>;
    using ResultCallback = std::function<void(ShowAdsResult)>;

    std::string gameId = "-1";
    std::string ironSourceKeyAndroid;
    std::string ironSourceKeyIos;
    bool _isFinishVideo = false;
    bool _isShowingAds = false;
    bool _offerWallAvailable = false;
    std::map<std::string, std::string> _offerWallCustomParams;
    Callback _onRewardedComplete;
    Callback _onInterstitialClosed;

    void ShowInterstitialAd(Callback onInterstitialClosed, ResultCallback showAdsResult, std::string_view where,
                            int level);
    void ShowRewardedAds(Callback onRewardedComplete, ResultCallback showAdsResult, std::string_view where, int level,
                         bool showRewardInstead);
    bool IsInterstitialAdsAvailable() const;
    bool IsRewardedVideoAvailable() const;
    void ShowOfferWall(ResultCallback result);
    void SetRemoveInterstitialAds(int flag);
    bool IsRemovedInterstitialAds() const { return false; }

    bool StartedUp() const { return startedUp_; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnApplicationPause(bool paused) override;

private:
    void StartUp();
    platform::services::IAdSdk& Sdk() const;
    AdServices& Services() const;
    void SendAttribution(std::string_view prefix, std::string_view key);
    std::optional<AdsInformation> ReadAdsInformation();

    void OnInterstitialOpened();
    void OnInterstitialClosed();
    void OnRewardedVideoOpened();
    void OnRewardedVideoClosed();
    void OnRewardedVideoRewarded();
    void OnOfferwallShowFailed(const platform::services::AdError& error);
    void OnOfferwallAvailable(bool available);

    bool startedUp_ = false;
    // The SDK may outlive this object; its subscriptions check this first.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace BrambleSDK::Advertising
