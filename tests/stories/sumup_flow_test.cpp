// Stories of the end of a play and its result screens, on the headless game: the story week's
// hand-off between songs, the reward video and its count-up, the interstitial placements, the
// tutorial's way out, and the reward that never pays without an ad.
#include "sumup_fixture.h"

#include <climits>

using namespace state;

using sumup_test::AdLogLine;
using sumup_test::FlowGame;
using sumup_test::FlowOptions;
using sumup_test::Stored;

namespace {

// Drives the headless game through the end of a play and checks what the player sees against what
// is kept. Each story makes an in-memory preference store, seeds it if needed, and builds a
// FlowGame on it, so the store must be declared first to outlive the game. A result screen is
// reached by playing a song out or directly through OpenWin; the story then taps buttons by object
// name, closes ads itself and advances game time. Checks compare on-screen text, the ad log, the
// global GameConfig values and the stored values, which may change at different moments.
std::unique_ptr<engine::Preferences> Store() { return engine::Preferences::InMemory(); }

// Week 1's first song from the mode screen, eight seconds in: the music is playing.
void IntoAFreeplayPlay(FlowGame& game) {
    // The arguments are the mode, then the week: 1 is freeplay here, and 0 in the story-week test
    // below.
    game.EnterPlay(1, 1);
    game.RunFor(8);
}

// Freeplay win overlay for week 3 song 0 with `reward` coins to pay and `coins` in the wallet.
void OpenWin(FlowGame& game, int reward, int coins, int mode = 1) {
    game.Enter("SumupOnly");
    // The selection, reward and balance are GameConfig globals, so they are set before ShowWin for
    // the overlay to open on them.
    GameConfig::SelectingMode = mode;
    GameConfig::SelectingWeek = 3;
    GameConfig::SelectingSong = 0;
    GameConfig::CurrentReward = reward;
    GameConfig::Coin = coins;
    game.Sumup()->ShowWin(4321);
}

}  // namespace

TEST(SumupFlow, StoryWeekOfFourSongsHandsOnBehindInterstitialsAndKeepsTheBestWeekScore) {
    struct Case {
        const char* what;
        int storedWeekScore;
        bool replaced;
    };
    // A won week easily beats 1, while 2000000000 still fits an int and stays out of reach of four
    // songs.
    for (const Case c : {Case{"a lower stored week score is replaced", 1, true},
                         Case{"a higher stored week score stays", 2000000000, false}}) {
        SCOPED_TRACE(c.what);
        auto store = Store();
        store->SetInt(GameConfig::ListWeek[3] + "-Score", c.storedWeekScore);
        // A new game per case starts with empty ad and analytics logs, which the totals at the end
        // of the case count on.
        FlowGame game(*store);
        game.EnterPlay(0, 3);

        int weekScore = 0;
        for (int song = 0; song < 4; ++song) {
            // Play() is tested first because it can be null while scenes change.
            ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->result.stopped; })) << "song " << song;
            ASSERT_TRUE(game.Play()->result.won) << "song " << song;
            // Summed here independently, to be compared with the game's own running total after
            // the last song.
            weekScore += game.Play()->result.score;
            EXPECT_EQ(Stored(GameConfig::ListSong[3][static_cast<std::size_t>(song)] + "-Score"), game.Play()->result.score);
            if (song < 3) {
                // After song 0 the level is 3 + 0 + 1 = 4, and after song 2 it is 6.
                EXPECT_EQ(game.adLog.back(), (AdLogLine{AdsType::Interstitial, "story_win", 3 + song + 1}))
                    << "the level is the next song's id";
                EXPECT_EQ(GameConfig::SelectingSong, song + 1);
                EXPECT_FALSE(game.Shown("WinCanvas")) << "no result screen between the songs of a week";
                game.CloseAdAfter(0.5);
                // Waiting for a play that is not stopped matters: otherwise the next round would
                // be satisfied at once by the finished song and count its score twice.
                ASSERT_TRUE(game.RunUntil([&] { return game.Play() && !game.Play()->result.stopped; }, 30));
            }
        }
        EXPECT_EQ(GameConfig::CurrentWeekScore, weekScore);
        EXPECT_EQ(Stored(GameConfig::ListWeek[3] + "-Score"), c.replaced ? weekScore : c.storedWeekScore);
        ASSERT_TRUE(game.Shown("WinCanvas"));
        EXPECT_EQ(game.TextOf("TxtScore"), "Score: " + std::to_string(weekScore)) << "the overlay shows the week";
        EXPECT_EQ(std::count(game.analytics.events.begin(), game.analytics.events.end(), "win"), 1)
            << "one win event per week, not per song";
        // Four songs give three ads, since the last win opens the overlay instead of handing on to
        // another song.
        EXPECT_EQ(game.adLog.size(), 3u);
    }
}

