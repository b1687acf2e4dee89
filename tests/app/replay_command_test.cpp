// `arrowfall replay` as the built program: every play leaves a replay, and the replay played back
// through the judge prints the play's own `--json` to the byte, for every shipped chart, with
// the settings that change judging varied across the table. A chart whose bytes changed, and a
// file that is not a whole replay, are refused with a reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "state/Catalogue.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch() {
    static const test_support::TempFolder folder("replay-command-test");
    return folder.Path();
}

constexpr const char* kDifficulties[4] = {"easy", "normal", "hard", "alt"};

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

test_support::ProgramRun RunArrowfall(const std::string& arguments, const std::string& tag) {
    return test_support::RunProgram(std::string(ARROWFALL_BINARY) + " " + arguments, Scratch() / (tag + ".err"));
}

// The one replay a fresh data folder holds after one play.
fs::path OnlyReplay(const fs::path& dataDir) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dataDir / "replays", ignored)) found.push_back(entry.path());
    return found.size() == 1 ? found.front() : fs::path{};
}

struct Case {
    int week, song, difficulty;
    std::string extra;   // the play's clock and settings
};

// Each chart with its own seed, and the clocks and judging settings taken in turn, so a replay
// that lost any of them would judge some of these plays differently.
std::vector<Case> EveryChart() {
    const std::string variants[] = {
        "",
        " --set scrollSpeed=2.5 --frame-ms 10 --jitter-ms 4",
        " --set judgeAt=frame",
        " --set noFail=true --set audioOffsetMs=-40",
        " --set downscroll=true --frame-ms 33 --jitter-ms 9",
    };
    std::vector<Case> cases;
    for (int w = 0; w < static_cast<int>(state::catalogue::kWeeks.size()); ++w)
        for (int s = 0; s < state::catalogue::kWeeks[w].songCount; ++s)
            for (int d = 0; d < 4; ++d) cases.push_back({w, s, d, variants[cases.size() % std::size(variants)]});
    return cases;
}

struct Outcome {
    test_support::ProgramRun play, replay;
};

Outcome PlayAndReplay(const Case& c, std::size_t k) {
    const fs::path data = Scratch() / ("data_" + std::to_string(k));
    Outcome out;
    out.play = RunArrowfall("play --headless --json --week " + std::to_string(c.week) + " --song " + std::to_string(c.song) +
                       " --difficulty " + kDifficulties[c.difficulty] + " --autoplay random:" + std::to_string(1000 + k) +
                       c.extra + " --data-dir " + Quote(data),
                   "play_" + std::to_string(k));
    const fs::path replay = OnlyReplay(data);
    if (!replay.empty()) out.replay = RunArrowfall("replay --headless --json " + Quote(replay), "replay_" + std::to_string(k));
    return out;
}

TEST(ReplayCommand, AReplayPrintsItsPlaysJsonToTheByteOnEveryShippedChart) {
    const std::vector<Case> cases = EveryChart();
    ASSERT_EQ(cases.size(), 116u);
    std::vector<Outcome> outcomes(cases.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < 4; ++i)
        pool.emplace_back([&] {
            for (std::size_t k; (k = next++) < cases.size();) outcomes[k] = PlayAndReplay(cases[k], k);
        });
    for (auto& t : pool) t.join();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(std::string(state::catalogue::kWeeks[c.week].songs[c.song].title) + " (" + kDifficulties[c.difficulty] + ")" + c.extra);
        ASSERT_EQ(outcomes[k].play.status, 0) << outcomes[k].play.err;
        ASSERT_EQ(outcomes[k].replay.status, 0) << "no replay, or it failed: " << outcomes[k].replay.err;
        EXPECT_EQ(outcomes[k].replay.out, outcomes[k].play.out);
    }
}

// A copy of the resources (linked where the disk allows: the game follows no symbolic link out
// of its resources) with one chart of its own, whose bytes then change.
TEST(ReplayCommand, AReplayOfAChartThatChangedIsRefusedAndNotPlayed) {
    const fs::path resources = Scratch() / "resources";
    const std::string from = Quote(std::string(ARROWFALL_RESOURCES) + "/."), to = Quote(resources);
    ASSERT_EQ(std::system(("cp -rl " + from + " " + to + " 2>/dev/null || cp -r " + from + " " + to).c_str()), 0);
    const fs::path chart = resources / "Music" / std::string(state::catalogue::kWeeks[1].songs[0].title) / "normal.json";
    fs::remove(chart);
    fs::copy_file(fs::path(ARROWFALL_RESOURCES) / "Music" / std::string(state::catalogue::kWeeks[1].songs[0].title) / "normal.json", chart);
    const fs::path data = Scratch() / "data_changed";
    const auto play = RunArrowfall("play --headless --json --week 1 --song 0 --difficulty normal --autoplay random:5 --resources " +
                              Quote(resources) + " --data-dir " + Quote(data),
                          "changed_play");
    ASSERT_EQ(play.status, 0) << play.err;
    const fs::path replay = OnlyReplay(data);
    ASSERT_FALSE(replay.empty());
    const std::string again = "replay --headless --json --resources " + Quote(resources) + " " + Quote(replay);
    ASSERT_EQ(RunArrowfall(again, "changed_same").out, play.out);

    std::ofstream(chart, std::ios::app) << " ";   // the same notes, other bytes
    const auto refused = RunArrowfall(again, "changed_refused");
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("has changed since this replay was made"), std::string::npos) << refused.err;
}

