// `arrowfall play` as the built program, on every chart the game ships: a perfect autoplay must
// win each of them cleanly and an idle one must lose at the miss that empties the health bar.
// That is what says a chart can be played at all: its notes reach the hit line in time, none
// hides behind a long note of its lane, and nothing is left when the music ends.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Preferences.h"
#include "gameplay/SongReader.h"
#include "state/Catalogue.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace gameplay;

namespace {

// This process's own folder for data folders and outputs: other checkouts run these tests on the
// same machine at the same moment, and a shared name makes one play find the other's lock.
std::string Scratch() {
    static const test_support::TempFolder folder("play-command-test");
    return folder.Path().string() + "/";
}

constexpr const char* kDifficulties[4] = {"easy", "normal", "hard", "alt"};
constexpr int kCoinPerNote[4] = {10, 15, 20, 25};
constexpr float kH = 1366;   // the headless screen is 768 x 1366

using PlayRun = test_support::ProgramRun;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// `arrowfall <before> play <arguments>`.
PlayRun RunPlay(const std::string& arguments, const std::string& tag, const std::string& before = "") {
    return test_support::RunProgram(std::string(ARROWFALL_BINARY) + " " + before + " play " + arguments,
                                    Scratch() + "play_" + tag + ".err");
}

struct Chart {
    int week = 0, song = 0, difficulty = 0;
    std::string title;
    int playerNotes = 0;
    int expectedReward = 0;   // a perfect play's coins
};

// What a perfect play must earn: coins + 10 per tap, twice the coins + 10 per long note, a
// note being long when its tail would be longer than 180 units at this screen's speed.
Chart Expect(int week, int song, int difficulty) {
    Chart chart{week, song, difficulty, std::string(state::catalogue::kWeeks[week].songs[song].title)};
    const std::string path = std::string(ARROWFALL_RESOURCES) + "/Music/" + chart.title + "/" + kDifficulties[difficulty] + ".json";
    const SongReadResult read = SongReader::ReadFromJsonFile(path);
    if (!read) return chart;
    const float v = read.song->GetSpeedOnMilisecond(kH);
    const float longer = 180.0f / 1366.0f * kH;
    const int coin = kCoinPerNote[difficulty];
    for (const Note& note : read.song->notes) {
        if (!note.mustClick) continue;
        chart.playerNotes += 1;
        chart.expectedReward += note.length * v > longer ? 2 * coin + 10 : coin + 10;
    }
    return chart;
}

// The misses an idle play survives: each takes 0.05 off a bar that starts at 2 and stops at 0.
int LethalMisses() {
    float health = 2;
    int misses = 0;
    while (health > 0) {
        health = std::clamp(health + -0.05f, 0.0f, 2.0f);
        ++misses;
    }
    return misses;
}

std::string Arguments(const Chart& c, const std::string& autoplay) {
    return "--headless --json --week " + std::to_string(c.week) + " --song " + std::to_string(c.song) +
           " --difficulty " + kDifficulties[c.difficulty] + " --autoplay " + autoplay + " --data-dir " +
           Quote(Scratch() + "play_data_" + std::to_string(c.week) + "_" + std::to_string(c.song) + "_" +
                 std::to_string(c.difficulty) + "_" + autoplay);
}

std::vector<Chart> EveryChart() {
    std::vector<Chart> charts;
    for (int w = 0; w < static_cast<int>(state::catalogue::kWeeks.size()); ++w)
        for (int s = 0; s < state::catalogue::kWeeks[w].songCount; ++s)
            for (int d = 0; d < 4; ++d) charts.push_back(Expect(w, s, d));
    return charts;
}

// Runs every chart in `charts` with `autoplay`, several programs at a time.
std::vector<PlayRun> RunAll(const std::vector<Chart>& charts, const std::string& autoplay) {
    std::vector<PlayRun> runs(charts.size());
    std::atomic<std::size_t> next{0};
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < workers; ++i)
        pool.emplace_back([&] {
            for (std::size_t k; (k = next++) < charts.size();)
                runs[k] = RunPlay(Arguments(charts[k], autoplay), std::to_string(k) + autoplay);
        });
    for (auto& t : pool) t.join();
    return runs;
}

