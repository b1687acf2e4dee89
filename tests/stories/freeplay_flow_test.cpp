// The freeplay list on the headless game: every song listed, prices and affordability, buying
// the last locked song of a week, and a trial play that never offers a next song.
#include "sumup_fixture.h"

#include <functional>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "engine/Keys.h"
#include "engine/Resources.h"
#include "gameplay/ChartRating.h"
#include "gameplay/SongReader.h"
#include "menus/FreeplayOrder.h"
#include "menus/FreeplayPreview.h"
#include "menus/MenuAudio.h"
#include "menus/MenuFocus.h"
#include "menus/FreeplaySceneMediator.h"
#include "scenes/FreeplayScene.h"

using namespace menus;

using namespace gameplay;

using namespace state;

using sumup_test::AdLogLine;
using sumup_test::FlowGame;
using sumup_test::Stored;

namespace {

// Looks a row up by its object name, so week 3, song 1 is found as "3 1", both counted from zero.
// Null means that the scene has no such object or that it carries no ItemMediator. Most tests use
// the result unchecked, so the freeplay scene has to be entered first and the indices have to
// exist in the catalogue.
ItemMediator* Item(FlowGame& game, int week, int song) {
    auto* object = game.Find(std::to_string(week) + " " + std::to_string(song));
    return object ? object->GetComponent<ItemMediator>() : nullptr;
}

// Lowers byte by byte on its own copy. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which a plain char can hold.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST(FreeplayFlow, ListsEverySongByNameWithItsState) {
    auto store = engine::Preferences::InMemory();
    store->SetInt("Coin", 1000);
    // A song's title is itself the store key of its unlocked state, and the title plus "-Score"
    // holds its best score. Both are written before the game exists, so the rows are built from
    // them.
    store->SetInt(GameConfig::ListSong[1][0], 1);
    store->SetInt(GameConfig::ListSong[1][0] + "-Score", 4321);
    FlowGame game(*store);
    game.Enter("FreeplayScene");
    GameConfig::Coin = 1000;   // as the start screen leaves it
    int items = 0;
    // Walks the catalogue rather than the scene, so a song without a row fails here by its
    // indices.
    for (std::size_t w = 0; w < GameConfig::ListSong.size(); ++w)
        for (std::size_t s = 0; s < GameConfig::ListSong[w].size(); ++s) {
            auto* item = Item(game, static_cast<int>(w), static_cast<int>(s));
            // Has to stop the test, as the next lines read through the pointer.
            ASSERT_NE(item, nullptr) << w << " " << s;
            EXPECT_EQ(item->week, static_cast<int>(w));
            EXPECT_EQ(item->song, static_cast<int>(s));
            ++items;
        }
    // A fixed count beside the walk above, which would also pass on a shortened catalogue. Adding
    // or removing a song means changing this number, and the row count in the typing test too.
    EXPECT_EQ(items, 29);
    EXPECT_EQ(GameConfig::SelectingMode, 1);

    // Nothing was stored for this song, so its open state comes from the game's own start and not
    // from the test's setup.
    auto* tutorial = Item(game, 0, 0);
    EXPECT_FALSE(tutorial->_lock) << "the start screen unlocks the tutorial song";
    auto* bought = Item(game, 1, 0);
    EXPECT_FALSE(bought->_lock);
    // An owned row offers Play in place of Unlock; the locked rows below show the reverse, with
    // Try beside it.
    EXPECT_TRUE(bought->btnPlay->gameObject().activeSelf());
    EXPECT_FALSE(bought->btnUnlock->gameObject().activeSelf());
    EXPECT_EQ(bought->txtScore->text, "Score: 4321");

    struct Case {
        int week, song;
        std::string label;
        bool interactable;
    };
    // With 1000 coins, a price of exactly 1000 still counts as affordable, while 1500 turns the
    // label to "Out of coin" and disables the button. Prices are written with a dot between the
    // thousands, so 120000 reads "120.000".
    for (const Case& c : {Case{2, 0, "Unlock\n1.000", true}, Case{3, 1, "Out of coin\n1.500", false},
                          Case{9, 3, "Out of coin\n120.000", false}}) {
        auto* item = Item(game, c.week, c.song);
        EXPECT_TRUE(item->_lock);
        EXPECT_EQ(item->txtUnlock->text, c.label) << c.week << " " << c.song;
        EXPECT_EQ(item->btnUnlock->interactable, c.interactable);
        EXPECT_TRUE(item->btnTry->gameObject().activeSelf());
        EXPECT_FALSE(item->btnPlay->gameObject().activeSelf());
    }
    EXPECT_EQ(game.TextOf("TxtCoin"), "1.000");
}

