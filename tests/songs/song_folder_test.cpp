// The songs folder: what can be played is read whole; anything else is listed with its reason,
// and nothing in it can hang, exhaust or crash the listing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "songs/SongFolder.h"
#include "state/Catalogue.h"
#include "state/GameConfig.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wav.h"

using namespace gameplay;

using namespace state;

namespace {

namespace fs = std::filesystem;

// Replaces whatever the file held, which lets a case break a good folder by writing over one of
// its files. The parent folder must exist.
void Write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Both charts of the good folder use this same text, so the bytes of charts read from it are
// exactly twice its size. The budget test relies on that.
constexpr const char* kChart = R"({"song": {"song": "x", "speed": 24, "bpm": 120,
  "notes": [{"mustHitSection": true, "sectionNotes": [[1000, 0, 0], [1500, 2, 300]]}]}})";
// The order of the charts matters: Hard is index 0 and Easy index 1 in the lookups below.
constexpr const char* kManifest = R"({"title": "Good Song", "artist": "Me", "music": "music.ogg",
  "charts": [{"difficulty": "Hard", "file": "hard.json"}, {"difficulty": "Easy", "file": "easy.json"}]})";

// A playable folder; each case below then breaks one thing in it.
void MakeGoodFolder(const fs::path& folder) {
    // Creates missing parents as well, so callers need not make the songs folder first.
    fs::create_directories(folder);
    Write(folder / "song.json", kManifest);
    // The content is WAV under an .ogg name and is accepted, so the music is judged by its content
    // and not by its extension.
    Write(folder / "music.ogg", test_support::PcmWav(8000, 1, 800));
    Write(folder / "hard.json", kChart);
    Write(folder / "easy.json", kChart);
}

TEST(SongFolder, AGoodFolderReadsWithItsChartsScoreKeysAndPlayChoice) {
    test_support::TempFolder temp;
    MakeGoodFolder(temp / "good");
    const songs::SongFolder folder = songs::ReadSongFolder(temp / "good");
    ASSERT_TRUE(folder.Playable()) << folder.problem;
    EXPECT_EQ(folder.DisplayName(), "Good Song");
    // A chart is found by its name in any letter case, or by its index counted from 0, so "1" is
    // the second chart. An unknown name gives an empty result, which differs from index 0.
    EXPECT_EQ(folder.manifest.FindChart("hard"), 0u);
    EXPECT_EQ(folder.manifest.FindChart("EASY"), 1u);
    EXPECT_EQ(folder.manifest.FindChart("1"), 1u);
    EXPECT_FALSE(folder.manifest.FindChart("alt"));
    const gameplay::PlayerSongChoice choice = songs::ChoiceFor(folder, 1);
    EXPECT_EQ(choice.chartFile, temp / "good" / "easy.json");
    EXPECT_EQ(choice.musicFile, temp / "good" / "music.ogg");
    // The key uses the folder's name, good, and not the title "Good Song", so two songs that share
    // a title keep separate scores.
    EXPECT_EQ(choice.scoreKey, "songs/good/easy-Score");

    // A listing reads so many bytes of charts and no more: the folder that would overdraw is
    // listed unread, and what it would have taken stays in the budget.
    std::uintmax_t budget = 2 * std::string(kChart).size() - 1;
    // The budget is one byte short of the two charts, so the folder is refused as a whole rather
    // than read in part.
    EXPECT_NE(songs::ReadSongFolder(temp / "good", &budget).problem.find("not read"), std::string::npos);
    EXPECT_EQ(budget, 2 * std::string(kChart).size() - 1);
    // Now the budget fits both charts exactly. Reading them brings it to 0, which also shows that
    // song.json and the music are not charged to it.
    budget += 1;
    EXPECT_TRUE(songs::ReadSongFolder(temp / "good", &budget).Playable());
    EXPECT_EQ(budget, 0u);
}

TEST(SongFolder, OwnScoreKeysNeverMeetAStoredKeyOfTheCatalogue) {
    // Every key the catalogue stores is a title, a title + "-Score" or a fixed key.
    std::vector<std::string> keys(std::begin(StoredKey::All), std::end(StoredKey::All));
    for (const auto& week : state::catalogue::kWeeks) {
        keys.emplace_back(week.title);
        for (int s = 0; s < week.songCount; ++s) keys.emplace_back(week.songs[static_cast<std::size_t>(s)].title);
    }
    for (const std::string& key : keys) {
        EXPECT_FALSE(key.starts_with(songs::kScoreKeyPrefix)) << key;
        // Tested apart from the bare key, because a key shorter than the prefix could come to
        // match it only once the suffix is added.
        EXPECT_FALSE((key + "-Score").starts_with(songs::kScoreKeyPrefix)) << key;
    }
}

