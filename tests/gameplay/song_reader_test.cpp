/*
 * Feeds chart JSON to the song reader and checks the song, or the refusal, that comes back.
 * ChartWith and OneSection wrap a fragment of JSON in a complete chart, and ReadOk parses text
 * that must succeed and hands back the song, so a table row needs to hold little more than its
 * input and the expected result. Failure tests skip ReadOk and look at the read result itself: its
 * optional song, its reason and its one-line message. The later tests move on to extreme sizes,
 * the note limit and real paths on disk, where a FIFO needs a second thread so that a blocked read
 * cannot hang the run.
 */
#include "gameplay/SongReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <vector>

using namespace gameplay;

namespace {

// A chart whose "song" object holds `members` (already JSON) after a valid speed of 34.
std::string ChartWith(const std::string& members) {
    // The comma is added here, so members must not begin with one, and an empty string gives just
    // {"song":{"speed":34}}. Passing another "speed" makes a repeated key, whose last value
    // counts; one row below relies on that.
    return R"({"song":{"speed":34)" + (members.empty() ? "" : "," + members) + "}}";
}

// Both arguments are pasted in as raw JSON. That lets mustHit be a number or a quoted string, and
// lets entry be several entries separated by commas, or values that are not arrays.
std::string OneSection(const std::string& mustHit, const std::string& entry) {
    return ChartWith(R"("notes":[{"mustHitSection":)" + mustHit + R"(,"sectionNotes":[)" + entry + "]}]");
}

// Uses EXPECT because the fatal ASSERT macros need a function returning void. After a failed read
// the caller gets a default Song instead of dereferencing an empty optional, so its own checks may
// fail as well; the first failure is the one that explains. The text is clipped to 200 characters
// because some callers pass a million.
Song ReadOk(const std::string& text) {
    const SongReadResult result = SongReader::ParseSongData(text, "test.json");
    EXPECT_TRUE(result) << result.Message() << "\nfor: " << text.substr(0, 200);
    return result ? *result.song : Song{};
}

TEST(SongReader, WhoPlaysANoteFollowsTheMustHitFlagAndTheLaneValue) {
    struct Row {
        const char* mustHit;
        const char* entry;
        int direct;
        float length;
        bool mustClick;
    };
    // The lane is cut to an integer, then reduced to its remainder by 4: 5 gives 1, 7.9 becomes 7
    // and gives 3. The remainder takes the sign of the lane, as in C++, so -6 gives -2. A note is
    // the player's when the flag is true and the cut lane is 3 or less: 3.6 becomes 3 and still
    // counts, while 5 in a must-hit section does not.
    const Row rows[] = {
        {"true", "[2400, 1, 0]", 1, 0, true},
        {"true", "[2400, 5, 300]", 1, 300, false},
        {"false", "[2400, 1, 0]", 1, 0, false},
        {"false", "[2400, 6, 0]", 2, 0, false},
        {"true", "[2400, 7.9]", 3, 0, false},
        {"true", "[2400, 3.6, 120.5]", 3, 120.5f, true},
        // Negative lane values keep their sign and count as 3 or less.
        {"true", "[2400, -1, 0]", -1, 0, true},
        {"true", "[2400, -6, 0]", -2, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mustHit) + " " + row.entry);
        const Song song = ReadOk(OneSection(row.mustHit, row.entry));
        // Fatal, because the next lines index the first note. It ends the whole test, so the rows
        // after a failing one are not tried.
        ASSERT_EQ(song.notes.size(), 1u);
        EXPECT_FLOAT_EQ(song.notes[0].time, 2400);
        EXPECT_EQ(song.notes[0].direct, row.direct);
        EXPECT_FLOAT_EQ(song.notes[0].length, row.length);
        EXPECT_EQ(song.notes[0].mustClick, row.mustClick);
        EXPECT_EQ(song.mustClickNote, row.mustClick ? 1 : 0);
    }
}