std::string Name(const Chart& c) { return c.title + " (" + kDifficulties[c.difficulty] + ")"; }

TEST(PlayCommand, PerfectAutoplayWinsEveryShippedChartWithEveryPressAtTheBestGrade) {
    const std::vector<Chart> charts = EveryChart();
    ASSERT_EQ(charts.size(), 116u);
    const std::vector<PlayRun> runs = RunAll(charts, "perfect");
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const Chart& c = charts[i];
        SCOPED_TRACE(Name(c));
        ASSERT_EQ(runs[i].status, 0) << runs[i].err;
        const auto j = nlohmann::json::parse(runs[i].out);
        EXPECT_EQ(j["title"], c.title);
        EXPECT_EQ(j["difficulty"], kDifficulties[c.difficulty]);
        EXPECT_TRUE(j["won"].get<bool>());
        EXPECT_EQ(j["miss"], 0);
        EXPECT_EQ(j["playerNotes"], c.playerNotes);
        EXPECT_EQ(j["grades"], nlohmann::json::array({c.playerNotes, 0, 0, 0}));
        EXPECT_EQ(j["score"], 350 + 350 * c.playerNotes);
        EXPECT_EQ(j["combo"], c.playerNotes);
        EXPECT_EQ(j["reward"], c.expectedReward);
        EXPECT_GT(j["health"].get<double>(), 0);
        // Pressed at each note's own time, whatever frame noticed it.
        ASSERT_EQ(j["hitOffsetsMs"].size(), static_cast<std::size_t>(c.playerNotes));
        for (const auto& offset : j["hitOffsetsMs"]) EXPECT_EQ(offset.get<double>(), 0.0);
    }
}

TEST(PlayCommand, IdleAutoplayLosesAtTheMissThatEmptiesTheHealthBar) {
    const std::vector<Chart> charts = EveryChart();
    const std::vector<PlayRun> runs = RunAll(charts, "none");
    const int lethal = LethalMisses();
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const Chart& c = charts[i];
        SCOPED_TRACE(Name(c));
        ASSERT_EQ(runs[i].status, 0) << runs[i].err;
        const auto j = nlohmann::json::parse(runs[i].out);
        EXPECT_EQ(j["score"], 350);
        EXPECT_EQ(j["combo"], 0);
        EXPECT_EQ(j["reward"], 0);
        EXPECT_EQ(j["grades"], nlohmann::json::array({0, 0, 0, 0}));
        // Every shipped chart has more player notes than the bar can lose.
        ASSERT_GE(c.playerNotes, lethal);
        EXPECT_FALSE(j["won"].get<bool>());
        EXPECT_EQ(j["miss"], lethal);
        EXPECT_LE(j["health"].get<double>(), 0);
    }
}

TEST(PlayCommand, PrintsExactlyOneJsonObjectWithTheKeysInOrder) {
    const PlayRun run = RunPlay("--headless --json --week 0 --song 0 --difficulty EASY --autoplay random:3 --data-dir " +
                                Quote(Scratch() + "play_keys"),
                            "keys");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    const auto j = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"week", "song", "title", "difficulty", "won", "score", "combo", "maxCombo",
                                              "miss", "health", "reward", "grades", "early", "late", "playerNotes",
                                              "simulatedSeconds", "wallSeconds", "hitOffsetsMs"}));
    EXPECT_EQ(j["difficulty"], "easy");
    EXPECT_GT(j["simulatedSeconds"].get<double>(), 5.0);   // at least the countdown
    EXPECT_GE(j["wallSeconds"].get<double>(), 0.0);
    // The random player's presses are all judged somewhere; its skips are misses.
    int presses = 0;
    for (const auto& g : j["grades"]) presses += g.get<int>();
    EXPECT_GT(presses, 0);
    EXPECT_GE(j["maxCombo"].get<int>(), j["combo"].get<int>());
    EXPECT_GT(j["early"].get<int>(), 0) << "a scattered hand is early at times";
    EXPECT_GT(j["late"].get<int>(), 0) << "and late at others";
    EXPECT_LE(j["early"].get<int>() + j["late"].get<int>(), presses);
    // One signed offset, to a tenth of a millisecond, for every graded press.
    ASSERT_EQ(j["hitOffsetsMs"].size(), static_cast<std::size_t>(presses));
    for (const auto& offset : j["hitOffsetsMs"]) {
        const double ms = offset.get<double>();
        EXPECT_NEAR(ms * 10, std::round(ms * 10), 1e-6) << ms;
    }
}

