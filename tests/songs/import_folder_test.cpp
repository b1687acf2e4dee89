// Importing writes a whole song folder that the game's own readers accept, or nothing at all.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "gameplay/SongReader.h"
#include "songs/SongFolder.h"
#include "songs/import/SongImport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wav.h"

using namespace gameplay;

namespace {

namespace fs = std::filesystem;
using songs::import::ImportSong;

// Replaces the whole file in binary mode, so the bytes on disk are exactly those of the text. The
// parent folder must already exist, because ofstream creates none. The stream closes on return, so
// an import that follows reads the complete file.
void Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A tenth of a second of silence: the smallest music the importer takes.
const std::string kMusic = test_support::PcmWav(8000, 1, 800);

// Counts direct children only, but hidden ones too, so a forgotten work folder whose name starts
// with a dot would raise the count. The folder must exist: directory_iterator throws on a missing
// one.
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

TEST(SongImport, WritesAFolderTheGameReadsWithNotesWithinAMillisecondOfTheSource) {
    test_support::TempFolder temp;
    Write(temp / "song.sm", kTwoCharts);
    Write(temp / "Song File.OGG", kMusic);
    const fs::path out = temp / "songs" / "folder-song";
    // With an out folder given, the third argument, the songs folder, has no part in where the
    // song goes.
    const auto outcome = ImportSong(temp / "song.sm", out, temp / "unused");
    ASSERT_TRUE(outcome) << outcome.reason;
    EXPECT_EQ(outcome.folder, out);
    EXPECT_EQ(outcome.written.size(), 4u);   // two charts, the music, song.json

    const songs::SongFolder folder = songs::ReadSongFolder(out);
    ASSERT_TRUE(folder.Playable()) << folder.problem;
    EXPECT_EQ(folder.manifest.title, "Folder Song");
    EXPECT_EQ(folder.manifest.music, "music.ogg");
    ASSERT_EQ(folder.manifest.charts.size(), 2u);
    EXPECT_EQ(folder.manifest.charts[0].file, "hard.json");
    EXPECT_EQ(folder.manifest.charts[1].file, "challenge.json");
    // The files on disk must match the list in the outcome: a file written but not reported would
    // show up here.
    EXPECT_EQ(Entries(out), 4u);
    EXPECT_EQ(Entries(temp / "songs"), 1u);   // no work folder left beside it

    const SongReadResult hard = SongReader::ReadFromJsonFile(out / "hard.json");
    ASSERT_TRUE(hard) << hard.reason;
    // Beats 0, 1, 2 at 500, 900, 1300 ms; the hold on beat 2 ends on beat 3 (1700 ms).
    const float expected[3][3] = {{500, 0, 0}, {900, 1, 0}, {1300, 0, 400}};
    ASSERT_EQ(hard.song->notes.size(), 3u);
    // The row 3000 ends the hold begun by 2000 and adds no note of its own, so four rows give
    // three notes.
    EXPECT_EQ(hard.song->mustClickNote, 3);
    for (int i = 0; i < 3; ++i) {
        const Note& note = hard.song->notes[static_cast<std::size_t>(i)];
        // Times pass through the chart's JSON and come back as floats, so they are compared within
        // 1 ms, while the lane must match exactly.
        EXPECT_NEAR(note.time, expected[i][0], 1.0f);
        EXPECT_EQ(note.direct, static_cast<int>(expected[i][1]));
        EXPECT_NEAR(note.length, expected[i][2], 1.0f);
        EXPECT_TRUE(note.mustClick);
    }
    // The Challenge chart is the single row 1111. Each of its four lanes counts as a note to
    // click, although all fall at the same time.
    const SongReadResult challenge = SongReader::ReadFromJsonFile(out / "challenge.json");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge.song->mustClickNote, 4);   // a chord of four at 500 ms
}

// Without an out folder the name is derived from the title: "Folder Song" becomes folder-song. The
// second import finds that name taken and gets folder-song-2 rather than a refusal or an
// overwrite.
TEST(SongImport, WithoutAnOutFolderTheSongGoesIntoTheSongsFolderUnderAFreeName) {
    test_support::TempFolder temp;
    Write(temp / "song.sm", kTwoCharts);
    Write(temp / "Song File.OGG", kMusic);
    // Neither data nor songs exists yet, so the first import also has to create the parents.
    const fs::path songsFolder = temp / "data" / "songs";
    const auto first = ImportSong(temp / "song.sm", std::nullopt, songsFolder);
    const auto second = ImportSong(temp / "song.sm", std::nullopt, songsFolder);
    ASSERT_TRUE(first && second) << first.reason << second.reason;
    EXPECT_EQ(first.folder, songsFolder / "folder-song");
    EXPECT_EQ(second.folder, songsFolder / "folder-song-2");
}