TEST(SongReader, TimingValuesFollowSpeedAndScreenHeight) {
    struct Row {
        const char* speed;
        float screenHeight;
        float moveDuration, speedPerMs, musicStartDelay;
    };
    // Worked for speed 34 and H 1366: the stored speed is 34 / 10 = 3.4, the move takes 3.4 / 3.4
    // = 1 s, the notes cover 2 * 1366 = 2732 in 1000 ms, which is 2.732 per ms, and the music
    // waits (1366 - 160) / 2.732 = 441.4 ms. Halving the speed to 17 doubles both times and halves
    // the rate.
    const Row rows[] = {
        {"34", 1366, 1.0f, 2.732f, 0.4414f},
        {"24", 1366, 1.4167f, 1.9285f, 0.6254f},
        {"10", 1366, 3.4f, 0.8035f, 1.5009f},
        // A taller screen: the travel (2 H) and the way to the hit line (H - 160) grow.
        {"34", 1600, 1.0f, 3.2f, 0.45f},
        {"17", 1600, 2.0f, 1.6f, 0.9f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("speed ") + row.speed + ", H " + std::to_string(row.screenHeight));
        const Song song = ReadOk(R"({"song":{"speed":)" + std::string(row.speed) + "}}");
        // The table is rounded to four decimals, so the tolerance has to cover that rounding: 3.4
        // / 2.4 is 1.41667 against the 1.4167 written above.
        EXPECT_NEAR(song.GetMoveDuration(), row.moveDuration, 1e-4);
        EXPECT_NEAR(song.GetSpeedOnMilisecond(row.screenHeight), row.speedPerMs, 1e-4);
        EXPECT_NEAR(song.GetTimeStartPlayMusic(row.screenHeight), row.musicStartDelay, 1e-4);
    }
}

TEST(SongReader, TimingValuesAreComputedInSinglePrecision) {
    // 3.4f / 2.4f and the values after it differ from the double results in the last bits; the
    // spawner and the countdown rely on the float chain.
    const Song song = ReadOk(R"({"song":{"speed":24}})");
    // Each step is kept in a float and done in the same order as the expected chain, since
    // regrouping the divisions can change the last bit. The checks below use exact equality for
    // that reason; a near comparison would let a double calculation pass.
    const float speed = 24.0f / 10.0f;
    const float move = 3.4f / speed;
    const float perMs = (1366.0f + 1366.0f) / (move * 1000.0f);
    EXPECT_EQ(song.speed, speed);
    EXPECT_EQ(song.GetMoveDuration(), move);
    EXPECT_EQ(song.GetSpeedOnMilisecond(1366), perMs);
    EXPECT_EQ(song.GetTimeStartPlayMusic(1366), (1366.0f - 160.0f) / perMs / 1000.0f);
}

