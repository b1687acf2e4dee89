/*
 * Checks the static state held by GameConfig: the catalogue of weeks, songs, prices and character
 * keys, and the player's current selection. The tests write the selection straight into public
 * static fields and then call functions that take no selection arguments, so those results depend
 * on what was stored just before. Because this state outlives a single test, the fixture resets it
 * before and after each one. The tutorial flag is outside that reset, so a test that relies on it
 * must set it first. Log calls go through a replaceable sink, for which one test installs a local
 * recorder.
 */
#include "state/GameConfig.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "state/Catalogue.h"

using namespace state;

namespace {

class GameConfigTest : public ::testing::Test {
protected:
    void SetUp() override { GameConfig::Reset(); }
    // A sink can be a local object of the test that installs it, so the pointer is cleared here
    // too and cannot reach a later test if the body ends early.
    void TearDown() override {
        GameConfig::Reset();
        GameConfig::SetAnalytics(nullptr);
    }
};

TEST_F(GameConfigTest, CatalogueHasTheShapePricesAndSharedCharacters) {
    struct Week {
        std::vector<int> prices;
        std::vector<int> characterGroup;   // songs with the same number share one character key
    };
    // Group numbers have meaning only within their own week. In week 4, {0, 1, 2, 2} says that the
    // last two songs share a key while the first two have keys of their own.
    const Week weeks[] = {
        {{0}, {0}},
        {{1000}, {0}},
        {{1000}, {0}},
        {{1000, 1500, 2000, 2500}, {0, 0, 0, 0}},
        {{3000, 3500, 4000, 4500}, {0, 1, 2, 2}},
        {{5000, 7000, 10000, 10000}, {0, 0, 1, 2}},
        {{15000, 15000, 20000}, {0, 0, 1}},
        {{25000, 30000, 35000, 40000}, {0, 0, 1, 1}},
        {{50000, 60000, 70000}, {0, 0, 0}},
        {{90000, 100000, 110000, 120000}, {0, 1, 2, 3}},
    };
    // These checks are fatal because the loop below indexes the song, price and character lists up
    // to 9 and would read past the end of a shorter one.
    ASSERT_EQ(GameConfig::ListWeek.size(), 10u);
    ASSERT_EQ(GameConfig::ListSong.size(), 10u);
    ASSERT_EQ(GameConfig::ListCost.size(), 10u);
    ASSERT_EQ(GameConfig::ListCharacterCanvasName.size(), 10u);
    std::size_t songs = 0;
    for (std::size_t w = 0; w < 10; ++w) {
        SCOPED_TRACE("week " + std::to_string(w));
        const Week& week = weeks[w];
        EXPECT_EQ(GameConfig::ListCost[w], week.prices);
        ASSERT_EQ(GameConfig::ListSong[w].size(), week.prices.size());
        const auto& keys = GameConfig::ListCharacterCanvasName[w];
        ASSERT_EQ(keys.size(), week.prices.size());
        // Comparing every pair catches both errors: a key shared across groups and a key that
        // differs inside a group.
        for (std::size_t a = 0; a < keys.size(); ++a) {
            EXPECT_FALSE(keys[a].empty());
            for (std::size_t b = 0; b < keys.size(); ++b)
                EXPECT_EQ(keys[a] == keys[b], week.characterGroup[a] == week.characterGroup[b]) << a << " " << b;
        }
        songs += week.prices.size();
    }
    EXPECT_EQ(songs, 29u);
    EXPECT_EQ(static_cast<int>(songs), state::catalogue::kSongCount);
    EXPECT_EQ(GameConfig::ListMode, (std::vector<std::string>{"Easy", "Normal", "Hard", "Alt"}));
    EXPECT_EQ(GameConfig::ListCoinPerNot, (std::vector<int>{10, 15, 20, 25}));
}

TEST_F(GameConfigTest, TitlesAreDistinctKeysExceptTheSharedTutorial) {
    EXPECT_EQ(GameConfig::ListWeek[0], "Tutorial");
    EXPECT_EQ(GameConfig::ListSong[0], (std::vector<std::string>{"Tutorial"}));
    // Every title is a stored key, and so is title + "-Score": none may meet another or a fixed key.
    std::set<std::string> keys(StoredKey::All, StoredKey::All + std::size(StoredKey::All));
    // insert gives false in second when the key is already there, so a clash with a fixed key or
    // an earlier title fails and prints the key.
    const auto claim = [&](const std::string& key) { EXPECT_TRUE(keys.insert(key).second) << key; };
    for (std::size_t w = 0; w < GameConfig::ListWeek.size(); ++w) {
        const std::string& week = GameConfig::ListWeek[w];
        claim(GameConfig::WeekUnlockKey(week));
        claim(GameConfig::WeekScoreKey(week));
        for (const std::string& song : GameConfig::ListSong[w]) {
            if (song == "Tutorial") continue;   // week 0's title is its only song's title
            claim(GameConfig::SongUnlockKey(song));
            claim(GameConfig::SongScoreKey(song));
        }
        for (const std::string& song : GameConfig::ListSong[w]) {
            EXPECT_EQ(song.find('/'), std::string::npos) << song;   // titles are path parts
            EXPECT_FALSE(song.empty() || song.front() == ' ' || song.back() == ' ') << song;
        }
    }
}

// The id is the song's index plus the number of songs in the weeks before it. For week 4, song 2,
// weeks 0 to 3 hold 1 + 1 + 1 + 4 = 7 songs, so the id is 9.
TEST_F(GameConfigTest, GetCurrentSongIdCountsTheSongsOfEarlierWeeks) {
    struct Row {
        int week, song, id;
    };
    const Row rows[] = {
        {0, 0, 0}, {1, 0, 1}, {3, 0, 3}, {3, 3, 6}, {4, 2, 9}, {6, 2, 17}, {9, 0, 25}, {9, 3, 28},
        // A week past the catalogue counts only the weeks that exist; a negative week none.
        {12, 0, 29}, {-1, 2, 2},
    };
    for (const Row& row : rows) {
        GameConfig::SelectingWeek = row.week;
        GameConfig::SelectingSong = row.song;
        EXPECT_EQ(GameConfig::GetCurrentSongId(), row.id) << "week " << row.week << " song " << row.song;
    }
}

TEST_F(GameConfigTest, ShowTutorialOnlyWhenTheStoredValueIsExactlyOne) {
    // The first entry spells out std::pair so that the list's element type can be deduced; the
    // plain brace pairs after it convert to that type.
    for (const auto& [stored, shown] : {std::pair{1, true}, {0, false}, {2, false}, {-1, false}}) {
        GameConfig::_showTutorial = stored;
        EXPECT_EQ(GameConfig::ShowTutorial(), shown) << stored;
    }
}

// Mode 1 overrides the chosen difficulty, as in {1, 2}. The other modes tried, -1 included, go by
// the difficulty, and an index outside 0 to 3 falls back to Easy instead of failing.
TEST_F(GameConfigTest, ReportedDifficultyIsFreeplayOnlyInFreeplayMode) {
    struct Row {
        int mode, difficult;
        LevelDifficulty reported;
    };
    const Row rows[] = {
        {1, 2, LevelDifficulty::Freeplay}, {0, 0, LevelDifficulty::Easy},  {0, 2, LevelDifficulty::Hard},
        {0, 3, LevelDifficulty::Alt},      {-1, 3, LevelDifficulty::Alt},  {0, 4, LevelDifficulty::Easy},
        {0, -1, LevelDifficulty::Easy},
    };
    for (const Row& row : rows) {
        GameConfig::SelectingMode = row.mode;
        GameConfig::SelectingDifficult = row.difficult;
        EXPECT_EQ(GameConfig::ReportedDifficulty(), row.reported) << row.mode << " " << row.difficult;
    }
}

TEST_F(GameConfigTest, ResourceNamesComeFromTheSelection) {
    GameConfig::SelectingWeek = 4;
    GameConfig::SelectingSong = 3;
    // Index 3 of ListMode is "Alt", which has to appear in lower case as the last part of the
    // chart path.
    GameConfig::SelectingDifficult = 3;
    const std::string& title = GameConfig::ListSong[4][3];
    const std::string& key = GameConfig::ListCharacterCanvasName[4][3];
    EXPECT_EQ(GameConfig::CurrentSongTitle(), title);
    EXPECT_EQ(GameConfig::CurrentChartResource(), "Music/" + title + "/alt");
    // Only the difficulty is lowered; the title keeps its capitals and spaces.
    EXPECT_EQ(GameConfig::ChartResource("Salt and Signal", "Normal"), "Music/Salt and Signal/normal");
    EXPECT_EQ(GameConfig::MusicClipResource(title), "Music/" + title);
    EXPECT_EQ(GameConfig::CharacterTemplateResource(key), "Prefabs/" + key);
    EXPECT_EQ(GameConfig::HealthIconName(key), key + "_icon");
    EXPECT_EQ(GameConfig::SongScoreKey("Tide.line 2"), "Tide.line 2-Score");

    // Valid indexes are 0 to 3, so 4 is one past the end and the lookup must throw rather than
    // read beyond the list.
    GameConfig::SelectingSong = 4;   // week 4 has four songs
    EXPECT_THROW(GameConfig::CurrentChartResource(), std::out_of_range);
}

TEST_F(GameConfigTest, ResetRestoresTheStartValuesButNotTheTutorialFlag) {
    GameConfig::FirebaseReady = true;
    GameConfig::Coin = 500;
    GameConfig::_showTutorial = 1;
    // The catalogue lists can be changed at run time, so emptying one shows that Reset fills them
    // again as well as the plain values.
    GameConfig::ListSong[3].clear();
    GameConfig::SelectingMode = -1;
    GameConfig::SelectingWeek = 5;
    GameConfig::SelectingSong = 2;
    GameConfig::SelectingDifficult = 3;
    GameConfig::CurrentWeekScore = 10;
    GameConfig::CurrentReward = 20;
    GameConfig::Pause = true;
    GameConfig::Reset();
    EXPECT_FALSE(GameConfig::FirebaseReady);
    EXPECT_EQ(GameConfig::Coin, 0);
    EXPECT_EQ(GameConfig::_showTutorial, 1);
    EXPECT_EQ(GameConfig::ListSong[3].size(), 4u);
    EXPECT_EQ(GameConfig::SelectingMode, 0);
    EXPECT_EQ(GameConfig::SelectingWeek, 0);
    EXPECT_EQ(GameConfig::SelectingSong, 0);
    EXPECT_EQ(GameConfig::SelectingDifficult, 0);
    EXPECT_EQ(GameConfig::CurrentWeekScore, 0);
    EXPECT_EQ(GameConfig::CurrentReward, 0);
    EXPECT_FALSE(GameConfig::Pause);
}

TEST_F(GameConfigTest, LogOperationsGoToTheInstalledSink) {
    struct Recorder : IGameAnalytics {
        std::vector<std::string> calls;
        void LogLose() override { calls.push_back("lose"); }
        void LogWin() override { calls.push_back("win"); }
        void LogAdsInterstitial() override { calls.push_back("interstitial"); }
        void LogAdsReward() override { calls.push_back("reward"); }
    } recorder;
    // The sink is the address of a stack object, so the recorder has to stay alive until the sink
    // is replaced below.
    GameConfig::SetAnalytics(&recorder);
    // The calls run in a different order from the overrides above, and each leaves its own word,
    // so a log function forwarded to the wrong operation breaks the expected list.
    GameConfig::LogWin();
    GameConfig::LogLose();
    GameConfig::LogAdsReward();
    GameConfig::LogAdsInterstitial();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"win", "lose", "reward", "interstitial"}));
    GameConfig::SetAnalytics(nullptr);   // back to the logging default: the recorder hears nothing
    GameConfig::LogWin();
    EXPECT_EQ(recorder.calls.size(), 4u);
}

}  // namespace