TEST(PlayCommand, TheSameSeedPlaysTheSameWayAndJitterKeepsAPerfectPlayPerfect) {
    const std::string base = "--headless --json --week 5 --song 1 --difficulty hard --data-dir " +
                             Quote(Scratch() + "play_seed");
    const auto first = nlohmann::json::parse(RunPlay(base + " --autoplay random:11", "seed1").out);
    const auto second = nlohmann::json::parse(RunPlay(base + " --autoplay random:11", "seed2").out);
    EXPECT_EQ(first["score"], second["score"]);
    EXPECT_EQ(first["grades"], second["grades"]);
    const auto jittery = nlohmann::json::parse(RunPlay(base + " --autoplay perfect --frame-ms 16 --jitter-ms 4", "jitter").out);
    EXPECT_EQ(jittery["miss"], 0);
    EXPECT_EQ(jittery["grades"][0], jittery["playerNotes"]);
    // Pressed 35 ms late at 20 frames a second, judged 35 ms late each time.
    const auto late = nlohmann::json::parse(RunPlay(base + " --autoplay offset:35 --frame-ms 50", "late").out);
    ASSERT_EQ(late["hitOffsetsMs"].size(), late["playerNotes"].get<std::size_t>());
    for (const auto& offset : late["hitOffsetsMs"]) EXPECT_NEAR(offset.get<double>(), 35, 1.0);
    // The literal rule, on request, judges where the handling frame finds the note.
    const auto byFrame = nlohmann::json::parse(RunPlay(base + " --autoplay offset:35 --frame-ms 50 --set judgeAt=frame", "frame").out);
    EXPECT_NE(byFrame["hitOffsetsMs"], late["hitOffsetsMs"]);
}

// Practice moves music and chart together: a perfect play grades the same at any rate, and its
// song (the time after the countdown) lasts its length over the rate. A start point leaves out
// exactly the notes before it. Nothing of a practice reaches the store.
TEST(PlayCommand, PracticeGradesAsAtItsOwnSpeedAtAnyRateAndFromAnyPoint) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(Scratch()) / "play_practice";
    fs::remove_all(data);
    const std::string base = "--headless --json --week 0 --song 0 --difficulty easy --autoplay perfect --data-dir " +
                             Quote(data.string());
    struct Case {
        const char* practice;
        double rate, startSeconds;
    };
    const Case cases[] = {{"--rate 1.0", 1, 0}, {"--rate 2.0", 2, 0}, {"--rate 0.5", 0.5, 0},
                          {"--start 20", 1, 20}, {"--rate 1.5 --start 35.5", 1.5, 35.5}};
    const Chart chart = Expect(0, 0, 0);
    const std::string path = std::string(ARROWFALL_RESOURCES) + "/Music/" + chart.title + "/easy.json";
    const SongReadResult read = SongReader::ReadFromJsonFile(path);
    ASSERT_TRUE(read);
    std::map<double, double> secondsAtRate;   // from the start
    for (const Case& c : cases) {
        SCOPED_TRACE(c.practice);
        const PlayRun run = RunPlay(base + " " + c.practice, "practice");
        ASSERT_EQ(run.status, 0) << run.err;
        const auto j = nlohmann::json::parse(run.out);
        int kept = 0;
        for (const Note& note : read.song->notes) kept += note.mustClick && note.time >= c.startSeconds * 1000;
        EXPECT_EQ(j["playerNotes"], kept);
        EXPECT_EQ(j["grades"], nlohmann::json::array({kept, 0, 0, 0}));
        EXPECT_EQ(j["miss"], 0);
        EXPECT_EQ(j["reward"], 0);
        EXPECT_EQ(j["practice"]["rate"], c.rate);
        EXPECT_EQ(j["practice"]["startMs"], c.startSeconds * 1000);
        if (c.startSeconds == 0) secondsAtRate[c.rate] = j["simulatedSeconds"].get<double>();
    }
    // T(rate) = countdown + song / rate, so T(0.5) - T(1) = song and T(1) - T(2) = song / 2.
    const double song = secondsAtRate[0.5] - secondsAtRate[1];
    EXPECT_GT(song, 30);
    EXPECT_NEAR(secondsAtRate[1] - secondsAtRate[2], song / 2, 0.1);
    const auto stored = engine::Preferences::ReadEntries(data / "prefs.sqlite3");
    ASSERT_TRUE(stored);
    for (const auto& entry : *stored) EXPECT_EQ(entry.key.find("-Score"), std::string::npos) << entry.key;
    EXPECT_TRUE(!fs::exists(data / "replays") || fs::is_empty(data / "replays")) << "a practice leaves no replay";
    const PlayRun bad = RunPlay(base + " --rate 2.5", "practice_bad");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--rate"), std::string::npos) << bad.err;
}

