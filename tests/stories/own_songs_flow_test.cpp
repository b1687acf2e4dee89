// The freeplay list's own-songs section on the headless game: a folder of songs/ is played
// from its row and the list comes back with its best score, with no coins, no ad and no
// analytics event on the way; a broken folder is listed with its reason and cannot be played.
#include "sumup_fixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "engine/Resources.h"
#include "menus/FreeplayPreview.h"
#include "menus/MenuAudio.h"
#include "menus/MenuFocus.h"
#include "menus/SumupMediator.h"
#include "menus/PlayerSongsMediator.h"
#include "tests/support/TempFolder.h"

using namespace menus;

using sumup_test::FlowGame;
using sumup_test::Stored;

namespace {

namespace fs = std::filesystem;

// The tutorial's music and easy chart, as a player's folder would hold them.
void MakeOwnSong(const fs::path& folder) {
    const fs::path music = engine::Resources::DefaultRoot() / "Music";
    fs::create_directories(folder);
    fs::copy_file(music / "Tutorial.ogg", folder / "music.ogg");
    fs::copy_file(music / "Tutorial" / "easy.json", folder / "easy.json");
    fs::copy_file(music / "Tutorial" / "hard.json", folder / "hard.json");
    std::ofstream(folder / "song.json") << R"({"title": "My Tune", "artist": "Me", "music": "music.ogg",
        "charts": [{"difficulty": "Easy", "file": "easy.json"}, {"difficulty": "Hard", "file": "hard.json"}]})";
}

}  // namespace

TEST(OwnSongsFlow, APlayedFolderComesBackWithItsOwnBestScoreAndTouchesNothingOfTheCatalogue) {
    test_support::TempFolder data;
    MakeOwnSong(data / "songs" / "my-tune");
    fs::create_directories(data / "songs" / "broken");
    std::ofstream(data / "songs" / "broken" / "song.json") << "{not json";
    MakeOwnSong(data / "songs" / "not-music");   // listed greyed: its music is not music
    std::ofstream(data / "songs" / "not-music" / "music.ogg", std::ios::trunc) << "plain text";
    MakeOwnSong(data / "songs" / "spoilt-later");   // playable when listed, spoilt before Play

    auto store = engine::Preferences::InMemory();
    store->SetInt("Coin", 700);
    FlowGame game(*store);
    game.engine().app().dataFolder = data.Path();
    game.Enter("FreeplayScene");

    EXPECT_FALSE(game.Shown("TxtLastPlay"));
    auto* broken = game.Find("own 0");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->GetComponent<PlayerSongItemMediator>(), nullptr) << "a broken folder has no Play";
    auto* item = game.Get<PlayerSongItemMediator>("own 1");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->txtDifficulty->text, "Easy \u25B8");
    EXPECT_EQ(item->txtScore->text, "Best: 0");
    item->OnDifficultyClick();
    EXPECT_EQ(item->txtDifficulty->text, "Hard \u25B8");
    item->OnDifficultyClick();
    EXPECT_EQ(item->txtDifficulty->text, "Easy \u25B8");

    auto* notMusic = game.Find("own 2");
    ASSERT_NE(notMusic, nullptr);
    EXPECT_EQ(notMusic->GetComponent<PlayerSongItemMediator>(), nullptr) << "music that is not music has no Play";
    auto* undecodable = game.Get<PlayerSongItemMediator>("own 3");
    ASSERT_NE(undecodable, nullptr);
    std::ofstream(data / "songs" / "spoilt-later" / "music.ogg", std::ios::trunc) << "plain text";
    undecodable->OnPlayClick();
    game.RunFor(3);
    EXPECT_EQ(game.Scene(), "FreeplayScene");
    EXPECT_EQ(undecodable->txtScore->text, "The music cannot be played");

    // By keys or pad: the list's focus reaches the row's buttons, the chart's first.
    auto* focus = game.Get<MenuFocus>("Freeplay");
    ASSERT_NE(focus, nullptr);
    const auto& buttons = focus->buttons;
    const auto inRow = [&](const auto& button) { return button && button->transform().parent() == &item->gameObject().transform; };
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), inRow), 2);
    const auto inBrokenRow = [&](const auto& button) { return button && button->transform().parent() == &broken->transform; };
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), inBrokenRow), 0);

    item->OnPlayClick();
    ASSERT_TRUE(game.RunUntilScene("PlayScene", 5));
    auto* play = game.Play();
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->songName, "My Tune");
    // Its own result: the figures, Retry and Menu, but no video for coins and no next song.
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("WinCanvas"); }, 400));
    EXPECT_EQ(game.TextOf("TxtGrades"), SumupMediator::GradesLine(play->result));
    EXPECT_FALSE(game.Shown("BtnReward"));
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnMenu"); }, 6));
    EXPECT_TRUE(game.Shown("BtnRetryWin"));
    EXPECT_FALSE(game.Shown("BtnNextSong"));
    game.Tap("BtnMenu");
    ASSERT_TRUE(game.RunUntilScene("FreeplayScene", 10));
    game.RunFor(0.5);

    const int best = Stored("songs/my-tune/easy-Score");
    EXPECT_GT(best, 350);
    EXPECT_EQ(Stored("Tutorial-Score"), 0);
    EXPECT_EQ(Stored("Coin"), 700);
    EXPECT_TRUE(game.adLog.empty());
    EXPECT_TRUE(game.analytics.events.empty());
    ASSERT_TRUE(game.Shown("TxtLastPlay"));
    EXPECT_EQ(game.TextOf("TxtLastPlay"), "Last play: My Tune (Easy) won, score " + std::to_string(best));
    EXPECT_EQ(game.Get<PlayerSongItemMediator>("own 1")->txtScore->text, "Best: " + std::to_string(best));

    // The pick is forgotten with the list: a catalogue song played next is the catalogue's.
    EXPECT_EQ(gameplay::PlayerSongOf(game.engine()), nullptr);
}