struct Broken {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. It runs on a
    // complete good folder and changes it in place.
    void (*breakIt)(const fs::path& folder);
    const char* problem;   // a part of the reason listed
};

TEST(SongFolder, EveryBrokenFolderIsListedWithItsReason) {
    // The pipe and the device must be refused by file type before any read: opening a pipe that
    // has no writer would block, and /dev/zero never ends. The text of 70 x 1024 spaces is just
    // above the 64 KiB limit. Where a case lacks several fields, as with the numeric title, the
    // fault in the title is the one reported.
    const Broken cases[] = {
        {"no song.json", [](const fs::path& f) { fs::remove(f / "song.json"); }, "song.json: missing"},
        {"song.json a pipe",
         [](const fs::path& f) { fs::remove(f / "song.json"); ::mkfifo((f / "song.json").c_str(), 0600); },
         "song.json: not a regular file"},
        {"song.json a link to a device",
         [](const fs::path& f) { fs::remove(f / "song.json"); fs::create_symlink("/dev/zero", f / "song.json"); },
         "song.json: not a regular file"},
        {"song.json too large", [](const fs::path& f) { Write(f / "song.json", std::string(70 * 1024, ' ')); },
         "song.json: larger than 64 KiB"},
        {"song.json empty", [](const fs::path& f) { Write(f / "song.json", ""); }, "song.json: empty"},
        {"song.json not JSON", [](const fs::path& f) { Write(f / "song.json", "{\"title\": "); }, "is not JSON"},
        {"song.json an array", [](const fs::path& f) { Write(f / "song.json", "[]"); }, "is not a JSON object"},
        {"no title", [](const fs::path& f) { Write(f / "song.json", R"({"music": "music.ogg", "charts": []})"); },
         "\"title\" is missing"},
        {"title a number", [](const fs::path& f) { Write(f / "song.json", R"({"title": 5})"); }, "\"title\" is not a string"},
        {"music outside the folder",
         [](const fs::path& f) {
             Write(f / "song.json", R"({"title": "t", "music": "../music.ogg", "charts": [{"difficulty": "a", "file": "hard.json"}]})");
         },
         "\"music\" must name a file in the song's folder"},
        {"preview point before the start",
         [](const fs::path& f) {
             Write(f / "song.json", R"({"title": "t", "music": "music.ogg", "previewStart": -1, "charts": [{"difficulty": "a", "file": "hard.json"}]})");
         },
         "\"previewStart\" must be a number of seconds"},
        {"no charts", [](const fs::path& f) { Write(f / "song.json", R"({"title": "t", "music": "music.ogg", "charts": []})"); },
         "must list at least one chart"},
        {"two charts of one name",
         [](const fs::path& f) {
             // The names differ only in letter case. Chart lookup ignores case, so "hard" could
             // otherwise mean either of them.
             Write(f / "song.json", R"({"title": "t", "music": "music.ogg", "charts": [{"difficulty": "Hard", "file": "hard.json"},
               {"difficulty": "hard", "file": "easy.json"}]})");
         },
         "two charts share"},
        {"music missing", [](const fs::path& f) { fs::remove(f / "music.ogg"); }, "music music.ogg: missing"},
        {"music a folder",
         [](const fs::path& f) { fs::remove(f / "music.ogg"); fs::create_directory(f / "music.ogg"); },
         "music music.ogg: not a regular file"},
        {"music not music", [](const fs::path& f) { Write(f / "music.ogg", "plain text"); },
         "music music.ogg: not a music file"},
        {"music a link out of the folder",
         [](const fs::path& f) {
             // The target is real music, so the link's destination is the only fault. It lies
             // directly in the songs folder, where the listing must pass over it as a plain file.
             Write(f / ".." / "outside.wav", test_support::PcmWav(8000, 1, 800));
             // The old file has to go first, because create_symlink fails when the path already
             // exists.
             fs::remove(f / "music.ogg");
             fs::create_symlink(f / ".." / "outside.wav", f / "music.ogg");
         },
         "music music.ogg: a link that leads out of the song's folder"},
        {"chart missing", [](const fs::path& f) { fs::remove(f / "easy.json"); }, "chart easy.json: missing"},
        {"chart not JSON", [](const fs::path& f) { Write(f / "hard.json", "{{{"); }, "chart hard.json: not JSON"},
        {"chart of speed 0",
         [](const fs::path& f) { Write(f / "hard.json", R"({"song": {"speed": 0, "notes": []}})"); },
         "chart hard.json: its speed must be above 0"},
    };
    test_support::TempFolder temp;
    const fs::path songsFolder = temp / "songs";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Starting at 100 keeps the numbers at three digits, so the order by name equals the order
        // of the cases and listed[i] can be matched with cases[i].
        const fs::path folder = songsFolder / ("case" + std::to_string(100 + i));
        MakeGoodFolder(folder);
        cases[i].breakIt(folder);
    }
    // Sorts after every "case" name, so it is the last entry listed. It also shows that broken
    // folders do not stop the good one from being read.
    MakeGoodFolder(songsFolder / "zz good");
    MakeGoodFolder(songsFolder / ".hidden");   // the importer's work in progress is never listed
    Write(songsFolder / "stray.txt", "a file, not a folder");

    const std::vector<songs::SongFolder> listed = songs::ListSongFolders(songsFolder);
    // One entry for each case plus the good folder. The hidden folder and the loose files add
    // nothing.
    ASSERT_EQ(listed.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(listed[i].name, "case" + std::to_string(100 + i));
        EXPECT_NE(listed[i].problem.find(cases[i].problem), std::string::npos)
            << cases[i].what << "\n  listed: " << listed[i].problem;
        // A folder with a problem is shown under its folder name, even where its song.json holds a
        // readable title.
        EXPECT_EQ(listed[i].DisplayName(), listed[i].name);
    }
    EXPECT_TRUE(listed.back().Playable()) << listed.back().problem;
    // A songs folder that does not exist gives an empty list and not an error.
    EXPECT_TRUE(songs::ListSongFolders(temp / "none").empty());
}

