// The result screens' details on the headless game: each grade, misses, the longest combo,
// accuracy, early and late presses and the timing graph's dots for a table of plays; the
// week's figures after a story week; Retry on the win overlay.
#include "gameplay/PlayServices.h"
#include "menus/TimingGraph.h"
#include "state/Options.h"
#include "sumup_fixture.h"

using namespace menus;

using namespace gameplay;

using namespace state;

using sumup_test::FlowGame;
using sumup_test::Stored;

namespace {

// Misses have no slot in the grades, so this total is the number of presses that were judged, not
// the number of notes.
int Sum(const std::array<int, 4>& grades) { return grades[0] + grades[1] + grades[2] + grades[3]; }

TEST(ResultDetails, EachPlayShowsItsGradesMissesComboAccuracyAndTimingUnderItsOverlay) {
    struct Case {
        const char* autoplay;
        bool won;
    };
    // The strings are matched again below, where each kind of autoplay gets its own expectations;
    // a row added here without a branch there gets only the common checks.
    for (const Case c : {Case{"perfect", true}, Case{"random:3", true}, Case{"random:11", true}, Case{"offset:20", true},
                         Case{"offset:-30", true}, Case{"none", false}}) {
        SCOPED_TRACE(c.autoplay);
        auto store = engine::Preferences::InMemory();
        FlowGame game(*store);
        game.SetAutoplay(c.autoplay);
        game.EnterPlay(1, 1);
        // Play() is tested before its result is read, because there may be no play yet on the
        // first frames.
        ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->result.stopped; }));
        // The loop above ends as soon as the result says stopped; one more frame runs before the
        // overlay, the panel and their texts are read.
        game.Frame();
        const PlayResult& result = game.Play()->result;
        const PlayDetails& details = game.Play()->details;
        // Fatal, because the names of the overlay and of the letter's text are chosen by c.won
        // from here on.
        ASSERT_EQ(result.won, c.won);
        EXPECT_TRUE(game.Shown(c.won ? "WinCanvas" : "LoseCanvas"));
        EXPECT_TRUE(game.Shown("DetailsPanel"));

        EXPECT_EQ(details.grades, result.grades);
        EXPECT_EQ(details.miss, result.miss);
        EXPECT_EQ(details.maxCombo, result.maxCombo);
        // The combo still running at the end can at most equal the longest one, and is shorter if
        // a miss broke a longer run.
        EXPECT_GE(result.maxCombo, result.combo);
        EXPECT_EQ(static_cast<int>(details.presses.size()), Sum(result.grades)) << "a dot for every judged press";
        // Not an equality: a press exactly on its note is graded but is neither early nor late, as
        // in the perfect case, where both counts are 0.
        EXPECT_LE(result.early + result.late, Sum(result.grades));
        EXPECT_EQ(game.TextOf("TxtGrades"), SumupMediator::GradesLine(details));
        EXPECT_EQ(game.TextOf("TxtStats"), SumupMediator::StatsLine(details));
        EXPECT_EQ(game.TextOf(c.won ? "TxtGradeLetter" : "TxtGradeLetterLose"), PlayDetails::GradeLetter(details.Accuracy()));
        EXPECT_EQ(game.Get<TimingGraph>("TimingGraph")->details.presses.size(), details.presses.size());
        for (const PressTiming& press : details.presses) {
            EXPECT_GE(press.songTimeMs, 0);
            EXPECT_LE(press.songTimeMs, details.lengthMs);
        }
        const std::string autoplay = c.autoplay;
        // Grade 0 is the best one. With every note in it and no break, the grade count, the
        // longest combo and the number of notes are all the same figure.
        if (autoplay == "perfect") {
            EXPECT_EQ(result.early + result.late, 0) << "every press on its note";
            EXPECT_EQ(result.grades[0], result.playerNotes);
            EXPECT_EQ(result.maxCombo, result.playerNotes);
            EXPECT_DOUBLE_EQ(details.Accuracy(), 100);
            EXPECT_NE(game.TextOf("TxtStats").find("Accuracy 100.0%"), std::string::npos);
            EXPECT_EQ(game.TextOf("TxtGradeLetter"), "S+");
        }
        if (autoplay == "offset:20") {
            EXPECT_EQ(result.late, Sum(result.grades)) << "every press 20 ms late";
            EXPECT_EQ(result.early, 0);
            // Offsets are signed, positive for late and negative for early; half a millisecond is
            // left for rounding on the way from the press to the stored timing.
            for (const PressTiming& press : details.presses) EXPECT_NEAR(press.offsetMs, 20, 0.5);
        }
        if (autoplay == "offset:-30") {
            EXPECT_EQ(result.early, Sum(result.grades));
            EXPECT_EQ(result.late, 0);
        }
        if (autoplay.starts_with("random")) {
            EXPECT_GT(result.early, 0);
            EXPECT_GT(result.late, 0);
        }
        // Nothing was pressed, so accuracy has no judged press to go by and must still come out as
        // 0. A NaN from dividing by zero would fail the comparison.
        if (!c.won) {
            EXPECT_EQ(Sum(result.grades), 0);
            EXPECT_GT(result.miss, 0);
            EXPECT_DOUBLE_EQ(details.Accuracy(), 0);
            EXPECT_EQ(game.TextOf("TxtGradeLetterLose"), "F");
        }
    }
}

