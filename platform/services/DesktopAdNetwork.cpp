/*
 * Simulates an ad network with four load slots and at most one full-screen ad, all driven by Step.
 * StartLoad sets a slot's countdown, Advance runs it down and rolls for a fill, and the Show
 * methods spend a ready ad by filling showing_, which Step then ages until Close clears it. Init
 * must come first, since loads before it are ignored and Step does nothing but keep its clock.
 * Subscribers are reached through Post, so they never run in the middle of a state change here.
 */
#include "platform/services/DesktopAdNetwork.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace platform::services {

DesktopAdNetwork::DesktopAdNetwork(engine::Engine& engine, DesktopAdOptions options)
    : engine_(engine), options_(options), random_(options.seed != 0 ? options.seed : std::random_device{}()) {
    engine_.AddSystem(engine::FramePhase::Late, *this);
}

DesktopAdNetwork::~DesktopAdNetwork() { engine_.RemoveSystem(*this); }

// Notices capture this, and the queue may still hold them when the network is destroyed. alive_
// holds the only strong reference, so the weak pointer has expired by then and the notice is
// dropped.
template <class F> void DesktopAdNetwork::Post(F notice) {
    std::weak_ptr<int> alive = alive_;
    engine_.mainThread().Post([alive, notice = std::move(notice)]() {
        if (!alive.expired()) notice();
    });
}

void DesktopAdNetwork::Init(const std::string& appKey) {
    if (initialised_) {
        spdlog::warn("ad network: initialised twice; the first key stays");
        return;
    }
    // Set before the loads below, which StartLoad would otherwise refuse. The interstitial and
    // banner wait for their own requests.
    initialised_ = true;
    appKey_ = appKey;
    if (appKey.empty()) spdlog::warn("ad network: no application key configured; serving the game's own ads");
    StartLoad(rewarded_, "rewarded video");
    StartLoad(offerwall_, "offerwall");
}

void DesktopAdNetwork::ValidateIntegration() {
    spdlog::info("ad network: desktop house ads, key {}, load delay {:.2f} s, fill rate {:.2f}, ad length {:.2f} s{}",
                 appKey_.empty() ? "(none)" : "set", options_.loadDelay, options_.fillRate, options_.adLength,
                 options_.autoCloseAfter >= 0 ? ", ads close themselves" : "");
}

void DesktopAdNetwork::StartLoad(Slot& slot, const char* what) {
    if (!initialised_) {
        spdlog::warn("ad network: {} load before Init ignored", what);
        return;
    }
    // Repeated requests neither restart a running countdown nor throw away a ready ad.
    if (slot.state != LoadState::Idle) return;
    slot.state = LoadState::Loading;
    slot.left = std::max(0.0, options_.loadDelay);
}

void DesktopAdNetwork::LoadBanner(BannerSize, BannerPosition position) {
    bannerPosition_ = position;
    StartLoad(banner_, "banner");
}

void DesktopAdNetwork::LoadInterstitial() { StartLoad(interstitial_, "interstitial"); }

bool DesktopAdNetwork::RollFill() {
    // Rates at or beyond the ends are settled without drawing a random number. Between them, a
    // rate of 0.3 fills on a draw of 0.25 and misses on 0.3.
    if (options_.fillRate >= 1) return true;
    if (options_.fillRate <= 0) return false;
    return std::uniform_real_distribution<double>(0, 1)(random_) < options_.fillRate;
}

// Reports the end of a load once, because the slot then leaves Loading; `filled` is written only
// in that case. With 1.0 s left and steps of 0.4 s, the third step finishes the load.
bool DesktopAdNetwork::Advance(Slot& slot, double dt, bool& filled) {
    if (slot.state != LoadState::Loading) return false;
    slot.left -= dt;
    if (slot.left > 0) return false;
    filled = RollFill();
    slot.state = filled ? LoadState::Ready : LoadState::Idle;
    return true;
}

void DesktopAdNetwork::Show(DesktopAdKind kind) {
    // The length is copied, so SetOptions changes it only for later ads, while autoCloseAfter is
    // read afresh in each step. The first serial is 1. Callers check that nothing is showing, as
    // this would overwrite it.
    showing_ = DesktopAdShowing{kind, 0, kind == DesktopAdKind::Offerwall ? 0 : options_.adLength, false, ++shows_};
}

