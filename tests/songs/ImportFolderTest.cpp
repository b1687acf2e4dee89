// Importing writes a whole song folder that the game's own readers accept, or nothing at all.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "gameplay/SongReader.h"
#include "songs/SongFolder.h"
#include "songs/import/SongImport.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using songs::import::ImportSong;

// The stream closes on return, so the bytes are in the file before the importer opens it. Binary
// mode keeps line ends and NUL bytes as given.
void Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Counts direct children only, hidden ones included, so a leftover work folder would show up. The
// iterator throws when the folder does not exist, so callers check that first where it may be
// absent.
std::size_t Entries(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

// 150 bpm: 400 ms a beat; offset -0.5: beat 0 lies 500 ms into the music.
constexpr const char* kTwoCharts = R"(#TITLE:Folder Song;
#ARTIST:Tester;
#MUSIC:Song File.OGG;
#OFFSET:-0.5;
#BPMS:0=150;
#NOTES:dance-single::Hard:5:0,0,0,0,0:
1000
0100
2000
3000
;
#NOTES:dance-single::Challenge:9:0,0,0,0,0:
1111
;
)";

// Follows one import from the source text to the game's own chart reader, so that the written
// files are judged by what the game gets from them and not by their text.
TEST(SongImport, WritesAFolderTheGameReadsWithNotesWithinAMillisecondOfTheSource) {
    test_support::TempFolder temp;
    Write(temp / "song.sm", kTwoCharts);
    Write(temp / "Song File.OGG", "not decoded here");
    const fs::path out = temp / "songs" / "folder-song";
    // An explicit out folder is used as it is; the third argument only matters when none is given,
    // as in the next test.
    const auto outcome = ImportSong(temp / "song.sm", out, temp / "unused");
    ASSERT_TRUE(outcome) << outcome.reason;
    EXPECT_EQ(outcome.folder, out);
    EXPECT_EQ(outcome.written.size(), 4u);   // two charts, the music, song.json

    const songs::SongFolder folder = songs::ReadSongFolder(out);
    ASSERT_TRUE(folder.Playable()) << folder.problem;
    EXPECT_EQ(folder.manifest.title, "Folder Song");
    // The source calls it "Song File.OGG"; in the song folder the music has a fixed lower-case
    // name, and the manifest must refer to that one.
    EXPECT_EQ(folder.manifest.music, "music.ogg");
    ASSERT_EQ(folder.manifest.charts.size(), 2u);
    // Chart files take the difficulty's name in lower case and keep the order of the source.
    EXPECT_EQ(folder.manifest.charts[0].file, "hard.json");
    EXPECT_EQ(folder.manifest.charts[1].file, "challenge.json");
    EXPECT_EQ(Entries(out), 4u);
    EXPECT_EQ(Entries(temp / "songs"), 1u);   // no work folder left beside it

    const SongReadResult hard = SongReader::ReadFromJsonFile(out / "hard.json");
    ASSERT_TRUE(hard) << hard.reason;
    // Beats 0, 1, 2 at 500, 900, 1300 ms; the hold on beat 2 ends on beat 3 (1700 ms).
    const float expected[3][3] = {{500, 0, 0}, {900, 1, 0}, {1300, 0, 400}};
    // Four rows give three notes, because the 3 in the last row only closes the hold that the 2
    // opened.
    ASSERT_EQ(hard.song->notes.size(), 3u);
    EXPECT_EQ(hard.song->mustClickNote, 3);
    // Each expected row is time, lane and length. The hold runs from 1300 to 1700 ms, hence its
    // length of 400.
    for (int i = 0; i < 3; ++i) {
        const Note& note = hard.song->notes[static_cast<std::size_t>(i)];
        EXPECT_NEAR(note.time, expected[i][0], 1.0f);
        EXPECT_EQ(note.direct, static_cast<int>(expected[i][1]));
        EXPECT_NEAR(note.length, expected[i][2], 1.0f);
        EXPECT_TRUE(note.mustClick);
    }
    const SongReadResult challenge = SongReader::ReadFromJsonFile(out / "challenge.json");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge.song->mustClickNote, 4);   // a chord of four at 500 ms
}

