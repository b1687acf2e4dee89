// `arrowfall import` and `arrowfall play --song-dir`, run as the built program: a chart written
// by hand is imported with its music, then won by a perfect autoplay; malformed files end the
// import with exit 2 and one error line, and leave nothing behind.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/CraftedOgg.h"
#include "tests/support/OggVorbis.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wav.h"

namespace {

namespace fs = std::filesystem;

using CommandRun = test_support::ProgramRun;

CommandRun Arrowfall(const std::string& arguments, const fs::path& errFile) {
    return test_support::RunProgram(std::string(ARROWFALL_BINARY) + " " + arguments, errFile);
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// 120 bpm, a beat every 500 ms; offset -1: beat 0 one second into the music; a 0.5 s stop on
// beat 8. Taps on every beat of measures 0 and 1 (1000 to 4500 ms), a hold from beat 8 (5000 ms)
// to beat 10 (5000 + 500 stop + 1000 = 6500 ms), a roll beside it, a mine dropped.
constexpr const char* kChart = R"(#TITLE:Imported Tune;
#ARTIST:Tester;
#MUSIC:tune.ogg;
#OFFSET:-1.000;
#BPMS:0.000=120.000;
#STOPS:8.000=0.500;
#NOTES:dance-single::Hard:5:0,0,0,0,0:
1000
0100
0010
0001
,
1000
0100
0010
000M
,
2004
0000
3003
0000
;
)";
constexpr int kPlayerNotes = 9;

class SongCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Nine seconds of a quiet tone: the music outlasts the last note by more than two.
        const long rate = 22050;
        const std::string ogg = test_support::EncodeOggVorbis(1, rate, rate * 9, 0.1f, [&](int, long frame) {
            return 0.1f * std::sin(6.2831853f * 440.0f * static_cast<float>(frame) / static_cast<float>(rate));
        });
        ASSERT_FALSE(ogg.empty());
        Write(temp_ / "tune.ogg", ogg);
        Write(temp_ / "tune.sm", kChart);
    }
    fs::path Err(const std::string& tag) const { return temp_ / (tag + ".err"); }

    test_support::TempFolder temp_;
};

TEST_F(SongCommands, AnImportedSongIsWonByAPerfectAutoplayAndKeepsItsOwnBestScore) {
    const fs::path folder = temp_ / "data" / "songs" / "tune";
    const CommandRun import = Arrowfall("import '" + (temp_ / "tune.sm").string() + "' --out '" + folder.string() + "'", Err("import"));
    ASSERT_EQ(import.status, 0) << import.err;
    EXPECT_NE(import.out.find("wrote " + (folder / "hard.json").string() + " (Hard, 9 notes)"), std::string::npos) << import.out;
    EXPECT_NE(import.out.find("wrote " + (folder / "music.ogg").string()), std::string::npos) << import.out;
    EXPECT_NE(import.out.find("wrote " + (folder / "song.json").string()), std::string::npos) << import.out;
    EXPECT_NE(import.err.find("warning: "), std::string::npos);
    EXPECT_NE(import.err.find("Hard: dropped 1 mine(s)"), std::string::npos) << import.err;

    const std::string data = (temp_ / "data").string();
    const CommandRun play = Arrowfall("play --song-dir '" + folder.string() + "' --difficulty hard --headless --autoplay perfect --json"
                               " --data-dir '" + data + "'", Err("play"));
    ASSERT_EQ(play.status, 0) << play.err;
    const auto result = nlohmann::json::parse(play.out);
    EXPECT_EQ(result["title"], "Imported Tune");
    EXPECT_EQ(result["difficulty"], "hard");
    EXPECT_EQ(result["songDir"], folder.string());
    EXPECT_TRUE(result["won"].get<bool>()) << play.out;
    EXPECT_EQ(result["miss"], 0);
    EXPECT_EQ(result["playerNotes"], kPlayerNotes);
    EXPECT_EQ(result["grades"][0], kPlayerNotes) << play.out;   // every note at its best

    // Its replay plays the folder's chart again to the same report, until the chart changes.
    std::vector<fs::path> replays;
    for (const auto& entry : fs::directory_iterator(temp_ / "data" / "replays")) replays.push_back(entry.path());
    ASSERT_EQ(replays.size(), 1u);
    const std::string replay = "replay --headless --json '" + replays[0].string() + "'";
    EXPECT_EQ(Arrowfall(replay, Err("replay")).out, play.out);
    std::ofstream(folder / "hard.json", std::ios::app) << "\n";
    const CommandRun changed = Arrowfall(replay, Err("replay_changed"));
    EXPECT_EQ(changed.status, 3) << changed.err;
    EXPECT_NE(changed.err.find((folder / "hard.json").string() + " has changed since this replay was made"), std::string::npos)
        << changed.err;

    // The best score is the song's own; the catalogue's keys stay untouched.
    const CommandRun prefs = Arrowfall("prefs --data-dir '" + data + "'", Err("prefs"));
    ASSERT_EQ(prefs.status, 0) << prefs.err;
    const auto stored = nlohmann::json::parse(prefs.out);
    EXPECT_EQ(stored["songs/tune/hard-Score"], result["score"]);
    for (const auto& [key, value] : stored.items())
        EXPECT_TRUE(key.starts_with("songs/")) << key;

    const CommandRun unknown = Arrowfall("play --song-dir '" + folder.string() + "' --difficulty alt --headless", Err("unknown"));
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown difficulty \"alt\""), std::string::npos) << unknown.err;
}