void DesktopAdNetwork::ShowInterstitial() {
    if (showing_) {
        spdlog::warn("ad network: interstitial asked for while another ad is on screen; not shown");
        return;
    }
    if (!IsInterstitialReady()) {
        spdlog::warn("ad network: interstitial asked for but none is ready; not shown");
        return;
    }
    // Showing spends the ad: another interstitial needs a new LoadInterstitial.
    interstitial_.state = LoadState::Idle;
    Show(DesktopAdKind::Interstitial);
    Post([this] { interstitialOpened.Notify(); });
}

void DesktopAdNetwork::ShowRewardedVideo() {
    if (showing_) {
        spdlog::warn("ad network: rewarded video asked for while another ad is on screen; not shown");
        return;
    }
    if (!IsRewardedVideoAvailable()) {
        spdlog::warn("ad network: rewarded video asked for but none is available; not shown");
        return;
    }
    // The slot stays Idle while the video is on screen; Close starts the next load.
    rewarded_.state = LoadState::Idle;
    Show(DesktopAdKind::RewardedVideo);
    Post([this] { rewardedVideoOpened.Notify(); });
}

void DesktopAdNetwork::ShowOfferwall() {
    // Availability is tested first, so code 520 is reported even when another ad is also showing.
    if (!offerwallAvailable_) {
        Post([this] { offerwallShowFailed.Notify(AdError{520, "Offerwall is not available"}); });
        return;
    }
    if (showing_) {
        Post([this] { offerwallShowFailed.Notify(AdError{521, "Another ad is on screen"}); });
        return;
    }
    Show(DesktopAdKind::Offerwall);
}

bool DesktopAdNetwork::Close() {
    if (!showing_) return false;
    // Copied out because reset destroys the showing. No reward is decided here: Step has already
    // posted it if the video ran long enough.
    const DesktopAdKind kind = showing_->kind;
    showing_.reset();
    switch (kind) {
        case DesktopAdKind::Interstitial:
            Post([this] { interstitialClosed.Notify(); });
            break;
        case DesktopAdKind::RewardedVideo:
            Post([this] { rewardedVideoClosed.Notify(); });
            StartLoad(rewarded_, "rewarded video");
            break;
        case DesktopAdKind::Offerwall:
        case DesktopAdKind::None:
            break;
    }
    return true;
}

void DesktopAdNetwork::Step(engine::Engine& engine) {
    const double now = engine.time().unscaledTime();
    // The first step has no earlier time to measure from and counts as zero.
    const double dt = lastNow_ < 0 ? 0 : std::max(0.0, now - lastNow_);
    // Updated even while paused, so the pause is not charged to a countdown afterwards: paused
    // from 10 s to 70 s, the first step after resuming adds one frame, not a minute.
    lastNow_ = now;
    if (paused_ || !initialised_) return;

    bool filled = false;
    // A missed interstitial stays Idle until asked for again, unlike the other three slots, which
    // start a new countdown.
    if (Advance(interstitial_, dt, filled) && !filled) spdlog::info("ad network: interstitial load found no fill");
    if (Advance(rewarded_, dt, filled) && !filled) {
        spdlog::info("ad network: rewarded video load found no fill; trying again");
        StartLoad(rewarded_, "rewarded video");
    }
    if (Advance(banner_, dt, filled) && !filled) StartLoad(banner_, "banner");
    if (Advance(offerwall_, dt, filled)) {
        if (filled) {
            offerwallAvailable_ = true;
            Post([this] { offerwallAvailabilityChanged.Notify(true); });
        } else {
            StartLoad(offerwall_, "offerwall");
        }
    }
    // Ready slots stay Ready; the offerwall needs no slot once it is available.
    if (offerwall_.state == LoadState::Ready) offerwall_.state = LoadState::Idle, offerwall_.left = 0;

    if (!showing_) return;
    showing_->elapsed += dt;
    // rewardEarned limits the reward to one per showing, although this condition stays true for
    // the rest of the time on screen.
    if (showing_->kind == DesktopAdKind::RewardedVideo && !showing_->rewardEarned &&
        showing_->elapsed >= showing_->length) {
        showing_->rewardEarned = true;
        Post([this] { rewardedVideoRewarded.Notify(AdPlacement{}); });
    }
    // Kept after the reward test: with both times at 5 s, the reward is posted before the closed
    // notice. With autoCloseAfter at 3 s and a 5 s video, it closes unpaid.
    if (options_.autoCloseAfter >= 0 && showing_->elapsed >= options_.autoCloseAfter) Close();
}

}  // namespace platform::services