// The folder name comes from the title, "Folder Song" becoming "folder-song". The second import
// finds that name taken and moves on to "-2" instead of failing or overwriting. The songs folder
// does not exist beforehand, so the first import also has to create it.
TEST(SongImport, WithoutAnOutFolderTheSongGoesIntoTheSongsFolderUnderAFreeName) {
    test_support::TempFolder temp;
    Write(temp / "song.sm", kTwoCharts);
    Write(temp / "Song File.OGG", "x");
    const fs::path songsFolder = temp / "data" / "songs";
    const auto first = ImportSong(temp / "song.sm", std::nullopt, songsFolder);
    const auto second = ImportSong(temp / "song.sm", std::nullopt, songsFolder);
    // Both reasons are printed, since either import may be the one that failed.
    ASSERT_TRUE(first && second) << first.reason << second.reason;
    EXPECT_EQ(first.folder, songsFolder / "folder-song");
    EXPECT_EQ(second.folder, songsFolder / "folder-song-2");
}

// The steps build on each other: the music is absent for the first import and written afterwards,
// so that the later refusals cannot be blamed on it.
TEST(SongImport, RefusesAMissingMusicFileAnExistingFolderAndOtherExtensions) {
    test_support::TempFolder temp;
    Write(temp / "song.sm", kTwoCharts);
    const fs::path songsFolder = temp / "songs";
    auto outcome = ImportSong(temp / "song.sm", std::nullopt, songsFolder);
    EXPECT_EQ(outcome.reason, "music Song File.OGG: missing");

    Write(temp / "Song File.OGG", "x");
    fs::create_directories(songsFolder / "taken");
    outcome = ImportSong(temp / "song.sm", songsFolder / "taken", songsFolder);
    EXPECT_NE(outcome.reason.find("already exists"), std::string::npos) << outcome.reason;
    // A refused import must not have put anything into the folder that was already there.
    EXPECT_EQ(Entries(songsFolder / "taken"), 0u);

    // The text is the same valid chart as before, so the extension alone causes the refusal.
    Write(temp / "song.txt", kTwoCharts);
    EXPECT_EQ(ImportSong(temp / "song.txt", std::nullopt, songsFolder).reason, "not a .sm, .ssc or .osu file");
    EXPECT_EQ(Entries(songsFolder), 1u);   // only "taken"
}

// Each malformed file is refused with its reason and leaves the songs folder empty.
struct Malformed {
    // The same name may serve many cases, since each one runs in a temporary folder of its own.
    const char* name;       // the file's name, which picks its reader
    std::string text;
    const char* reason;     // a part of the reason given
};

// A sound header with music and a tempo, so that what a case appends is the only thing wrong with
// it.
const std::string kSmHead = "#TITLE:x;#MUSIC:song.ogg;#BPMS:0=120;\n";
// Accepted mode and key count, but no timing points: used alone it fails for want of a tempo. It
// ends inside [Difficulty], so anything appended has to open its own section.
const std::string kOsuHead = "osu file format v14\n[General]\nAudioFilename: song.ogg\nMode: 3\n[Difficulty]\nCircleSize:4\n";