namespace {

// The list is drawn without reading a chart: each row comes from its song.json at once, and a
// broken chart (read off the main thread) greys its row a few frames later. A Play pressed
// before that reads the folder's charts first and refuses as well.
TEST(OwnSongsFlow, ChartsAreCheckedAfterTheListIsDrawnAndABrokenOneGreysItsRow) {
    test_support::TempFolder data;
    MakeOwnSong(data / "songs" / "a-fine");
    MakeOwnSong(data / "songs" / "b-broken-chart");
    std::ofstream(data / "songs" / "b-broken-chart" / "hard.json", std::ios::trunc) << "{{{";
    MakeOwnSong(data / "songs" / "c-pressed-at-once");
    std::ofstream(data / "songs" / "c-pressed-at-once" / "easy.json", std::ios::trunc) << "{{{";

    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.engine().app().dataFolder = data.Path();
    game.Enter("FreeplayScene");
    auto* fine = game.Get<PlayerSongItemMediator>("own 0");
    auto* broken = game.Get<PlayerSongItemMediator>("own 1");
    auto* pressed = game.Get<PlayerSongItemMediator>("own 2");
    ASSERT_TRUE(fine && broken && pressed) << "every row is drawn from its song.json";
    pressed->OnPlayClick();
    EXPECT_FALSE(pressed->clicked);
    EXPECT_NE(pressed->txtScore->text.find("easy.json"), std::string::npos) << pressed->txtScore->text;

    // The charts are read on a worker thread, which a loaded machine may hold back for a while
    // of real time however many simulated frames pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!broken->folder.chartsRead && std::chrono::steady_clock::now() < deadline) {
        game.RunFor(0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(fine->folder.chartsRead && fine->folder.Playable()) << fine->folder.problem;
    ASSERT_TRUE(broken->folder.chartsRead);
    EXPECT_FALSE(broken->folder.Playable());
    EXPECT_NE(broken->txtScore->text.find("hard.json"), std::string::npos) << broken->txtScore->text;
    EXPECT_FALSE(broken->btnPlay->gameObject().activeSelf());
    broken->OnPlayClick();
    EXPECT_FALSE(broken->clicked);
    EXPECT_EQ(game.Scene(), "FreeplayScene");
}

TEST(OwnSongsFlow, RetryPlaysTheSongAgainAndTheListComesBackWhereItWasAtTheChartPlayed) {
    test_support::TempFolder data;
    MakeOwnSong(data / "songs" / "my-tune");
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.engine().app().dataFolder = data.Path();
    game.Enter("FreeplayScene");
    game.RunFor(0.1);
    auto* item = game.Get<PlayerSongItemMediator>("own 0");
    ASSERT_NE(item, nullptr);
    item->OnDifficultyClick();   // Hard
    // The focus walks down to the row, scrolling the list.
    auto* focus = game.Get<MenuFocus>("Freeplay");
    for (int step = 0; step < 200 && !(focus->Focused() && focus->Focused()->transform().parent() == &item->transform()); ++step)
        game.Press(engine::Key::Down);
    ASSERT_EQ(focus->Focused()->transform().parent(), &item->transform());
    const float scrolled = game.Find("List")->transform.localPosition.y;
    EXPECT_GT(scrolled, 0);
    const int focused = focus->focused();

    game.SetAutoplay("none");
    item->OnPlayClick();
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("LoseCanvas"); }, 400));
    EXPECT_EQ(game.Play()->result.won, false);
    game.SetAutoplay("perfect");
    game.Tap("BtnRetry");
    ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->started && !game.Shown("LoseCanvas"); }, 20));
    EXPECT_EQ(game.Play()->songName, "My Tune");
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnMenu"); }, 400));
    EXPECT_GT(Stored("songs/my-tune/hard-Score"), 0) << "the chart picked, played again";
    EXPECT_EQ(Stored("songs/my-tune/easy-Score"), 0);
    EXPECT_TRUE(game.adLog.empty());
    EXPECT_TRUE(game.analytics.events.empty());
    game.Tap("BtnMenu");
    ASSERT_TRUE(game.RunUntilScene("FreeplayScene", 10));
    game.RunFor(0.2);
    EXPECT_FLOAT_EQ(game.Find("List")->transform.localPosition.y, scrolled);
    EXPECT_EQ(game.Get<MenuFocus>("Freeplay")->focused(), focused);
    EXPECT_EQ(game.Get<PlayerSongItemMediator>("own 0")->txtDifficulty->text, "Hard \u25B8");
}

}  // namespace