TEST(SongImport, RefusesAMissingMusicFileAnExistingFolderAndOtherExtensions) {
    test_support::TempFolder temp;
    Write(temp / "song.sm", kTwoCharts);
    const fs::path songsFolder = temp / "songs";
    // The music file is deliberately not written yet, so the chart is good and only the missing
    // music can be the reason.
    auto outcome = ImportSong(temp / "song.sm", std::nullopt, songsFolder);
    EXPECT_EQ(outcome.reason, "music Song File.OGG: missing");

    Write(temp / "Song File.OGG", kMusic);
    // An explicit out folder that exists is refused even when empty. This differs from a derived
    // name, which moves on to the next free one.
    fs::create_directories(songsFolder / "taken");
    outcome = ImportSong(temp / "song.sm", songsFolder / "taken", songsFolder);
    EXPECT_NE(outcome.reason.find("already exists"), std::string::npos) << outcome.reason;
    EXPECT_EQ(Entries(songsFolder / "taken"), 0u);

    // The same valid text under another extension: the reader is picked by extension, not by
    // content.
    Write(temp / "song.txt", kTwoCharts);
    EXPECT_EQ(ImportSong(temp / "song.txt", std::nullopt, songsFolder).reason, "not a .sm, .ssc or .osu file");
    EXPECT_EQ(Entries(songsFolder), 1u);   // only "taken"
}

// Each malformed file is refused with its reason and leaves the songs folder empty.
struct Malformed {
    const char* name;       // the file's name, which picks its reader
    std::string text;
    const char* reason;     // a part of the reason given
};

// A valid start at 120 bpm that cases extend with one fault. Cases about the tempo itself write
// their own start, since this one already sets BPMS.
const std::string kSmHead = "#TITLE:x;#MUSIC:song.ogg;#BPMS:0=120;\n";
// Ends inside [Difficulty] with no timing point, so that cases can append their own. Used alone,
// it is the case of the unknown tempo.
const std::string kOsuHead = "osu file format v14\n[General]\nAudioFilename: song.ogg\nMode: 3\n[Difficulty]\nCircleSize:4\n";

TEST(SongImport, MalformedFilesAreRefusedWithTheirReasonAndLeaveNothing) {
    // The garbage case passes an explicit length because its text begins with a zero byte, which
    // would otherwise end the string at once. The value 1\n20 checks that a line break is shown as
    // '?' in the reason. For the day limit, 0.0001 bpm makes a beat 60000 / 0.0001 = 600,000,000
    // ms, so the note on beat 4 falls at 2,400,000,000 ms, almost 28 days in.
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
    for (const Malformed& c : cases) {
        // A fresh folder for each case, so nothing left by one can hide or cause a failure in the
        // next.
        test_support::TempFolder temp;
        Write(temp / c.name, c.text);
        // Good music lies under the name the charts use, so a refusal comes from the chart text
        // and not from absent music.
        Write(temp / "song.ogg", kMusic);
        const fs::path songsFolder = temp / "songs";
        const auto outcome = ImportSong(temp / c.name, std::nullopt, songsFolder);
        // Only part of the reason is compared, which leaves the wording around it free to change.
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos)
            << c.name << " " << c.text.substr(0, 60) << "\n  gave: " << outcome.reason;
        EXPECT_EQ(outcome.reason.find('\n'), std::string::npos) << outcome.reason;   // one line, whatever the file holds
        EXPECT_TRUE(outcome.written.empty());
        // Either state is accepted: no songs folder at all, or an empty one. The existence test
        // has to come first, since Entries throws on a missing folder.
        EXPECT_TRUE(!fs::exists(songsFolder) || Entries(songsFolder) == 0) << c.text.substr(0, 60);
    }
}

}  // namespace

