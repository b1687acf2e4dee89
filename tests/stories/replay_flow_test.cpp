// Watching a play's replay from its result: the play comes back on the play screen, pressed by
// its replay alone, to the same result, and its end pays, stores and carries nothing.
#include "gameplay/Replay.h"
#include "sumup_fixture.h"

using namespace gameplay;

using namespace state;

using sumup_test::FlowGame;
using sumup_test::Stored;

namespace {

TEST(ReplayFlow, WatchingAPlaysReplayPlaysItBackToTheSameResultAndPaysNothing) {
    struct Case {
        const char* autoplay;
        const char* overlay;
    };
    for (const Case c : {Case{"random:3", "WinCanvas"}, Case{"random:40", "WinCanvas"}, Case{"none", "LoseCanvas"}}) {
        SCOPED_TRACE(c.autoplay);
        auto store = engine::Preferences::InMemory();
        store->SetInt("Coin", 100);
        FlowGame game(*store);
        game.SetAutoplay(c.autoplay);
        game.EnterPlay(1, 1);
        ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->result.stopped; }));
        const PlayResult played = game.Play()->result;
        const int reward = GameConfig::CurrentReward;
        const std::string& title = GameConfig::ListSong[1][0];
        const int best = Stored(title + "-Score");
        const auto& shelf = gameplay::ReplayShelfOf(game.engine());
        ASSERT_TRUE(shelf.last.has_value());
        const gameplay::ReplayFile replay = *shelf.last;
        EXPECT_EQ(replay.events.empty(), std::string(c.autoplay) == "none");

        ASSERT_TRUE(game.RunUntil([&] { return game.Shown(c.overlay); }));
        ASSERT_TRUE(game.Shown("BtnWatchReplay"));
        // Another hand on the engine's autoplay: only the replay may press in the play watched.
        game.SetAutoplay("perfect");
        game.Tap("BtnWatchReplay");
        ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->Playback() && game.Play()->result.stopped; }, 300));
        const PlayResult& watched = game.Play()->result;
        EXPECT_EQ(watched.won, played.won);
        EXPECT_EQ(watched.score, played.score);
        EXPECT_EQ(watched.miss, played.miss);
        EXPECT_EQ(watched.maxCombo, played.maxCombo);
        EXPECT_EQ(watched.grades, played.grades);
        ASSERT_EQ(watched.presses.size(), played.presses.size());
        for (std::size_t i = 0; i < played.presses.size(); ++i) EXPECT_EQ(watched.presses[i].offsetMs, played.presses[i].offsetMs) << i;

        ASSERT_TRUE(game.RunUntil([&] { return game.Shown(c.overlay); }));
        EXPECT_TRUE(game.Shown("TxtWatched"));
        EXPECT_FALSE(game.Shown("BtnReward"));
        EXPECT_TRUE(game.Shown("BtnWatchReplay")) << "a replay can be watched again";
        // A win's coins were paid once, when it was left for the replay; the replay's end pays
        // and stores nothing, and leaves no replay of its own.
        const int coins = 100 + (played.won ? reward : 0);
        EXPECT_EQ(GameConfig::Coin, coins);
        EXPECT_EQ(Stored("Coin"), played.won ? coins : 100);
        EXPECT_EQ(Stored(title + "-Score"), best);
        ASSERT_TRUE(shelf.last.has_value());
        EXPECT_EQ(*shelf.last, replay);
    }
}

}  // namespace
