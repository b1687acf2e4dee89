// The ad manager over an SDK the test drives: start-up, the interstitial and rewarded flows with
// their callbacks, the ad log and the attribution events, the offerwall and the single instance.
#include <gtest/gtest.h>

#include <memory>

#include "ads/IronSourceManager.h"
#include "ad_support.h"
#include "engine/Preferences.h"
#include "platform/headless/HeadlessPlatform.h"

using BrambleSDK::Advertising::AdServices;
using BrambleSDK::Advertising::IronSourceManager;
using BrambleSDK::Advertising::ShowAdsResult;
using ads_test::AdLogEntry;

namespace {

// Runs the ad manager against a scripted SDK, with a recorder for the ad log and attribution
// events and a native module that gives a fixed answer. The fixture puts these into the engine's
// AdServices before a test asks for the manager, because start-up already uses them. A test then
// sets what the SDK has ready, makes a request, and raises the SDK's notices by hand in the order
// a real ad would. sdk.Take() hands over the calls made since the previous Take, so tests empty it
// after start-up to see their own calls alone. The fixture's results and counters show which
// callbacks ran.
class AdManagerTest : public ::testing::Test {
protected:
    AdManagerTest() {
        // SetCurrent hands back the store that was current, kept here for the destructor. With an
        // in-memory store in its place, what one test saves cannot reach the next.
        previousPrefs_ = engine::PlayerPrefs::SetCurrent(prefs_.get());
        auto& services = engine_.Extension<AdServices>();
        services.adSdk = &sdk;
        services.attribution = &recorder;
        services.nativeModule = &native;
        services.log = recorder.AdLogSink();
        services.ironSourceKeyAndroid = "0a1b2c3d";
        services.ironSourceKeyIos = "9f8e7d6c";
        services.gameId = "17";
        // Reads `code` when the manager asks, not now, so the value at that moment counts.
        services.accountCode = [this] { return code; };
    }
    // The body runs before the members are destroyed, so the old store is current again before
    // prefs_ is freed.
    ~AdManagerTest() override { engine::PlayerPrefs::SetCurrent(previousPrefs_); }

    // Runs one frame after getting the manager, so its start-up is done, and its SDK calls
    // recorded, by the time this returns.
    IronSourceManager& Manager() {
        auto& m = IronSourceManager::Instance(engine_);
        engine_.Frame();
        return m;
    }

    std::unique_ptr<engine::Preferences> prefs_ = engine::Preferences::InMemory();
    engine::Preferences* previousPrefs_ = nullptr;
    platform::headless::HeadlessPlatform platform_;
    // Holds on to platform_, so it has to be declared after it: members are built in declaration
    // order and destroyed in reverse.
    engine::Engine engine_{platform_};
    ads_test::ScriptedAdSdk sdk;
    ads_test::Recorder recorder;
    ads_test::FixedNativeModule native;
    int code = 42;
    std::vector<ShowAdsResult> results;
    int closedRuns = 0;
    int rewardRuns = 0;

    // Appends every report instead of keeping the last, so a test can check how often the callback
    // ran as well as with what.
    IronSourceManager::ResultCallback Results() {
        return [this](ShowAdsResult r) { results.push_back(r); };
    }
};

}  // namespace

TEST_F(AdManagerTest, StartUpInitialisesLoadsSubscribesAndConfiguresTheOfferwall) {
    auto& m = Manager();
    // The order counts as well as the content. The key is the one set for Android; the iOS key
    // plays no part on this platform.
    EXPECT_EQ(sdk.Take(), (std::vector<std::string>{"Init 0a1b2c3d", "ValidateIntegration", "LoadBanner top",
                                                    "LoadInterstitial", "SetOfferwallCustomParams",
                                                    "ClientSideCallbacks off"}));
    // The 42 comes from the accountCode callback and the 17 from the services' gameId.
    EXPECT_EQ(sdk.customParams, (platform::services::AdCustomParams{{"code", "42"}, {"gameId", "17"}}));
    EXPECT_EQ(m.gameId, "17");
    EXPECT_EQ(sdk.interstitialClosed.SubscriberCount(), 1u);
    EXPECT_EQ(sdk.offerwallAvailabilityChanged.SubscriberCount(), 1u);
    EXPECT_TRUE(m.gameObject().scene() == &engine_.scenes().PersistentScene()) << "the manager survives scene changes";
}

