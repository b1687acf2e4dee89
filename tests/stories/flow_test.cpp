// The menu flow as a player meets it: launches, the mode select and story screens, paging,
// starting a week and going back, all through the real scenes and scripted pointer events.
#include <algorithm>
#include <cmath>

#include "MenusFixture.h"
#include "engine/Packages.h"
#include "menus/Screens.h"
#include "state/Utils.h"

using namespace menus;

using namespace state;

using menus_test::FreshFolder;
using menus_test::MenuGame;

namespace {

// Frames are this long on the headless clock: the tap's frame, the waits' rounding up to a
// frame and the load at a frame boundary each add up to one.
constexpr double kMenuFrame = 1.0 / 30.0;

// Any screen object can run the loading routine; this one stands for the play screen's.
struct Runner : engine::Behaviour {};

// The preferences live in a file that outlasts a single game, so a test can launch twice and see
// what the first run saved. Tests put their keys into the store before launching, as a player's
// earlier progress.
class MenuFlow : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshFolder("menus-flow");
        store_ = std::make_unique<engine::Preferences>(folder_ / "prefs.sqlite3");
    }
    void TearDown() override {
        // The store is let go before its folder is deleted, so the database file is no longer in
        // use. Games borrow the store and must be gone by now, which holds as the tests keep them
        // in local variables.
        store_.reset();
        std::filesystem::remove_all(folder_);
    }
    std::unique_ptr<MenuGame> Launch() { return std::make_unique<MenuGame>(*store_, folder_); }

    // From the start screen to the story screen through the mode select screen.
    void ToStoryScreen(MenuGame& game) {
        // An ASSERT in a helper returns from the helper alone, so after a failure here the calling
        // test still runs on.
        ASSERT_TRUE(game.RunUntilScene("SelectModeScene"));
        game.RunFor(0.2);
        game.Tap("BtnStory");
        ASSERT_TRUE(game.RunUntilScene("StoryModeScene"));
        // The overlay takes the touches while it is up.
        ASSERT_TRUE(game.RunUntil([&] { return !game.OverlayShown(); }));
    }

    std::filesystem::path folder_;
    std::unique_ptr<engine::Preferences> store_;
};

TEST_F(MenuFlow, FirstLaunchReportsTheInstallOnceAndEntersTheTutorialFourSecondsAfterReadiness) {
    {
        auto game = Launch();
        ASSERT_TRUE(game->RunUntil([] { return GameConfig::FirebaseReady.load(); }));
        const double ready = game->platform().Now();
        EXPECT_EQ(game->Scene(), "");   // still the start screen
        EXPECT_EQ(GameConfig::Coin, 0);
        EXPECT_TRUE(GameConfig::ShowTutorial());

        ASSERT_TRUE(game->RunUntilScene("PlayScene"));
        const double entered = game->platform().Now() - ready;
        EXPECT_GE(entered, 4.0);
        // The upper bound leaves 0.2 seconds, six frames at 30 per second, for rounding and the
        // load.
        EXPECT_LT(entered, 4.2);
        EXPECT_EQ(GameConfig::SelectingWeek, 0);
        EXPECT_EQ(GameConfig::SelectingSong, 0);
        EXPECT_EQ(GameConfig::SelectingDifficult, 0);
        EXPECT_EQ(GameConfig::SelectingMode, 0);
        // This key is the name of week 0, so the value 1 is what unlocks that week on the story
        // screen.
        EXPECT_EQ(store_->GetInt("Tutorial"), 1);
        EXPECT_EQ(store_->GetInt("install"), 1);
        EXPECT_EQ(game->LoggedEvents(), std::vector<std::string>{"install_custom"});
        // The play screen pauses the menu music.
        auto* music = MenuSoundMediator::Instance();
        ASSERT_NE(music, nullptr);
        EXPECT_TRUE(music->menuSound->isPaused());
    }
    // A later launch with the tutorial still pending plays it again and reports nothing.
    auto again = Launch();
    ASSERT_TRUE(again->RunUntilScene("PlayScene"));
    // Still a single entry: the log carries over from the first launch, and the second one added
    // nothing to it.
    EXPECT_EQ(again->LoggedEvents(), std::vector<std::string>{"install_custom"});
}