// Past the limit, the folders listed are the first by name, whatever order the file system
// keeps them in, so the list is the same on every start.
TEST(SongFolder, PastTheLimitTheFirstFoldersByNameAreListed) {
    test_support::TempFolder temp;
    const fs::path songsFolder = temp / "songs";
    const std::size_t count = songs::kMaxFolders + 40;
    // Folders are created from the last name to the first, so a listing that kept the order of
    // creation would fail. The offset of 1000 gives the numbers equal width, which makes text
    // order the same as number order.
    for (std::size_t i = count; i-- > 0;) MakeGoodFolder(songsFolder / ("song" + std::to_string(1000 + i)));
    const std::vector<songs::SongFolder> listed = songs::ListSongFolders(songsFolder);
    ASSERT_EQ(listed.size(), songs::kMaxFolders);
    for (std::size_t i = 0; i < listed.size(); ++i) ASSERT_EQ(listed[i].name, "song" + std::to_string(1000 + i));
}

TEST(SongFolder, DisplayTextIsOnePrintableLineOfValidUtf8) {
    EXPECT_EQ(songs::DisplayText("caf\xC3\xA9"), "caf\xC3\xA9");
    // A line break and a control character each become one '?', so the text stays on a single
    // line.
    EXPECT_EQ(songs::DisplayText("a\nb\x01"), "a?b?");
    // Each bad byte gives its own '?': one for the cut sequence, whose following space is kept,
    // three for the surrogate and one for the stray byte.
    EXPECT_EQ(songs::DisplayText("bad \xC3 \xED\xA0\x80 \xFF"), "bad ? ??? ?");   // cut, surrogate, stray byte
    // Lead bytes past 0xF4 start no sequence, whatever follows them.
    EXPECT_EQ(songs::DisplayText("\xFF\xB9\xB9 \xF5\x80\x80\x80 \xF8\x88\x80\x80\x80"), "??? ???? ?????");
    // The limit covers the text that is kept, and the three dots come on top of it: 4 + 3 = 7
    // characters.
    EXPECT_EQ(songs::DisplayText("abcdef", 4), "abcd...");
    // The limit counts bytes. Each character here takes two, so a cut at 3 would split the second
    // one, and the text goes back to 2 bytes before the dots are added.
    EXPECT_EQ(songs::DisplayText("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9...");   // never cut inside a character
}

}  // namespace
