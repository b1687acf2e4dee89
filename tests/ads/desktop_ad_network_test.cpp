// The desktop ad network: load delays, fills and misses, shows and closes, notifications that
// arrive on later frames through the main-thread queue, and the pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/services/DesktopAdNetwork.h"

using platform::services::DesktopAdKind;
using platform::services::DesktopAdNetwork;
using platform::services::DesktopAdOptions;

namespace {

// Runs the network on a headless engine with frames of 0.05 seconds and collects its notifications
// as text in order of arrival. The platform is declared before the engine that refers to it, so it
// is destroyed after it; each test's network is a local and goes before both.
class DesktopAdNetworkTest : public ::testing::Test {
protected:
    platform::headless::HeadlessPlatform platform{platform::headless::HeadlessOptions{.frameLength = 0.05}};
    engine::Engine engine{platform};
    std::vector<std::string> notices;

    std::unique_ptr<DesktopAdNetwork> Make(DesktopAdOptions options) {
        auto network = std::make_unique<DesktopAdNetwork>(engine, options);
        auto& n = *network;
        n.interstitialOpened.Subscribe([this] { notices.push_back("interstitial opened"); });
        n.interstitialClosed.Subscribe([this] { notices.push_back("interstitial closed"); });
        n.rewardedVideoOpened.Subscribe([this] { notices.push_back("video opened"); });
        n.rewardedVideoClosed.Subscribe([this] { notices.push_back("video closed"); });
        n.rewardedVideoRewarded.Subscribe([this](const platform::services::AdPlacement&) { notices.push_back("video rewarded"); });
        n.offerwallShowFailed.Subscribe(
            [this](const platform::services::AdError& e) { notices.push_back("offerwall failed: " + e.description); });
        n.offerwallAvailabilityChanged.Subscribe(
            [this](bool on) { notices.push_back(std::string("offerwall available ") + (on ? "yes" : "no")); });
        // Init comes after the subscriptions, so that no notification it leads to can be missed.
        n.Init("0a1b2c3d");
        return network;
    }
    // Plays whole frames until the engine's clock has moved on by at least this much, so it may
    // overshoot by part of a frame. The tests keep their waits clear of the exact delay for that
    // reason.
    void Run(double seconds) {
        const double end = engine.time().realtimeSinceStartup() + seconds;
        while (engine.time().realtimeSinceStartup() < end) engine.Frame();
    }
    std::vector<std::string> Take() { return std::exchange(notices, {}); }
};

}  // namespace

TEST_F(DesktopAdNetworkTest, InterstitialIsReadyOnlyAfterItsLoadDelay) {
    auto network = Make({.loadDelay = 1.0, .fillRate = 1.0});
    // Twice the load delay passes without a request, which tells an interstitial apart from the
    // videos that load themselves.
    Run(2);
    EXPECT_FALSE(network->IsInterstitialReady()) << "an interstitial loads only on request";
    network->LoadInterstitial();
    // 0.8 is short of the 1.0 delay; the 0.4 that follows brings the wait to 1.2, just past it.
    Run(0.8);
    EXPECT_FALSE(network->IsInterstitialReady());
    Run(0.4);
    EXPECT_TRUE(network->IsInterstitialReady());
}

TEST_F(DesktopAdNetworkTest, InterstitialShowAndCloseNotifyOnLaterFrames) {
    auto network = Make({.loadDelay = 0.1, .fillRate = 1.0});
    network->LoadInterstitial();
    Run(0.5);
    // Drops the notices from loading, such as the offerwall becoming available, so that the exact
    // comparisons below see only the show and the close.
    Take();
    network->ShowInterstitial();
    EXPECT_TRUE(Take().empty()) << "nothing is delivered inside the call";
    ASSERT_TRUE(network->Showing());
    EXPECT_EQ(network->Showing()->kind, DesktopAdKind::Interstitial);
    EXPECT_FALSE(network->IsInterstitialReady()) << "a shown interstitial is used up";
    engine.Frame();
    EXPECT_EQ(Take(), std::vector<std::string>{"interstitial opened"});

    // The comparison after the close proves this: a second "interstitial opened" would appear
    // there beside the closed notice.
    network->ShowInterstitial();   // a second request while one is up shows nothing
    EXPECT_TRUE(network->Close());
    EXPECT_FALSE(network->Showing());
    engine.Frame();
    EXPECT_EQ(Take(), std::vector<std::string>{"interstitial closed"});
    EXPECT_FALSE(network->Close());
}