TEST(SumupFlow, RewardVideoMultipliesThePaymentAndMenuPaysIt) {
    auto store = Store();
    FlowGame game(*store);
    OpenWin(game, 1234, 500);
    EXPECT_EQ(game.TextOf("TxtCoinReward"), "+1.234");
    EXPECT_EQ(game.TextOf("TxtCoin"), "500");

    game.Tap("BtnReward");
    game.CloseAdAfter(2.2);   // watched to the end
    game.RunFor(1.2);
    // The video pays five times the reward: 1234 * 5 = 6170, shown with a dot between thousands.
    EXPECT_EQ(game.TextOf("TxtCoinReward"), "+6.170");
    EXPECT_FALSE(game.Shown("BtnReward"));
    EXPECT_EQ(game.adLog, (std::vector<AdLogLine>{{AdsType::RewardedVideo, "freeplay", 3}}));
    EXPECT_EQ(game.adUpdates, std::vector<AdsStatus>{AdsStatus::Success});

    // The menu button appears some time after the overlay opens, so it has to be waited for before
    // it can be tapped.
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnMenu"); }, 6));
    game.Tap("BtnMenu");
    game.Tap("BtnMenu");   // a second press while counting pays nothing more
    game.RunFor(1.1);
    // 500 + 6170 = 6670; a second payment from the repeated press would give 12840.
    EXPECT_EQ(GameConfig::Coin, 500 + 6170);
    EXPECT_EQ(Stored("Coin"), 500 + 6170);
    EXPECT_EQ(game.adLog.size(), 1u) << "no menuwin interstitial after a reward";
    EXPECT_TRUE(game.RunUntilScene("FreeplayScene", 5));
}

TEST(SumupFlow, CountUpShowsBalanceRisingAndRewardFalling) {
    auto store = Store();
    FlowGame game(*store);
    OpenWin(game, 1000, 0);
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnMenu"); }, 6));
    game.Tap("BtnMenu");
    EXPECT_EQ(game.adLog, (std::vector<AdLogLine>{{AdsType::Interstitial, "freeplay_menuwin_", 3}}));
    game.CloseAdAfter(0.3);   // the ad holds the game's time: the count waits behind it
    game.RunFor(0.4);
    // Parsing works because the balance is still below 1000 and has no separator; "1.000" would be
    // read as 1.
    const int shownBalance = std::stoi(game.TextOf("TxtCoin"));
    const std::string reward = game.TextOf("TxtCoinReward");
    EXPECT_GT(shownBalance, 0);
    EXPECT_LT(shownBalance, 1000);
    // Balance and reward always add up to the 1000 being paid: with 400 shown in the wallet, the
    // reward must read "+600".
    EXPECT_EQ(reward, "+" + Utils::MoneyConvert(1000 - shownBalance));
    EXPECT_EQ(Stored("Coin"), 0) << "nothing is stored before the count completes";
    game.RunFor(0.8);
    EXPECT_EQ(Stored("Coin"), 1000);
    EXPECT_EQ(game.TextOf("TxtCoinReward"), "+0");
}

TEST(SumupFlow, AWinOnABalanceNearTheTopStoresTheLargestBalanceNotANegativeOne) {
    auto store = Store();
    FlowGame game(*store);
    // Paying 1000 passes the int limit by 990, where a plain signed addition would overflow.
    OpenWin(game, 1000, INT_MAX - 10);
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnMenu"); }, 6));
    game.Tap("BtnMenu");
    game.CloseAdAfter(0.3);
    game.RunFor(0.4);
    // Only 10 of the 1000 coins fit, so the shown balance has reached the limit well before the
    // count ends.
    EXPECT_EQ(game.TextOf("TxtCoin"), "2.147.483.647") << "the count-up stops at the top too";
    game.RunFor(0.8);
    EXPECT_EQ(GameConfig::Coin, INT_MAX);
    EXPECT_EQ(Stored("Coin"), INT_MAX);
}