TEST(FreeplayFlow, BuyingTheLastLockedSongOfAWeekUnlocksTheWeek) {
    auto store = engine::Preferences::InMemory();
    // Exactly what this test spends: 1000 for week 1's song, then 1000 + 1500 + 2000 + 2500 for
    // the four songs of week 3, which ends the balance at 0.
    store->SetInt("Coin", 8000);
    FlowGame game(*store);
    game.Enter("FreeplayScene");
    ASSERT_EQ(GameConfig::Coin, 8000);
    const std::string week = GameConfig::ListWeek[3];

    game.Tap("BtnUnlock");   // the first affordable row on screen: week 1's only song
    // Weeks are stored like songs, with the week's name as the key and 1 for unlocked. Buying a
    // song therefore may write two keys: its own, and its week's if no locked song is left there.
    EXPECT_EQ(Stored(GameConfig::ListSong[1][0]), 1);
    EXPECT_EQ(Stored(GameConfig::ListWeek[1]), 1) << "a one-song week is complete at once";
    EXPECT_EQ(GameConfig::Coin, 7000);
    EXPECT_EQ(game.TextOf("TxtCoin"), "7.000") << "the balance label follows the signal";

    // Calls the handlers directly, so the rows need not be scrolled into view first. The balance
    // goes from 7000 to 2500, which is just the price of the fourth song.
    for (int song = 0; song < 3; ++song) Item(game, 3, song)->OnUnlockClick();   // 1000 + 1500 + 2000
    EXPECT_EQ(Stored(week), 0) << "three of four bought: the week stays locked";
    EXPECT_EQ(GameConfig::Coin, 2500);
    auto* last = Item(game, 3, 3);
    EXPECT_EQ(last->txtUnlock->text, "Unlock\n2.500") << "other rows keep what they showed";
    last->OnUnlockClick();
    EXPECT_EQ(Stored(week), 1);
    EXPECT_EQ(GameConfig::Coin, 0);
    EXPECT_EQ(Stored("Coin"), 0);
    EXPECT_FALSE(last->_lock);
    EXPECT_EQ(last->txtScore->text, "Score: 0");

    // Nothing left to pay with: a press that still reaches a handler changes nothing.
    auto* next = Item(game, 4, 0);
    // Goes past the disabled button to the handler itself, which has to compare price and balance
    // on its own; otherwise the coins would fall below zero.
    next->OnUnlockClick();
    EXPECT_TRUE(next->_lock);
    EXPECT_EQ(Stored(GameConfig::ListSong[4][0]), 0);
    EXPECT_EQ(GameConfig::Coin, 0);
}

TEST(FreeplayFlow, TrialPlayAfterAVideoPaysButNeverOffersNextAndUnlocksNothing) {
    auto store = engine::Preferences::InMemory();
    store->SetInt(GameConfig::ListSong[3][2], 1);   // a later song is available: still not offered
    FlowGame game(*store);
    game.Enter("FreeplayScene");
    // The row is still locked and its Play button hidden, so the trial starts through Try and
    // needs the video first.
    Item(game, 3, 1)->OnTryClick();
    // The video lasts 2 seconds, so closing it after 2.2 counts as watched to the end and earns
    // the trial.
    game.CloseAdAfter(2.2);
    EXPECT_EQ(game.adLog, (std::vector<AdLogLine>{{AdsType::RewardedVideo, "", 0}}));
    // The mode tells a trial from ordinary freeplay: -1 here, 1 when the list is entered. It
    // changes once the video has paid off, before the play scene loads.
    EXPECT_EQ(GameConfig::SelectingMode, -1);
    ASSERT_TRUE(game.RunUntilScene("PlayScene", 5));
    EXPECT_EQ(GameConfig::SelectingWeek, 3);
    EXPECT_EQ(GameConfig::SelectingSong, 1);
    EXPECT_EQ(GameConfig::SelectingDifficult, 0);

    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("WinCanvas"); }));
    // Kept in a local now, to be compared with the stored coins after the return to the list. The
    // store began without coins, so the two have to be equal and not merely differ by the reward.
    const int reward = GameConfig::CurrentReward;
    EXPECT_GT(reward, 0);
    // The menu button appears some time after the win canvas. Waiting for it matters, because the
    // missing next buttons would prove nothing while no button is up yet.
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnMenu"); }, 6));
    EXPECT_FALSE(game.Shown("BtnNextSong"));
    EXPECT_FALSE(game.Shown("BtnNextWeek"));
    // With no next button beside it, the menu button sits alone in the middle.
    EXPECT_EQ(game.Find("BtnMenu")->transform.localPosition.x, 0);
    game.Tap("BtnMenu");
    game.CloseAdAfter(0.2);   // the "freeplay_menuwin_" interstitial
    EXPECT_EQ(game.adLog.back(), (AdLogLine{AdsType::Interstitial, "freeplay_menuwin_", 4}));
    ASSERT_TRUE(game.RunUntilScene("FreeplayScene", 6));
    EXPECT_EQ(Stored("Coin"), reward);
    EXPECT_EQ(Stored(GameConfig::ListSong[3][1]), 0) << "a trial unlocks nothing";
    EXPECT_TRUE(Item(game, 3, 1)->_lock);
}

