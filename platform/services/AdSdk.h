#pragma once
// The ad-mediation service as the game sees it: interstitials, rewarded videos, a banner and
// an offerwall, with the notifications it sends back.
//
//   AdNotification<Args...>   a list of subscribers to one kind of notice
//   AdPlacement, AdError      what a reward notice and an offerwall failure carry
//   BannerSize, BannerPosition
//   IAdSdk                    the seam: operations the ad manager calls, notifications it
//                             subscribes to
//   NullAdSdk                 never has an ad; the offerwall reports that it cannot show
//
// Notifications always arrive on the main thread; an implementation that learns of an event
// elsewhere hands it to the main thread first. Subscribers run in the order they subscribed.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::services {

template <class... Args> class AdNotification {
public:
    using Subscriber = std::function<void(Args...)>;
    void Subscribe(Subscriber subscriber) { subscribers_.push_back(std::move(subscriber)); }
    void Clear() { subscribers_.clear(); }
    std::size_t SubscriberCount() const { return subscribers_.size(); }
    void Notify(Args... args) const {
        // A subscriber may subscribe another while we run: work on a copy.
        const auto snapshot = subscribers_;
        for (const auto& s : snapshot)
            if (s) s(args...);
    }

private:
    std::vector<Subscriber> subscribers_;
};

struct AdPlacement {
    std::string placementName = "DefaultRewardedVideo";
    std::string rewardName = "Coins";
    int rewardAmount = 1;
};

struct AdError {
    int code = 0;
    std::string description;
};

enum class BannerSize { Banner };          // the standard 320 x 50 banner
enum class BannerPosition { Top, Bottom };

using AdCustomParams = std::map<std::string, std::string>;

class IAdSdk {
public:
    virtual ~IAdSdk() = default;

    virtual void Init(const std::string& appKey) = 0;
    virtual void ValidateIntegration() = 0;
    virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
    virtual void HideBanner() = 0;
    virtual void DisplayBanner() = 0;
    virtual void LoadInterstitial() = 0;
    virtual bool IsInterstitialReady() const = 0;
    virtual void ShowInterstitial() = 0;
    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo() = 0;
    virtual void ShowOfferwall() = 0;
    virtual void OnApplicationPause(bool paused) = 0;
    virtual void SetOfferwallCustomParams(const AdCustomParams& params) = 0;
    virtual void SetClientSideCallbacks(bool enabled) = 0;

    AdNotification<> interstitialOpened;
    AdNotification<> interstitialClosed;
    AdNotification<> rewardedVideoOpened;
    AdNotification<> rewardedVideoClosed;
    AdNotification<const AdPlacement&> rewardedVideoRewarded;
    AdNotification<const AdError&> offerwallShowFailed;
    AdNotification<bool> offerwallAvailabilityChanged;
};

class NullAdSdk final : public IAdSdk {
public:
    void Init(const std::string&) override {}
    void ValidateIntegration() override {}
    void LoadBanner(BannerSize, BannerPosition) override {}
    void HideBanner() override {}
    void DisplayBanner() override {}
    void LoadInterstitial() override {}
    bool IsInterstitialReady() const override { return false; }
    void ShowInterstitial() override {}
    bool IsRewardedVideoAvailable() const override { return false; }
    void ShowRewardedVideo() override {}
    void ShowOfferwall() override { offerwallShowFailed.Notify(AdError{510, "No ad service on this platform"}); }
    void OnApplicationPause(bool) override {}
    void SetOfferwallCustomParams(const AdCustomParams&) override {}
    void SetClientSideCallbacks(bool) override {}
};

}  // namespace platform::services