TEST(SumupFlow, NextAfterARewardPlacesNoInterstitialAndMovesTheSelection) {
    auto store = Store();
    // Unlocks are seeded before the game is built; Next must then skip from song 0 over song 1 to
    // song 2.
    store->SetInt(GameConfig::ListSong[3][2], 1);   // song 1 locked, song 2 unlocked
    FlowGame game(*store);
    OpenWin(game, 100, 0);
    game.Tap("BtnReward");
    game.CloseAdAfter(2.2);
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnNextSong"); }, 6));
    EXPECT_FALSE(game.Shown("BtnNextWeek"));
    game.Tap("BtnNextSong");
    EXPECT_EQ(GameConfig::SelectingWeek, 3);
    EXPECT_EQ(GameConfig::SelectingSong, 2);
    // The reward is cleared at the tap, yet 100 * 5 = 500 is stored a second later, so the count
    // must run on an amount taken before the reset.
    EXPECT_EQ(GameConfig::CurrentReward, 0);
    game.RunFor(1.1);
    EXPECT_EQ(Stored("Coin"), 500);
    EXPECT_EQ(game.adLog, (std::vector<AdLogLine>{{AdsType::RewardedVideo, "freeplay", 3}}));
    EXPECT_TRUE(game.RunUntilScene("PlayScene", 5));
}

TEST(SumupFlow, NextWithoutARewardPlacesItsInterstitialForTheFinishedSong) {
    auto store = Store();
    store->SetInt(GameConfig::ListWeek[5], 1);
    FlowGame game(*store);
    OpenWin(game, 10, 0, /*mode*/ 0);
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnNextWeek"); }, 6));
    game.Tap("BtnNextWeek");
    // The ad carries the finished song's id, 3, although the selection has already moved to week 5
    // by the time the tap returns.
    EXPECT_EQ(game.adLog, (std::vector<AdLogLine>{{AdsType::Interstitial, "story_next_", 3}}));
    EXPECT_EQ(GameConfig::SelectingWeek, 5) << "week 4 is locked, week 5 is not";
    EXPECT_EQ(GameConfig::SelectingSong, 0);
}

TEST(SumupFlow, RewardedVideoClosedEarlyLogsFailAndPaysNothing) {
    auto store = Store();
    FlowGame game(*store);
    OpenWin(game, 1234, 0);
    game.Tap("BtnReward");
    // Half a second is short of the video's end; the 2.2 seconds used in the other stories count
    // as watched.
    game.CloseAdAfter(0.5);
    game.RunFor(1.2);
    EXPECT_EQ(game.adUpdates, std::vector<AdsStatus>{AdsStatus::Fail});
    EXPECT_EQ(game.TextOf("TxtCoinReward"), "+1.234");
    EXPECT_TRUE(game.Shown("BtnReward")) << "the reward can still be asked for";
    EXPECT_FALSE(game.Sumup()->getReward);
    EXPECT_EQ(std::count(game.analytics.events.begin(), game.analytics.events.end(), "reward"), 0);
}

TEST(SumupFlow, RewardRequestWithNoVideoAndNoInterstitialNeverPays) {
    auto store = Store();
    FlowOptions options;
    // With a fill rate of 0 no ad of either kind is available, so a tap on the reward button has
    // nothing to show.
    options.ads.fillRate = 0;
    FlowGame game(*store, options);
    OpenWin(game, 1234, 0);
    for (int i = 0; i < 3; ++i) game.Tap("BtnReward");
    game.RunFor(3);
    EXPECT_FALSE(game.AdShown());
    EXPECT_TRUE(game.adLog.empty());
    EXPECT_FALSE(game.Sumup()->getReward);
    EXPECT_EQ(game.TextOf("TxtCoinReward"), "+1.234");
    EXPECT_TRUE(game.Shown("BtnReward"));
    // Menu still pays the unmultiplied amount.
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnMenu"); }, 6));
    game.Tap("BtnMenu");
    // No ad holds the count here, so it runs from the tap and is over within this time.
    game.RunFor(1.2);
    EXPECT_EQ(Stored("Coin"), 1234);
}

TEST(SumupFlow, TutorialWinMenuClearsTheFlagWithoutAnInterstitial) {
    auto store = Store();
    FlowOptions options;
    options.showTutorial = 1;
    FlowGame game(*store, options);
    ASSERT_TRUE(game.RunUntilScene("PlayScene"));   // a first run goes straight to the tutorial
    EXPECT_FALSE(game.Shown("Pause")) << "no pause button in the tutorial";
    // The fixture's autoplay wins the song, so no input is needed.
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("WinCanvas"); }));
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnMenu"); }, 6));
    EXPECT_EQ(game.Find("BtnMenu")->transform.localPosition.x, 0) << "no next play after the tutorial";
    // Read before the tap, because leaving a result screen can clear the reward, as Next and Retry
    // do.
    const int reward = GameConfig::CurrentReward;
    game.Tap("BtnMenu");
    ASSERT_TRUE(game.RunUntilScene("SelectModeScene", 5));
    EXPECT_FALSE(GameConfig::ShowTutorial());
    EXPECT_EQ(Stored("ShowTutorial"), 0);
    EXPECT_EQ(Stored("Coin"), reward);
    EXPECT_TRUE(game.adLog.empty());
}