// Pins what a Try does when no ad can be had: the row stays marked as clicked, the mode is not
// switched to a trial, and the scene does not change.
TEST(FreeplayFlow, TryWithoutAnyAdLeavesTheItemBusy) {
    auto store = engine::Preferences::InMemory();
    sumup_test::FlowOptions options;
    // No ad request is ever filled, so the Try finds no video to show.
    options.ads.fillRate = 0;
    FlowGame game(*store, options);
    game.Enter("FreeplayScene");
    auto* item = Item(game, 5, 0);
    item->OnTryClick();
    game.RunFor(3);
    EXPECT_EQ(game.Scene(), "FreeplayScene");
    // This flag is what makes a row ignore further presses. It stays set here because no video ran
    // and closed, unlike the early-closed video in the next test, which clears it.
    EXPECT_TRUE(item->clicked);
    EXPECT_EQ(GameConfig::SelectingMode, 1);
    item->OnPlayClick();   // ignored while busy
    game.RunFor(3);
    EXPECT_EQ(game.Scene(), "FreeplayScene");
}

// A trial video closed before its end earns no trial, and the row takes presses again at once:
// another Try, or an Unlock the balance covers.
TEST(FreeplayFlow, ATrialVideoClosedEarlyLeavesTheRowWorking) {
    // Each case pairs a second press with the check that it took effect. The check may itself run
    // the game forward, so it is called once, after the press.
    struct Case {
        const char* then;
        std::function<void(ItemMediator&, FlowGame&)> press;
        std::function<bool(FlowGame&)> worked;
    };
    const Case cases[] = {
        {"Try again, watched to its end",
         [](ItemMediator& item, FlowGame& game) {
             item.OnTryClick();
             game.CloseAdAfter(2.2);
         },
         [](FlowGame& game) { return game.RunUntilScene("PlayScene", 5); }},
        {"Unlock", [](ItemMediator& item, FlowGame&) { item.OnUnlockClick(); },
         [](FlowGame&) { return Stored(GameConfig::ListSong[2][0]) == 1 && GameConfig::Coin == 0; }},
    };
    // Each round gets its own store and game, so the coins spent or the scene reached in one case
    // cannot decide the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        auto store = engine::Preferences::InMemory();
        // Exactly the price of the row under test, so the Unlock case has to end with a balance of
        // 0.
        store->SetInt("Coin", 1000);
        FlowGame game(*store);
        game.Enter("FreeplayScene");
        ItemMediator* item = Item(game, 2, 0);   // priced 1000
        item->OnTryClick();
        game.CloseAdAfter(0.5);   // of a 2 s video
        EXPECT_EQ(game.adUpdates.back(), AdsStatus::Fail);
        game.RunFor(1);
        EXPECT_EQ(game.Scene(), "FreeplayScene") << "no trial without the whole video";
        EXPECT_EQ(GameConfig::SelectingMode, 1);
        // Cleared although the trial was not earned; were it still set, the press that follows
        // would be ignored.
        EXPECT_FALSE(item->clicked);
        c.press(*item, game);
        EXPECT_TRUE(c.worked(game));
    }
}