TEST(PlayCommand, TheDataFolderFlagCountsBeforeTheCommandToo) {
    namespace fs = std::filesystem;
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "before play" : "after play");
        const fs::path data = fs::path(Scratch()) / (std::string("play_data_dir_") + (before ? "before" : "after"));
        fs::remove_all(data);
        const std::string flag = "--data-dir " + Quote(data.string());
        const std::string play = "--headless --json --week 0 --song 0 --difficulty easy --autoplay perfect";
        const PlayRun run = before ? RunPlay(play, "data_dir", flag) : RunPlay(play + " " + flag, "data_dir");
        ASSERT_EQ(run.status, 0) << run.err;
        const int score = nlohmann::json::parse(run.out)["score"].get<int>();
        const auto stored = engine::Preferences::ReadEntries(data / "prefs.sqlite3");
        ASSERT_TRUE(stored) << "the play keeps its best score in the folder named";
        bool found = false;
        for (const auto& entry : *stored)
            if (entry.key == "Tutorial-Score") found = std::get<int>(entry.value) == score;
        EXPECT_TRUE(found);
    }
}

struct BadArguments {
    std::string arguments;
    std::string mentions;
};

TEST(PlayCommand, UnknownSelectionsAndUnreadableChartsExitTwoWithOneErrorLine) {
    namespace fs = std::filesystem;
    // A resource folder whose only chart is broken.
    const fs::path broken = fs::path(Scratch()) / "play_broken_resources";
    fs::create_directories(broken / "Music" / "Tutorial");
    std::ofstream(broken / "Music" / "Tutorial" / "easy.json") << "{\"song\": {\"speed\": \"fast\"}}";
    std::ofstream(broken / "Music" / "Tutorial" / "normal.json") << "not json";
    std::ofstream(broken / "Music" / "Tutorial" / "alt.json") << R"({"song": {"speed": 0, "notes": [{"mustHitSection": true, "sectionNotes": [[1000, 1, 0]]}]}})";

    const BadArguments cases[] = {
        {"--week 10 --song 0 --difficulty easy", "week"},
        {"--week Nowhere --song 0 --difficulty easy", "week"},
        {"--week 0 --song 1 --difficulty easy", "song"},
        {"--week 3 --song -1 --difficulty easy", "song"},
        {"--week 0 --song 0 --difficulty extreme", "difficulty"},
        {"--week 0 --song 0 --difficulty 4", "difficulty"},
        {"--week 0 --song 0 --difficulty easy --resources " + Quote(broken.string()), "easy"},
        {"--week 0 --song 0 --difficulty normal --resources " + Quote(broken.string()), "normal"},
        {"--week 0 --song 0 --difficulty hard --resources " + Quote(broken.string()), "hard"},   // missing
        {"--week 0 --song 0 --difficulty alt --resources " + Quote(broken.string()), "no usable speed"},
    };
    for (const BadArguments& c : cases) {
        SCOPED_TRACE(c.arguments);
        const PlayRun run = RunPlay("--headless --json " + c.arguments + " --data-dir " + Quote(Scratch() + "play_bad"), "bad");
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty()) << run.out;
        // Exactly one line, and it is the error.
        std::vector<std::string> errors;
        std::size_t start = 0;
        for (std::size_t end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1)
            if (run.err.compare(start, 7, "error: ") == 0) errors.push_back(run.err.substr(start, end - start));
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_NE(errors[0].find(c.mentions), std::string::npos) << errors[0];
    }
}

}  // namespace