TEST(ResultDetails, AStoryWeeksResultShowsTheWholeWeek) {
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.EnterPlay(0, 3);
    int notes = 0, longest = 0;
    // The figures are gathered song by song, because each new play starts a result of its own.
    // Notes add up, while the longest combo is a maximum: songs with 50, 80, 60 and 70 must show
    // 80, not 260.
    for (int song = 0; song < 4; ++song) {
        ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->result.stopped; })) << song;
        notes += game.Play()->result.playerNotes;
        longest = std::max(longest, game.Play()->result.maxCombo);
        if (song < 3) {
            game.CloseAdAfter(0.5);
            // Waits until a play that has not stopped is there. Without this the next round would
            // find the old result still stopped and count the same song twice. The last song has
            // no successor, so it skips the step.
            ASSERT_TRUE(game.RunUntil([&] { return game.Play() && !game.Play()->result.stopped; }, 30));
        }
    }
    game.Frame();
    ASSERT_TRUE(game.Shown("WinCanvas"));
    const PlayDetails& shown = game.Get<TimingGraph>("TimingGraph")->details;
    // Notes can equal grade 0 only if every press got the best grade, so this relies on the
    // fixture's autoplay, which the test leaves as it is.
    EXPECT_EQ(shown.grades[0], notes) << "every song's presses";
    EXPECT_EQ(shown.maxCombo, longest);
    EXPECT_EQ(static_cast<int>(shown.presses.size()), notes);
    EXPECT_GT(shown.presses.back().songTimeMs, shown.presses.front().songTimeMs);
}

TEST(ResultDetails, RetryOnTheWinOverlayPaysTheCoinsAndPlaysTheSongAgain) {
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.EnterPlay(1, 1);
    // Set once the play has been entered, so that the sums below start from exactly 100.
    GameConfig::Coin = 100;
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("WinCanvas"); }));
    // Copied before Retry, since the value belongs to the play just finished and another play is
    // about to start.
    const int reward = GameConfig::CurrentReward;
    ASSERT_GT(reward, 0);
    EXPECT_FALSE(game.Shown("BtnRetryWin")) << "revealed with Menu";
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnRetryWin"); }, 6));
    game.Tap("BtnRetryWin");
    EXPECT_EQ(game.adLog.back().where, "freeplay_retry_");
    game.CloseAdAfter(0.5);
    // All three conditions are needed to tell the new play from the old one, which also exists but
    // is stopped and lies under the overlay.
    ASSERT_TRUE(game.RunUntil([&] { return game.Play() && !game.Shown("WinCanvas") && !game.Play()->result.stopped; }, 10));
    // The payment is checked twice, in the running game and in the store, as either could be
    // updated without the other.
    EXPECT_EQ(GameConfig::Coin, 100 + reward);
    EXPECT_EQ(Stored("Coin"), 100 + reward);
    EXPECT_EQ(GameConfig::SelectingWeek, 1);
    EXPECT_EQ(GameConfig::SelectingSong, 0);
}