TEST(FreeplayFlow, ItemNamesAreWeekSpaceSong) {
    struct Case {
        const char* name;
        bool ok;
        int week, song;
    };
    // Both parts have to be present and numeric: "3" lacks the song, "a 1" and "3 x" each have one
    // part that is no number, and the empty name has neither. The zeros in the refused cases are
    // fillers that are not compared.
    for (const Case& c : {Case{"3 2", true, 3, 2}, Case{"0 0", true, 0, 0}, Case{"9 3", true, 9, 3},
                          Case{"3", false, 0, 0}, Case{"a 1", false, 0, 0}, Case{"3 x", false, 0, 0}, Case{"", false, 0, 0}}) {
        // Starts from values no row can have, so an accepted name has to set both. After a refusal
        // they are not looked at, and callers should not rely on them.
        int w = -1, s = -1;
        EXPECT_EQ(ItemMediator::ParseName(c.name, w, s), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(std::pair(w, s), std::pair(c.week, c.song)) << c.name;
        }
    }
}

TEST(FreeplayOrder, RowsAreSearchedByTitleOrArtistAndSortedWithinTheirSection) {
    // Each row gives its title, the artist's line, difficulty, best score and section. Section 0
    // is the catalogue and 1 the player's own songs, which come after it under each sort, whatever
    // their values.
    const std::vector<FreeplayRowKeys> rows = {
        {"Night Bus", "Week B", 3.5f, 100, 0}, {"apple Rain", "Week A", 1.0f, 900, 0}, {"Comet", "Week B", 2.0f, 900, 0},
        {"Mine", "Zed", 0.5f, 5000, 1},       {"Ours", "Abe", 9.0f, 10, 1},
    };
    struct Case {
        FreeplaySort sort;
        const char* search;
        std::vector<std::size_t> order;
    };
    // The expected orders are indices into the rows above. Best runs from high to low: rows 1 and
    // 2 tie at 900 and keep their order, row 0 follows with 100, and row 3 comes after them
    // despite its 5000 because it belongs to section 1. Difficulty runs the other way, 1.0, 2.0,
    // 3.5 and then 0.5, 9.0.
    const Case cases[] = {
        {FreeplaySort::Catalogue, "", {0, 1, 2, 3, 4}},
        {FreeplaySort::Title, "", {1, 2, 0, 3, 4}},        // any case; own songs after the catalogue
        {FreeplaySort::Artist, "", {1, 0, 2, 4, 3}},       // ties keep the catalogue's order
        {FreeplaySort::Difficulty, "", {1, 2, 0, 3, 4}},
        {FreeplaySort::Best, "", {1, 2, 0, 3, 4}},
        {FreeplaySort::Catalogue, "WEEK b", {0, 2}},       // the artist's line, any case
        {FreeplaySort::Title, "o", {2, 4}},
        {FreeplaySort::Catalogue, "nothing", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArrangeRows(rows, c.sort, c.search), c.order) << FreeplaySortName(c.sort) << " '" << c.search << "'";
}

TEST(FreeplayFlow, TypingSearchesTheListSortSortsItAndEachRowShowsItsChartsRating) {
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.Enter("FreeplayScene");
    game.RunFor(0.1);
    // Reads the list as a player sees it, from top to bottom. Rows lower down have a smaller y, so
    // sorting by the negated y puts the top row first whatever the order of the children. Hidden
    // rows and children that are no song rows are left out.
    auto shownRows = [&] {
        std::vector<std::pair<float, std::string>> rows;
        for (engine::Transform* row : game.Find("List")->transform.children())
            if (row->gameObject().activeSelf())
                if (row->gameObject().GetComponent<ItemMediator>()) rows.emplace_back(-row->localPosition.y, row->gameObject().name);
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> names;
        for (const auto& [y, name] : rows) names.push_back(name);
        return names;
    };
    const std::string title = GameConfig::ListSong[1][0];
    ItemMediator* first = Item(game, 1, 0);
    // With an empty store a row stands on the first difficulty, so the first mode's chart is the
    // one its rating has to come from.
    const std::string chart = GameConfig::ChartResource(title, GameConfig::ListMode[0]);
    const auto file = game.engine().Extension<engine::Resources>().Locate(chart, ".json");
    ASSERT_TRUE(file);
    // Rates the chart afresh from its file, so the expected text follows the chart when its notes
    // are edited.
    const SongReadResult read = SongReader::ReadFromJsonFile(*file);
    ASSERT_TRUE(read);
    EXPECT_EQ(first->txtRating->text, fmt::format("Difficulty {:.2f}", DifficultyRating(read.song->notes)));

    // Type the first word of a title: only rows whose title or week holds it stay, in order.
    const std::string word = title.substr(0, title.find(' '));
    // Typed as single key presses, and the key names are upper case, hence the toupper. A title
    // without a space is typed whole, since substr then takes everything.
    for (char c : word) {
        const std::string name(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        game.Press(engine::KeyFromName(name));
    }
    // The search line shows what was typed in lower case, with an underscore as its cursor.
    EXPECT_EQ(game.TextOf("TxtSearch"), "Search: " + Lower(word) + "_");
    const std::vector<std::string> found = shownRows();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), "1 0");
    // Works out the matches without ArrangeRows and compares both ways, so a matching row that is
    // hidden fails as much as a stray row that stays.
    for (std::size_t w = 0; w < GameConfig::ListSong.size(); ++w)
        for (std::size_t s = 0; s < GameConfig::ListSong[w].size(); ++s) {
            const bool matches = Lower(GameConfig::ListSong[w][s]).find(Lower(word)) != std::string::npos ||
                                 Lower(GameConfig::ListWeek[w]).find(Lower(word)) != std::string::npos;
            const std::string name = std::to_string(w) + " " + std::to_string(s);
            EXPECT_EQ(std::find(found.begin(), found.end(), name) != found.end(), matches) << name;
        }
    game.Press(engine::Key::Backspace);
    EXPECT_EQ(game.TextOf("TxtSearch"), "Search: " + Lower(word.substr(0, word.size() - 1)) + "_");
    // Escape has two steps: with a search typed it empties the search and stays, and with none it
    // leaves the screen, as the end of this test checks.
    game.Press(engine::Key::Escape);
    EXPECT_EQ(game.Scene(), "FreeplayScene") << "Escape first clears the search";
    EXPECT_EQ(shownRows().size(), 29u);

    // Sorted by title: the rows in alphabetical order.
    game.Tap("BtnSort");
    // The sort starts on the catalogue's order, so a single tap reaches the title sort.
    EXPECT_EQ(game.TextOf("BtnSortLabel"), "Sort: Title");
    std::vector<std::string> titles;
    // Turns the row names back into titles, lowered because the sort ignores case; comparing them
    // as written would put capitals before small letters.
    for (const std::string& name : shownRows()) {
        int w = 0, s = 0;
        ASSERT_TRUE(ItemMediator::ParseName(name, w, s));
        titles.push_back(Lower(GameConfig::ListSong[static_cast<std::size_t>(w)][static_cast<std::size_t>(s)]));
    }
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
    game.Press(engine::Key::Escape);
    ASSERT_TRUE(game.RunUntilScene("SelectModeScene"));
}

