// `arrowfall` itself, run headless as a support person would: a first launch through the start
// screen into the tutorial, a run length on the simulated clock, and the flags it refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "MenusFixture.h"
#include "engine/DataFolder.h"
#include "engine/Preferences.h"
#include "sdl_xvfb.h"
#include "tests/support/ReadOnlyFolder.h"

namespace {

// The exit status of `arrowfall arguments`; what it printed goes to `output` when given. The
// program is killed after two minutes so that a run that never ends fails instead of stalling
// the suite (status 124).
int RunGame(const std::string& arguments, std::string* output = nullptr) {
    // The line goes through a shell, which is why callers put folder names in single quotes.
    // Joining stderr to stdout lets the tests search error messages in the same text.
    const std::string command = "timeout 120 " + std::string(ARROWFALL_BINARY) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    // The pipe is read to its end even when nobody wants the text; otherwise a talkative program
    // could block on a full pipe and never exit.
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        if (output) output->append(buffer, got);
    const int status = ::pclose(pipe);
    // A command that did not exit normally gives -1, which no test here expects. The 124 of a
    // timeout is an ordinary exit status and passes through unchanged.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns -1 when the store cannot be read and 0 when the key is absent, so a 0 does not tell a
// missing key from a stored zero. The key must hold an int, or std::get throws.
int Stored(const std::filesystem::path& folder, const std::string& key) {
    const auto entries = engine::Preferences::ReadEntries(folder / "prefs.sqlite3");
    if (!entries) return -1;
    for (const auto& e : *entries)
        if (e.key == key) return std::get<int>(e.value);
    return 0;
}

// Counts matching lines, not matches: a line containing the needle twice adds one. A file that
// cannot be opened counts as 0.
int CountLines(const std::filesystem::path& file, const std::string& needle) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(needle) != std::string::npos;
    return count;
}

TEST(Boot, AHeadlessFirstLaunchReportsTheInstallAndPlaysTheTutorialThenEndsOnTime) {
    const auto folder = menus_test::FreshFolder("menus-boot");
    const std::string dir = "--data-dir '" + folder.string() + "'";
    // Readiness, 4 s of start screen, the countdown and the whole tutorial song.
    EXPECT_EQ(RunGame("--headless " + dir + " --autoplay perfect --quit-after 120"), 0);
    EXPECT_EQ(Stored(folder, "install"), 1);
    EXPECT_EQ(Stored(folder, "Tutorial"), 1);
    EXPECT_GT(Stored(folder, "Tutorial-Score"), 0);
    EXPECT_EQ(CountLines(folder / "analytics.jsonl", "\"install_custom\""), 1);

    // A second launch reports no install.
    EXPECT_EQ(RunGame("--headless " + dir + " --quit-after 6"), 0);
    // The count covers both launches, since they share the folder: still 1 means that the first
    // launch's line was kept and the second added none.
    EXPECT_EQ(CountLines(folder / "analytics.jsonl", "\"install_custom\""), 1);
    std::filesystem::remove_all(folder);
}

// What `scripts/play` shows without a display: the errors alone, then one line on the play.
// A first start has no settings.json, which is no warning.
TEST(Boot, ASummaryRunEndsWithHowTheLastPlayWentAndTheLogLevelHoldsTheRestBack) {
    const auto folder = menus_test::FreshFolder("menus-boot-summary");
    const std::string dir = "--data-dir '" + folder.string() + "'";
    std::string quiet;
    EXPECT_EQ(RunGame("--headless " + dir + " --autoplay perfect --quit-after 90 --summary --log-level error", &quiet), 0);
    // Every press of the perfect autoplayer at the best grade: as many Dazzling as the chart has
    // player notes, nothing else.
    std::smatch line;
    ASSERT_TRUE(std::regex_match(quiet, line, std::regex("Tutorial \\(easy\\): won, score ([0-9]+) - ([1-9][0-9]*) Dazzling, "
                                                          "0 Nice, 0 Shaky, 0 Whiff, 0 misses - accuracy 100\\.0%\n")))
        << quiet;
    EXPECT_EQ(std::stoi(line[1]), Stored(folder, "Tutorial-Score"));
    std::filesystem::remove_all(folder);

    const auto fresh = menus_test::FreshFolder("menus-boot-summary-verbose");
    std::string verbose;
    EXPECT_EQ(RunGame("--headless --data-dir '" + fresh.string() + "' --quit-after 3 --summary", &verbose), 0);
    EXPECT_NE(verbose.find("[info] settings: no "), std::string::npos) << verbose;
    EXPECT_EQ(verbose.find("settings.json cannot be read"), std::string::npos) << "a first start is no warning";
    EXPECT_TRUE(verbose.ends_with("No play ended in this run.\n")) << verbose;
    std::filesystem::remove_all(fresh);
}

TEST(Boot, AReadOnlyDataFolderKeepsTheCoinsAndSaysProgressWillNotBeSaved) {
    const auto folder = menus_test::FreshFolder("menus-boot-readonly");
    {
        // The inner block ends this store's life before the folder is locked down and the program
        // opens the same file.
        engine::Preferences store(folder / "prefs.sqlite3");
        store.SetInt("Coin", 4500);
        store.SetInt("ShowTutorial", 0);
        store.SetInt("install", 1);
    }
    {
        // The guard lives only for this block, so the folder is read back and removed after it has
        // ended.
        test_support::ReadOnlyFolder readOnly(folder);
        if (!readOnly.failure().empty()) GTEST_SKIP() << "cannot make a folder read-only here: " << readOnly.failure();
        std::string output;
        EXPECT_EQ(RunGame("--headless --data-dir '" + folder.string() + "' --quit-after 6", &output), 0) << output;
        // The 3 is the number of keys set above; storing another one there changes this message.
        EXPECT_NE(output.find("its 3 value(s) are shown but progress will not be saved"), std::string::npos) << output;
    }
    EXPECT_EQ(Stored(folder, "Coin"), 4500);
    std::filesystem::remove_all(folder);
}

// Two copies saving into one folder lose coins: the last to write wins.
TEST(Boot, ASecondCopyOnTheSameDataFolderSaysSoAndEndsWithoutTouchingTheStore) {
    const auto folder = menus_test::FreshFolder("menus-boot-second");
    {
        engine::Preferences store(folder / "prefs.sqlite3");
        store.SetInt("Coin", 700);
    }
    // The lock belongs to the test process and lasts until the test returns, so both launches
    // below run into it.
    const engine::DataFolderLock first(engine::DataFolder{folder});   // the copy already running
    ASSERT_EQ(first.state(), engine::DataFolderLock::State::Held);
    // The same refusal ends with a different status on each route: 1 for the game itself, 2 for
    // the play command.
    struct Case {
        const char* command;
        int status;
    } cases[] = {
        {"--headless --quit-after 6", 1},
        {"play --headless --week 0 --song 0 --difficulty easy --autoplay perfect", 2},
    };
    for (const Case& c : cases) {
        std::string output;
        EXPECT_EQ(RunGame(std::string(c.command) + " --data-dir '" + folder.string() + "'", &output), c.status) << output;
        EXPECT_NE(output.find("another copy of the game is using"), std::string::npos) << c.command << ": " << output;
    }
    EXPECT_EQ(Stored(folder, "Coin"), 700);
    EXPECT_FALSE(std::filesystem::exists(folder / "analytics.jsonl")) << "the second copy wrote nothing";
    std::filesystem::remove_all(folder);
}

TEST(Boot, AScreenshotRunSavesThePictureThenQuits) {
    // The helper answers with an empty string on success and otherwise with the reason. A display
    // is needed because this run leaves out --headless.
    const std::string display = sdl_test::EnsureDisplay();
    ASSERT_TRUE(display.empty()) << display;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto folder = menus_test::FreshFolder("menus-boot-shot");
    const auto shot = folder / "shot.png";
    EXPECT_EQ(RunGame("--data-dir '" + folder.string() + "' --screenshot '" + shot.string() + "' --screenshot-after 1"), 0);
    std::ifstream png(shot, std::ios::binary);
    // A PNG file starts with a non-text byte followed by the letters "PNG", hence the comparison
    // from the second byte. If the file is missing the buffer stays zeroed and the check fails.
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    std::filesystem::remove_all(folder);
    ::unsetenv("SDL_AUDIODRIVER");
}

TEST(Boot, FlagsThatCannotWorkEndTheRunWithAnError) {
    const auto folder = menus_test::FreshFolder("menus-boot-flags");
    const std::string dir = "--data-dir '" + folder.string() + "'";
    // Each set has one thing wrong: an unknown autoplay name, a valid autoplay without --headless,
    // and a setting whose value is not a number.
    for (const char* flags : {"--headless --autoplay sometimes --quit-after 1", "--autoplay perfect --quit-after 1",
                              "--headless --set windowWidth=wide --quit-after 1"})
        EXPECT_EQ(RunGame(std::string(flags) + " " + dir), 1) << flags;
    std::filesystem::remove_all(folder);
}

}  // namespace