// Edges in world units with y pointing up. Holds counts touching edges as inside, so a box holds
// itself.
struct Box {
    float left, right, bottom, top;
    bool Holds(const Box& o) const { return left <= o.left && o.right <= right && bottom <= o.bottom && o.top <= top; }
};

// Takes the transform's position as the picture's centre and ignores rotation. A picture 200 wide
// at scale 0.5 with its centre at x = 10 spans 10 - 50 to 10 + 50, that is -40 to 60.
Box BoxOf(const engine::Image& image) {
    const engine::Vec2 size = image.DrawSize();
    const engine::Vec3 scale = image.transform().lossyScale();
    const engine::Vec2 at = image.transform().position().xy();
    return {at.x - size.x * scale.x / 2, at.x + size.x * scale.x / 2, at.y - size.y * scale.y / 2, at.y + size.y * scale.y / 2};
}

// The panel's gold edge runs 26 units inside its picture, and its header band (the light
// strip under the banner) from 40 to 160 units below its top.
void ExpectPanelHoldsItsButtonsAndHeader(FlowGame& game, const char* canvas, const char* firstLine) {
    SCOPED_TRACE(canvas);
    engine::GameObject* root = game.Find(canvas);
    // A fatal check leaves only this helper; the test that called it goes on with its next line.
    ASSERT_NE(root, nullptr);
    // The canvas must have a Panel with an Image on it, as both are dereferenced straight away.
    const Box panel = BoxOf(*root->transform.Find("Panel")->gameObject().GetComponent<engine::Image>());
    // The gold edge is taken off on all four sides: a panel from -300 to 300 leaves -274 to 274
    // for the buttons.
    const Box inside{panel.left + 26, panel.right - 26, panel.bottom + 26, panel.top - 26};
    int buttons = 0;
    for (engine::Button* button : root->GetComponentsInChildren<engine::Button>()) {
        // Buttons that are hidden, themselves or through a parent, are not on screen and do not
        // count.
        if (!button->gameObject().activeInHierarchy()) continue;
        ++buttons;
        EXPECT_TRUE(inside.Holds(BoxOf(*button->GetComponent<engine::Image>()))) << button->gameObject().name;
    }
    // Keeps the loop from passing on nothing: with no active button it would have checked no box
    // at all.
    EXPECT_GE(buttons, 2);
    // Only the line's position is measured, not the extent of its text. With the panel's top at
    // 400 it must lie between 240 and 360.
    const float y = game.Find(firstLine)->transform.position().y;
    EXPECT_LT(y, panel.top - 40) << firstLine << " in the header band";
    EXPECT_GT(y, panel.top - 160) << firstLine << " in the header band";
}