// A phone's list: a finger's drag moves the rows with it and clicks nothing it began on; let go
// while moving, the list glides on and comes to rest; flicks reach the last row.
TEST(FreeplayFlow, AFingerDragsTheListGlidesOnAndFlicksReachTheLastRow) {
    auto store = engine::Preferences::InMemory();
    store->SetInt("Coin", 100000);
    FlowGame game(*store);
    game.Enter("FreeplayScene");
    GameConfig::Coin = 100000;
    game.RunFor(1.0);   // the list's own entrance
    engine::Transform& list = game.Find("List")->transform;
    const float view = game.engine().ViewHeight();

    // Begun on week 2's unlock button (affordable), 300 units in 0.15 s: 2,000 units a second.
    const float before = list.localPosition.y;
    game.Flick(Item(game, 2, 0)->btnUnlock->transform().position().xy(), 300, 0.15);
    const float released = list.localPosition.y;
    // The list's y grows as the rows move up, so a finger going 300 up has to add at least that
    // much.
    EXPECT_GE(released - before, 300) << "the rows went with the finger";
    game.RunFor(3.0);
    const float rested = list.localPosition.y;
    EXPECT_GT(rested - released, 200) << "and glided on once it let go";
    game.RunFor(0.5);
    // Compared exactly on purpose: a list at rest is no longer moved at all, not merely moved very
    // little.
    EXPECT_EQ(list.localPosition.y, rested) << "then came to rest";
    EXPECT_TRUE(Item(game, 2, 0)->_lock) << "the press that became a drag bought nothing";

    // Flicks until one leaves the list exactly where it was, which means its end is reached. The
    // bound of 40 keeps a list that never settles from looping for ever.
    for (int flick = 0; flick < 40; ++flick) {
        const float at = list.localPosition.y;
        game.Flick({0, -view / 4}, 400, 0.1);
        game.RunFor(2.0);
        if (list.localPosition.y == at) break;   // the end of the list
    }
    // Takes the list's last child for the lowest row. The view is centred on 0, so its bottom is
    // at -view / 2, and half a row either way from the row's centre gives the edges that have to
    // fit inside.
    const engine::Transform* last = list.children().back();
    const float half = scenes::FreeplayList::kItemHeight / 2;
    EXPECT_GE(last->position().y - half, -view / 2) << "the last row shows whole";
    EXPECT_LE(last->position().y + half, view / 2);
}

