// The menus by keyboard and pad, and freeplay's difficulty per row, on the headless game: a
// focus moved by the arrows and the d-pad, Enter or A pressing, Escape or B going back, the
// question before quitting, the mouse wheel over the freeplay list, and a row's difficulty
// remembered, played and scored beside the song's own best.
#include "menus/FreeplaySceneMediator.h"
#include "engine/Keys.h"
#include "menus/MenuFocus.h"
#include "sumup_fixture.h"

using namespace menus;

using namespace state;

using sumup_test::FlowGame;
using sumup_test::Stored;

namespace {

using engine::Key;

class MenuKeys : public ::testing::Test {
protected:
    MenuKeys() : store_(engine::Preferences::InMemory()), game_(*store_) {}

    // The fixture's game runs on the headless platform, which is what makes this downcast valid.
    // It gives access to the clock and the input queue.
    platform::headless::HeadlessPlatform& Platform() { return static_cast<platform::headless::HeadlessPlatform&>(game_.engine().platform()); }
    void Press(Key key) { game_.Press(key); }
    std::string Focused(const std::string& screen) {
        auto* focus = game_.Get<MenuFocus>(screen);
        engine::Button* button = focus ? focus->Focused() : nullptr;
        return button ? button->gameObject().name : "<none>";
    }
    // Presses one given button by its position, since the rows' buttons share their names and a
    // tap by name could not pick the row. The press and release are stamped 1 and 40 ms ahead, and
    // the 80 ms run delivers both.
    void TapButton(engine::Button* button) {
        ASSERT_NE(button, nullptr);
        const engine::Vec2 at = button->transform().position().xy();
        const double now = Platform().Now();
        Platform().PointerDown(at, now + 0.001);
        Platform().PointerUp(at, now + 0.04);
        game_.RunFor(0.08);
    }
    float ListY() { return game_.Find("List")->transform.localPosition.y; }