TEST_F(MenuFlow, AClearedTutorialFlagGoesToModeSelectEvenWithoutAnInstallKey) {
    // Only the tutorial flag is set and the install key is left out, so the install event must
    // still be reported although the tutorial is skipped.
    store_->SetInt("ShowTutorial", 0);
    store_->SetInt("Coin", 1234567);
    auto game = Launch();
    ASSERT_TRUE(game->RunUntilScene("SelectModeScene"));
    game->Frame();
    EXPECT_EQ(game->playEntries, 0);
    EXPECT_EQ(game->LoggedEvents(), std::vector<std::string>{"install_custom"});
    EXPECT_EQ(game->TextOf("TxtCoin"), "1.234.567");
    // The menu music goes on playing into the menus.
    EXPECT_TRUE(MenuSoundMediator::Instance()->menuSound->isPlaying());
}

TEST_F(MenuFlow, ANoticeStaysAtTheTopOfTheMenusAndLeavesThePlayScreenFree) {
    store_->SetInt("ShowTutorial", 0);
    {
        // A game of its own in an inner scope, so that it is gone before the one with the notice
        // starts.
        MenuGame without(*store_, folder_);
        without.Frame();
        EXPECT_EQ(without.Find("TxtNotice"), nullptr) << "no notice, no label";
    }
    MenuGame game(*store_, folder_, "Progress will not be saved");
    game.Frame();
    EXPECT_TRUE(game.Shown("TxtNotice")) << "on the start screen";
    ASSERT_TRUE(game.RunUntilScene("SelectModeScene"));
    game.Frame();
    EXPECT_TRUE(game.Shown("TxtNotice")) << "kept across the load";
    EXPECT_EQ(game.TextOf("TxtNotice"), "Progress will not be saved");
    // Loads the scene directly, with no button and no overlay, as the notice alone is under test.
    game.engine().scenes().LoadSceneAsync("PlayScene");
    ASSERT_TRUE(game.RunUntilScene("PlayScene"));
    game.Frame();
    EXPECT_FALSE(game.Shown("TxtNotice")) << "it would cover the notes";
    game.engine().scenes().LoadSceneAsync("SelectModeScene");
    ASSERT_TRUE(game.RunUntilScene("SelectModeScene"));
    game.Frame();
    EXPECT_TRUE(game.Shown("TxtNotice")) << "back on the menus";
}

TEST_F(MenuFlow, AModeChoiceFlickersShowsTheOverlayAndChangesSceneAfterTwoSeconds) {
    store_->SetInt("ShowTutorial", 0);
    auto game = Launch();
    ASSERT_TRUE(game->RunUntilScene("SelectModeScene"));
    game->RunFor(0.2);
    // Values other than zero, so that the zeros after the tap prove that the choice resets the
    // selection.
    GameConfig::SelectingWeek = 4;
    GameConfig::SelectingSong = 2;
    const double pressed = game->platform().Now();
    game->Tap("BtnStory");
    EXPECT_EQ(GameConfig::SelectingWeek, 0);
    EXPECT_EQ(GameConfig::SelectingSong, 0);
    EXPECT_FALSE(game->OverlayShown());   // the flicker comes first

    ASSERT_TRUE(game->RunUntil([&] { return game->OverlayShown(); }));
    EXPECT_GE(game->platform().Now() - pressed, 0.45);
    // The flicker may take from 0.45 up to 0.55 seconds, the three extra frames being the ones
    // explained at kMenuFrame.
    EXPECT_LT(game->platform().Now() - pressed, 0.45 + 3 * kMenuFrame);
    EXPECT_TRUE(Loader::isLoading);
    game->RunFor(0.6);
    // The overlay must be fully opaque well before the two seconds are up, or the player would see
    // the scene change behind it.
    EXPECT_NEAR(Loader::instance->loading->color.a, 1.0f, 1e-4f);   // opaque before the change

    ASSERT_TRUE(game->RunUntilScene("StoryModeScene"));
    EXPECT_GE(game->platform().Now() - pressed, 2.0);
    EXPECT_LT(game->platform().Now() - pressed, 2.0 + 3 * kMenuFrame);
    EXPECT_TRUE(game->OverlayShown());   // it fades out a second after the load
    ASSERT_TRUE(game->RunUntil([&] { return !game->OverlayShown(); }));
    // Counted from the press, not from the load: the scene changes at about 2.0 seconds and the
    // overlay is gone between 3.5 and 3.6.
    EXPECT_GE(game->platform().Now() - pressed, 3.5);
    EXPECT_LT(game->platform().Now() - pressed, 3.5 + 3 * kMenuFrame);
    EXPECT_FALSE(Loader::isLoading);
}