// The focused row's music plays in place of the menu's: a stretch from a third of the way in,
// faded in, started over at its end. The header's buttons bring the menu music back, another
// row (focused, or pressed on by a pointer) plays its own stretch, and Play stops the preview
// before the play begins.
TEST(FreeplayFlow, TheFocusedRowPreviewsALoopedStretchOfItsMusicInPlaceOfTheMenuMusic) {
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.Enter("FreeplayScene");
    game.RunFor(0.1);
    FreeplayPreview* preview = FreeplayPreview::Find(game.engine());
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(MenuSoundMediator::Instance(), nullptr);
    // Read once more after the play scene has loaded, so the menu's audio source has to outlive
    // the freeplay scene.
    const engine::AudioSource& menu = *MenuSoundMediator::Instance()->menuSound;
    const engine::AudioSource& heard = *preview->source;
    // An ASSERT in here leaves just the lambda, not the test, so a failed check is reported and
    // the story goes on.
    const auto expectPreviewOf = [&](int week, int song) {
        ASSERT_TRUE(preview->Playing());
        EXPECT_EQ(heard.clip.name, GameConfig::MusicClipResource(GameConfig::ListSong[week][song]));
        // A clip of 90 seconds would start at 30. The playing position may be up to 0.2 seconds
        // past the start, which allows for the frames run since the row was focused.
        EXPECT_NEAR(preview->From(), heard.clip.length / 3, 1e-9);
        EXPECT_NEAR(preview->To() - preview->From(), FreeplayPreview::kStretchSeconds, 1e-9);
        EXPECT_GE(heard.time(), preview->From());
        EXPECT_LT(heard.time(), preview->From() + 0.2);
        EXPECT_TRUE(menu.isPaused()) << "the menu music waits";
    };
    expectPreviewOf(0, 0);
    game.RunFor(2);
    EXPECT_FLOAT_EQ(heard.volume(), 1) << "faded in";
    // Stops at the first frame of the second lap, so position and volume are caught right after
    // the jump back, before the new fade in has got far.
    ASSERT_TRUE(game.RunUntil([&] { return preview->Laps() == 1; }, 20));
    EXPECT_GE(heard.time(), preview->From());
    EXPECT_LT(heard.time(), preview->From() + 0.2) << "the same stretch again";
    EXPECT_LT(heard.volume(), 0.1f) << "faded out at the end, in again from the start";

    game.Press(engine::Key::Up);   // the Sort button, over the list
    game.RunFor(0.1);
    EXPECT_FALSE(preview->Playing());
    EXPECT_TRUE(menu.isPlaying()) << "the menu music is back";
    game.Press(engine::Key::Down);   // the first row again
    game.RunFor(0.1);
    expectPreviewOf(0, 0);
    auto* focus = game.Get<MenuFocus>("Freeplay");
    ASSERT_NE(focus, nullptr);
    // Buttons are children of their row, so the parent tells which row has the focus. How many
    // buttons a row shows depends on its state, so the loop presses Down until the parent changes
    // instead of counting.
    const engine::Transform* first = focus->Focused()->transform().parent();
    while (focus->Focused()->transform().parent() == first) game.Press(engine::Key::Down);
    game.RunFor(0.1);
    expectPreviewOf(1, 0);
    game.Tap(Item(game, 0, 0)->btnDifficulty->gameObject());   // a mouse or a finger highlights by pressing
    expectPreviewOf(0, 0);
    game.RunFor(0.5);
    EXPECT_TRUE(preview->Playing()) << "and the focus, left where it was, does not take it back";

    Item(game, 0, 0)->OnPlayClick();
    // Checked before another frame runs, so the handler itself has to stop the preview rather than
    // leave it to a later update.
    EXPECT_FALSE(preview->Playing()) << "stopped as the play is chosen";
    game.RunFor(0.5);
    EXPECT_FALSE(preview->Playing()) << "and stays stopped until the list goes";
    ASSERT_TRUE(game.RunUntilScene("PlayScene", 5));
    EXPECT_FALSE(menu.isPlaying());
}