TEST(SongReader, ValuesReadWithTheConversionRules) {
    using Check = std::function<void(const Song&)>;
    // The check is a std::function so that lambdas with and without captures fit the same table. A
    // row that needs several expectations can then sit beside one that needs a single comparison.
    struct Row {
        const char* what;
        std::string text;
        Check check;
    };
    // The saturation rows capture these limits although they are constexpr, because EXPECT_EQ
    // binds its arguments by reference. Clamping matters because converting a double outside the
    // range of int is undefined in C++.
    constexpr int kIntMax = std::numeric_limits<int>::max();
    constexpr int kIntMin = std::numeric_limits<int>::min();
    // Most rows show leniency: a value of the wrong kind falls back to a default and the read
    // still succeeds. Cutting goes toward zero, so -150.9 gives -150 and not -151. In the last row
    // a speed of 0 makes the move duration 3.4 / 0, which is infinity in floating point, so code
    // that uses the duration has to expect that.
    const Row rows[] = {
        {"speed as a string", R"({"song":{"speed":"24"}})", [](const Song& s) { EXPECT_FLOAT_EQ(s.speed, 2.4f); }},
        {"speed with a fraction and exponent", R"({"song":{"speed":"2.5e1"}})",
         [](const Song& s) { EXPECT_FLOAT_EQ(s.speed, 2.5f); }},
        {"bpm cut toward zero", ChartWith(R"("bpm":150.9)"), [](const Song& s) { EXPECT_EQ(s.bpm, 150); }},
        {"negative bpm cut toward zero", ChartWith(R"("bpm":-150.9)"), [](const Song& s) { EXPECT_EQ(s.bpm, -150); }},
        {"bpm from a string", ChartWith(R"("bpm":"120.7")"), [](const Song& s) { EXPECT_EQ(s.bpm, 120); }},
        {"bpm that does not parse", ChartWith(R"("bpm":"fast")"), [](const Song& s) { EXPECT_EQ(s.bpm, 0); }},
        {"huge bpm saturates", ChartWith(R"("bpm":1e300)"), [=](const Song& s) { EXPECT_EQ(s.bpm, kIntMax); }},
        {"huge integer bpm saturates", ChartWith(R"("bpm":-99999999999999999999)"),
         [=](const Song& s) { EXPECT_EQ(s.bpm, kIntMin); }},
        {"bpm of the wrong kind", ChartWith(R"("bpm":true)"), [](const Song& s) { EXPECT_EQ(s.bpm, 0); }},
        {"title as written", ChartWith(R"("song":"Tide\u006cine")"),
         [](const Song& s) { EXPECT_EQ(s.song, "Tideline"); }},
        {"number as title", ChartWith(R"("song":12)"), [](const Song& s) { EXPECT_EQ(s.song, "12"); }},
        {"null title", ChartWith(R"("song":null)"), [](const Song& s) { EXPECT_EQ(s.song, ""); }},
        {"object as title", ChartWith(R"("song":{"a":[1,2]})"), [](const Song& s) { EXPECT_EQ(s.song, ""); }},
        {"needsVoices", ChartWith(R"("needsVoices":true)"), [](const Song& s) { EXPECT_TRUE(s.needsVoices); }},
        {"needsVoices \"false\"", ChartWith(R"("needsVoices":"false")"),
         [](const Song& s) { EXPECT_FALSE(s.needsVoices); }},
        {"needsVoices non-empty string", ChartWith(R"("needsVoices":"no")"),
         [](const Song& s) { EXPECT_TRUE(s.needsVoices); }},
        {"needsVoices empty string", ChartWith(R"("needsVoices":"")"),
         [](const Song& s) { EXPECT_FALSE(s.needsVoices); }},
        {"needsVoices number is not a bool", ChartWith(R"("needsVoices":1)"),
         [](const Song& s) { EXPECT_FALSE(s.needsVoices); }},
        {"two-element entry is a tap", OneSection("true", "[100, 2]"),
         [](const Song& s) { EXPECT_FLOAT_EQ(s.notes.at(0).length, 0); }},
        {"entries from strings", OneSection("true", R"(["100.5", "2", "30"])"),
         [](const Song& s) {
             // Numbers written as strings go through the same conversion at the three positions,
             // fraction included.
             EXPECT_FLOAT_EQ(s.notes.at(0).time, 100.5f);
             EXPECT_EQ(s.notes.at(0).direct, 2);
             EXPECT_FLOAT_EQ(s.notes.at(0).length, 30);
         }},
        {"elements after the third ignored, even containers", OneSection("true", R"([100, 2, 30, [[1]], {"x":{}}])"),
         [](const Song& s) {
             // The nested [[1]] must neither become a second note nor disturb the values already
             // taken from the first three positions.
             ASSERT_EQ(s.notes.size(), 1u);
             EXPECT_FLOAT_EQ(s.notes[0].length, 30);
             EXPECT_EQ(s.mustClickNote, 1);
         }},
        {"containers at positions read as 0", OneSection("true", R"([[5], {"a":1}, [7]])"),
         [](const Song& s) {
             // This is one entry whose three positions are containers. The 5 and 7 inside them
             // must not leak out as a time or a length, and lane 0 in a must-hit section is the
             // player's.
             ASSERT_EQ(s.notes.size(), 1u);
             EXPECT_FLOAT_EQ(s.notes[0].time, 0);
             EXPECT_EQ(s.notes[0].direct, 0);
             EXPECT_TRUE(s.notes[0].mustClick);
         }},
        {"an entry that is not an array is a note of defaults", OneSection("true", R"(null, 5, {"t":1}, "x")"),
         [](const Song& s) {
             // Malformed entries are kept, not skipped, so they count toward the notes the player
             // must click. The note limit test uses this to build a huge chart from bare zeros.
             ASSERT_EQ(s.notes.size(), 4u);
             for (const Note& n : s.notes) {
                 EXPECT_FLOAT_EQ(n.time, 0);
                 EXPECT_EQ(n.direct, 0);
                 EXPECT_TRUE(n.mustClick);
             }
             EXPECT_EQ(s.mustClickNote, 4);
         }},
        {"section without mustHitSection is the opponent's",
         ChartWith(R"("notes":[{"sectionNotes":[[1,1,0],[2,2,0]]}])"),
         [](const Song& s) {
             ASSERT_EQ(s.notes.size(), 2u);
             EXPECT_FALSE(s.notes[0].mustClick);
             EXPECT_FALSE(s.notes[1].mustClick);
             EXPECT_EQ(s.mustClickNote, 0);
         }},
        {"mustHitSection after sectionNotes", ChartWith(R"("notes":[{"sectionNotes":[[1,1,0],[2,5,0]],"mustHitSection":true}])"),
         [](const Song& s) {
             // Who plays a note cannot be settled while its entry is read, since the flag may come
             // later in the section. Here lane 1 turns out to be the player's and lane 5 the
             // opponent's.
             ASSERT_EQ(s.notes.size(), 2u);
             EXPECT_TRUE(s.notes[0].mustClick);
             EXPECT_FALSE(s.notes[1].mustClick);
             EXPECT_EQ(s.mustClickNote, 1);
         }},
        {"mustHitSection from a string", OneSection(R"("true")", "[1, 1, 0]"),
         [](const Song& s) { EXPECT_EQ(s.mustClickNote, 1); }},
        {"mustHitSection number is not a bool", OneSection("1", "[1, 1, 0]"),
         [](const Song& s) { EXPECT_EQ(s.mustClickNote, 0); }},
        {"notes missing", ChartWith(""),
         [](const Song& s) {
             EXPECT_TRUE(s.notes.empty());
             EXPECT_EQ(s.mustClickNote, 0);
         }},
        {"notes empty", ChartWith(R"("notes":[])"), [](const Song& s) { EXPECT_TRUE(s.notes.empty()); }},
        {"notes not an array", ChartWith(R"("notes":{"sectionNotes":[[1,1,0]]})"),
         [](const Song& s) { EXPECT_TRUE(s.notes.empty()); }},
        {"sections that are not objects add nothing", ChartWith(R"("notes":[5, null, [[1,1,0]], {}])"),
         [](const Song& s) { EXPECT_TRUE(s.notes.empty()); }},
        {"members outside \"song\" ignored", R"({"x":[[[{"speed":1}]]],"song":{"speed":34},"notes":[{"sectionNotes":[[1]]}]})",
         [](const Song& s) {
             // Keys count by their place, not just their name: the speed of 1 buried in "x" and
             // the "notes" beside "song" must both leave the song untouched.
             EXPECT_FLOAT_EQ(s.speed, 3.4f);
             EXPECT_TRUE(s.notes.empty());
         }},
        {"escaped keys match", R"({"song":{"sp\u0065ed":34,"n\u006ftes":[{"mustHitSection":true,"sectionNotes":[[1,1]]}]}})",
         [](const Song& s) { EXPECT_EQ(s.mustClickNote, 1); }},
        {"a repeated key reads its last value", ChartWith(R"("bpm":100,"speed":10,"bpm":90)"),
         [](const Song& s) {
             // The 10 replaces the 34 that ChartWith wrote first, giving 10 / 10 = 1.0.
             EXPECT_EQ(s.bpm, 90);
             EXPECT_FLOAT_EQ(s.speed, 1.0f);
         }},
        {"a repeated notes replaces the first",
         ChartWith(R"("notes":[{"mustHitSection":true,"sectionNotes":[[1,1],[2,1]]}],"notes":[{"sectionNotes":[[3,2]]}])"),
         [](const Song& s) {
             // The click count has to be dropped together with the replaced notes. The first list
             // held two player notes and the second holds one opponent note, so a count left over
             // would show 2.
             ASSERT_EQ(s.notes.size(), 1u);
             EXPECT_FLOAT_EQ(s.notes[0].time, 3);
             EXPECT_EQ(s.mustClickNote, 0);
         }},
        {"a repeated sectionNotes replaces the first",
         ChartWith(R"("notes":[{"mustHitSection":true,"sectionNotes":[[1,1],[2,1]],"sectionNotes":[[3,1]]}])"),
         [](const Song& s) {
             // Only the entries are replaced; the section keeps its flag. The count is therefore
             // 1, not 0 and not 3.
             ASSERT_EQ(s.notes.size(), 1u);
             EXPECT_FLOAT_EQ(s.notes[0].time, 3);
             EXPECT_EQ(s.mustClickNote, 1);
         }},
        {"a repeated song restarts the song", R"({"song":{"speed":10,"bpm":5,"song":"A"},"song":{"speed":20}})",
         [](const Song& s) {
             // The bpm and title of the first song must fall back to their defaults, not carry
             // over as 5 and "A".
             EXPECT_FLOAT_EQ(s.speed, 2.0f);
             EXPECT_EQ(s.bpm, 0);
             EXPECT_EQ(s.song, "");
         }},
        {"times beyond float range", OneSection("true", "[1e300, 1], [-1e300, 2], [5, 3]"),
         [](const Song& s) {
             // 1e300 fits a double but not a float, so it becomes infinity with its sign kept.
             // Infinities still compare in order, so the sort puts them at the two ends around 5.
             ASSERT_EQ(s.notes.size(), 3u);
             EXPECT_EQ(s.notes[0].time, -std::numeric_limits<float>::infinity());
             EXPECT_FLOAT_EQ(s.notes[1].time, 5);
             EXPECT_EQ(s.notes[2].time, std::numeric_limits<float>::infinity());
         }},
        {"speed 0 is read, not rejected", R"({"song":{"speed":0}})",
         [](const Song& s) { EXPECT_EQ(s.GetMoveDuration(), std::numeric_limits<float>::infinity()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fatal check inside a lambda returns from that lambda alone, so the remaining rows
        // still run.
        row.check(ReadOk(row.text));
    }
}

TEST(SongReader, NotesComeOutInTimeOrderWithEqualTimesInChartOrder) {
    // Three notes share the time 2000, in lanes 2, 5 and 6, which come out as 2, 1 and 2. That
    // order shows ties are broken by place in the chart and not by lane. The three player notes
    // all come from the first section, as the second has a false flag and the third has none.
    const Song song = ReadOk(ChartWith(R"("notes":[
        {"mustHitSection":true,"sectionNotes":[[3000,0],[1000,1],[2000,2]]},
        {"mustHitSection":false,"sectionNotes":[[500,3],[2000,5],[2000,6]]},
        {"sectionNotes":[[0,1]]}])"));
    std::vector<std::pair<float, int>> order;
    for (const Note& n : song.notes) order.emplace_back(n.time, n.direct);
    const std::vector<std::pair<float, int>> expected = {{0, 1},    {500, 3},  {1000, 1}, {2000, 2},
                                                         {2000, 1}, {2000, 2}, {3000, 0}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(song.mustClickNote, 3);
}

TEST(SongReader, AFailedReadGivesNoSongAndSaysWhy) {
    struct Row {
        const char* what;
        std::string text;
        const char* reason;   // a part of the reason
    };
    // The reason tells apart text that does not parse, a speed that is absent or null, and a speed
    // of the wrong form. A missing or non-object "song" is reported as a missing speed. In the
    // last row the second "song" restarts the read, so the 34 of the first does not help.
    const Row rows[] = {
        {"empty text", "", "not JSON"},
        {"not JSON", "song: fast", "not JSON"},
        {"truncated", R"({"song":{"speed":34,"notes":[)", "not JSON"},
        {"trailing text", R"({"song":{"speed":34}} x)", "not JSON"},
        {"invalid UTF-8", "{\"song\":{\"speed\":34,\"song\":\"\xff\xfe\"}}", "not JSON"},
        {"number beyond double", R"({"song":{"speed":34,"bpm":1e400}})", "not JSON"},
        {"top level array", R"([{"song":{"speed":34}}])", "top level is not an object"},
        {"top level number", "34", "top level is not an object"},
        {"no song", R"({"speed":34})", "\"speed\" is missing"},
        {"song not an object", R"({"song":"x"})", "\"speed\" is missing"},
        {"speed missing", R"({"song":{"bpm":100}})", "\"speed\" is missing"},
        {"speed null", R"({"song":{"speed":null}})", "\"speed\" is missing"},
        {"speed not a number", R"({"song":{"speed":"fast"}})", "\"speed\" is not a decimal number"},
        {"speed empty", R"({"song":{"speed":""}})", "\"speed\" is not a decimal number"},
        {"speed inf", R"({"song":{"speed":"inf"}})", "\"speed\" is not a decimal number"},
        {"speed hex", R"({"song":{"speed":"0x22"}})", "\"speed\" is not a decimal number"},
        {"speed decimal comma", R"({"song":{"speed":"2,4"}})", "\"speed\" is not a decimal number"},
        {"speed bool", R"({"song":{"speed":true}})", "\"speed\" is not a decimal number"},
        {"speed array", R"({"song":{"speed":[34]}})", "\"speed\" is not a decimal number"},
        {"a later song without speed", R"({"song":{"speed":34},"song":{}})", "\"speed\" is missing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const SongReadResult result = SongReader::ParseSongData(row.text, "charts/x.json");
        // A failure leaves no half-filled song behind, even where a valid speed came before the
        // error, as in the trailing text row.
        EXPECT_FALSE(result.song.has_value());
        EXPECT_NE(result.reason.find(row.reason), std::string::npos) << result.reason;
        EXPECT_TRUE(result.Message().starts_with("charts/x.json: ")) << result.Message();
        EXPECT_EQ(result.Message().find('\n'), std::string::npos);
    }
}

TEST(SongReader, HostileTextIsReadOrRefusedWithoutCrashing) {
    // At a million levels, a reader that called itself once per level would be likely to run out
    // of stack, so depth has to cost something other than call frames.
    constexpr std::size_t kDepth = 1'000'000;
    // Deep nesting in an ignored member, and where a note position is wanted.
    const std::string deepIgnored = R"({"x":)" + std::string(kDepth, '[') + std::string(kDepth, ']') +
                                    R"(,"song":{"speed":34}})";
    EXPECT_TRUE(SongReader::ParseSongData(deepIgnored, "deep"));
    // The deep container stands at the time position and reads as 0. The lane after it must still
    // be found, which shows the reader left the nesting at the right bracket.
    const Song deepEntry = ReadOk(OneSection("true", "[" + std::string(kDepth, '[') + std::string(kDepth, ']') + ", 2]"));
    ASSERT_EQ(deepEntry.notes.size(), 1u);
    EXPECT_EQ(deepEntry.notes[0].direct, 2);
    // Unterminated nesting fails as not JSON; a nested top level fails at once.
    EXPECT_FALSE(SongReader::ParseSongData(R"({"song":)" + std::string(kDepth, '{'), "open"));
    EXPECT_FALSE(SongReader::ParseSongData(std::string(kDepth, '['), "array"));
    // A very long number and a very long string are read like short ones.
    const std::string longNumber = "1" + std::string(100'000, '0');
    // Valid JSON grammar, but too large for a double, so it is refused like 1e400. A number that
    // fits a double but not an int is clamped instead.
    EXPECT_FALSE(SongReader::ParseSongData(ChartWith(R"("bpm":)" + longNumber), "long"));   // beyond double
    // The opposite end: a value too small for a double comes out as 0 and does not fail the read.
    EXPECT_EQ(ReadOk(ChartWith(R"("bpm":0.)" + std::string(100'000, '0') + "1")).bpm, 0);
    EXPECT_EQ(ReadOk(ChartWith(R"("song":")" + std::string(1'000'000, 'a') + "\"")).song.size(), 1'000'000u);
    // NUL and control bytes in the text are reported, not printed raw.
    const SongReadResult control = SongReader::ParseSongData(std::string("{\"song\":\x01\x00}", 10), "ctl");
    // The explicit length of 10 keeps the NUL in the string, which would otherwise end there:
    // eight bytes up to the colon, then 0x01 and 0x00. The closing brace falls outside the count.
    ASSERT_FALSE(control);
    // Plain char may be signed, and without the cast a byte above 0x7f would compare as negative
    // and fail.
    for (char c : control.reason) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << control.reason;
}

TEST(SongReader, AChartOfMoreThanTheNoteBoundIsRefused) {
    // Builds the shortest text for a given number of notes, since a bare 0 counts as a note of
    // defaults. The first entry takes one character and the others two, so the reserve of twice
    // the count covers them.
    const auto sectionOf = [](std::size_t entries) {
        std::string text;
        text.reserve(entries * 2);
        for (std::size_t i = 0; i < entries; ++i) text += i == 0 ? "0" : ",0";
        return OneSection("true", text);
    };
    // The limit itself is allowed; one more entry refuses the whole chart, which is not cut down
    // to size.
    const SongReadResult atBound = SongReader::ParseSongData(sectionOf(SongReader::kMaxNotes), "bound");
    ASSERT_TRUE(atBound) << atBound.Message();
    EXPECT_EQ(atBound.song->notes.size(), SongReader::kMaxNotes);
    const SongReadResult over = SongReader::ParseSongData(sectionOf(SongReader::kMaxNotes + 1), "over");
    EXPECT_FALSE(over);
    EXPECT_NE(over.reason.find("more than"), std::string::npos) << over.reason;
}

TEST(SongReader, ReadsFilesAndNamesTheFileWhenItCannot) {
    const std::string path = ::testing::TempDir() + "songreader_file.json";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The times are out of order and lane 5 is the opponent's, so the checks below show that a
        // file gets the same sorting and lane rules as text in memory.
        const std::string text = OneSection("true", "[20, 1], [10, 5]");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const SongReadResult good = SongReader::ReadFromJsonFile(path);
    ASSERT_TRUE(good) << good.Message();
    EXPECT_EQ(good.song->notes.size(), 2u);
    EXPECT_FLOAT_EQ(good.song->notes[0].time, 10);
    EXPECT_EQ(good.song->mustClickNote, 1);

    const SongReadResult missing = SongReader::ReadFromJsonFile(path + ".absent");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.file, path + ".absent");
    EXPECT_NE(missing.reason.find("cannot open"), std::string::npos) << missing.reason;

    // On POSIX systems opening a directory for reading can succeed and fail only at the first
    // read, so the reason is checked for naming the directory.
    const SongReadResult directory = SongReader::ReadFromJsonFile(::testing::TempDir());
    EXPECT_FALSE(directory);
    EXPECT_NE(directory.reason.find("directory"), std::string::npos) << directory.reason;
    std::remove(path.c_str());

    // A player's chart swapped for a FIFO after it was listed: refused at once, not waited on.
    const std::string fifo = ::testing::TempDir() + "songreader_fifo.json";
    // Clears a FIFO left by an earlier run that stopped at a fatal check, since mkfifo fails on a
    // path that exists.
    std::remove(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so the read runs on its
    // own thread and the test can give up after five seconds. The path is captured by reference,
    // which works because it is declared before the future and so outlives it.
    auto read = std::async(std::launch::async, [&] { return SongReader::ReadFromJsonFile(fifo); });
    const bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Without this writer the fatal check below would hang instead of failing: the destructor of a
    // future from std::async waits for its task to finish.
    if (!answered) std::ofstream{fifo};   // a writer that goes at once lets the stuck open end
    ASSERT_TRUE(answered) << "the read waited on the FIFO";
    const SongReadResult piped = read.get();
    EXPECT_FALSE(piped);
    EXPECT_NE(piped.reason.find("FIFO"), std::string::npos) << piped.reason;
    std::remove(fifo.c_str());
}

}  // namespace