TEST_F(DesktopAdNetworkTest, RewardedVideoPaysOnlyWhenWatchedToTheEnd) {
    auto network = Make({.loadDelay = 0.2, .fillRate = 1.0, .adLength = 3.0});
    Run(0.5);
    ASSERT_TRUE(network->IsRewardedVideoAvailable()) << "videos load themselves after Init";
    Take();

    network->ShowRewardedVideo();
    // Closed after 1 of the 3 seconds, so the notices below hold no reward.
    Run(1.0);
    network->Close();
    engine.Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"video opened", "video closed"}));

    Run(0.5);
    ASSERT_TRUE(network->IsRewardedVideoAvailable()) << "the next video loads after a close";
    network->ShowRewardedVideo();
    // 3.2 seconds passes the length of 3.0. The reward is earned while the video is still up, and
    // its notice must come before the closed one.
    Run(3.2);
    EXPECT_TRUE(network->Showing()->rewardEarned);
    network->Close();
    engine.Frame();
    EXPECT_EQ(Take(), (std::vector<std::string>{"video opened", "video rewarded", "video closed"}));
}

TEST_F(DesktopAdNetworkTest, NoFillLeavesNothingToShow) {
    auto network = Make({.loadDelay = 0.1, .fillRate = 0.0});
    network->LoadInterstitial();
    network->LoadBanner(platform::services::BannerSize::Banner, platform::services::BannerPosition::Top);
    // Twenty load delays pass, so a late fill would have shown up by now.
    Run(2);
    EXPECT_FALSE(network->IsInterstitialReady());
    EXPECT_FALSE(network->IsRewardedVideoAvailable());
    EXPECT_FALSE(network->BannerShown());
    network->ShowInterstitial();
    network->ShowRewardedVideo();
    // Of the three shows only this one reports back: the interstitial and the video fail silently,
    // and the single expected notice checks that too.
    network->ShowOfferwall();
    EXPECT_FALSE(network->Showing());
    engine.Frame();
    EXPECT_EQ(Take(), std::vector<std::string>{"offerwall failed: Offerwall is not available"});
}

TEST_F(DesktopAdNetworkTest, PartialFillMissesSomeLoadsAndRetriesVideos) {
    // The fixed seed makes the sequence of fills and misses repeatable.
    auto network = Make({.loadDelay = 0.1, .fillRate = 0.5, .seed = 7});
    int ready = 0, tries = 40;
    for (int i = 0; i < tries; ++i) {
        network->LoadInterstitial();
        Run(0.2);
        if (network->IsInterstitialReady()) {
            ++ready;
            // Showing and closing uses up the loaded ad, so that the next round counts a new load
            // and not the same one again.
            network->ShowInterstitial();
            network->Close();
        }
    }
    // With half the loads filled about 20 of 40 are expected; the bounds accept 6 to 34, enough to
    // rule out a rate of nearly none or nearly all.
    EXPECT_GT(ready, 5);
    EXPECT_LT(ready, tries - 5);
    Run(3);
    EXPECT_TRUE(network->IsRewardedVideoAvailable()) << "a missed video load is tried again";
}

TEST_F(DesktopAdNetworkTest, BannerOfferwallAndPause) {
    auto network = Make({.loadDelay = 0.5, .fillRate = 1.0, .adLength = 2.0});
    network->LoadBanner(platform::services::BannerSize::Banner, platform::services::BannerPosition::Top);
    Run(1);
    EXPECT_TRUE(network->BannerShown());
    network->HideBanner();
    EXPECT_FALSE(network->BannerShown());
    network->DisplayBanner();
    EXPECT_TRUE(network->BannerShown());
    // The exact match also shows that loading, hiding and displaying the banner sent none of the
    // notices collected here.
    EXPECT_EQ(Take(), std::vector<std::string>{"offerwall available yes"});
    network->ShowOfferwall();
    ASSERT_TRUE(network->Showing());
    EXPECT_EQ(network->Showing()->kind, DesktopAdKind::Offerwall);
    EXPECT_FALSE(network->BannerShown()) << "no banner over a full-screen ad";
    // The offerwall has to go first, since nothing new is shown while another ad is up.
    network->Close();

    // Paused, the video's clock stands still.
    network->ShowRewardedVideo();
    Run(1);
    network->OnApplicationPause(true);
    Run(5);
    EXPECT_FALSE(network->Showing()->rewardEarned);
    network->OnApplicationPause(false);
    // 1 second before the pause and 1.2 after it make 2.2, past the length of 2.0. Had the 5
    // paused seconds counted, the reward would have been earned before the check above.
    Run(1.2);
    EXPECT_TRUE(network->Showing()->rewardEarned);
}

TEST_F(DesktopAdNetworkTest, SelfClosingAdsForScriptedRuns) {
    auto network = Make({.loadDelay = 0.1, .fillRate = 1.0, .adLength = 1.0, .autoCloseAfter = 1.0});
    Run(0.3);
    Take();
    network->ShowRewardedVideo();
    // The ad's length and its automatic close are both 1.0, so 1.5 covers the two; the reward must
    // still be given, and ahead of the close.
    Run(1.5);
    EXPECT_FALSE(network->Showing());
    EXPECT_EQ(Take(), (std::vector<std::string>{"video opened", "video rewarded", "video closed"}));
}