TEST(ReplayCommand, AFileThatIsNotAWholeReplayIsRefusedWithItsReason) {
    const fs::path data = Scratch() / "data_bad";
    ASSERT_EQ(RunArrowfall("play --headless --json --week 0 --song 0 --difficulty easy --autoplay random:9 --data-dir " + Quote(data),
                  "bad_play")
                  .status,
              0);
    std::string good;
    {
        std::ifstream in(OnlyReplay(data));
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 1000u);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        return at == std::string::npos ? std::string("(no " + from + ")") : text.replace(at, from.size(), to);
    };
    struct Bad {
        const char* name;
        std::string text;
        const char* reason;
    };
    const std::vector<Bad> cases = {
        {"cut short", good.substr(0, good.size() / 2), "not JSON (cut short or damaged)"},
        {"empty", "", "not JSON"},
        {"another version", replaced("\"arrowfallReplay\":1", "\"arrowfallReplay\":7"), "version 7"},
        {"no events", replaced("\"events\":", "\"evts\":"), "\"events\" is missing"},
        {"a fifth lane", replaced("\"events\":[[", "\"events\":[[7,1,0,0],["), "event 0 has no lane 0 to 3"},
        {"out of order", replaced("\"events\":[[", "\"events\":[[0,1,1e9,1e9],["), "event 1 comes before"},
        {"a speed out of range", replaced("\"scrollSpeed\":1.0", "\"scrollSpeed\":90"), "\"scrollSpeed\" is outside"},
        {"deeply nested", "{\"chart\":[[[[[[[[1]]]]]]]]}", "nested deeper"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const fs::path file = Scratch() / ("bad_" + std::to_string(i) + ".json");
        std::ofstream(file, std::ios::binary) << cases[i].text;
        const auto run = RunArrowfall("replay --headless --json " + Quote(file), "bad_" + std::to_string(i));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("is not a replay this game can play: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(cases[i].reason), std::string::npos) << run.err;
    }
    // A folder where the file should be, and no file at all.
    EXPECT_EQ(RunArrowfall("replay --headless " + Quote(Scratch()), "bad_folder").status, 2);
    EXPECT_EQ(RunArrowfall("replay --headless " + Quote(Scratch() / "absent.json"), "bad_absent").status, 2);
}

// A play whose replay cannot be written still ends and reports as ever; the shelf keeps the
// newest 50 only.
TEST(ReplayCommand, AReplayThatCannotBeWrittenCostsThePlayNothingAndTheShelfKeepsTheNewest50) {
    const fs::path data = Scratch() / "data_blocked";
    fs::create_directories(data);
    std::ofstream(data / "replays") << "a file where the folder should be";
    const auto run = RunArrowfall("play --headless --json --week 0 --song 0 --difficulty easy --autoplay perfect --data-dir " + Quote(data),
                         "blocked");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"won\":true"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("this play's replay is not kept"), std::string::npos) << run.err;

    // A shelf already full of older replays: the play's joins it, the oldest go, and a file of
    // the player's own in the folder stays.
    const fs::path full = Scratch() / "data_full";
    fs::create_directories(full / "replays");
    for (int i = 0; i < 55; ++i) std::ofstream(full / "replays" / ("replay-20000101-0000" + std::to_string(10 + i) + "-000-00.json")) << "{}";
    std::ofstream(full / "replays" / "notes.txt") << "mine";
    ASSERT_EQ(RunArrowfall("play --headless --week 0 --song 0 --difficulty easy --autoplay none --data-dir " + Quote(full), "full").status, 0);
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(full / "replays")) kept.push_back(entry.path().filename().string());
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 51u);
    EXPECT_EQ(kept.front(), "notes.txt");
    EXPECT_EQ(kept[1], "replay-20000101-000016-000-00.json") << "the six oldest removed";
    EXPECT_FALSE(kept.back().starts_with("replay-2000")) << "the play's own is kept";
}

}  // namespace