TEST_F(AdManagerTest, InterstitialNotReadyReportsAndAsksForALoad) {
    auto& m = Manager();
    sdk.Take();
    // No interstitial is ready, so the request ends at once: one result, one load for a later try,
    // and no log entry.
    m.ShowInterstitialAd([this] { ++closedRuns; }, Results(), "story_retry_", 3);
    EXPECT_EQ(results, std::vector<ShowAdsResult>{ShowAdsResult::AdsNotAvailable});
    EXPECT_EQ(sdk.Take(), std::vector<std::string>{"LoadInterstitial"});
    EXPECT_TRUE(recorder.logs.empty());
    sdk.interstitialClosed.Notify();   // some other ad's close must not run a refused callback
    EXPECT_EQ(closedRuns, 0);
}

TEST_F(AdManagerTest, InterstitialShownLoggedAndClosed) {
    auto& m = Manager();
    sdk.Take();
    sdk.interstitialReady = true;
    m.ShowInterstitialAd([this] { ++closedRuns; }, Results(), "freeplay_next_", 12);
    // The banner goes away before the ad is shown; the close notice further down brings it back
    // and loads the next interstitial.
    EXPECT_EQ(sdk.Take(), (std::vector<std::string>{"HideBanner", "ShowInterstitial"}));
    // Success is reported when the show call is made, before the SDK says that the ad has opened.
    EXPECT_EQ(results, std::vector<ShowAdsResult>{ShowAdsResult::Success});
    // With no network record from the native module, the three network fields all read "unknown";
    // the placement and its number come from the request.
    EXPECT_EQ(recorder.logs, (std::vector<AdLogEntry>{
                                 {AdsType::Interstitial, "unknown", "unknown", "unknown", "freeplay_next_", 12}}));

    sdk.interstitialOpened.Notify();
    EXPECT_TRUE(m._isShowingAds);
    sdk.interstitialClosed.Notify();
    EXPECT_FALSE(m._isShowingAds);
    EXPECT_EQ(sdk.Take(), (std::vector<std::string>{"DisplayBanner", "LoadInterstitial"}));
    EXPECT_EQ(closedRuns, 1);
    // The log entry is made at the request, and its outcome follows as a separate update once the
    // ad closes.
    EXPECT_EQ(recorder.updates, std::vector<AdsStatus>{AdsStatus::Success});
    EXPECT_EQ(recorder.attribution, (std::vector<std::string>{"af_ad_opened_fullscreen af_type=FULLSCREEN",
                                                              "af_ad_complete_fullscreen af_type=FULLSCREEN"}));
}

TEST_F(AdManagerTest, RequestWhileAnAdIsUpReachesTheSdkButReportsAndLogsNothing) {
    auto& m = Manager();
    sdk.interstitialReady = true;
    m.ShowInterstitialAd([this] { ++closedRuns; }, nullptr, "first", 1);
    sdk.interstitialOpened.Notify();
    sdk.Take();
    int secondRuns = 0;
    // The first ad is still up. The SDK gets this request too, but there is no result and no
    // second log entry, while the close callback is taken over.
    m.ShowInterstitialAd([&] { ++secondRuns; }, Results(), "second", 2);
    EXPECT_EQ(sdk.Take(), (std::vector<std::string>{"HideBanner", "ShowInterstitial"}));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(recorder.logs.size(), 1u);
    sdk.interstitialClosed.Notify();
    EXPECT_EQ(closedRuns, 0) << "the stored callback was replaced";
    EXPECT_EQ(secondRuns, 1);
}