namespace {

// The music must be a file of the chart's own folder that decodes: anything else the chart
// names (a key beside it, a system file, a link out) is refused and never copied.
TEST(SongImport, TheMusicMustBeAFileOfTheChartsOwnFolderThatDecodes) {
    struct Case {
        const char* what;
        std::string music;        // what the chart names
        const char* reason;       // a part of the reason given
        // The default serves the .sm cases. A case that names an .osu file here also changes the
        // text written for it in the loop below.
        std::string chartFile = "c/song.sm";
    };
    test_support::TempFolder temp;
    fs::create_directories(temp / "c" / "sub");
    // The folder lies beside c, so ../secret/id_rsa from the chart reaches a file that exists and
    // decodes. Only its place can be the reason for refusing it.
    fs::create_directories(temp / "secret");
    Write(temp / "secret" / "id_rsa", kMusic);   // music or not, it is not the chart's
    Write(temp / "c" / "text.ogg", "plain text");
    Write(temp / "c" / "sub" / "in.wav", kMusic);
    // The link's own name is inside the chart's folder and passes any check of the name alone. It
    // is refused only if the link is followed.
    fs::create_symlink(temp / "secret" / "id_rsa", temp / "c" / "out.ogg");
    // A relative target is resolved from the folder that holds the link, so this leads to
    // c/sub/in.wav and stays inside.
    fs::create_symlink("sub/in.wav", temp / "c" / "in.ogg");
    // In the longer way, sub/.. comes back to c and the next .. leaves it, so a check for a
    // leading .. would not be enough. The list is built after the temp folder because the absolute
    // paths depend on it.
    const Case cases[] = {
        {"a parent's file", "../secret/id_rsa", "climbs out"},
        {"a parent's file, by a longer way", "sub/../../secret/id_rsa", "climbs out"},
        {"an absolute path", (temp / "secret" / "id_rsa").string(), "an absolute path"},
        {"a link out of the folder", "out.ogg", "a link that leads out of the chart's folder"},
        {"not music", "text.ogg", "not a music file"},
        {"a folder", "sub", "not a regular file"},
        {"an .osu's absolute name", (temp / "secret" / "id_rsa").string(), "an absolute path", "c/song.osu"},
    };
    for (const Case& c : cases) {
        const fs::path chart = temp / c.chartFile;
        // The extension picks the reader, so the text must be in the matching format. Otherwise
        // the case would fail on its syntax before the music is looked at.
        if (chart.extension() == ".sm")
            Write(chart, "#TITLE:t;#MUSIC:" + c.music + ";#BPMS:0=120;#NOTES:dance-single::Hard:1:0:1000;");
        else
            Write(chart, "osu file format v14\n[General]\nAudioFilename: " + c.music +
                             "\nMode: 3\n[Difficulty]\nCircleSize:4\n[TimingPoints]\n0,500\n[HitObjects]\n64,192,900,1,0\n");
        // All cases share one out folder. That works only because each is refused: a folder left
        // by one would make the next fail with "already exists".
        const auto outcome = ImportSong(chart, temp / "out", temp / "unused");
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << c.what << "\n  gave: " << outcome.reason;
        EXPECT_FALSE(fs::exists(temp / "out")) << c.what;
    }
    // A link that stays inside the folder is the file it leads to.
    Write(temp / "c" / "song.sm", "#TITLE:t;#MUSIC:in.ogg;#BPMS:0=120;#NOTES:dance-single::Hard:1:0:1000;");
    const auto outcome = ImportSong(temp / "c" / "song.sm", temp / "in", temp / "unused");
    ASSERT_TRUE(outcome) << outcome.reason;
    // The copy takes its extension from the file the link leads to, .wav, not from the link's own
    // .ogg name. The equal size shows that the music was copied whole.
    EXPECT_EQ(fs::file_size(temp / "in" / "music.wav"), kMusic.size());
}

// A repeated fault is one warning with its count, and a name from the file is cut short, so
// neither the warnings nor the messages grow with the file.
TEST(SongImport, RepeatedWarningsAreCountedAndNamesAreBounded) {
    test_support::TempFolder temp;
    Write(temp / "song.ogg", kMusic);
    std::string rows = "1000\n";
    // Each row ends a hold in all four lanes while none is open, so 300 rows give 300 x 4 = 1200
    // faults. The row 1000 before them holds the one real note and puts the first fault at row 1,
    // counting from 0.
    for (int i = 0; i < 300; ++i) rows += "3333\n";
    // The chart's name is 10,000 characters long and would appear in the warning, which must still
    // stay under 200.
    Write(temp / "song.sm", "#TITLE:t;#MUSIC:song.ogg;#BPMS:0=120;#NOTES:dance-single::" + std::string(10000, 'N') +
                                ":1:0:" + rows + ";");
    const auto outcome = ImportSong(temp / "song.sm", temp / "out", temp / "unused");
    ASSERT_TRUE(outcome) << outcome.reason.substr(0, 200);
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_LT(outcome.warnings[0].size(), 200u) << outcome.warnings[0].substr(0, 200);
    EXPECT_NE(outcome.warnings[0].find("ignored 1200 hold end(s) without a head, the first at measure 0, row 1"),
              std::string::npos) << outcome.warnings[0];
}

// The limits of a song folder are checked before anything is written, and each refusal names
// the limit; a title too long for the list is cut rather than refused.
TEST(SongImport, LimitsAreCheckedBeforeTheWorkAndNamedInTheReason) {
    test_support::TempFolder temp;
    Write(temp / "song.ogg", kMusic);
    const std::string head = "#MUSIC:song.ogg;#BPMS:0=120;";
    std::string many = head;
    // One chart above the limit of 16. The names differ, so the number of charts is the only thing
    // wrong.
    for (int i = 0; i < 17; ++i) many += "#NOTES:dance-single::Chart" + std::to_string(i) + ":1:0:1000;";
    // At 60000 bpm a beat lasts 1 ms and a measure 4 ms, so 62,500 measures take 250 seconds. That
    // keeps the chart far below the length limit of a day and leaves the note count as the reason.
    std::string dense = "#MUSIC:song.ogg;#BPMS:0=60000;#NOTES:dance-single::Hard:1:0:";
    // Each measure holds four notes, one in each lane: 62,500 x 4 = 250,000.
    for (int i = 0; i < 62500; ++i) dense += "1000\n0100\n0010\n0001\n,";
    // Fills the measure opened by the last comma and adds no note.
    dense += "0000;";
    struct Case {
        const char* what;
        std::string text;
        // An empty path here is a value and differs from nullopt: the caller named a folder, but
        // with no name, and must not fall back to the songs folder.
        std::optional<fs::path> out;
        const char* reason;
    };
    const Case cases[] = {
        {"17 charts", many, temp / "out", "17 4-panel single charts: a song holds at most 16"},
        {"250,000 notes in one chart", dense, temp / "out", "holds 250000 notes, more than the game plays in one chart"},
        {"--out empty", head + "#NOTES:dance-single::Hard:1:0:1000;", fs::path(), "--out names no folder"},
    };
    for (const Case& c : cases) {
        Write(temp / "song.sm", c.text);
        const auto outcome = ImportSong(temp / "song.sm", c.out, temp / "songs");
        EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << c.what << "\n  gave: " << outcome.reason;
        // Neither the out folder nor the songs folder may even be created, which shows that the
        // limits are checked before any writing.
        EXPECT_FALSE(fs::exists(temp / "out")) << c.what;
        EXPECT_FALSE(fs::exists(temp / "songs")) << c.what;
    }
    // Written in full, this title alone would push song.json past the 64 KiB that the folder
    // reader accepts.
    Write(temp / "song.sm", "#TITLE:" + std::string(70000, 'T') + ";" + head + "#NOTES:dance-single::Hard:1:0:1000;");
    const auto outcome = ImportSong(temp / "song.sm", temp / "out", temp / "songs");
    ASSERT_TRUE(outcome) << outcome.reason;
    // Read back through the game's own reader, the title has exactly 200 characters, with no dots
    // added at the cut.
    EXPECT_EQ(songs::ReadSongFolder(temp / "out").manifest.title, std::string(200, 'T'));
}

// An import killed part way leaves its hidden work folder; the next import into the same
// folder removes it once its process is gone, and leaves a running one's alone.
TEST(SongImport, AKilledImportsWorkFolderIsRemovedByTheNextImport) {
    test_support::TempFolder temp;
    Write(temp / "song.ogg", kMusic);
    Write(temp / "song.sm", "#MUSIC:song.ogg;#BPMS:0=120;#NOTES:dance-single::Hard:1:0:1000;");
    // Forking gives a real process id that is known to have ended. The child leaves through _exit
    // so that it runs none of the test program's exit handlers and flushes no copied output
    // buffers.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    // A failed fork returns -1, which waitpid would take to mean any child. The wait below is
    // needed because an ended child keeps its process id until it is reaped.
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const fs::path songsFolder = temp / "songs";
    // The number at the end of a work folder's name is the id of the process that made it, and
    // this decides whether the folder may go.
    const fs::path abandoned = songsFolder / (".old.import-" + std::to_string(gone));
    // The parent of the test process stands in for a running import, since it is alive while the
    // test runs.
    const fs::path running = songsFolder / (".busy.import-" + std::to_string(::getppid()));
    const fs::path players = songsFolder / ".import-notes";   // not a work folder's name
    for (const fs::path& folder : {abandoned, running, players}) {
        fs::create_directories(folder);
        // A file inside each folder makes the removal deal with contents, and shows below that the
        // other two keep theirs.
        Write(folder / "music.ogg", kMusic);
    }
    const auto outcome = ImportSong(temp / "song.sm", std::nullopt, songsFolder);
    ASSERT_TRUE(outcome) << outcome.reason;
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(running / "music.ogg"));
    EXPECT_TRUE(fs::exists(players / "music.ogg"));
}

}  // namespace
