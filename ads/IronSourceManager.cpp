/*
 * Runs the game's ads through an ad SDK: starts it, shows ads on request, and turns its events
 * into caller callbacks, attribution events and ad log entries. The SDK, the attribution target,
 * the log and the default keys come from the AdServices extension, which must be filled before the
 * manager starts. A show method stores the caller's callback, and the matching close event runs it
 * later. For a rewarded video the reward event must have come first. A full-screen ad hides the
 * banner, and its close event brings it back if AdServices still wants it.
 */
#include "ads/IronSourceManager.h"

#include <spdlog/spdlog.h>

#include <cctype>

#include "engine/Preferences.h"
#include "telemetry/Account.h"

namespace BrambleSDK::Advertising {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Null and empty both become "unknown". The view points into the caller's string, so that string
// must live until the view has been used.
std::string_view OrUnknown(const std::string* text) {
    return text && !text->empty() ? std::string_view(*text) : std::string_view("unknown");
}

}  // namespace

// The wish is remembered apart from what is on screen, so the close handlers can tell whether to
// bring back a banner that an ad has hidden.
void AdServices::SetBannerWanted(bool wanted) {
    bannerWanted_ = wanted;
    if (wanted) adSdk->DisplayBanner();
    else adSdk->HideBanner();
}

AdServices& IronSourceManager::Services() const { return engine().Extension<AdServices>(); }

// Dereferenced without a check, so adSdk has to be set before the manager starts up.
platform::services::IAdSdk& IronSourceManager::Sdk() const { return *Services().adSdk; }

void IronSourceManager::Awake() {
    BSDK_PersistentSingleton::Awake();
    if (gameObject().IsDestroying()) return;   // a later copy: the first manager stays
    const AdServices& config = Services();
    // Values already set on the component win, and AdServices only fills the gaps. For gameId the
    // unset value is "-1", not an empty text.
    if (ironSourceKeyAndroid.empty()) ironSourceKeyAndroid = config.ironSourceKeyAndroid;
    if (ironSourceKeyIos.empty()) ironSourceKeyIos = config.ironSourceKeyIos;
    if (gameId == "-1") gameId = config.gameId;
}

void IronSourceManager::OnEnable() {
    // Start-up runs once per manager: a second run after disabling and enabling would subscribe
    // again, and each SDK event would then be handled twice.
    if (startedUp_ || gameObject().IsDestroying()) return;
    startedUp_ = true;
    StartUp();
}

void IronSourceManager::StartUp() {
    platform::services::IAdSdk& sdk = Sdk();
    // This desktop build stands in for the Android one, so the Android key is the one used.
    sdk.Init(ironSourceKeyAndroid);
    sdk.ValidateIntegration();
    sdk.LoadBanner(platform::services::BannerSize::Banner, platform::services::BannerPosition::Top);
    sdk.LoadInterstitial();

    // The SDK may keep these handlers longer than the manager exists. They hold only a weak
    // pointer to lifetime_, and once it has expired they return without touching `this`.
    std::weak_ptr<int> alive = lifetime_;
    auto guard = [alive, this](auto member) {
        return [alive, this, member](auto&&... args) {
            if (!alive.expired()) (this->*member)(std::forward<decltype(args)>(args)...);
        };
    };
    sdk.interstitialOpened.Subscribe(guard(&IronSourceManager::OnInterstitialOpened));
    sdk.interstitialClosed.Subscribe(guard(&IronSourceManager::OnInterstitialClosed));
    sdk.rewardedVideoOpened.Subscribe(guard(&IronSourceManager::OnRewardedVideoOpened));
    sdk.rewardedVideoClosed.Subscribe(guard(&IronSourceManager::OnRewardedVideoClosed));
    sdk.rewardedVideoRewarded.Subscribe([alive, this](const platform::services::AdPlacement&) {
        if (!alive.expired()) OnRewardedVideoRewarded();
    });
    sdk.offerwallShowFailed.Subscribe([alive, this](const platform::services::AdError& error) {
        if (!alive.expired()) OnOfferwallShowFailed(error);
    });
    sdk.offerwallAvailabilityChanged.Subscribe([alive, this](bool available) {
        if (!alive.expired()) OnOfferwallAvailable(available);
    });

    const AdServices& config = Services();
    const int code = config.accountCode ? config.accountCode() : AccountManager::Instance().Code();
    // Cleared first because emplace leaves an existing key unchanged, which would keep an old code
    // or game id.
    _offerWallCustomParams.clear();
    _offerWallCustomParams.emplace("code", std::to_string(code));
    _offerWallCustomParams.emplace("gameId", gameId);
    sdk.SetOfferwallCustomParams(_offerWallCustomParams);
    sdk.SetClientSideCallbacks(false);
}

void IronSourceManager::OnApplicationPause(bool paused) { Sdk().OnApplicationPause(paused); }

bool IronSourceManager::IsInterstitialAdsAvailable() const { return Sdk().IsInterstitialReady(); }

bool IronSourceManager::IsRewardedVideoAvailable() const { return Sdk().IsRewardedVideoAvailable(); }

std::optional<AdsInformation> IronSourceManager::ReadAdsInformation() {
    // A failed lookup must not interrupt showing an ad: any exception ends here as an empty
    // result, and the log entry then carries "unknown".
    try {
        return MediationInfo::GetAvailableAdsInformation(*Services().nativeModule);
    } catch (...) {
        spdlog::error("{} Get Ads Information Failed", TAG);
        return std::nullopt;
    }
}