// A folder's name is whatever bytes the disk holds; the report is JSON, which holds only UTF-8.
TEST_F(SongCommands, AFolderWhoseNameIsNotUtf8IsPlayedAndReportedWithReplacementCharacters) {
    const fs::path folder = temp_ / "data" / "songs" / "tune\xFF\xFE";
    const CommandRun import = Arrowfall("import '" + (temp_ / "tune.sm").string() + "' --out '" + folder.string() + "'", Err("import"));
    ASSERT_EQ(import.status, 0) << import.err;
    const CommandRun play = Arrowfall("play --song-dir '" + folder.string() + "' --difficulty hard --headless --autoplay perfect --json"
                               " --data-dir '" + (temp_ / "data").string() + "'", Err("play"));
    ASSERT_EQ(play.status, 0) << play.err;
    const auto result = nlohmann::json::parse(play.out);
    EXPECT_EQ(result["songDir"], (temp_ / "data" / "songs").string() + "/tune\uFFFD\uFFFD");
    EXPECT_EQ(result["title"], "Imported Tune");
}

TEST_F(SongCommands, AMalformedFileEndsTheImportWithOneErrorLineAndNoFolder) {
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        {"broken.sm", "#MUSIC:tune.ogg;#BPMS:0=120;#NOTES:dance-single::Hard:1:0:2000;"},
        {"broken.osu", "osu file format v14\n[General]\nAudioFilename: tune.ogg\nMode: 3\n[Difficulty]\nCircleSize:7\n"},
        {"broken.ssc", std::string("\x00\x01\x02", 3)},
    };
    for (const auto& c : cases) {
        Write(temp_ / c.file, c.text);
        const fs::path out = temp_ / "out";
        const CommandRun run = Arrowfall("import '" + (temp_ / c.file).string() + "' --out '" + out.string() + "'", Err("bad"));
        EXPECT_EQ(run.status, 2) << c.file;
        EXPECT_TRUE(run.out.empty()) << run.out;
        const std::string prefix = "error: " + (temp_ / c.file).string() + ": ";
        EXPECT_TRUE(run.err.starts_with(prefix)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(out)) << c.file;
        std::size_t leftovers = 0;
        for (const auto& entry : fs::directory_iterator(temp_.Path()))
            leftovers += entry.path().filename().string().starts_with(".") ? 1 : 0;
        EXPECT_EQ(leftovers, 0u) << c.file;
    }
}

// A play ends when its music really ends or at a bound from its chart (two minutes past its
// last note), whatever a header claims.
TEST_F(SongCommands, APlayEndsWithinItsChartsBoundWhateverItsMusicClaims) {
    std::string slowWav = test_support::PcmWav(8000, 1, 8000);   // one real second
    slowWav.replace(28, 4, std::string("\1\0\0\0", 4));          // "one byte a second": 16,000 s
    std::string longWav = test_support::PcmWav(8000, 1, 8000 * 1200);   // twenty minutes, as it says
    std::ifstream tune(temp_ / "tune.ogg", std::ios::binary);
    const std::string months = test_support::WithLastGranule({std::istreambuf_iterator<char>(tune), {}}, std::uint64_t{1} << 40);
    const struct {
        const char* what;
        const char* music;
        std::string bytes;
        double atMostSeconds;
    } cases[] = {
        {"a WAV whose byte rate claims 1", "music.wav", slowWav, 10},
        {"an Ogg whose last page claims 2^40 samples", "music.ogg", months, 1 + 120 + 10},
        {"twenty minutes of music after a one-second chart", "music.wav", longWav, 1 + 120 + 10},
    };
    for (const auto& c : cases) {
        const fs::path folder = temp_ / "crafted";
        fs::remove_all(folder);
        fs::create_directories(folder);
        Write(folder / c.music, c.bytes);
        Write(folder / "song.json", std::string(R"({"title": "Crafted", "music": ")") + c.music +
                                        R"(", "charts": [{"difficulty": "Hard", "file": "hard.json"}]})");
        Write(folder / "hard.json", R"({"song": {"song": "Crafted", "speed": 24, "bpm": 120,
              "notes": [{"mustHitSection": true, "sectionNotes": [[1000, 0, 0]]}]}})");
        const CommandRun play = Arrowfall("play --song-dir '" + folder.string() + "' --difficulty hard --headless --autoplay perfect"
                                          " --json --frame-ms 100 --data-dir '" + (temp_ / "data").string() + "'", Err("crafted"));
        ASSERT_EQ(play.status, 0) << c.what << "\n" << play.err;
        const auto result = nlohmann::json::parse(play.out);
        EXPECT_LE(result["simulatedSeconds"].get<double>(), c.atMostSeconds) << c.what;
    }
}

}  // namespace
