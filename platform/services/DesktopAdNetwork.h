#pragma once
// The desktop's ad network: house ads of the game itself, served with the timing and the
// misses of a real network so that every path of the ad flows can be played.
//
//   DesktopAdOptions   load delay, fill rate, ad length, optional self-closing, random seed
//   DesktopAdNetwork   an IAdSdk stepped by the engine once per frame on real time:
//     interstitial     loaded on request: ready `loadDelay` seconds later when the fill roll
//                      succeeds, else not ready until the next request
//     rewarded video   loads itself after Init and after each show; a missed fill tries again
//                      after another `loadDelay`
//     banner           loaded once at the requested position, shown while not hidden and no
//                      full-screen ad is up; a missed fill tries again
//     offerwall        becomes available (a notification) once a load succeeds
//     Showing()        the ad on screen now, for the view that draws it
//     Close()          the player's close control (or a script): the ad goes away; a rewarded
//                      video pays only if it ran its full `adLength` before that
//
// Time is the engine's real time and stops while the application is paused (the pause state
// the ad manager passes on). Notifications are posted to the engine's main-thread queue, so
// they reach subscribers at the start of a later frame, never inside the call that caused them.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "engine/Engine.h"
#include "platform/services/AdSdk.h"

namespace platform::services {

struct DesktopAdOptions {
    double loadDelay = 1.0;        // seconds from a load request to a filled (or missed) ad
    double fillRate = 1.0;         // 0..1: share of loads that get an ad
    double adLength = 5.0;         // seconds a video runs before its reward is earned
    double autoCloseAfter = -1;    // >= 0: a shown ad closes itself after this many seconds
    std::uint32_t seed = 0;        // fill rolls; 0 picks a random seed
};

enum class DesktopAdKind { None, Interstitial, RewardedVideo, Offerwall };

struct DesktopAdShowing {
    DesktopAdKind kind = DesktopAdKind::None;
    double elapsed = 0;            // seconds on screen, pauses excluded
    double length = 0;             // the video's length (0 for the offerwall)
    bool rewardEarned = false;     // a rewarded video that ran to its end
    std::uint64_t serial = 0;      // counts shows since start: the view picks its card by it
};

class DesktopAdNetwork final : public IAdSdk, public engine::IFrameSystem {
public:
    DesktopAdNetwork(engine::Engine& engine, DesktopAdOptions options);
    ~DesktopAdNetwork() override;
    DesktopAdNetwork(const DesktopAdNetwork&) = delete;
    DesktopAdNetwork& operator=(const DesktopAdNetwork&) = delete;

    void Init(const std::string& appKey) override;
    void ValidateIntegration() override;
    void LoadBanner(BannerSize size, BannerPosition position) override;
    void HideBanner() override { bannerHidden_ = true; }
    void DisplayBanner() override { bannerHidden_ = false; }
    void LoadInterstitial() override;
    bool IsInterstitialReady() const override { return interstitial_.state == LoadState::Ready; }
    void ShowInterstitial() override;
    bool IsRewardedVideoAvailable() const override { return rewarded_.state == LoadState::Ready; }
    void ShowRewardedVideo() override;
    void ShowOfferwall() override;
    void OnApplicationPause(bool paused) override { paused_ = paused; }
    void SetOfferwallCustomParams(const AdCustomParams& params) override { customParams_ = params; }
    void SetClientSideCallbacks(bool enabled) override { clientSideCallbacks_ = enabled; }

    // The view's side.
    const std::optional<DesktopAdShowing>& Showing() const { return showing_; }
    bool Close();   // false when nothing is showing
    bool BannerShown() const { return banner_.state == LoadState::Ready && !bannerHidden_ && !showing_; }
    std::optional<BannerPosition> BannerPositionLoaded() const { return bannerPosition_; }

    bool Initialised() const { return initialised_; }
    const std::string& AppKey() const { return appKey_; }
    const AdCustomParams& CustomParams() const { return customParams_; }
    bool ClientSideCallbacks() const { return clientSideCallbacks_; }
    bool OfferwallAvailable() const { return offerwallAvailable_; }
    bool Paused() const { return paused_; }
    const DesktopAdOptions& Options() const { return options_; }
    void SetOptions(const DesktopAdOptions& options) { options_ = options; }

    void Step(engine::Engine& engine) override;

private:
    enum class LoadState { Idle, Loading, Ready };
    struct Slot {
        LoadState state = LoadState::Idle;
        double left = 0;   // seconds until the load finishes
    };

    void StartLoad(Slot& slot, const char* what);
    // Advances a loading slot; true when its load finished this step (`filled` says how).
    bool Advance(Slot& slot, double dt, bool& filled);
    bool RollFill();
    void Show(DesktopAdKind kind);
    template <class F> void Post(F notice);

    engine::Engine& engine_;
    DesktopAdOptions options_;
    std::mt19937 random_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);   // posted notices check it
    double lastNow_ = -1;
    bool initialised_ = false;
    bool paused_ = false;
    bool clientSideCallbacks_ = true;
    std::string appKey_;
    AdCustomParams customParams_;

    Slot interstitial_;
    Slot rewarded_;
    Slot banner_;
    Slot offerwall_;
    bool offerwallAvailable_ = false;
    bool bannerHidden_ = false;
    std::optional<BannerPosition> bannerPosition_;
    std::optional<DesktopAdShowing> showing_;
    std::uint64_t shows_ = 0;
};

}  // namespace platform::services
