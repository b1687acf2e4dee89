// `arrowfall prefs` run as the player would run it, on stores written by the engine's store.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "engine/DataFolder.h"
#include "engine/Preferences.h"
#include "tests/engine/store_support.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/ExitStatusInTime.h"

namespace fs = std::filesystem;
using store_test::TempFolder;

namespace {

// Runs the built program's `prefs` command through a shell and checks its exit status and the JSON
// it prints. Tests that need a store write it with `engine::Preferences` in an inner block, so
// that object is gone before the separate process opens the file. `Prefs` then builds the command
// line, collects standard output and hands both results back in a `CommandResult`. Each test works
// in its own temporary folder, so no state passes between them.
struct CommandResult {
    // Stays -1 when the pipe cannot be opened, so a run that never started cannot pass for exit
    // status 0.
    int status = -1;
    std::string out;
};

// `arrowfall <before> prefs <arguments>`.
CommandResult Prefs(const std::string& arguments, const std::string& environment = "", const std::string& before = "") {
    // The shell splits this text, so callers quote whatever needs it. An assignment in
    // `environment` stands before the program name and so holds for this one command.
    const std::string command = environment + " " ARROWFALL_BINARY " " + before + " prefs " + arguments + " 2>/dev/null";
    CommandResult run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), got);
    // Reading to end of file comes first: closing earlier could cut off a program that is still
    // writing.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

TEST(PrefsCommand, PrintsEveryKeyWithItsValueAsOneJsonObject) {
    TempFolder data;
    {
        engine::Preferences store(data / "prefs.sqlite3");
        store.SetInt("Coin", 1250);
        store.SetInt("Tutorial-Score", -3);
        // 0.1f widened to double is 0.10000000149..., which is not equal to the 0.1 expected
        // below, so the value has to be printed with the short digits of a float.
        store.SetFloat("coinUpdateLevelBase", 0.1f);
        store.SetString("bsdk_key_device_id", "d\"quoted\"\n");
        // Text that is itself JSON must come back as a string, not as a nested object.
        store.SetString("bramble_sc_remote_config", R"({"coinUpdateLevelBase":2})");
        store.SetString("Week \xc3\xa9t\xc3\xa9", "\xff not utf-8");
    }
    const CommandResult run = Prefs("--data-dir " + data.Path().string());
    ASSERT_EQ(run.status, 0);
    const nlohmann::json printed = nlohmann::json::parse(run.out);
    const nlohmann::json expected = {
        {"Coin", 1250},
        {"Tutorial-Score", -3},
        {"coinUpdateLevelBase", 0.1},
        {"bsdk_key_device_id", "d\"quoted\"\n"},
        {"bramble_sc_remote_config", R"({"coinUpdateLevelBase":2})"},
        {"Week \xc3\xa9t\xc3\xa9", "\xef\xbf\xbd not utf-8"},   // a bad byte shows as U+FFFD
    };
    EXPECT_EQ(printed, expected) << run.out;
    // nlohmann compares 1250 and 1250.0 as equal, so the comparison above cannot tell an integer
    // from a float.
    EXPECT_TRUE(printed["Coin"].is_number_integer());
    EXPECT_TRUE(printed["coinUpdateLevelBase"].is_number_float());
}

TEST(PrefsCommand, FindsTheDataFolderAndOnlyEverReads) {
    TempFolder temp;
    {
        engine::Preferences store(temp / "xdg/arrowfall/prefs.sqlite3");
        store.SetInt("install", 1);
    }
    // Without the flag, the store is looked for in `arrowfall` under XDG_DATA_HOME.
    const CommandResult fromXdg = Prefs("", "XDG_DATA_HOME=" + (temp / "xdg").string());
    ASSERT_EQ(fromXdg.status, 0);
    EXPECT_EQ(nlohmann::json::parse(fromXdg.out), nlohmann::json({{"install", 1}}));

    // A folder that does not exist counts as an empty store: status 0 and `{}`, not an error.
    const CommandResult empty = Prefs("--data-dir " + (temp / "never-played").string());
    ASSERT_EQ(empty.status, 0);
    EXPECT_EQ(nlohmann::json::parse(empty.out), nlohmann::json::object());
    EXPECT_FALSE(fs::exists(temp / "never-played")) << "looking creates nothing";

    fs::create_directory(temp / "damaged");
    // 4096 bytes of 'x' lack the header that opens every SQLite database.
    ASSERT_TRUE(engine::WriteFileAtomically(temp / "damaged/prefs.sqlite3", std::string(4096, 'x')));
    const CommandResult damaged = Prefs("--data-dir " + (temp / "damaged").string());
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out, "");
    EXPECT_TRUE(engine::ReadFile(temp / "damaged/prefs.sqlite3") == std::string(4096, 'x'))
        << "a damaged store is reported, not moved or repaired";
}

// A read-only folder cannot hold the -shm file of a WAL store, which a plain reader needs; a
// FIFO under the store's name would hold SQLite's first read for ever.
TEST(PrefsCommand, ReadsAStoreInAReadOnlyFolderAndRefusesAFifo) {
    TempFolder temp;
    fs::create_directories(temp / "data");
    {
        engine::Preferences store(temp / "data/prefs.sqlite3");
        store.SetInt("Coin", 4500);
    }
    {
        test_support::ReadOnlyFolder readOnly(temp / "data");
        // GTEST_SKIP returns from the whole test, so the FIFO part below does not run either.
        if (!readOnly.failure().empty()) GTEST_SKIP() << "cannot make a folder read-only here: " << readOnly.failure();
        const CommandResult run = Prefs("--data-dir " + (temp / "data").string());
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json({{"Coin", 4500}}));
    }
    fs::create_directory(temp / "fifo");
    ASSERT_EQ(::mkfifo((temp / "fifo/prefs.sqlite3").c_str(), 0600), 0);
    // `Prefs` reads until the program ends, so a blocked program would block the test too; the
    // time limit turns that into a failure.
    EXPECT_EQ(test_support::ExitStatusInTime([&] { return Prefs("--data-dir " + (temp / "fifo").string()).status; }), 1)
        << "no status: blocked on the FIFO";
}

TEST(PrefsCommand, TheDataFolderFlagCountsBeforeTheCommandToo) {
    TempFolder data, other;
    {
        engine::Preferences store(data / "prefs.sqlite3");
        store.SetInt("Coin", 77);
    }
    const std::string flag = "--data-dir " + data.Path().string();
    struct Case {
        const char* where;
        std::string before, after;
    };
    const Case cases[] = {
        {"after", "", flag},
        {"before", flag, ""},
        {"both: the later one counts", "--data-dir " + other.Path().string(), flag},
    };
    for (const Case& c : cases) {
        // XDG_DATA_HOME names the folder without a store, so a flag that was ignored could not
        // yield the 77. In the "both" case the earlier flag names that folder too, and only the
        // later one leads to the coins.
        const CommandResult run = Prefs(c.after, "XDG_DATA_HOME=" + other.Path().string(), c.before);
        ASSERT_EQ(run.status, 0) << c.where;
        EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json({{"Coin", 77}})) << c.where;
    }
}
