// `arrowfall chart` as a player or a support script runs it: the built program on real files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = CHART_FIXTURES;

// A sanitizer reserves terabytes of shadow address space up front, so a program under any
// address-space limit cannot even start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct RunResult {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// `memoryLimitBytes` > 0 runs the program under that much address space (ulimit -v): the
// program fails instead of growing past it.
RunResult RunChart(const std::string& file, bool asJson, std::size_t memoryLimitBytes = 0) {
    // Named per process: CTest runs the tests of this file side by side, each in a process.
    const std::string stem = ::testing::TempDir() + "chart_command-" + std::to_string(::getpid());
    const std::string out = stem + ".out";
    const std::string err = stem + ".err";
    const std::string limit =
        memoryLimitBytes > 0 ? "ulimit -v " + std::to_string(memoryLimitBytes / 1024) + " && exec " : "";
    const std::string command = limit + "'" + ARROWFALL_BINARY + "' chart '" + file + "'" +
                                (asJson ? " --json" : "") + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    RunResult run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ChartCommand, PrintsTheSongValuesAndTheTimingForTheReferenceHeight) {
    const RunResult run = RunChart(kFixtures + "/good.json", false);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> expected = {
        R"(song: "Tideline")", "needsVoices: true", "speed: 2.4", "bpm: 150", "mustClickNote: 2", "notes: 6",
        "timing for H = 1366:", "  moveDuration: 1.4166666 s", "  speedPerMs: 1.9284706 units/ms",
        "  musicStartDelay: 0.62536603 s"};
    EXPECT_EQ(Lines(run.out), expected) << run.out;
}

TEST(ChartCommand, WithJsonPrintsExactlyOneObject) {
    const RunResult run = RunChart(kFixtures + "/good.json", true);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Lines(run.out).size(), 1u) << run.out;
    const nlohmann::json out = nlohmann::json::parse(run.out);
    ASSERT_TRUE(out.is_object());
    std::set<std::string> keys;
    for (const auto& [key, value] : out.items()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"song", "needsVoices", "speed", "bpm", "mustClickNote", "notes",
                                           "moveDuration", "speedPerMs", "musicStartDelay", "difficultyRating",
                                           "noteList"}));
    EXPECT_EQ(out["song"], "Tideline");
    EXPECT_EQ(out["needsVoices"], true);
    EXPECT_EQ(out["speed"].get<double>(), 2.4);   // the float's own digits, not 2.4000000953...
    EXPECT_EQ(out["bpm"], 150);
    EXPECT_EQ(out["mustClickNote"], 2);
    EXPECT_EQ(out["notes"], 6);
    EXPECT_NEAR(out["moveDuration"].get<double>(), 1.4167, 1e-4);
    EXPECT_NEAR(out["speedPerMs"].get<double>(), 1.9285, 1e-4);
    EXPECT_NEAR(out["musicStartDelay"].get<double>(), 0.6254, 1e-4);
    // The player's two arrows (one of them a hold) within four seconds; the opponent's count for nothing.
    EXPECT_EQ(out["difficultyRating"].get<double>(), 0.56);

    // Every note in time order; lanes 4 to 7 and sections without the must-hit flag are the
    // opponent's. The two notes at 2400 ms may come in either order (the sort is not stable).
    struct Listed {
        double time;
        int lane;
        double length;
        bool player;
        auto operator<=>(const Listed&) const = default;
    };
    const nlohmann::json& list = out["noteList"];
    ASSERT_TRUE(list.is_array());
    std::vector<Listed> notes;
    for (const auto& note : list) {
        ASSERT_EQ(note.size(), 4u) << note;
        notes.push_back({note.at("time").get<double>(), note.at("lane").get<int>(), note.at("length").get<double>(),
                         note.at("player").get<bool>()});
    }
    EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end(), [](const Listed& a, const Listed& b) { return a.time < b.time; }));
    std::sort(notes.begin(), notes.end());
    const std::vector<Listed> expected = {
        {0, 2, 0, false},      {600, 1, 0, false},   {1200, 3, 120.5, true},
        {2400, 1, 0, true},    {2400, 1, 300, false}, {3000, 2, 0, false},
    };
    EXPECT_EQ(notes, expected) << list;
}

