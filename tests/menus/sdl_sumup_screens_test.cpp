// The win overlay, the freeplay list and an ad in the window, under a private X server: each is
// drawn, saved as a PNG (the pictures in docs/ come from here) and checked where the layout puts
// something that matters.
#include <gtest/gtest.h>

#include "ads/DesktopAds.h"
#include "ads/IronSourceManager.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/UI.h"
#include "gameplay/Replay.h"
#include "menus/SumupMediator.h"
#include "state/PlayDetails.h"
#include "scenes/FreeplayScene.h"
#include "scenes/MenuScenes.h"
#include "scenes/MenuLayout.h"
#include "scenes/ResultOverlays.h"
#include "menus/FreeplayOrder.h"
#include "menus/FreeplayPreview.h"
#include "menus/MenuFocus.h"
#include "sdl_window_fixture.h"
#include "state/GameConfig.h"

using namespace menus;

using namespace state;

namespace {

class ResultWindow : public menus_window_test::MenuWindowTest {
protected:
    void SetUp() override {
        OpenWindow();
        if (HasFatalFailure()) return;
        for (int song = 0; song < 2; ++song) store_->SetInt(GameConfig::ListSong[3][static_cast<std::size_t>(song)], 1);
        store_->SetInt(GameConfig::ListSong[1][0], 1);
        store_->SetInt(GameConfig::ListSong[1][0] + "-Score", 18250);
        engine_ = std::make_unique<engine::Engine>(*platform_);
        auto& services = engine_->Extension<BrambleSDK::Advertising::AdServices>();
        services.accountCode = [] { return -1; };
        services.log = {[](AdsType, std::string_view, std::string_view, std::string_view, std::string_view, int) {},
                        [](AdsStatus) {}};
        ads::DesktopAdsConfig config;
        config.network = {.loadDelay = 0.2, .fillRate = 1.0, .adLength = 5.0, .seed = 5};
        network_ = &ads::InstallDesktopAds(*engine_, config);
        scenes::RegisterFreeplayScene(*engine_);
        scenes::RegisterMenuScenes(*engine_);
        engine_->scenes().RegisterScene("SumupOnly", [](engine::Engine& e) {
            auto& root = e.CreateObject("SumupOnly");
            // The play screen's backdrop, as the overlay sits over a finished song.
            auto& backdrop = e.CreateObject("Backdrop", &root.transform).AddComponent<engine::Image>();
            backdrop.sprite = e.Extension<engine::Resources>().LoadSprite("Sprites/Backgrounds/week_3");
            backdrop.size = {768, e.ViewHeight()};
            scenes::BuildResultOverlays(e, root, nullptr, nullptr);
        });
        scenes::StartSceneServices start;
        start.hosts.push_back([](engine::Engine& e) { ads::BuildAdHosts(e); });
        scenes::BuildStartScene(*engine_, start);
    }

    platform::services::DesktopAdNetwork* network_ = nullptr;
};

TEST_F(ResultWindow, WinOverlayFreeplayListAndAnAdAreDrawn) {
    RunFor(0.3);
    GameConfig::Coin = 12450;

    // The win overlay of a freeplay song with its buttons revealed.
    GameConfig::SelectingMode = 1;
    GameConfig::SelectingWeek = 3;
    GameConfig::SelectingSong = 0;
    GameConfig::CurrentReward = 1234;
    Open("SumupOnly");
    auto* sumup = engine_->FindObject("Sumup")->GetComponent<SumupMediator>();
    // A hand that drifts late through the song, with a few wild presses.
    PlayDetails details;
    details.lengthMs = 120000;
    details.gradeLimitsMs = {40, 80, 120};
    details.maxCombo = 87;
    details.miss = 4;
    for (int i = 0; i < 160; ++i) {
        const float offset = -25.0f + 0.3f * static_cast<float>(i) + static_cast<float>((i * 37) % 23 - 11) +
                             (i % 29 == 0 ? 110.0f : 0.0f);
        const float size = std::abs(offset);
        const int grade = size <= 40 ? 0 : size <= 80 ? 1 : size <= 120 ? 2 : 3;
        details.presses.push_back({700.0f * static_cast<float>(i) + 2000, offset, grade});
        details.grades[static_cast<std::size_t>(grade)] += 1;
        (offset < 0 ? details.early : details.late) += 1;
    }
    sumup->ShowDetails(details);
    gameplay::ReplayShelfOf(*engine_).last = gameplay::ReplayFile{};   // the play left a replay to watch
    sumup->ShowWin(48250);
    RunFor(4.4);
    auto win = Shot("win-overlay.png");
    ASSERT_TRUE(win.Loaded());
    // Watch replay, in the corner between the top bar and the banner: its face, not the backdrop.
    const auto watch = At(win, 230 - 110, 590);
    const auto face = scenes::layout::kButtonFace;
    EXPECT_NEAR(watch.r, face.r * 255, 40) << watch.r << "," << watch.g << "," << watch.b;
    EXPECT_NEAR(watch.b, face.b * 255, 40);
    const auto coinText = At(win, 30, 140);   // the balance in gold
    EXPECT_GT(coinText.r + coinText.g, 2 * coinText.b) << coinText.r << "," << coinText.g << "," << coinText.b;
    // The timing graph: its centre line, light across the dark box.
    const auto centre = At(win, -150, -548 - 40);
    const auto box = At(win, -150, -548 - 40 + 30);
    EXPECT_GT(centre.r + centre.g + centre.b, box.r + box.g + box.b + 100);

    // The freeplay list: unlocked rows with their scores, locked rows with prices.
    Open("FreeplayScene");
    RunFor(0.3);
    auto list = Shot("freeplay-list.png");
    ASSERT_TRUE(list.Loaded());

    // Searched and sorted: the rows holding "light" in their title or week, by title.
    auto* order = engine_->FindObject("Freeplay")->GetComponent<FreeplayOrder>();
    ASSERT_NE(order, nullptr);
    order->SetSearch("light");
    order->SetSort(FreeplaySort::Title);
    RunFor(0.2);
    auto searched = Shot("freeplay-search.png");
    ASSERT_TRUE(searched.Loaded());
    // The same search with a row focused: its music previews, named on the practice bar.
    auto* focus = engine_->FindObject("Freeplay")->GetComponent<MenuFocus>();
    ASSERT_NE(focus, nullptr);
    focus->Focus(*engine_->FindObject("1 0")->transform.Find("BtnPlay")->gameObject().GetComponent<engine::Button>());
    RunFor(0.8);
    auto* preview = FreeplayPreview::Find(*engine_);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->Playing());
    auto previewing = Shot("freeplay-preview-search.png");
    ASSERT_TRUE(previewing.Loaded());
    order->SetSearch("");
    order->SetSort(FreeplaySort::Catalogue);
    RunFor(0.1);

    // An interstitial over the list: the card of another week with its countdown.
    BrambleSDK::Advertising::IronSourceManager::Instance(*engine_).ShowInterstitialAd(nullptr, nullptr, "shot", 0);
    RunFor(1.2);
    ASSERT_TRUE(network_->Showing());
    auto ad = Shot("ad-interstitial.png");
    ASSERT_TRUE(ad.Loaded());
    network_->Close();
    RunFor(0.2);
    EXPECT_FALSE(network_->Showing());
}

}  // namespace