    // Has to stay declared before the game, which is built from it; members are initialised in
    // this order and destroyed in reverse.
    std::unique_ptr<engine::Preferences> store_;
    FlowGame game_;
};

TEST_F(MenuKeys, ArrowsMoveAVisibleFocusEnterPressesAndEscapeGoesBack) {
    game_.Enter("SelectModeScene");
    game_.RunFor(0.1);
    EXPECT_EQ(Focused("SelectMode"), "BtnStory");
    EXPECT_TRUE(game_.Shown("SelectModeFocus")) << "the frame over the focused button";
    {
        // A ring round the button, not a veil over it (which reads as a disabled button).
        auto* focus = game_.Get<MenuFocus>("SelectMode");
        const engine::Button* button = focus->Focused();
        // The frame itself is invisible and serves as the measure for the four-sided ring, whose
        // edges are the opaque parts.
        EXPECT_EQ(focus->frame->color.a, 0.0f);
        const engine::Vec2 half = focus->frame->size * 0.5f;
        const engine::Vec2 at = button->transform().position().xy();
        for (const auto& edge : focus->edges) {
            ASSERT_TRUE(edge);
            EXPECT_EQ(edge->color.a, 1.0f);
            const engine::Vec2 offset = edge->transform().position().xy() - at;
            // An edge lies on the ring if its centre is half the frame away on one axis: round a
            // 200 by 100 frame that is 100 to the side or 50 up or down.
            EXPECT_TRUE(std::abs(std::abs(offset.x) - half.x) < 0.01f || std::abs(std::abs(offset.y) - half.y) < 0.01f);
        }
    }
    Press(Key::Down);
    EXPECT_EQ(Focused("SelectMode"), "BtnFreeplay");
    Press(Key::PadDown);
    EXPECT_EQ(Focused("SelectMode"), "BtnOptions");
    Press(Key::Down);
    EXPECT_EQ(Focused("SelectMode"), "BtnStory") << "the focus wraps around";
    // From BtnStory the first Up wraps round to BtnOptions and the second reaches BtnFreeplay,
    // which Enter then opens.
    Press(Key::Up);
    Press(Key::Up);
    Press(Key::Enter);
    ASSERT_TRUE(game_.RunUntilScene("FreeplayScene"));
    game_.RunFor(0.1);
    EXPECT_EQ(Focused("Freeplay"), "BtnDifficulty") << "the first row's first button";
    Press(Key::PadB);
    ASSERT_TRUE(game_.RunUntilScene("SelectModeScene"));

    Press(Key::PadA);   // the focus starts on story mode again
    ASSERT_TRUE(game_.RunUntilScene("StoryModeScene"));
    Press(Key::Escape);
    ASSERT_TRUE(game_.RunUntilScene("SelectModeScene"));
}

TEST_F(MenuKeys, EscapeOnTheModeSelectScreenAsksBeforeQuitting) {
    game_.Enter("SelectModeScene");
    game_.RunFor(0.1);
    Press(Key::Escape);
    ASSERT_TRUE(game_.Shown("QuitDialog"));
    EXPECT_EQ(Focused("QuitDialog"), "BtnQuitNo") << "staying is where the focus starts";
    // Meant for the dialog; the focus of the screen behind it must not move along.
    Press(Key::Down);
    EXPECT_EQ(Focused("SelectMode"), "BtnStory") << "the screen behind keeps still while asked";
    Press(Key::PadB);
    EXPECT_FALSE(game_.Shown("QuitDialog"));
    EXPECT_FALSE(game_.engine().IsQuitRequested());

    Press(Key::Escape);
    // The focus starts on staying, so Enter alone would close the question. It takes the step to
    // the other button to quit.
    Press(Key::Right);
    Press(Key::Enter);
    EXPECT_TRUE(game_.engine().IsQuitRequested());
}

TEST_F(MenuKeys, TheWheelAndTheFocusScrollTheFreeplayList) {
    game_.Enter("FreeplayScene");
    game_.RunFor(0.1);
    ASSERT_EQ(ListY(), 0);
    engine::InputEvent wheel;
    wheel.kind = engine::InputEvent::Kind::Wheel;
    // One notch moves the list by 120, so three give 360.
    wheel.wheel = -3;   // three notches towards the player: down the list
    wheel.time = Platform().Now() + 0.001;
    Platform().Queue(wheel);
    game_.RunFor(0.05);
    EXPECT_FLOAT_EQ(ListY(), 360);
    // Ten notches back would give 360 - 1200 = -840, which the list has to hold at 0.
    wheel.wheel = 10;
    wheel.time = Platform().Now() + 0.001;
    Platform().Queue(wheel);
    game_.RunFor(0.05);
    EXPECT_FLOAT_EQ(ListY(), 0) << "never above the first row";

    // The focus walking down the rows (locked ones offer only Try without coins) brings its
    // row into view.
    for (int i = 0; i < 12; ++i) Press(Key::Down);
    engine::Button* focused = game_.Get<MenuFocus>("Freeplay")->Focused();
    ASSERT_NE(focused, nullptr);
    // The button's parent is its row, and the row's centre is what has to be in view. The header
    // takes up room at the top, hence the margin of 200 there.
    const float centre = focused->transform().parent()->position().y;
    const float top = game_.engine().ViewHeight() / 2;
    EXPECT_GT(ListY(), 0);
    EXPECT_LT(centre, top - 200) << "below the header";
    EXPECT_GT(centre, -top) << "above the bottom";
}

TEST_F(MenuKeys, ARowsDifficultyIsRememberedPlayedAndItsBestShownBesideTheSongsOwn) {
    const std::string title = GameConfig::ListSong[1][0];
    // Marks the song as owned before the scene builds its rows, so that it can be played.
    store_->SetInt(title, 1);
    game_.Enter("FreeplayScene");
    auto* item = game_.Find("1 0")->GetComponent<ItemMediator>();
    EXPECT_EQ(item->txtDifficulty->text, "Easy") << "a first visit shows the first difficulty";
    EXPECT_EQ(item->txtDifficultyScore->text, "Best: 0");
    // Two taps step the choice from index 0 to 2, and the index is stored at once under a key of
    // its own for this song.
    TapButton(item->btnDifficulty.Get());
    TapButton(item->btnDifficulty.Get());
    EXPECT_EQ(item->txtDifficulty->text, "Hard");
    EXPECT_EQ(Stored(GameConfig::SongDifficultyChoiceKey(title)), 2);

    game_.engine().scenes().LoadSceneAsync("FreeplayScene");   // a later visit
    game_.RunFor(0.1);
    // The new visit has built new rows, so the pointer from the earlier scene must not be used any
    // more.
    item = game_.Find("1 0")->GetComponent<ItemMediator>();
    EXPECT_EQ(item->txtDifficulty->text, "Hard");

    item->OnPlayClick();
    ASSERT_TRUE(game_.RunUntilScene("PlayScene"));
    EXPECT_EQ(GameConfig::SelectingDifficult, 2);
    ASSERT_TRUE(game_.RunUntil([&] { return game_.Shown("WinCanvas"); }));
    // A score is kept twice, under the difficulty played and under the song as a whole. This is
    // the song's first play, so both hold the same number while the untouched difficulty 0 stays
    // at 0.
    const int best = Stored(GameConfig::SongDifficultyScoreKey(title, 2));
    EXPECT_GT(best, 0);
    EXPECT_EQ(Stored(GameConfig::SongScoreKey(title)), best) << "the song's own best is kept as before";
    EXPECT_EQ(Stored(GameConfig::SongDifficultyScoreKey(title, 0)), 0);

    game_.engine().scenes().LoadSceneAsync("FreeplayScene");
    game_.RunFor(0.1);
    item = game_.Find("1 0")->GetComponent<ItemMediator>();
    EXPECT_EQ(item->txtDifficultyScore->text, "Best: " + std::to_string(best));
    TapButton(item->btnDifficulty.Get());   // Hard to Alt: nothing played there yet
    EXPECT_EQ(item->txtDifficultyScore->text, "Best: 0");

    game_.Tap("BtnBack");
    ASSERT_TRUE(game_.RunUntilScene("SelectModeScene"));
    EXPECT_EQ(GameConfig::SelectingDifficult, 0) << "the story screen opens at Easy after freeplay, as before";
}

TEST_F(MenuKeys, AnAdClosesWithEscapeBackspaceOrBAndItsEnterReachesNothingBeneath) {
    game_.Enter("FreeplayScene");
    game_.RunFor(0.1);
    // All three keys are tried in the same game, so each round also needs the list to be usable
    // again after the ad before it.
    for (Key close : {Key::Escape, Key::Backspace, Key::PadB}) {
        SCOPED_TRACE(engine::KeyName(close));
        // Rows offer different buttons, so this walks down until a Try has the focus, and presses
        // nothing if one already has it. The bound ends the walk if none turns up.
        for (int step = 0; step < 40 && Focused("Freeplay") != "BtnTry"; ++step) Press(Key::Down);
        ASSERT_EQ(Focused("Freeplay"), "BtnTry") << "a locked row's trial video";
        game_.RunFor(1);   // the next video loaded
        Press(Key::Enter);
        ASSERT_TRUE(game_.WaitForAd());
        // Identifies the ad on screen. If a press got through and started another one, an ad would
        // still be showing, but with a different serial.
        const auto serial = game_.network->Showing()->serial;
        Press(Key::Enter);
        // Moves on between the two Enters, so that a leak would be noticed from the focused button
        // as well as from the next one.
        Press(Key::Down);
        Press(Key::Enter);
        ASSERT_TRUE(game_.AdShown());
        EXPECT_EQ(game_.network->Showing()->serial, serial) << "Enter started another ad from beneath";
        Press(close);
        game_.RunFor(0.3);
        EXPECT_FALSE(game_.AdShown());
        EXPECT_EQ(game_.Scene(), "FreeplayScene") << "the key that closed the ad also went back";
    }
}

}  // namespace