void IronSourceManager::ShowInterstitialAd(Callback onInterstitialClosed, ResultCallback showAdsResult,
                                           std::string_view where, int level) {
    platform::services::IAdSdk& sdk = Sdk();
    // With no ad ready the caller is told so and a load is started for a later attempt. The close
    // callback is neither stored nor run in this case.
    if (!sdk.IsInterstitialReady()) {
        if (showAdsResult) showAdsResult(ShowAdsResult::AdsNotAvailable);
        sdk.LoadInterstitial();
        return;
    }
    // Hidden directly through the SDK, not through SetBannerWanted, so the stored wish survives
    // and OnInterstitialClosed can restore the banner.
    sdk.HideBanner();
    sdk.ShowInterstitial();
    _onInterstitialClosed = std::move(onInterstitialClosed);
    if (_isShowingAds) return;

    const auto info = ReadAdsInformation();
    if (showAdsResult) showAdsResult(ShowAdsResult::Success);
    const std::string* id = info ? &info->Id : nullptr;
    const std::string* name = info ? &info->Name : nullptr;
    Services().log.logAds(AdsType::Interstitial, OrUnknown(id), OrUnknown(name), OrUnknown(name), where, level);
}

void IronSourceManager::ShowRewardedAds(Callback onRewardedComplete, ResultCallback showAdsResult,
                                        std::string_view where, int level, bool showRewardInstead) {
    platform::services::IAdSdk& sdk = Sdk();
    if (!sdk.IsRewardedVideoAvailable()) {
        if (showRewardInstead) {
            spdlog::info("{} Reward not available, show Interstitial instead", TAG);
            // The reward callback becomes the interstitial's close callback, so here closing the
            // ad is enough to run it and no reward event is needed.
            ShowInterstitialAd(std::move(onRewardedComplete), std::move(showAdsResult), where, level);
        } else if (showAdsResult) {
            showAdsResult(ShowAdsResult::AdsNotAvailable);
        }
        return;
    }
    _onRewardedComplete = std::move(onRewardedComplete);
    // Cleared before each show; otherwise a reward earned in an earlier video would count for this
    // one even if the player closes it early.
    _isFinishVideo = false;
    sdk.HideBanner();
    sdk.ShowRewardedVideo();
    if (_isShowingAds) return;

    const auto info = ReadAdsInformation();
    if (showAdsResult) showAdsResult(ShowAdsResult::Success);
    const std::string* id = info ? &info->Id : nullptr;
    const std::string* detail = info ? &info->Detail : nullptr;
    const std::string* name = info ? &info->Name : nullptr;
    Services().log.logAds(AdsType::RewardedVideo, OrUnknown(id), OrUnknown(detail), OrUnknown(name), where, level);
}

void IronSourceManager::ShowOfferWall(ResultCallback result) {
    // This flag follows the SDK's availability event; the SDK is not asked again here.
    if (!_offerWallAvailable) {
        spdlog::info("{} Offerwall not available", TAG);
        if (result) result(ShowAdsResult::OfferWallNotAvailable);
        return;
    }
    Sdk().ShowOfferwall();
}

void IronSourceManager::SetRemoveInterstitialAds(int flag) {
    engine::PlayerPrefs::SetInt(KeyRemovedInterstitialAds, flag);
}

void IronSourceManager::SendAttribution(std::string_view prefix, std::string_view key) {
    // Only the event name is lower-cased: prefix "af_ad_opened_" with a key such as "Video" gives
    // "af_ad_opened_video", while af_type keeps "Video".
    Services().attribution->SendEvent(std::string(prefix) + Lower(key), {{"af_type", std::string(key)}});
}

void IronSourceManager::OnInterstitialOpened() {
    SendAttribution("af_ad_opened_", AppsflyerFullscreenAdsTrackKey);
    _isShowingAds = true;
}

void IronSourceManager::OnInterstitialClosed() {
    // Cleared before the callback runs, so an ad started from inside the callback does not find
    // the closed one still marked as showing.
    _isShowingAds = false;
    platform::services::IAdSdk& sdk = Sdk();
    if (Services().BannerWanted()) sdk.DisplayBanner();
    sdk.LoadInterstitial();
    SendAttribution("af_ad_complete_", AppsflyerFullscreenAdsTrackKey);
    if (_onInterstitialClosed) {
        const Callback run = _onInterstitialClosed;   // it may replace itself while it runs
        run();
    }
    Services().log.updateLogAds(AdsStatus::Success);
}

void IronSourceManager::OnRewardedVideoOpened() {
    SendAttribution("af_ad_opened_", AppsflyerVideoAdsTrackKey);
    _isShowingAds = true;
}

// Only notes the reward; the caller's callback waits for the close event, so the player is back in
// the game when it runs.
void IronSourceManager::OnRewardedVideoRewarded() { _isFinishVideo = true; }

void IronSourceManager::OnRewardedVideoClosed() {
    _isShowingAds = false;
    if (Services().BannerWanted()) Sdk().DisplayBanner();
    // Closed without a reward: the log entry is marked as failed, and neither the callback nor the
    // completion event follows.
    if (!_isFinishVideo) {
        Services().log.updateLogAds(AdsStatus::Fail);
        return;
    }
    if (_onRewardedComplete) {
        // Run from a copy, since the callback may start another rewarded ad, which assigns
        // _onRewardedComplete while the call is still in progress.
        const Callback run = _onRewardedComplete;
        run();
    }
    SendAttribution("af_ad_complete_", AppsflyerVideoAdsTrackKey);
    Services().log.updateLogAds(AdsStatus::Success);
}

void IronSourceManager::OnOfferwallShowFailed(const platform::services::AdError& error) {
    spdlog::error("{} {}", TAG, error.description);
}

void IronSourceManager::OnOfferwallAvailable(bool available) { _offerWallAvailable = available; }

}  // namespace BrambleSDK::Advertising