TEST(ResultDetails, TheWinPanelHoldsItsButtonsAndItsGraphNamesTheGradeLimitsInMs) {
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.SetAutoplay("random:5");
    game.EnterPlay(1, 1);
    // Waits for the button and not just for WinCanvas, because Retry is revealed some time after
    // the overlay and the helper skips hidden buttons.
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("BtnRetryWin"); }));
    ExpectPanelHoldsItsButtonsAndHeader(game, "WinCanvas", "TxtScore");

    TimingGraph& graph = *game.Get<TimingGraph>("TimingGraph");
    // The graph draws into a list of its own, so its labels can be read back from the text
    // commands without a screen.
    engine::DrawList list;
    graph.Draw(list, engine::RenderState{});
    std::vector<std::string> labels;
    for (const engine::DrawCommand& c : list.commands)
        if (c.kind == engine::DrawCommand::Kind::Text) labels.emplace_back(c.text);
    std::vector<std::string> expected;
    for (float limit : graph.details.gradeLimitsMs) {
        ASSERT_GT(limit, 0);
        expected.push_back(TimingGraph::LimitLabel(limit));
    }
    // Compares whole vectors: one label for each limit, in the order of the limits, and no other
    // text in the graph.
    EXPECT_EQ(labels, expected);
    // The label rounds to the nearest whole millisecond, so 40.6 becomes 41 and is not cut to 40.
    EXPECT_EQ(TimingGraph::LimitLabel(40.6f), "\u00b141 ms");
}

TEST(ResultDetails, TheLosePanelHoldsItsButtonsAndItsTitleSitsInItsHeader) {
    auto store = engine::Preferences::InMemory();
    FlowGame game(*store);
    game.SetAutoplay("none");
    game.EnterPlay(1, 1);
    ASSERT_TRUE(game.RunUntil([&] { return game.Shown("LoseCanvas"); }));
    ExpectPanelHoldsItsButtonsAndHeader(game, "LoseCanvas", "LoseTitle");
}

// Lane keys move the result's focus; none of them, nor the notes still falling when a play is
// lost, may change the finished play or its score line.
TEST(ResultDetails, AFinishedPlayTakesNoMoreLaneKeysAndItsScoreLineStopsWithItsResult) {
    struct Case {
        const char* autoplay;
        const char* overlay;
    };
    for (const Case c : {Case{"perfect", "WinCanvas"}, Case{"none", "LoseCanvas"}}) {
        SCOPED_TRACE(c.autoplay);
        auto store = engine::Preferences::InMemory();
        FlowGame game(*store);
        game.SetAutoplay(c.autoplay);
        game.EnterPlay(1, 1);
        ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->result.stopped; }));
        // With autoplay off, the only presses after the end are the ones made below.
        game.SetAutoplay("none");
        PlaySceneMediator& play = *game.Play();
        // A copy, not a reference, so that it keeps the figures of this moment whatever happens to
        // the play afterwards.
        const PlayResult ended = play.result;
        const std::string line = game.TextOf("Score");
        // The line must already agree with the result when the play stops; it is built by the
        // play's own formatter, so a change of layout does not break the test.
        EXPECT_EQ(line, [&] {
            std::string expected;
            PlaySceneMediator::FormatScoreLine(expected, ended.combo, ended.miss, ended.score);
            return expected;
        }());
        ASSERT_TRUE(game.RunUntil([&] { return game.Shown(c.overlay); }));
        const std::string grades = game.TextOf("TxtGrades");
        for (int round = 0; round < 3; ++round)
            for (engine::Key key : {engine::Key::A, engine::Key::S, engine::Key::W, engine::Key::D, engine::Key::Left,
                                    engine::Key::Right})
                game.Press(key);
        game.RunFor(3);   // the notes still on screen fall past the line
        // These are the play's live counters, compared with the result copied at the end. A key or
        // a falling note that still counted would move them apart.
        EXPECT_EQ(play.score, ended.score);
        EXPECT_EQ(play.miss, ended.miss);
        EXPECT_EQ(play.combo, ended.combo);
        EXPECT_EQ(game.TextOf("Score"), line) << "the score line went on after the end";
        EXPECT_EQ(game.TextOf("TxtGrades"), grades);
    }
}

