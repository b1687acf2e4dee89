// The generated music: every song the catalogue names is there and decodes, peaks keep their
// headroom, lengths and tempos are in range, and the charts sit on the music's onsets.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "content/music/Generator.h"
#include "content/music/SongPlan.h"
#include "content/music/OnsetDetector.h"
#include "tests/content/SongSet.h"

using namespace state;

using namespace content_test;
using content::music::detectOnsetsMs;
using content::music::nearestOnsetMs;

namespace {

constexpr float kMinusOneDbfs = 0.891251f;   // 10^(-1/20)

std::vector<std::string> manifestAudioPaths() {
    std::ifstream in(std::string(ARROWFALL_SOURCE_DIR) + "/content/MANIFEST.md");
    std::vector<std::string> paths;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Audio and charts";
        if (!inSection) continue;
        auto open = line.find('`');
        auto close = line.find('`', open + 1);
        if (line.rfind("- ", 0) == 0 && open != std::string::npos && close != std::string::npos)
            paths.push_back(line.substr(open + 1, close - open - 1));
    }
    return paths;
}

}  // namespace

TEST(GeneratedMusic, EverySongTheCatalogueNamesHasStereoMusicAndFourCharts) {
    ASSERT_EQ(allSongs().size(), 29u);
    for (const auto& song : allSongs()) {
        SCOPED_TRACE(song.title);
        ASSERT_TRUE(song.audio.has_value()) << song.music << " is missing or does not decode";
        EXPECT_EQ(song.audio->channels, 2);
        EXPECT_EQ(song.audio->rate, 44100);
        for (const auto& chart : song.charts) EXPECT_TRUE(std::filesystem::is_regular_file(chart)) << chart;
    }
}

TEST(GeneratedMusic, ManifestListsEveryGeneratedFileAndEachOneIsThere) {
    const auto listed = manifestAudioPaths();
    const auto written = content::music::resourcePaths();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), std::set<std::string>(written.begin(), written.end()));
    for (const auto& path : written) {
        SCOPED_TRACE(path);
        const auto file = resourceRoot() / path;
        ASSERT_TRUE(std::filesystem::is_regular_file(file));
        if (file.extension() == ".ogg") {
            auto decoded = decodeOgg(file);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_GT(decoded->seconds(), 0.05);
            EXPECT_LE(decoded->peak, kMinusOneDbfs) << "peak " << 20 * std::log10(decoded->peak) << " dBFS";
        }
    }
    // Sound names must never be mistaken for a song's music clip.
    for (const auto& song : allSongs()) EXPECT_NE(song.title, "Menu");
}

TEST(GeneratedMusic, SongPeaksStayAtOrBelowMinusOneDbfsAfterDecoding) {
    for (const auto& song : allSongs()) {
        ASSERT_TRUE(song.audio.has_value()) << song.title;
        EXPECT_LE(song.audio->peak, kMinusOneDbfs)
            << song.title << " peaks at " << 20 * std::log10(song.audio->peak) << " dBFS";
        // And is not silent or timid: the mastering aims at about -3 dBFS.
        EXPECT_GT(song.audio->peak, 0.5f) << song.title;
    }
}

TEST(GeneratedMusic, SongsRunOneToTwoAndAHalfMinutesAt80To190BpmAndTheTutorialIsSlowAndShort) {
    for (const auto& song : allSongs()) {
        SCOPED_TRACE(song.title);
        ASSERT_TRUE(song.audio.has_value());
        ASSERT_TRUE(song.read.front()) << song.read.front().Message();
        const double seconds = song.audio->seconds();
        const int bpm = song.read.front().song->bpm;
        EXPECT_GE(seconds, 60.0);
        EXPECT_LE(seconds, 150.0);
        EXPECT_GE(bpm, 80);
        EXPECT_LE(bpm, 190);
        for (const auto& r : song.read) {
            ASSERT_TRUE(r) << r.Message();
            EXPECT_EQ(r.song->bpm, bpm) << "every chart of a song has its tempo";
        }
        if (song.week == 0) {
            EXPECT_LE(seconds, 70.0);
            EXPECT_LE(bpm, 100);
        }
    }
}

// Chart time t is due at the hit line when the music is at t minus the song's spawn start
// offset (the spawner's clock starts at that offset, the music one travel time after it).
TEST(MusicAndCharts, EveryNoteOfEveryChartHasAnOnsetWithinFiveMillisecondsOfItsTime) {
    for (const auto& song : allSongs()) {
        SCOPED_TRACE(song.title);
        ASSERT_TRUE(song.audio.has_value());
        const auto onsets = detectOnsetsMs(song.audio->mono, song.audio->rate);
        const int offset = content::music::spawnOffsetMs(song.week, song.song);
        std::size_t notes = 0, shiftedHits = 0;
        for (std::size_t d = 0; d < song.read.size(); ++d) {
            ASSERT_TRUE(song.read[d]) << song.read[d].Message();
            for (const auto& note : song.read[d].song->notes) {
                const double audioMs = note.time - offset;
                const double distance = nearestOnsetMs(onsets, audioMs);
                EXPECT_LE(distance, 5.0) << GameConfig::ListMode[d] << " note at " << note.time
                                         << " ms (music at " << audioMs << " ms), lane " << note.direct;
                ++notes;
                // The same notes moved off their time must mostly miss, or the detector would be
                // finding onsets everywhere and this test could not fail.
                if (nearestOnsetMs(onsets, audioMs + 31.0) <= 5.0) ++shiftedHits;
            }
        }
        ASSERT_GT(notes, 0u);
        EXPECT_LT(static_cast<double>(shiftedHits), 0.15 * static_cast<double>(notes))
            << shiftedHits << " of " << notes << " shifted notes found an onset";
    }
}