TEST_F(MenuFlow, TheStoryScreenPagesWeeksAndDifficultiesWithWrapAround) {
    store_->SetInt("ShowTutorial", 0);
    auto game = Launch();
    ToStoryScreen(*game);
    EXPECT_EQ(GameConfig::SelectingMode, 0);
    EXPECT_EQ(game->TextOf("TxtWeek"), "Tutorial");
    EXPECT_EQ(game->TextOf("TxtMode"), "Easy");

    // Back from week 0 wraps to the last week, 9. The next two taps go forward to 0 and then to 1.
    game->Tap("BtnPrevWeek");
    EXPECT_EQ(game->TextOf("TxtWeek"), GameConfig::ListWeek[9]);
    game->Tap("BtnNextWeek");
    EXPECT_EQ(game->TextOf("TxtWeek"), "Tutorial");
    game->Tap("BtnNextWeek");
    EXPECT_EQ(game->TextOf("TxtWeek"), GameConfig::ListWeek[1]);
    // A one-song week lists its title with no line break after it.
    EXPECT_EQ(game->TextOf("TxtListSong"), GameConfig::ListSong[1][0]);

    // Back from Easy wraps to Alt, the last difficulty. Forward twice then passes Easy again and
    // ends at Normal.
    game->Tap("BtnPrevMode");
    EXPECT_EQ(game->TextOf("TxtMode"), "Alt");
    game->Tap("BtnNextMode");
    game->Tap("BtnNextMode");
    EXPECT_EQ(game->TextOf("TxtMode"), "Normal");
    // Paging commits nothing.
    EXPECT_EQ(GameConfig::SelectingWeek, 0);
    EXPECT_EQ(GameConfig::SelectingDifficult, 0);
}

TEST_F(MenuFlow, TheStartButtonShowsOnlyForAWeekWhoseKeyIsExactlyOne) {
    store_->SetInt("ShowTutorial", 0);
    // The keys are the week names. Week 3 gets 2 to show that the test is for exactly 1 and not
    // for any value above zero, and it gets a score to display as well.
    store_->SetInt(GameConfig::ListWeek[2], 1);
    store_->SetInt(GameConfig::ListWeek[3], 2);
    store_->SetInt(GameConfig::WeekScoreKey(GameConfig::ListWeek[3]), 4321);
    auto game = Launch();
    ToStoryScreen(*game);

    struct Expected {
        int week;
        bool start, warning;
    };
    // Week 0 is unlocked by every start; 1 is absent; 2 reads 1; 3 reads 2 (neither shows).
    const Expected table[] = {{0, true, false}, {1, false, true}, {2, true, false}, {3, false, false}};
    // The rows must stay in week order from 0, because the loop pages one week on after each row
    // rather than jumping to the row's week.
    for (const auto& row : table) {
        SCOPED_TRACE("week " + std::to_string(row.week));
        EXPECT_EQ(game->TextOf("TxtWeek"), GameConfig::ListWeek[static_cast<std::size_t>(row.week)]);
        EXPECT_EQ(game->Shown("BtnStart"), row.start);
        EXPECT_EQ(game->Shown("TxtWarning"), row.warning);
        game->Tap("BtnNextWeek");
    }
    // The loop's last tap went on to week 4, so one step back returns to week 3, the one with the
    // stored score.
    game->Tap("BtnPrevWeek");
    EXPECT_EQ(game->TextOf("TxtScore"), "Score: 4321");
    std::string songs;
    // Puts a line break before each title but the first, so the expected text has none at its end.
    for (const auto& s : GameConfig::ListSong[3]) songs += (songs.empty() ? "" : "\n") + s;
    EXPECT_EQ(game->TextOf("TxtListSong"), songs);
}

TEST_F(MenuFlow, StartingWeekFiveAtHardSetsTheSelectionAndLoadsPlay) {
    store_->SetInt("ShowTutorial", 0);
    store_->SetInt(GameConfig::ListWeek[5], 1);
    auto game = Launch();
    ToStoryScreen(*game);
    // Five steps from week 0 reach week 5; the two mode steps below go from Easy over Normal to
    // Hard, which is index 2.
    for (int i = 0; i < 5; ++i) game->Tap("BtnNextWeek");
    game->Tap("BtnNextMode");
    game->Tap("BtnNextMode");
    ASSERT_EQ(game->TextOf("TxtMode"), "Hard");
    ASSERT_TRUE(game->Shown("BtnStart"));
    // Leftovers from an earlier week. Starting a new one must clear both, or the old score and
    // reward would be counted into it.
    GameConfig::CurrentWeekScore = 900;
    GameConfig::CurrentReward = 77;

    const double pressed = game->platform().Now();
    game->Tap("BtnStart");
    EXPECT_EQ(GameConfig::SelectingWeek, 5);
    EXPECT_EQ(GameConfig::SelectingSong, 0);
    EXPECT_EQ(GameConfig::SelectingDifficult, 2);
    EXPECT_EQ(GameConfig::CurrentWeekScore, 0);
    EXPECT_EQ(GameConfig::CurrentReward, 0);
    ASSERT_TRUE(game->RunUntilScene("PlayScene"));
    EXPECT_GE(game->platform().Now() - pressed, 2.0);
    EXPECT_LT(game->platform().Now() - pressed, 2.0 + 3 * kMenuFrame);
    EXPECT_EQ(GameConfig::SelectingMode, 0);
    EXPECT_TRUE(MenuSoundMediator::Instance()->menuSound->isPaused());
}