TEST(SumupFlow, TutorialLoseOverlayOffersOnlyACentredRetryThatPlacesAnInterstitial) {
    auto store = Store();
    FlowOptions options;
    options.showTutorial = 1;
    FlowGame game(*store, options);
    // Without autoplay no notes are hit, and the song is lost.
    game.SetAutoplay("none");
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("LoseCanvas"); }));
    EXPECT_FALSE(game.Shown("BtnMenuLose"));
    EXPECT_EQ(game.Find("BtnRetry")->transform.localPosition.x, 0);
    // A planted non-zero value, so that the 0 after the tap proves Retry cleared it.
    GameConfig::CurrentReward = 77;
    game.Tap("BtnRetry");
    EXPECT_EQ(game.adLog, (std::vector<AdLogLine>{{AdsType::Interstitial, "story_retry_", 0}}));
    EXPECT_EQ(GameConfig::CurrentReward, 0);
    game.CloseAdAfter(0.2);
    EXPECT_TRUE(game.RunUntil([&] { return game.Play() && !game.Shown("LoseCanvas"); }, 5)) << "the same song again";
}

TEST(SumupFlow, PauseFreezesTimeAndTheBackKeyDoesNothingOnAResultScreen) {
    auto store = Store();
    FlowGame game(*store);
    IntoAFreeplayPlay(game);
    game.Tap("Pause");
    ASSERT_TRUE(game.Shown("PauseCanvas"));
    EXPECT_EQ(game.engine().time().timeScale(), 0);
    game.Tap("BtnResume");
    EXPECT_FALSE(game.Shown("PauseCanvas"));
    // The countdown on resume (on by default) runs first.
    EXPECT_TRUE(game.RunUntil([&] { return game.engine().time().timeScale() == 1; }, 4));
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("WinCanvas"); }));
    game.engine().platform();   // the back key on the win overlay
    // Keys can be injected only through the headless platform's own type, hence the cast.
    auto& platform = static_cast<platform::headless::HeadlessPlatform&>(game.engine().platform());
    platform.PressKey(engine::Key::Escape, platform.Now());
    game.RunFor(0.2);
    EXPECT_FALSE(game.Shown("PauseCanvas"));
    EXPECT_FALSE(GameConfig::Pause);
}

TEST(SumupFlow, AnEscapeTapInsideOneFramePausesAndAnotherOnThePauseOverlayResumes) {
    auto store = Store();
    FlowGame game(*store);
    IntoAFreeplayPlay(game);
    auto& platform = static_cast<platform::headless::HeadlessPlatform&>(game.engine().platform());
    // Both events land before the next frame, so code that only looked at whether the key is down
    // at frame time would miss the tap.
    auto tap = [&] {   // down and up between two frames
        platform.PressKey(engine::Key::Escape, platform.Now() + 0.001);
        platform.ReleaseKey(engine::Key::Escape, platform.Now() + 0.002);
        game.RunFor(0.1);
    };
    // Repeating the cycle shows that no key or pause state left over from one round upsets the
    // next.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        tap();
        ASSERT_TRUE(game.Shown("PauseCanvas"));
        EXPECT_EQ(game.engine().time().timeScale(), 0);
        tap();
        EXPECT_FALSE(game.Shown("PauseCanvas"));
        game.RunFor(3.2);   // the resume countdown
        EXPECT_EQ(game.engine().time().timeScale(), 1);
        EXPECT_FALSE(GameConfig::Pause);
    }
    // Held down, it pauses once and resumes nothing until pressed again.
    platform.PressKey(engine::Key::Escape, platform.Now());
    // Many frames pass with the key down; reacting to the held state instead of the press would
    // toggle the overlay again.
    game.RunFor(0.5);
    EXPECT_TRUE(game.Shown("PauseCanvas"));
    platform.ReleaseKey(engine::Key::Escape, platform.Now());
    // The release is checked separately, as letting go must not count as a second press.
    game.RunFor(0.1);
    EXPECT_TRUE(game.Shown("PauseCanvas"));
}