// The reward needs two notices: the rewarded one marks it as earned and the close pays it. A close
// alone records Fail and pays nothing.
TEST_F(AdManagerTest, RewardedVideoPaysOnlyAfterTheRewardNotice) {
    auto& m = Manager();
    sdk.videoAvailable = true;
    sdk.Take();

    // Closed early: Fail, no reward, no complete event.
    m.ShowRewardedAds([this] { ++rewardRuns; }, Results(), "storymode", 5, true);
    EXPECT_EQ(sdk.Take(), (std::vector<std::string>{"HideBanner", "ShowRewardedVideo"}));
    sdk.rewardedVideoOpened.Notify();
    sdk.rewardedVideoClosed.Notify();
    EXPECT_EQ(rewardRuns, 0);
    EXPECT_EQ(recorder.updates, std::vector<AdsStatus>{AdsStatus::Fail});
    EXPECT_EQ(recorder.attribution, std::vector<std::string>{"af_ad_opened_video af_type=VIDEO"});

    // Watched to the end.
    m.ShowRewardedAds([this] { ++rewardRuns; }, Results(), "storymode", 5, true);
    sdk.rewardedVideoOpened.Notify();
    sdk.rewardedVideoRewarded.Notify(platform::services::AdPlacement{});
    EXPECT_EQ(rewardRuns, 0) << "the reward waits for the close";
    sdk.rewardedVideoClosed.Notify();
    EXPECT_EQ(rewardRuns, 1);
    EXPECT_EQ(recorder.updates, (std::vector<AdsStatus>{AdsStatus::Fail, AdsStatus::Success}));
    EXPECT_EQ(recorder.attribution.back(), "af_ad_complete_video af_type=VIDEO");
    // Both requests report Success, even the one closed early: the result tells that the video was
    // shown, not that it was watched.
    EXPECT_EQ(results, (std::vector<ShowAdsResult>{ShowAdsResult::Success, ShowAdsResult::Success}));
    ASSERT_EQ(recorder.logs.size(), 2u);
    EXPECT_EQ(recorder.logs[0], (AdLogEntry{AdsType::RewardedVideo, "unknown", "unknown", "unknown", "storymode", 5}));
}

TEST_F(AdManagerTest, NoVideoFallsBackToAnInterstitialWhoseCloseGrantsTheReward) {
    auto& m = Manager();
    sdk.interstitialReady = true;
    // No video is available and the last argument allows the fallback, so the ready interstitial
    // is shown and logged as an Interstitial under the rewarded request's own name and number.
    m.ShowRewardedAds([this] { ++rewardRuns; }, Results(), "freeplay", 9, true);
    EXPECT_EQ(recorder.logs, (std::vector<AdLogEntry>{{AdsType::Interstitial, "unknown", "unknown", "unknown", "freeplay", 9}}));
    sdk.interstitialOpened.Notify();
    sdk.interstitialClosed.Notify();   // closed at once: the fallback pays anyway
    EXPECT_EQ(rewardRuns, 1);
}

TEST_F(AdManagerTest, NoVideoAndNoInterstitialNeverPays) {
    auto& m = Manager();
    sdk.Take();
    m.ShowRewardedAds([this] { ++rewardRuns; }, Results(), "", 0, true);
    EXPECT_EQ(results, std::vector<ShowAdsResult>{ShowAdsResult::AdsNotAvailable});
    EXPECT_EQ(sdk.Take(), std::vector<std::string>{"LoadInterstitial"});
    // Raises every notice that could pay, to prove that the refused request left no reward
    // callback behind.
    sdk.rewardedVideoRewarded.Notify(platform::services::AdPlacement{});
    sdk.rewardedVideoClosed.Notify();
    sdk.interstitialClosed.Notify();
    EXPECT_EQ(rewardRuns, 0);
    EXPECT_TRUE(recorder.logs.empty());

    // The notices just raised can make SDK calls of their own, such as the load after an
    // interstitial closes; they are dropped so the last check sees the next request alone.
    sdk.Take();
    m.ShowRewardedAds([this] { ++rewardRuns; }, Results(), "x", 0, false);
    EXPECT_EQ(results.back(), ShowAdsResult::AdsNotAvailable);
    EXPECT_TRUE(sdk.Take().empty()) << "without the fallback nothing is loaded";
}