// An own song previews from the point its song.json names; one whose music no longer plays
// previews nothing, the menu music goes on, and the list with it.
TEST(OwnSongsFlow, AnOwnSongPreviewsFromItsSongJsonsPointAndABrokenFileKeepsTheMenuMusic) {
    test_support::TempFolder data;
    MakeOwnSong(data / "songs" / "a-tune");
    std::ofstream(data / "songs" / "a-tune" / "song.json", std::ios::trunc)
        << R"({"title": "A Tune", "music": "music.ogg", "previewStart": 12.5, "charts": [{"difficulty": "Easy", "file": "easy.json"}]})";
    MakeOwnSong(data / "songs" / "b-spoilt");
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.engine().app().dataFolder = data.Path();
    game.Enter("FreeplayScene");
    std::ofstream(data / "songs" / "b-spoilt" / "music.ogg", std::ios::trunc) << "plain text";
    FreeplayPreview* preview = FreeplayPreview::Find(game.engine());
    ASSERT_NE(preview, nullptr);
    const engine::AudioSource& menu = *MenuSoundMediator::Instance()->menuSound;
    auto* focus = game.Get<MenuFocus>("Freeplay");
    const auto focusRow = [&](const std::string& name) {
        for (int i = 0; i < 300 && focus->Focused()->transform().parent() != &game.Find(name)->transform; ++i)
            game.Press(engine::Key::Down);
        game.RunFor(0.1);
        return focus->Focused()->transform().parent() == &game.Find(name)->transform;
    };
    ASSERT_TRUE(focusRow("own 0"));
    ASSERT_TRUE(preview->Playing());
    EXPECT_DOUBLE_EQ(preview->From(), 12.5);
    EXPECT_GE(preview->source->time(), 12.5);
    EXPECT_LT(preview->source->time(), 12.7);
    EXPECT_TRUE(menu.isPaused());
    ASSERT_TRUE(focusRow("own 1"));
    EXPECT_FALSE(preview->Playing());
    EXPECT_TRUE(menu.isPlaying()) << "the menu music, as for a row with nothing to hear";
    game.Press(engine::Key::Up);
    game.Press(engine::Key::Up);
    game.RunFor(0.1);
    ASSERT_EQ(focus->Focused()->transform().parent(), &game.Find("own 0")->transform);
    EXPECT_TRUE(preview->Playing()) << "the list goes on as before";
}