// The browser page fetches a story week when it is first opened: the play waits behind the
// overlay for it, and a player who gives up on the download is back on the story screen.
TEST_F(MenuFlow, AWeekStillDownloadingHoldsThePlayBackUntilItIsHereOrGivenUp) {
    store_->SetInt("ShowTutorial", 0);
    store_->SetInt(GameConfig::ListWeek[1], 1);
    // Both outcomes share the same wait and differ in what the last answer is. Each runs in a game
    // of its own.
    for (const engine::PackageState outcome : {engine::PackageState::Here, engine::PackageState::GivenUp}) {
        auto game = Launch();
        std::vector<std::string> asked;
        // Captured by reference below and set just before the tap on the start button, so the four
        // seconds are counted from the press.
        double pressed = 0;
        constexpr double kArrivesAfter = 4.0;   // seconds after the press, two past the usual load
        // Stands in for the downloader: it notes what is asked for and answers Coming until four
        // seconds after the press, then the outcome of this round. It answers by the game's clock,
        // so it can be asked any number of times.
        game->engine().Extension<engine::ContentPackages>().require = [&](const std::string& name, const std::string& label) {
            asked.push_back(name + " " + label);
            return game->platform().Now() - pressed < kArrivesAfter ? engine::PackageState::Coming : outcome;
        };
        ToStoryScreen(*game);
        game->Tap("BtnNextWeek");
        pressed = game->platform().Now();
        game->Tap("BtnStart");
        // Past the usual two seconds but short of the four, so the scene would have changed by now
        // if nothing held it back.
        game->RunFor(2.5);
        EXPECT_EQ(game->Scene(), "StoryModeScene") << "the play does not start before its week is here";
        EXPECT_TRUE(game->OverlayShown());
        ASSERT_FALSE(asked.empty());
        // The package name followed by the label, joined by the lambda above with a space.
        EXPECT_EQ(asked.front(), "week-1 Week 1");
        if (outcome == engine::PackageState::Here) {
            ASSERT_TRUE(game->RunUntilScene("PlayScene"));
            EXPECT_GE(game->platform().Now() - pressed, kArrivesAfter);
            EXPECT_EQ(game->playEntries, 1);
        } else {
            // First lets the answer turn to GivenUp, then waits for the overlay to go. The scene
            // must be unchanged and no play entered.
            ASSERT_TRUE(game->RunUntil([&] { return game->platform().Now() - pressed > kArrivesAfter; }));
            ASSERT_TRUE(game->RunUntil([&] { return !game->OverlayShown(); }));
            EXPECT_EQ(game->Scene(), "StoryModeScene");
            EXPECT_EQ(game->playEntries, 0);
            EXPECT_TRUE(game->Shown("BtnStart")) << "the story screen answers again";
        }
    }
}

// Neither the tutorial nor a host without packages ever waits.
TEST_F(MenuFlow, TheTutorialNeverAsksForAPackage) {
    auto game = Launch();
    bool asked = false;
    // Answers Coming for ever, so a tutorial that did wait for a package would never reach the
    // play screen.
    game->engine().Extension<engine::ContentPackages>().require = [&](const std::string&, const std::string&) {
        asked = true;
        return engine::PackageState::Coming;
    };
    ASSERT_TRUE(game->RunUntilScene("PlayScene"));
    EXPECT_FALSE(asked);
}

