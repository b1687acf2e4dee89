// The desktop ads' view on the headless game: where the banner is (never over a menu's
// controls, never over a play), and what an ad's card offers.
#include "sumup_fixture.h"

#include <set>

using namespace state;

using sumup_test::FlowGame;

namespace {

struct Rect {
    float left, right, bottom, top;
    // The comparisons are strict, so rectangles that merely share an edge do not overlap: one
    // ending at x = 10 and one starting at x = 10 give false.
    bool Overlaps(const Rect& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
};

// Treats the position as the centre and spreads half the scaled size to each side. A 200 x 50
// image at scale 0.5 and position (100, 40) becomes 50 to 150 across and 27.5 to 52.5 up. Rotation
// is not taken into account.
Rect RectOf(const engine::Image& image) {
    const engine::Vec2 size = image.DrawSize();
    const engine::Vec3 scale = image.transform().lossyScale();
    const engine::Vec2 at = image.transform().position().xy();
    const float w = size.x * scale.x, h = size.y * scale.y;
    return {at.x - w / 2, at.x + w / 2, at.y - h / 2, at.y + h / 2};
}

}  // namespace

TEST(AdsView, TheBannerCoversNoMenuControlAndStaysOffDuringAPlay) {
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.Enter("SelectModeScene");
    ASSERT_TRUE(game.RunUntil([&] { return game.network->BannerShown(); }, 5));
    const auto* strip = game.Find("AdBanner")->transform.Find("Strip");
    ASSERT_NE(strip, nullptr);
    // Measured once on the mode select screen and then compared with the buttons of the three menu
    // scenes.
    const Rect banner = RectOf(*strip->gameObject().GetComponent<engine::Image>());

    for (const char* scene : {"SelectModeScene", "StoryModeScene", "FreeplayScene"}) {
        SCOPED_TRACE(scene);
        game.engine().scenes().LoadSceneAsync(scene);
        game.RunFor(0.2);
        ASSERT_EQ(game.Scene(), scene);
        EXPECT_TRUE(game.Shown("AdBanner"));
        for (engine::GameObject* root : game.engine().scenes().ActiveScene().roots())
            for (engine::Button* button : root->GetComponentsInChildren<engine::Button>()) {
                // A button without an image on its own object has no rectangle to measure and is
                // passed over.
                if (const auto* image = button->GetComponent<engine::Image>()) {
                    EXPECT_FALSE(RectOf(*image).Overlaps(banner)) << button->gameObject().name;
                }
            }
    }

    // A play: no banner, also once an ad shown during it has closed.
    GameConfig::SelectingWeek = 1;
    game.engine().scenes().LoadSceneAsync("PlayScene");
    // Waits for the play itself to have started, not just for its scene, so the checks below hold
    // during a running play.
    ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->started; }, 20));
    EXPECT_FALSE(game.network->BannerShown());
    EXPECT_FALSE(game.Shown("AdBanner"));
    BrambleSDK::Advertising::IronSourceManager::Instance(game.engine()).ShowInterstitialAd(nullptr, nullptr, "test", 0);
    game.CloseAdAfter(0.3);
    game.RunFor(0.5);
    EXPECT_FALSE(game.network->BannerShown()) << "the manager's return of the banner after an ad";
    EXPECT_FALSE(game.Shown("AdBanner"));

    // Back in the menus, it is back.
    game.engine().scenes().LoadSceneAsync("FreeplayScene");
    game.RunFor(0.2);
    EXPECT_TRUE(game.network->BannerShown());
    EXPECT_TRUE(game.Shown("AdBanner"));
}

// One call of CardWeek and the week it must return. The serial is the number of the show, and a
// current week of -1 matches no week, as when nothing is being played.
struct CardWeekCase {
    const char* story;
    std::uint64_t serial;
    int currentWeek;
    std::vector<bool> locked;   // per week
    int week;
};

TEST(AdsView, AnAdOffersAWeekWithASongStillLockedAndListsOnlyThoseSongs) {
    const std::vector<bool> all(10, true), none(10, false);
    std::vector<bool> onlyFour = none;
    onlyFour[4] = true;
    std::vector<bool> fourAndSix = onlyFour;
    fourAndSix[6] = true;
    // Serials 1 to 9 map to weeks 1 to 9 and 10 starts over at 1, so week 0 is not offered even
    // when locked. With weeks 4 and 6 locked, serial 2 picks the second of them, 6. The played
    // week is passed over, 3 becoming 4, unless no other week has a locked song.
    const CardWeekCase cases[] = {
        {"turns through the weeks from 1", 1, -1, all, 1},
        {"the ninth show is week 9", 9, -1, all, 9},
        {"and the tenth week 1 again", 10, -1, all, 1},
        {"never the week being played", 3, 3, all, 4},
        {"only weeks with a locked song", 1, -1, onlyFour, 4},
        {"which take turns", 2, -1, fourAndSix, 6},
        {"the played week when it is the only one", 1, 4, onlyFour, 4},
        {"any week once every song is owned", 2, -1, none, 2},
    };
    for (const CardWeekCase& c : cases)
        EXPECT_EQ(ads::AdOverlay::CardWeek(c.serial, c.currentWeek, c.locked), c.week) << c.story;

    // Every song the player's but one of week 4 ("Glass Canyon"): each card offers that one.
    auto store = engine::Preferences::InMemory();
    // A song counts as owned when its title is stored as 1. The store is filled before the game is
    // built on it.
    for (std::size_t w = 0; w < GameConfig::ListSong.size(); ++w)
        for (const std::string& title : GameConfig::ListSong[w]) store->SetInt(title, 1);
    store->SetInt(GameConfig::ListSong[4][2], 0);
    FlowGame game(*store);
    game.Enter("FreeplayScene");
    // Two shows in a row prove that the turn-taking does not move away from the one week that
    // still has a locked song.
    for (int show = 0; show < 2; ++show) {
        SCOPED_TRACE(show);
        game.RunFor(1);   // the next interstitial loads
        BrambleSDK::Advertising::IronSourceManager::Instance(game.engine()).ShowInterstitialAd(nullptr, nullptr, "test", 0);
        ASSERT_TRUE(game.WaitForAd());
        game.RunFor(0.1);
        EXPECT_EQ(game.TextOf("CardTitle"), GameConfig::ListWeek[4]);
        EXPECT_EQ(game.TextOf("CardLine"), "1 song waiting in Freeplay:\n" + GameConfig::ListSong[4][2]);
        game.CloseAdAfter(0.1);
    }
}