TEST_F(AdManagerTest, NetworkRecordFillsTheAdLog) {
    auto& m = Manager();
    // Two networks joined by $$$, each with index, name, state and JSON joined by ~~~. The first
    // has state 0 and is passed over, so the log entries describe Vungle with id p1.
    native.answer = "0~~~Off~~~0~~~{\"unitId\":\"u0\"}$$$1~~~Vungle~~~1~~~{\"placementId\":\"p1\"}";
    sdk.interstitialReady = true;
    sdk.videoAvailable = true;
    m.ShowInterstitialAd(nullptr, nullptr, "story_menuwin_", 4);
    // The first ad has to open and close before the rewarded request, since a request made while
    // an ad is up is not logged.
    sdk.interstitialOpened.Notify();
    sdk.interstitialClosed.Notify();
    m.ShowRewardedAds(nullptr, nullptr, "storymode", 4, true);
    // The third field differs by kind: an interstitial puts the network's name there, a rewarded
    // video the record's raw JSON.
    EXPECT_EQ(recorder.logs,
              (std::vector<AdLogEntry>{{AdsType::Interstitial, "p1", "Vungle", "Vungle", "story_menuwin_", 4},
                                       {AdsType::RewardedVideo, "p1", "{\"placementId\":\"p1\"}", "Vungle", "storymode", 4}}));
}

TEST_F(AdManagerTest, OfferwallFollowsTheSdksAvailability) {
    auto& m = Manager();
    sdk.Take();
    m.ShowOfferWall(Results());
    EXPECT_EQ(results, std::vector<ShowAdsResult>{ShowAdsResult::OfferWallNotAvailable});
    EXPECT_TRUE(sdk.Take().empty());
    sdk.offerwallAvailabilityChanged.Notify(true);
    m.ShowOfferWall(Results());
    EXPECT_EQ(sdk.Take(), std::vector<std::string>{"ShowOfferwall"});
    // Still the one refusal from before: an offerwall that is shown reports no result.
    EXPECT_EQ(results.size(), 1u);
    sdk.offerwallShowFailed.Notify(platform::services::AdError{1, "boom"});   // only logged
}

TEST_F(AdManagerTest, RemovedInterstitialFlagIsStoredButNeverConsulted) {
    auto& m = Manager();
    m.SetRemoveInterstitialAds(1);
    // Read back from the fixture's in-memory store under the key the setter writes. The getter
    // still answers false, and the interstitial is shown all the same.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("iron_source_manager_removed_interstitial_ads", 0), 1);
    EXPECT_FALSE(m.IsRemovedInterstitialAds());
    sdk.interstitialReady = true;
    m.ShowInterstitialAd(nullptr, Results(), "w", 0);
    EXPECT_EQ(results, std::vector<ShowAdsResult>{ShowAdsResult::Success});
}

TEST_F(AdManagerTest, ApplicationPauseIsPassedOn) {
    // The manager has to exist before the pause is queued, or nothing would pass it on to the SDK.
    Manager();
    sdk.Take();
    platform_.QueueKind(engine::InputEvent::Kind::AppPause, 0);
    // Queued events are handled during a frame, so each one gets its own.
    engine_.Frame();
    platform_.QueueKind(engine::InputEvent::Kind::AppResume, platform_.Now());
    engine_.Frame();
    EXPECT_EQ(sdk.Take(), (std::vector<std::string>{"Pause", "Resume"}));
}

TEST_F(AdManagerTest, ASecondManagerBroughtByASceneIsDestroyed) {
    auto& first = Manager();
    engine_.scenes().RegisterScene("WithManager", [](engine::Engine& e) {
        e.CreateObject("IronSourceManager").AddComponent<IronSourceManager>();
    });
    engine_.scenes().LoadSceneAsync("WithManager");
    // The scene loads asynchronously, so frames are run before the managers are counted.
    engine_.Frame();
    engine_.Frame();
    EXPECT_EQ(&IronSourceManager::Instance(engine_), &first);
    int managers = 0;
    // Both scenes are searched, as the first manager lives in the persistent scene and the
    // newcomer arrives with the loaded one.
    for (auto* scene : {&engine_.scenes().ActiveScene(), &engine_.scenes().PersistentScene()})
        for (auto* root : scene->roots()) managers += static_cast<int>(root->GetComponentsInChildren<IronSourceManager>().size());
    EXPECT_EQ(managers, 1);
    EXPECT_EQ(sdk.interstitialClosed.SubscriberCount(), 1u) << "the newcomer never started up";
}