TEST_F(MenuFlow, TheBackButtonChangesSceneAfterOneFrameWithNoOverlay) {
    store_->SetInt("ShowTutorial", 0);
    auto game = Launch();
    ToStoryScreen(*game);

    auto* back = game->Find("BtnBack");
    ASSERT_NE(back, nullptr);
    const engine::Vec2 at = back->transform.position().xy();
    const double now = game->platform().Now();
    // Press and release go in by hand at the same time stamp, so no frame runs before the loop
    // starts to count.
    game->platform().PointerDown(at, now);
    game->platform().PointerUp(at, now);
    int frames = 0;
    // The limit of ten frames ends the loop if the scene never changes; the check after it then
    // fails instead of the test hanging.
    while (game->Scene() == "StoryModeScene" && frames < 10) {
        game->Frame();
        ++frames;
        EXPECT_FALSE(game->OverlayShown());
    }
    EXPECT_EQ(game->Scene(), "SelectModeScene");
    // The click's frame, the one frame of waiting, then the load at the next frame boundary.
    EXPECT_LE(frames, 3);
    // A further second shows that no overlay turns up late, after the scene has already changed.
    game->RunFor(1.0);
    EXPECT_FALSE(game->OverlayShown());
    EXPECT_FALSE(Loader::isLoading);
}

TEST_F(MenuFlow, ReturningFromTwoPlaysResumesTheMenuMusicWhereItPaused) {
    store_->SetInt("ShowTutorial", 0);
    auto game = Launch();
    ASSERT_TRUE(game->RunUntilScene("SelectModeScene"));
    game->RunFor(1.0);
    auto* music = MenuSoundMediator::Instance();
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->menuSound->isPlaying());

    // Play, then Retry: the music stays paused at one position.
    auto& engine = game->engine();
    auto* host = game->Get<SelectModeMediator>("SelectMode");
    ASSERT_NE(host, nullptr);
    // Runs the loading routine directly with a wait of 0, on a behaviour of the current scene, in
    // place of going through the buttons.
    host->StartCoroutine(Utils::LoadYourAsyncScene(engine, "PlayScene", 0));
    ASSERT_TRUE(game->RunUntilScene("PlayScene"));
    const double paused = music->menuSound->time();
    EXPECT_TRUE(music->menuSound->isPaused());
    // The music must be well past its start. Otherwise the last check, with its tolerance of 0.1,
    // could not tell resuming from starting over.
    EXPECT_GT(paused, 0.5);

    auto& retry = engine.CreateObject("Retry").AddComponent<Runner>();
    retry.StartCoroutine(Utils::LoadYourAsyncScene(engine, "PlayScene", 0));
    // Waits on the number of entries, because the scene is already called PlayScene and waiting
    // for that name would succeed at once.
    ASSERT_TRUE(game->RunUntil([&] { return game->playEntries == 2; }));
    game->RunFor(0.5);
    EXPECT_TRUE(music->menuSound->isPaused());
    // An exact comparison is right here: half a second has passed, and a paused source must not
    // have moved at all.
    EXPECT_DOUBLE_EQ(music->menuSound->time(), paused);

    auto& back = engine.CreateObject("Back").AddComponent<Runner>();
    back.StartCoroutine(Utils::LoadYourAsyncScene(engine, "SelectModeScene", 0));
    ASSERT_TRUE(game->RunUntilScene("SelectModeScene"));
    EXPECT_TRUE(music->menuSound->isPlaying());
    EXPECT_NEAR(music->menuSound->time(), paused, 0.1);
}

TEST_F(MenuFlow, TwoInterfaceSoundsInQuickSuccessionBothPlayToTheEnd) {
    store_->SetInt("ShowTutorial", 0);
    auto game = Launch();
    ASSERT_TRUE(game->RunUntilScene("SelectModeScene"));
    // The cast to a reference throws std::bad_cast if the audio is not the headless one, whose
    // voice count the test needs.
    auto& audio = dynamic_cast<platform::headless::HeadlessAudio&>(game->platform().Audio());
    ASSERT_EQ(audio.ActiveVoiceCount(), 1);   // the menu music
    auto* sounds = SoundFX::instance.Get();
    ASSERT_NE(sounds, nullptr);
    // Both sounds must be longer than the two waits of 0.05 seconds, or the first could have ended
    // before the voices are counted.
    ASSERT_GT(sounds->confirm.length, 0.1);
    ASSERT_GT(sounds->scroll.length, 0.1);

    sounds->Play();
    game->RunFor(0.05);
    sounds->PlayScroll();
    game->RunFor(0.05);
    // The menu music and the two sounds. A count of 2 would mean that the second sound had cut off
    // the first.
    EXPECT_EQ(audio.ActiveVoiceCount(), 3);
    // Waits out the longer of the two with a little to spare, after which the music is the one
    // voice left.
    game->RunFor(std::max(sounds->confirm.length, sounds->scroll.length) + 0.1);
    EXPECT_EQ(audio.ActiveVoiceCount(), 1);
}

}  // namespace