// With no-fail an empty health bar ends nothing: the play runs to the music's end, and then
// neither its best score nor its coins are kept, won or lost. A practice play (slowed, sped up
// or from part way) keeps and pays nothing either, whoever plays it.
TEST(ResultDetails, ANoFailOrPracticePlayRunsToItsEndAndStoresAndPaysNothing) {
    struct Case {
        const char* autoplay;
        const char* overlay;
        const char* menu;
        bool noFail;
        double rate, startMs;   // a practice unless 1 and 0
        const char* saying;
    };
    // The practice rows cover a changed speed alone and a changed speed together with a later
    // start.
    for (const Case c : {Case{"none", "LoseCanvas", "BtnMenuLose", true, 1, 0, "No-fail: no best score, no coins"},
                         Case{"perfect", "WinCanvas", "BtnMenu", true, 1, 0, "No-fail: no best score, no coins"},
                         Case{"perfect", "WinCanvas", "BtnMenu", false, 2.0, 0, "Practice: no best score, no coins"},
                         Case{"perfect", "WinCanvas", "BtnMenu", false, 0.75, 20000, "Practice: no best score, no coins"}}) {
        SCOPED_TRACE(std::string(c.autoplay) + (c.noFail ? " no-fail" : " practice at ") + std::to_string(c.rate));
        auto store = engine::Preferences::InMemory();
        store->SetInt("Coin", 500);
        FlowGame game(*store);
        state::Settings settings;
        settings.noFail = c.noFail;
        // Options and practice are both in place before EnterPlay, so the play starts under them.
        OptionsOf(game.engine()).Load(settings, settings, {});
        // Either change is enough: 2.0 from 0 is a practice, 1 from 0 is not.
        const bool practice = c.rate != 1 || c.startMs != 0;
        // A reference to the engine's own object; with a copy the three assignments below would
        // never reach the play.
        gameplay::Practice& chosen = gameplay::PracticeOf(game.engine());
        chosen.active = practice;
        chosen.rate = c.rate;
        chosen.startMs = c.startMs;
        game.SetAutoplay(c.autoplay);
        game.EnterPlay(1, 1);
        ASSERT_TRUE(game.RunUntil([&] { return game.Play() && game.Play()->result.stopped; }));
        const PlayResult& result = game.Play()->result;
        EXPECT_EQ(result.noFail, c.noFail);
        EXPECT_EQ(result.practice, practice);
        // An empty bar together with a miss for every note shows that the play went on after
        // health ran out.
        if (std::string(c.autoplay) == "none") {
            EXPECT_LE(result.health, 0);
            EXPECT_EQ(result.miss, result.playerNotes) << "every note went by: the play ran to its end";
        } else {
            EXPECT_EQ(result.miss, 0);
            EXPECT_GT(result.score, 0) << "a play that scored, and kept none of it";
        }
        ASSERT_TRUE(game.RunUntil([&] { return game.Shown(c.overlay); }));
        ASSERT_TRUE(game.Shown("TxtNoFail"));
        EXPECT_EQ(game.engine().FindObject("TxtNoFail")->GetComponent<engine::Text>()->text, c.saying);
        EXPECT_FALSE(game.Shown("BtnReward"));
        if (practice) {
            EXPECT_FALSE(game.Shown("BtnWatchReplay")) << "a practice leaves no replay to watch";
        }
        // The menu button comes later than the overlay, and each overlay has its own.
        ASSERT_TRUE(game.RunUntil([&] { return game.Shown(c.menu); }, 6));
        game.Tap(c.menu);
        ASSERT_TRUE(game.RunUntilScene("FreeplayScene", 10));
        const std::string& title = GameConfig::ListSong[1][0];
        // A best score has two keys, one for the song and one for the song at a difficulty; both
        // must still be empty.
        EXPECT_EQ(Stored(title + "-Score"), 0);
        EXPECT_EQ(Stored(GameConfig::SongDifficultyScoreKey(title, 0)), 0);
        EXPECT_EQ(Stored("Coin"), 500);
        EXPECT_EQ(GameConfig::Coin, 500);
        // Checked only once the list is back, because leaving the result is when an ad would be
        // asked for, as Retry does after a paid win.
        EXPECT_TRUE(game.adLog.empty()) << "no interstitial after a play that pays nothing";
    }
}

}  // namespace