TEST(SongImport, MalformedFilesAreRefusedWithTheirReasonAndLeaveNothing) {
    // The text with a NUL byte is built with an explicit length, as a plain literal would end at
    // that byte. In the "longer than a day" case a beat lasts 60000 / 0.0001 = 600,000,000 ms; the
    // note opens the second measure, on beat 4, and so falls at 2,400,000,000 ms, almost 28 days
    // in.
    const Malformed cases[] = {
        {"a.sm", "", "empty"},
        {"a.sm", std::string("\0\xff\xfe garbage", 12), "no #NOTES"},
        {"a.sm", "#MUSIC:song.ogg;#BPMS:0=abc;#NOTES:dance-single::Hard:1:0:1000;", "is not beat=value"},
        {"a.sm", "#MUSIC:song.ogg;#BPMS:0=1\n20;#NOTES:dance-single::Hard:1:0:1000;", "BPMS: \"0=1?20\" is not beat=value"},
        {"a.sm", "#MUSIC:song.ogg;#BPMS:0=0;#NOTES:dance-single::Hard:1:0:1000;", "must be above 0"},
        {"a.sm", kSmHead + "#STOPS:1=-0.5;#NOTES:dance-single::Hard:1:0:1000;", "negative stop"},
        {"a.sm", kSmHead + "#OFFSET:soon;#NOTES:dance-single::Hard:1:0:1000;", "OFFSET: \"soon\" is not a number"},
        {"a.sm", kSmHead + "#WARPS:4=2;#NOTES:dance-single::Hard:1:0:1000;", "WARPS are not supported"},
        {"a.sm", kSmHead + "#NOTES:dance-single::Hard:1:0:10000;", "has 5 columns, not 4"},
        {"a.sm", kSmHead + "#NOTES:dance-single::Hard:1:0:10X0;", "unknown note 'X'"},
        {"a.sm", kSmHead + "#NOTES:dance-single::Hard:1:0:2000\n0000;", "a hold in lane 0 never ends"},
        {"a.sm", kSmHead + "#NOTES:dance-single::Hard:1:0:2000\n1000\n3000;", "inside a hold"},
        {"a.sm", kSmHead + "#NOTES:dance-single:Hard:1000;", "#NOTES has 3 values, not 6"},
        {"a.sm", kSmHead + "#NOTES:dance-double::Hard:1:0:10000000;", "no 4-panel single chart"},
        {"a.sm", "#MUSIC:song.ogg;#BPMS:0=0.0001;#NOTES:dance-single::Hard:1:0:0000\n,\n1000;", "longer than a day"},
        {"a.ssc", "#TITLE:x;#NOTES:1000;", "before any #NOTEDATA"},
        {"a.ssc", "#TITLE:x;#BPMS:0=120;", "no #NOTEDATA"},
        {"a.ssc", "#BPMS:0=120;#NOTEDATA:;#STEPSTYPE:dance-single;", "a chart without #NOTES"},
        {"a.ssc", "#NOTEDATA:;#STEPSTYPE:dance-single;#NOTES:1000;", "no tempo"},
        {"a.osu", "", "empty"},
        {"a.osu", "\n\n", "not a .osu beatmap"},
        {"a.osu", "[General]\nMode: 3\n", "no \"osu file format\" line"},
        {"a.osu", "osu file format v14\n[General]\nMode: 0\n[TimingPoints]\n0,500,4,1,0,100,1,0\n", "Mode is 0"},
        {"a.osu", "osu file format v14\n[General]\nMode: 3\n[Difficulty]\nCircleSize:7\n[TimingPoints]\n0,500\n",
         "a 7-key chart: only 4-key charts"},
        {"a.osu", kOsuHead, "tempo is unknown"},
        {"a.osu", kOsuHead + "[TimingPoints]\n0,-100,4,1,0,100,1,0\n", "beat length must be above 0"},
        {"a.osu", kOsuHead + "[TimingPoints]\n0,500\n[HitObjects]\n64,192\n", "a hit object needs"},
        {"a.osu", kOsuHead + "[TimingPoints]\n0,500\n[HitObjects]\n64,192,900,128,0,800:0:0:0:0:\n",
         "a hold that ends before it starts"},
        {"a.osu", kOsuHead + "[TimingPoints]\n0,500\n[HitObjects]\n64,192,900,128,0\n", "a hold without an end time"},
    };
    // The music is written for every case, so a missing file can never be the reason given. Only a
    // part of the reason is compared, which leaves its wording free to carry the file's name or
    // other details.
    for (const Malformed& c : cases) {
        test_support::TempFolder temp;
        Write(temp / c.name, c.text);
        Write(temp / "song.ogg", "x");
        const fs::path songsFolder = temp / "songs";
        const auto outcome = ImportSong(temp / c.name, std::nullopt, songsFolder);
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos)
            << c.name << " " << c.text.substr(0, 60) << "\n  gave: " << outcome.reason;
        // Reasons quote the file's own text, so a line break in it has to be replaced: the tempo
        // "0=1\n20" above is reported as "0=1?20".
        EXPECT_EQ(outcome.reason.find('\n'), std::string::npos) << outcome.reason;   // one line, whatever the file holds
        EXPECT_TRUE(outcome.written.empty());
        // Both outcomes are fine: the songs folder was never made, or it was made and is empty.
        // The existence check comes first because Entries would throw on a missing folder.
        EXPECT_TRUE(!fs::exists(songsFolder) || Entries(songsFolder) == 0) << c.text.substr(0, 60);
    }
}

}  // namespace