// The practice bar under the list: the rate and the start point it shows are what the next play
// from the list takes, and the practice keeps nothing; turned off, the next play is an ordinary one.
TEST(FreeplayFlow, ThePracticeBarsRateAndStartPointAreWhatTheNextPlayPractisesAndItKeepsNothing) {
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.Enter("FreeplayScene");
    EXPECT_EQ(game.TextOf("BtnPracticeLabel"), "Practice: Off");
    // Touching the rate is enough to switch the practice on: BtnPractice is not tapped here, yet
    // its label changes. One tap goes from 1 to 1.25, and three taps on the start point go 10%
    // each, to 30%.
    game.Tap("BtnRate");
    for (int i = 0; i < 3; ++i) game.Tap("BtnFrom");
    EXPECT_EQ(game.TextOf("BtnPracticeLabel"), "Practice: On");
    EXPECT_EQ(game.TextOf("BtnRateLabel"), "Rate 1.25x");
    EXPECT_EQ(game.TextOf("BtnFromLabel"), "From 30%");
    Item(game, 0, 0)->OnPlayClick();
    ASSERT_TRUE(game.RunUntilScene("PlayScene", 5));
    // Play() may still be null while the scene comes up, so it is tested before its result is
    // read.
    ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->result.stopped; }, 400));
    const PlaySceneMediator& play = *game.Play();
    EXPECT_TRUE(play.result.practice);
    EXPECT_DOUBLE_EQ(play.result.rate, 1.25);
    // The start point is a share of the last note's time, not of the music's length: with the last
    // note at 100000 ms, 30% starts at 30000 ms.
    double lastNoteMs = 0;
    const SongReadResult read = SongReader::ReadFromJsonFile(
        *game.engine().Extension<engine::Resources>().Locate(GameConfig::ChartResource(GameConfig::ListSong[0][0], GameConfig::ListMode[0]), ".json"));
    ASSERT_TRUE(read);
    int kept = 0;
    for (const Note& note : read.song->notes) lastNoteMs = std::max(lastNoteMs, static_cast<double>(note.time));
    // Counts the player's own notes from the start point on. A note exactly on it is included, so
    // the comparison has to stay >= to agree with the play.
    for (const Note& note : read.song->notes) kept += note.mustClick && note.time >= 0.3 * lastNoteMs;
    EXPECT_DOUBLE_EQ(play.result.startMs, 0.3 * lastNoteMs);
    EXPECT_EQ(play.result.playerNotes, kept);
    EXPECT_EQ(play.result.grades[0], kept) << "a perfect practice, every note at the best grade";
    EXPECT_EQ(Stored(GameConfig::ListSong[0][0] + "-Score"), 0);

    // Goes straight back to the list, without walking through the end of the practice.
    game.engine().scenes().LoadSceneAsync("FreeplayScene");
    ASSERT_TRUE(game.RunUntilScene("FreeplayScene", 1));
    EXPECT_EQ(game.TextOf("BtnRateLabel"), "Rate 1.25x") << "the bar keeps its choice";
    // Switches the practice off but leaves the bar's rate at 1.25x, so the rate of 1 checked below
    // shows that the switch outranks the chosen rate.
    game.Tap("BtnPractice");
    EXPECT_EQ(game.TextOf("BtnPracticeLabel"), "Practice: Off");
    Item(game, 0, 0)->OnPlayClick();
    ASSERT_TRUE(game.RunUntilScene("PlayScene", 5));
    ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->result.stopped; }, 400));
    EXPECT_FALSE(game.Play()->result.practice);
    EXPECT_DOUBLE_EQ(game.Play()->result.rate, 1);
    // The chart's full count of player notes, so nothing was cut off at the front this time.
    EXPECT_EQ(game.Play()->result.playerNotes, read.song->mustClickNote);
    EXPECT_GT(Stored(GameConfig::ListSong[0][0] + "-Score"), 0);
}
