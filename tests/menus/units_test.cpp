// The coin format, the analytics event names and the analytics log, case by case.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include <nlohmann/json.hpp>

#include "MenusFixture.h"
#include "ads/Analytics.h"
#include "state/Utils.h"

using namespace ads;

using namespace state;

namespace {

// The rows sit where grouping can go wrong: 999 to 1000 brings the first dot, 1005 must keep its
// inner zeros as "1.005" rather than "1.5", and every negative amount, down to INT_MIN, reads "0".
TEST(MoneyConvert, GroupsOfThreeAfterDotsAndZeroForNothing) {
    const struct {
        int money;
        const char* text;
    } table[] = {
        {7, "7"},           {999, "999"},         {1000, "1.000"},         {1005, "1.005"},
        {10050, "10.050"},  {1234567, "1.234.567"}, {1000000, "1.000.000"}, {INT_MAX, "2.147.483.647"},
        {0, "0"},           {-5, "0"},            {INT_MIN, "0"},
    };
    for (const auto& row : table) EXPECT_EQ(Utils::MoneyConvert(row.money), row.text) << row.money;
}

// The sum stops at whichever end of the int range it would pass: INT_MAX - 100 plus 1000 would be
// 900 too high and gives INT_MAX, and INT_MIN + 5 minus 10 gives INT_MIN. Adding first in plain
// int would be undefined behaviour, so the limit has to be found without overflowing. A negative
// balance inside the range is added as usual.
TEST(AddCoins, HoldsAtTheIntRangeInsteadOfWrapping) {
    const struct {
        int balance, amount, sum;
    } table[] = {
        {500, 1234, 1734},           {INT_MAX - 100, 1000, INT_MAX}, {INT_MAX, INT_MAX, INT_MAX},
        {INT_MAX, 0, INT_MAX},       {INT_MIN + 5, -10, INT_MIN},    {-5, 10, 5},
    };
    for (const auto& row : table) EXPECT_EQ(Utils::AddCoins(row.balance, row.amount), row.sum) << row.balance << " + " << row.amount;
}

// The event names are built from the static selection in GameConfig, which outlives a test, so it
// is reset after each one.
class EventNames : public ::testing::Test {
protected:
    void TearDown() override { GameConfig::Reset(); }
    static void Select(int mode, int week, int song, int diff) {
        GameConfig::SelectingMode = mode;
        GameConfig::SelectingWeek = week;
        GameConfig::SelectingSong = song;
        GameConfig::SelectingDifficult = diff;
    }
};

// Week 0 and its song 0 are both named "tutorial", hence the doubled word in the lose and
// interstitial names; the win and reward names carry it once because they leave the song out.
TEST_F(EventNames, StoryNamesTheWeekAndDifficultyAndLossesAlsoTheSong) {
    Select(0, 0, 0, 0);
    EXPECT_EQ(AnalyticsEvents::Lose(), "lose_story_tutorial_tutorial_easy");
    EXPECT_EQ(AnalyticsEvents::Win(), "win_story_tutorial_easy");
    EXPECT_EQ(AnalyticsEvents::AdsInterstitial(), "interstitial_story_tutorial_tutorial_easy");
    EXPECT_EQ(AnalyticsEvents::AdsReward(), "reward_story_tutorial_easy");
}

// Mode 0 alone is story; -1 and 7 stand for values outside the usual two. The freeplay names hold
// only the song, so difficulty 2 shows up as "hard" only once the same selection is read in mode
// 0.
TEST_F(EventNames, AnyOtherModeUsesTheFreeplayFormsWithSpacesKeptAndCapitalsLowered) {
    GameConfig::ListWeek[3] = "Static Bloom";
    GameConfig::ListSong[3][1] = "Salt and SIGNAL";
    for (int mode : {1, -1, 7}) {
        Select(mode, 3, 1, 2);
        EXPECT_EQ(AnalyticsEvents::Win(), "win_freeplay_salt and signal");
        EXPECT_EQ(AnalyticsEvents::Lose(), "lose_freeplay_salt and signal");
        EXPECT_EQ(AnalyticsEvents::AdsInterstitial(), "interstitial_freeplay_salt and signal");
        EXPECT_EQ(AnalyticsEvents::AdsReward(), "reward_freeplay_salt and signal");
    }
    Select(0, 3, 1, 2);
    EXPECT_EQ(AnalyticsEvents::Lose(), "lose_story_static bloom_salt and signal_hard");
    EXPECT_EQ(AnalyticsEvents::Win(), "win_story_static bloom_hard");
}

TEST_F(EventNames, ASelectionOutsideTheCatalogueSendsNothing) {
    // Each row is week, song, difficulty with one of them out of range. The song's limit depends
    // on its week: song 1 is refused in week 1 but accepted in week 3 above.
    const int cases[][3] = {{10, 0, 0}, {-1, 0, 0}, {1, 1, 0}, {0, 0, 4}, {0, -1, 0}};
    for (const auto& c : cases) {
        Select(0, c[0], c[1], c[2]);
        EXPECT_FALSE(AnalyticsEvents::Win().has_value());
        EXPECT_FALSE(AnalyticsEvents::Lose().has_value());
    }
}

TEST(AnalyticsLog, GameOperationsAppendOneJsonLinePerEventWithNameAndTime) {
    const auto folder = menus_test::FreshFolder("menus-analytics");
    {
        // Nothing here creates "nested", so the sink has to make the missing folder itself.
        platform::services::JsonLinesAnalyticsSink sink(folder / "nested" / "analytics.jsonl");
        GameAnalytics analytics(sink);
        GameConfig::SetAnalytics(&analytics);
        // The reset comes after the analytics are set, and the next event must still arrive: Reset
        // clears the selection but keeps the receiver.
        GameConfig::Reset();
        GameConfig::LogLose();
        GameConfig::SelectingMode = 1;
        GameConfig::LogAdsReward();
        // The quote and the line break must be escaped in the file; a raw line break would split
        // the event over two lines and the parse below would throw.
        sink.LogEvent("install_custom", {{"source", "test \"quoted\"\n"}});
        sink.SetAnalyticsCollectionEnabled(false);
        GameConfig::LogWin();   // dropped while collection is off
        // GameConfig holds a plain pointer to the local `analytics`, so it is cleared before that
        // object goes out of scope.
        GameConfig::SetAnalytics(nullptr);
        GameConfig::Reset();

        // The sink is still alive while the file is read, so events must reach the file without
        // waiting for its destructor.
        std::ifstream in(sink.File());
        std::vector<nlohmann::json> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0]["name"], "lose_story_tutorial_tutorial_easy");
        EXPECT_EQ(lines[1]["name"], "reward_freeplay_tutorial");
        EXPECT_EQ(lines[2]["name"], "install_custom");
        EXPECT_EQ(lines[2]["params"]["source"], "test \"quoted\"\n");
        EXPECT_FALSE(lines[0].contains("params"));
        for (const auto& line : lines) {
            const std::string time = line["time"];
            EXPECT_EQ(time.size(), 24u) << time;   // 2026-12-23T02:50:01.123Z
            EXPECT_EQ(time.back(), 'Z');
            // The value needs 64 bits, and the lower bound also tells milliseconds from seconds,
            // which would be a thousand times smaller.
            EXPECT_GT(line["unixMs"].get<long long>(), 1'600'000'000'000LL);
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(AnalyticsLog, TheStartUpCheckSetsReadinessFromAWorkerEvenWhenTheLogCannotBeWritten) {
    const auto folder = menus_test::FreshFolder("menus-analytics-check");
    // A file where the log's folder should be: the check fails, and still reports.
    { std::ofstream blocker(folder / "blocked"); }
    struct Case {
        std::filesystem::path file;
        platform::services::DependencyStatus status;
    };
    const Case cases[] = {{folder / "ok" / "analytics.jsonl", platform::services::DependencyStatus::Available},
                          {folder / "blocked" / "analytics.jsonl", platform::services::DependencyStatus::Unavailable}};
    for (const auto& c : cases) {
        platform::services::JsonLinesAnalyticsSink sink(c.file);
        std::thread::id worker;
        platform::services::DependencyStatus seen{};
        sink.CheckAndFixDependenciesAsync([&](platform::services::DependencyStatus status) {
            worker = std::this_thread::get_id();
            seen = status;
        });
        // The callback writes to this iteration's locals from another thread, so the wait must
        // come before they are read or go out of scope.
        sink.WaitForCheck();
        EXPECT_NE(worker, std::this_thread::get_id());
        EXPECT_EQ(seen, c.status);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