TEST(ChartCommand, AFileThatCannotBeReadGivesStatus2AndOneErrorLine) {
    const std::string deep = ::testing::TempDir() + "chart_deep-" + std::to_string(::getpid()) + ".json";
    WriteFile(deep, R"({"song":{"speed":34,"notes":)" + std::string(5'000'000, '['));
    const std::string unreadable = ::testing::TempDir() + "chart_unreadable-" + std::to_string(::getpid()) + ".json";
    WriteFile(unreadable, "{}");
    std::system(("chmod 000 '" + unreadable + "'").c_str());
    const bool runningAsRoot = std::ifstream(unreadable).good();   // root reads it anyway

    struct Row {
        std::string file;
        const char* reason;
    };
    std::vector<Row> rows = {
        {kFixtures + "/not_json.txt", "not JSON"},
        {kFixtures + "/top_level_array.json", "top level is not an object"},
        {kFixtures + "/missing_speed.json", "\"speed\" is missing"},
        {deep, "not JSON"},
        {kFixtures + "/no_such_chart.json", "cannot open"},
        {kFixtures, "is a directory"},
    };
    if (!runningAsRoot) rows.push_back({unreadable, "cannot open"});
    for (const Row& row : rows) {
        for (const bool asJson : {false, true}) {
            SCOPED_TRACE(row.file + (asJson ? " --json" : ""));
            const RunResult run = RunChart(row.file, asJson);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            const std::vector<std::string> lines = Lines(run.err);
            ASSERT_EQ(lines.size(), 1u) << run.err;
            EXPECT_TRUE(lines[0].starts_with("error: " + row.file + ": ")) << lines[0];
            EXPECT_NE(lines[0].find(row.reason), std::string::npos) << lines[0];
        }
    }
    std::remove(deep.c_str());
    std::remove(unreadable.c_str());
}

TEST(ChartCommand, AHundredMegabyteFileStaysWithinAFewTimesItsSize) {
    if (kSanitized) GTEST_SKIP() << "the address-space limit leaves no room for a sanitizer's shadow memory";
    constexpr std::size_t kSize = 100u << 20;
    const std::string path = ::testing::TempDir() + "chart_large-" + std::to_string(::getpid()) + ".json";

    // One huge title: read, printed, and held once.
    WriteFile(path, R"({"song":{"speed":34,"song":")" + std::string(kSize, 'a') + "\"}}");
    // While one long string is read, the parser holds it twice (the value and the raw token
    // for its messages), each in a buffer that grows by doubling: about three times its size
    // in address space. A tree of the tiny-entry file would need ten times.
    const std::size_t limit = 4 * kSize;
    const RunResult title = RunChart(path, true, limit);
    EXPECT_EQ(title.status, 0) << title.err;
    EXPECT_GT(title.out.size(), kSize);
    EXPECT_TRUE(title.out.starts_with(R"({"song":"aaaa)"));

    // Tens of millions of tiny note entries: refused before the note list outgrows the file.
    std::string entries = R"({"song":{"speed":34,"notes":[{"mustHitSection":true,"sectionNotes":[0)";
    entries.reserve(kSize + 64);
    while (entries.size() < kSize) entries += ",0";
    entries += "]}]}}";
    WriteFile(path, entries);
    entries.clear();
    entries.shrink_to_fit();
    const RunResult notes = RunChart(path, false, limit);
    EXPECT_EQ(notes.status, 2);
    EXPECT_NE(notes.err.find("more than"), std::string::npos) << notes.err;
    std::remove(path.c_str());
}

}  // namespace
