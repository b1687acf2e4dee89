// The three chart readers on small files written by hand for these tests. Every expected time
// is worked out in the comment beside it from the file's tempo, stops, delays and offset.
#include <gtest/gtest.h>

#include <string>

#include "songs/import/OsuReader.h"
#include "songs/import/SmReader.h"
#include "songs/import/SscReader.h"

namespace {

using songs::import::ImportedChart;
using songs::import::ImportedNote;
using songs::import::ImportRead;

struct Expected {
    double timeMs;
    int lane;
    double lengthMs;
};

void ExpectNotes(const ImportedChart& chart, const std::vector<Expected>& expected) {
    ASSERT_EQ(chart.notes.size(), expected.size()) << chart.difficulty;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ImportedNote& note = chart.notes[i];
        EXPECT_NEAR(note.timeMs, expected[i].timeMs, 1e-6) << chart.difficulty << " note " << i;
        EXPECT_EQ(note.lane, expected[i].lane) << chart.difficulty << " note " << i;
        EXPECT_NEAR(note.lengthMs, expected[i].lengthMs, 1e-6) << chart.difficulty << " note " << i;
    }
}

bool HasWarning(const ImportRead& read, const std::string& text) {
    for (const std::string& warning : read.song->warnings)
        if (warning.find(text) != std::string::npos) return true;
    return false;
}

// 120 bpm (500 ms a beat) until beat 4, then 240 bpm (250 ms a beat); a 0.5 s stop on beat 2;
// offset -0.25: beat 0 sounds 250 ms into the music.
constexpr const char* kSm = R"(#TITLE:Hand Made;
#ARTIST:Tester;
#MUSIC:song.ogg;
#OFFSET:-0.250;
#BPMS:0.000=120.000,
4.000=240.000;
#STOPS:2.000=0.500;
// a comment between tags
#NOTES:
     dance-single:
     :
     Hard:
     5:
     0,0,0,0,0:
1000
0100
0010
0001
,
2004
0000
3003
0000
;
#NOTES:
     dance-double:
     :
     Hard:
     5:
     0,0,0,0,0:
10000000
;
#NOTES:
     dance-single:
     :
     Challenge:
     9:
     0,0,0,0,0:
M000
L000
F000
1000
;
)";

TEST(StepChartReader, SmTimesFollowTempoChangesTheStopAndTheOffset) {
    const ImportRead read = songs::import::ReadSm(kSm);
    ASSERT_TRUE(read.song) << read.reason;
    EXPECT_EQ(read.song->title, "Hand Made");
    EXPECT_EQ(read.song->artist, "Tester");
    EXPECT_EQ(read.song->music, "song.ogg");
    EXPECT_EQ(read.song->bpm, 120);
    ASSERT_EQ(read.song->charts.size(), 2u);
    EXPECT_EQ(read.song->charts[0].difficulty, "Hard");
    ExpectNotes(read.song->charts[0], {
        {250, 0, 0},      // beat 0: 0 + 250
        {750, 1, 0},      // beat 1: 500 + 250
        {1250, 2, 0},     // beat 2: 1000 + 250, the stop comes after it
        {2250, 3, 0},     // beat 3: 1500 + 500 (stop) + 250
        {2750, 0, 500},   // beat 4: 2000 + 500 + 250; its tail on beat 6: 2000 + 2 x 250 + 500 + 250 = 3250
        {2750, 3, 500},   // the roll beside it, imported as a hold of the same length
    });
    EXPECT_EQ(read.song->charts[1].difficulty, "Challenge");
    ExpectNotes(read.song->charts[1], {{2250, 0, 0}});   // beat 3 as above; mine, lift and fake dropped
    EXPECT_TRUE(HasWarning(read, "Challenge: dropped 1 mine(s)"));
    EXPECT_TRUE(HasWarning(read, "Challenge: dropped 1 lift(s)"));
    EXPECT_TRUE(HasWarning(read, "Challenge: dropped 1 fake(s)"));
    EXPECT_TRUE(HasWarning(read, "skipped 1 chart(s)"));
}

// 60 bpm (1000 ms a beat) until beat 2, then 120 bpm (500 ms); a 0.1 s delay on beat 1 (before
// its notes), a 0.25 s stop on beat 3 (after its notes); offset -0.1: +100 ms. The Easy chart
// has timing of its own: offset 0 and 150 bpm (400 ms a beat), the song's stop and delay, and
// a fake section over beats 5 to 6, where its hold lies.
constexpr const char* kSsc = R"(#VERSION:0.83;
#TITLE:Second Hand;
#ARTIST:Tester;
#MUSIC:song.ogg;
#OFFSET:-0.100;
#BPMS:0.000=60.000,2.000=120.000;
#STOPS:3.000=0.250;
#DELAYS:1.000=0.100;
#NOTEDATA:;
#STEPSTYPE:dance-single;
#DIFFICULTY:Challenge;
#METER:10;
#NOTES:
1000
0200
0300
0001
;
#NOTEDATA:;
#STEPSTYPE:pump-single;
#DIFFICULTY:Hard;
#NOTES:
10000
;
#NOTEDATA:;
#STEPSTYPE:dance-single;
#DIFFICULTY:Easy;
#OFFSET:0.000;
#BPMS:0.000=150.000;
#FAKES:5.000=1.000;
#NOTES:
0010
,
1000
0200
0001
0300
;
)";

TEST(StepChartReader, SscTimesFollowDelaysStopsAndEachChartsOwnTiming) {
    const ImportRead read = songs::import::ReadSsc(kSsc);
    ASSERT_TRUE(read.song) << read.reason;
    EXPECT_EQ(read.song->title, "Second Hand");
    ASSERT_EQ(read.song->charts.size(), 2u);
    ExpectNotes(read.song->charts[0], {
        {100, 0, 0},       // beat 0: 0 + 100
        {1200, 1, 1000},   // beat 1: 1000 + 100 (its delay) + 100; tail on beat 2: 2000 + 100 + 100
        {2700, 3, 0},      // beat 3: 2000 + 500 + 100 (delay) + 100; the stop comes after it
    });
    EXPECT_EQ(read.song->charts[1].difficulty, "Easy");
    ExpectNotes(read.song->charts[1], {
        {0, 2, 0},      // beat 0, offset 0
        {1950, 0, 0},   // beat 4: 1600 + 100 (delay) + 250 (stop)
        {2750, 3, 0},   // beat 6: 2400 + 100 + 250; the hold from beat 5 to 7 dropped whole
    });
    EXPECT_TRUE(HasWarning(read, "Easy: dropped 1 fake(s)"));
    EXPECT_TRUE(HasWarning(read, "skipped 1 chart(s)"));
}

// Times are milliseconds of the music already. The first timing point lies before the music
// (-30 ms, 500 ms a beat: 120 bpm), a second one changes the tempo, an inherited one only the
// scroll. The lane is floor(x * 4 / 512): 64 -> 0, 192 -> 1, 320 -> 2, 448 -> 3.
constexpr const char* kOsu = "\xEF\xBB\xBFosu file format v14\r\n"
                             "\r\n"
                             "[General]\r\n"
                             "AudioFilename: song.ogg\r\n"
                             "Mode: 3\r\n"
                             "\r\n"
                             "[Metadata]\r\n"
                             "Title:Third Hand\r\n"
                             "Artist:Tester\r\n"
                             "Version:Insane\r\n"
                             "\r\n"
                             "[Difficulty]\r\n"
                             "CircleSize:4\r\n"
                             "\r\n"
                             "[TimingPoints]\r\n"
                             "-30,500,4,1,0,100,1,0\r\n"
                             "1970,250,4,1,0,100,1,0\r\n"
                             "2470,-50,4,1,0,100,0,0\r\n"
                             "\r\n"
                             "[HitObjects]\r\n"
                             "64,192,-20,1,0,0:0:0:0:\r\n"
                             "64,192,470,1,0,0:0:0:0:\r\n"
                             "192,192,970,128,0,1470:0:0:0:0:\r\n"
                             "320,192,1970,1,0,0:0:0:0:\r\n"
                             "448,192,2220,5,0,0:0:0:0:\r\n";

TEST(OsuReader, HitObjectsAndHoldsKeepTheirTimesAndColumns) {
    const ImportRead read = songs::import::ReadOsu(kOsu);
    ASSERT_TRUE(read.song) << read.reason;
    EXPECT_EQ(read.song->title, "Third Hand");
    EXPECT_EQ(read.song->music, "song.ogg");
    EXPECT_EQ(read.song->bpm, 120);
    ASSERT_EQ(read.song->charts.size(), 1u);
    EXPECT_EQ(read.song->charts[0].difficulty, "Insane");
    ExpectNotes(read.song->charts[0], {
        {470, 0, 0},
        {970, 1, 500},   // a hold from 970 to 1470
        {1970, 2, 0},
        {2220, 3, 0},
    });
    EXPECT_TRUE(HasWarning(read, "Insane: dropped 1 note(s) due before the music starts"));   // the one at -20
}

}  // namespace
