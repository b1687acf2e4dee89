/*
 * Checks the preference store, an SQLite file of typed keys, through what a later reader finds in
 * it: a reopened store, a ReadEntries look or a separate SQLite connection. Values must keep their
 * type, be committed by the time a Set returns, and stay readable in memory when the file cannot
 * be written. Crashes and full disks are played out in forked children, whose exit status or
 * killing signal the parent checks before it opens the file itself. Stores are closed by ending
 * their scope before the file is reopened or its bytes are compared. The last test covers
 * PlayerPrefs, which forwards its static calls to whichever store is current.
 */
#include "engine/Preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>

#include "engine/DataFolder.h"
#include "tests/engine/store_support.h"
#include "tests/support/ReadOnlyFolder.h"

namespace fs = std::filesystem;
using engine::Preferences;
using store_test::CapturedLog;
using store_test::TempFolder;

namespace {

// The three defaults differ from every value the cases write, so a getter that fell back is never
// mistaken for one that found its key.
constexpr int kIntDefault = -7;
constexpr float kFloatDefault = -7.5f;
const std::string kStringDefault = "default";

// What each getter reads for one key, with the sentinel defaults above.
struct Reading {
    int asInt;
    float asFloat;
    std::string asString;
    // True for a key of any type, which separates a key read through the wrong getter from a key
    // that is absent.
    bool hasKey;
};

// Asks all four questions of one key. A stored int 1250 gives {1250, -7.5, "default", true}: only
// the getter of its own type sees it.
Reading Read(const Preferences& store, std::string_view key) {
    return {store.GetInt(key, kIntDefault), store.GetFloat(key, kFloatDefault), store.GetString(key, kStringDefault),
            store.HasKey(key)};
}

void ExpectReading(const Reading& got, const Reading& want, const std::string& what) {
    EXPECT_EQ(got.asInt, want.asInt) << what;
    // NaN is unequal to itself, so an equality check would fail on a NaN that was read back
    // correctly.
    if (std::isnan(want.asFloat)) EXPECT_TRUE(std::isnan(got.asFloat)) << what;
    else EXPECT_EQ(got.asFloat, want.asFloat) << what;
    EXPECT_EQ(got.asString, want.asString) << what;
    EXPECT_EQ(got.hasKey, want.hasKey) << what;
}

// Runs `body` in a child process and returns its exit status (or -signal when it was killed).
int InChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    // The body's own objects are destroyed when it returns, but _exit leaves alone those inherited
    // from the parent, such as its TempFolder.
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    // The sign tells the two endings apart: 3 is an exit with status 3, -9 a death by SIGKILL.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

TEST(Preferences, TypedValuesReadBackOnlyAsTheirOwnTypeAndSurviveReopening) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The explicit length of 3 keeps the bytes after the NUL; without it the string would be just
    // "a".
    const std::string binary("a\0b", 3);
    struct Case {
        const char* what;
        std::string key;
        std::function<void(Preferences&)> write;
        // What all the getters should give after the write, so each case also checks that the
        // other types fall back to their defaults.
        Reading want;
    } cases[] = {
        {"an int", "Coin", [](Preferences& p) { p.SetInt("Coin", 1250); }, {1250, kFloatDefault, kStringDefault, true}},
        {"the smallest int", "low", [](Preferences& p) { p.SetInt("low", std::numeric_limits<int>::min()); },
         {std::numeric_limits<int>::min(), kFloatDefault, kStringDefault, true}},
        {"an int 0 is still a key", "zero", [](Preferences& p) { p.SetInt("zero", 0); },
         {0, kFloatDefault, kStringDefault, true}},
        {"a float", "volume", [](Preferences& p) { p.SetFloat("volume", 0.1f); }, {kIntDefault, 0.1f, kStringDefault, true}},
        {"an infinite float", "inf", [](Preferences& p) { p.SetFloat("inf", INFINITY); },
         {kIntDefault, INFINITY, kStringDefault, true}},
        {"a NaN float", "nan", [nan](Preferences& p) { p.SetFloat("nan", nan); }, {kIntDefault, nan, kStringDefault, true}},
        {"a string", "bsdk_key_device_id", [](Preferences& p) { p.SetString("bsdk_key_device_id", "d-42"); },
         {kIntDefault, kFloatDefault, "d-42", true}},
        {"an empty string", "empty", [](Preferences& p) { p.SetString("empty", ""); }, {kIntDefault, kFloatDefault, "", true}},
        {"a string with a NUL byte", "bin", [binary](Preferences& p) { p.SetString("bin", binary); },
         {kIntDefault, kFloatDefault, binary, true}},
        {"a key that looks like SQL", "x'); DROP TABLE preferences; --",
         [](Preferences& p) { p.SetInt("x'); DROP TABLE preferences; --", 3); }, {3, kFloatDefault, kStringDefault, true}},
        {"a later write of another type replaces the type", "retyped",
         [](Preferences& p) { p.SetInt("retyped", 5); p.SetString("retyped", "five"); },
         {kIntDefault, kFloatDefault, "five", true}},
        {"a later write of the same type replaces the value", "Week 1",
         [](Preferences& p) { p.SetInt("Week 1", 0); p.SetInt("Week 1", 1); }, {1, kFloatDefault, kStringDefault, true}},
        {"a missing key reads every default", "absent", [](Preferences&) {},
         {kIntDefault, kFloatDefault, kStringDefault, false}},
    };

    TempFolder temp;
    const fs::path file = temp / "prefs.sqlite3";
    {
        Preferences store(file);
        ASSERT_TRUE(store.IsPersistent());
        // All cases are written before any is read, so a write that disturbed another key would
        // show.
        for (const Case& c : cases) c.write(store);
        for (const Case& c : cases) ExpectReading(Read(store, c.key), c.want, std::string(c.what) + " (same run)");
    }
    // The first store was closed by the end of its scope, so these values can come only from the
    // file. For "retyped", the int 5 must be gone: GetInt gives -7 and GetString gives "five".
    Preferences reopened(file);
    for (const Case& c : cases) ExpectReading(Read(reopened, c.key), c.want, std::string(c.what) + " (next run)");
}

// Each commit costs an fsync; a caller repeating a value (a server sending the same account code
// thousands of times a second) must cost none. Another connection's data_version moves with
// every commit made by someone else.
TEST(Preferences, SettingTheStoredValueAgainCommitsNothingWhileAnyRealChangeCommits) {
    struct Case {
        const char* what;
        std::function<void(Preferences&)> write;
        // Whether the write should move the version another connection sees. The type counts as
        // part of the value, so 7.0f over the int 7 commits; so does -0.0f over 0.0f, though ==
        // calls the two equal.
        bool commits;
    } cases[] = {
        {"the same int", [](Preferences& p) { p.SetInt("code", 7); }, false},
        {"the same string", [](Preferences& p) { p.SetString("device", "d-42"); }, false},
        {"the same float", [](Preferences& p) { p.SetFloat("volume", 0.5f); }, false},
        {"another int", [](Preferences& p) { p.SetInt("code", 8); }, true},
        {"the same number as another type", [](Preferences& p) { p.SetFloat("code", 7.0f); }, true},
        {"a negative zero over zero", [](Preferences& p) { p.SetFloat("zero", -0.0f); }, true},
        {"a new key", [](Preferences& p) { p.SetInt("fresh", 0); }, true},
    };
    TempFolder temp;
    const fs::path file = temp / "prefs.sqlite3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new store, or the "code" left at 8 by one case would reach the
        // next. The store and watcher of the previous case are closed by now.
        fs::remove(file);
        Preferences store(file);
        store.SetInt("code", 7);
        store.SetString("device", "d-42");
        store.SetFloat("volume", 0.5f);
        store.SetFloat("zero", 0.0f);
        sqlite3* watcher = nullptr;
        // The watcher has to be a connection of its own: data_version does not move for commits
        // made on the connection that asks.
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &watcher, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const auto version = [&] {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(watcher, "PRAGMA data_version", -1, &stmt, nullptr);
            const int value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
            sqlite3_finalize(stmt);
            return value;
        };
        // Taken after the four writes above, so their commits are already counted and only the
        // case's write can change the number.
        const int before = version();
        c.write(store);
        EXPECT_EQ(version() != before, c.commits);
        sqlite3_close_v2(watcher);
    }
}

// The process dies by SIGKILL the instant the Set returns: no destructor, no Save, no flush.
TEST(Preferences, AWriteSurvivesTheProcessBeingKilledRightAfterIt) {
    TempFolder temp;
    const fs::path file = temp / "prefs.sqlite3";
    {
        // Leaves an older value behind, so a lost write would read as 10 and not merely as a
        // missing key.
        Preferences before(file);
        before.SetInt("Coin", 10);
    }
    const int status = InChild([&] {
        Preferences store(file);
        store.SetString("bsdk_key_country", "NZ");
        store.SetInt("Coin", 990);
        ::kill(::getpid(), SIGKILL);
        // Not reached; it gives the lambda the int result that InChild asks for.
        return 0;
    });
    // Also proves that the child got as far as killing itself: an ordinary exit would give 0 or
    // more.
    ASSERT_EQ(status, -SIGKILL);

    // The first open since the kill, so the store has to recover the two writes from what the dead
    // process left on disk.
    Preferences after(file);
    EXPECT_EQ(after.GetInt("Coin"), 990);
    EXPECT_EQ(after.GetString("bsdk_key_country"), "NZ");
}

// Support's read-only look must work on exactly the store a crash leaves behind: killed in the
// middle of its writes, with the write-ahead log and its index still on disk and nobody having
// opened the store since.
TEST(Preferences, InspectionReadsTheStoreAProcessWasKilledInTheMiddleOfWriting) {
    // The delay grows by 250 microseconds a run, from 0 to 14750, so the kills land at many
    // different points of opening and writing.
    for (int run = 0; run < 60; ++run) {
        TempFolder temp;
        const fs::path file = temp / "prefs.sqlite3";
        const pid_t child = ::fork();
        if (child == 0) {
            Preferences store(file);
            // Has no end, so the child never leaves this block and only the parent's kill stops
            // it.
            for (int i = 0;; ++i) store.SetInt("Coin", i);
        }
        ::usleep(250 * run);   // from before the store exists to well into its writes
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        std::string error;
        // This look must come before any other open: opening the store normally could tidy up the
        // leftover log and hide a failure to read it.
        const auto entries = Preferences::ReadEntries(file, &error);
        // A kill that came before the store existed must also give a list, an empty one, and not
        // an error.
        ASSERT_TRUE(entries) << "run " << run << ": " << error;
        if (entries->empty()) continue;   // killed before the first write was committed
        EXPECT_EQ(entries->front().key, "Coin");
        // Opened only after the look. The default of -1 is a number the child never writes, so a
        // missing key cannot pass as a match.
        Preferences reopened(file);
        EXPECT_EQ(reopened.GetInt("Coin", -1), std::get<int>(entries->front().value))
            << "the look and the game agree on what was committed";
    }
}

TEST(Preferences, ADamagedFileIsMovedAsideAndAFreshStoreBegins) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
    } cases[] = {
        {"bytes that are not a database",
         [](const fs::path& f) { ASSERT_TRUE(engine::WriteFileAtomically(f, std::string(8192, 'z'))); }},
        {"a database whose table is not ours",
         [](const fs::path& f) {
             // A sound database with a table of the right name but the wrong columns, so the
             // damage shows only once the store looks at the table.
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE preferences (name TEXT); INSERT INTO preferences VALUES ('x')", nullptr,
                          nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const fs::path file = temp / "prefs.sqlite3";
        c.damage(file);
        // Read before the store opens the file, to compare with the copy that is moved aside.
        const auto damagedBytes = engine::ReadFile(file);
        CapturedLog log;
        {
            Preferences store(file);
            EXPECT_TRUE(store.IsPersistent()) << c.what;
            EXPECT_TRUE(store.Entries().empty()) << c.what;
            // Written to the fresh store, which closes at the end of this block so that the next
            // open reads it from disk.
            store.SetInt("Coin", 7);
        }
        EXPECT_EQ(log.Lines().size(), 1u) << c.what << ": one warning";
        EXPECT_EQ(Preferences(file).GetInt("Coin"), 7) << c.what << ": the new store persists";

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(temp.Path()))
            if (entry.path().filename().string().starts_with("prefs.sqlite3.corrupt-")) aside.push_back(entry.path());
        // Exactly one file is moved aside; the reopening above found a good store and must not
        // have moved it too.
        ASSERT_EQ(aside.size(), 1u) << c.what;
        // Compared inside EXPECT_TRUE, so a failure does not print thousands of bytes.
        EXPECT_TRUE(engine::ReadFile(aside[0]) == damagedBytes) << c.what << ": the old bytes are kept, not deleted";
    }
}

// A file-size limit stands in for a full disk. The soft limit is lifted again afterwards, as
// when the player frees some space.
TEST(Preferences, AFailedWriteIsLoggedOnceKeptInMemoryAndWrittenOnceTheDiskAllowsIt) {
    TempFolder temp;
    const fs::path file = temp / "prefs.sqlite3";
    {
        Preferences store(file);
        store.SetInt("Coin", 100);
    }
    // 262144 bytes, four times the 65536 allowed below, so the value cannot fit in any file the
    // store writes.
    const std::string big(256 * 1024, 'b');
    // Each check in the child returns its own number, because a gtest failure recorded there would
    // never reach the parent; the status says which one failed.
    const int status = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        CapturedLog log;
        // Opened before the limit is set, so opening succeeds and the first failure comes from a
        // Set.
        Preferences store(file);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered and later put back; a lowered hard limit could not be
        // raised again without privilege.
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);

        store.SetString("big", big);
        // A second failing write to the same key, with a different value: the log must not grow,
        // and this later value is the one to keep.
        store.SetString("big", big + "!");
        if (store.IsPersistent()) return 10;                     // the failure went unnoticed
        if (store.GetString("big") != big + "!") return 11;      // the game must see its own write
        if (log.Lines(spdlog::level::err).size() != 1) return 12;   // logged once, not per write
        // ReadEntries looks at the file and not at the store's memory, so it shows that neither
        // big value was committed.
        if (Preferences::ReadEntries(file)->size() != 1) return 13;  // only "Coin" is on the disk

        limit.rlim_cur = unlimited;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // With the limit lifted, Save writes out what had been held in memory, and the store
        // counts as persistent again.
        store.Save();
        return store.IsPersistent() ? 0 : 14;
    });
    ASSERT_EQ(status, 0);
    Preferences after(file);
    EXPECT_EQ(after.GetInt("Coin"), 100);
    // The later value, with its "!", is what reached the disk, not the first one that failed.
    EXPECT_TRUE(after.GetString("big") == big + "!");
}

TEST(Preferences, AnUnusablePathKeepsValuesInMemoryForTheRun) {
    TempFolder temp;
    ASSERT_TRUE(engine::WriteFileAtomically(temp / "plain", "not a folder"));
    CapturedLog log;
    // The parent of this path is a regular file, so no store can be created there.
    Preferences store(temp / "plain/prefs.sqlite3");
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_FALSE(log.Lines(spdlog::level::err).empty());
    store.SetInt("Coin", 3);
    EXPECT_EQ(store.GetInt("Coin"), 3);
    // The file in the way is left as it was, neither replaced nor moved aside.
    EXPECT_EQ(engine::ReadFile(temp / "plain"), "not a folder");
}

// A read-only folder has no room for the -shm file that even a reader of a WAL store needs, so
// a plain open fails there and the player would see 0 coins.
TEST(Preferences, AReadOnlyFolderShowsTheStoredValuesAndSavesNothing) {
    TempFolder temp;
    const fs::path folder = temp / "data";
    const fs::path file = folder / "prefs.sqlite3";
    {
        Preferences store(file);
        store.SetInt("Coin", 4500);
        store.SetString("Tutorial", "done");
    }
    // Checks the starting point: with a -shm file already there, a plain open might succeed and
    // the case would not be tested.
    ASSERT_FALSE(fs::exists(file.string() + "-shm")) << "a closed store leaves no -shm file";
    const auto before = engine::ReadFile(file);
    {
        test_support::ReadOnlyFolder readOnly(folder);
        if (!readOnly.failure().empty()) GTEST_SKIP() << "cannot make a folder read-only here: " << readOnly.failure();
        // Entries come in key order, with each value in its stored type.
        const std::vector<Preferences::Entry> stored{{"Coin", 4500}, {"Tutorial", std::string("done")}};
        EXPECT_EQ(Preferences::ReadEntries(file), stored) << "a look, as `arrowfall prefs` takes";
        // Asking for ReadWrite in such a folder must end the same way as asking for ReadOnly:
        // values shown, one line logged, nothing saved.
        for (const auto access : {Preferences::Access::ReadWrite, Preferences::Access::ReadOnly}) {
            CapturedLog log;
            Preferences store(file, access);
            EXPECT_EQ(store.GetInt("Coin"), 4500);
            EXPECT_FALSE(store.IsPersistent());
            ASSERT_EQ(log.Lines().size(), 1u);
            EXPECT_NE(log.Lines()[0].find("progress will not be saved"), std::string::npos) << log.Lines()[0];
            // Stays in memory. The second pass of the loop reads 4500 again, which shows that the
            // 9000 of the first never reached the file.
            store.SetInt("Coin", 9000);
            EXPECT_EQ(store.GetInt("Coin"), 9000) << "the run goes on in memory";
        }
    }
    // The bytes are compared as a whole, so even a change that left the values alone would be
    // caught.
    EXPECT_EQ(engine::ReadFile(file), before);
    EXPECT_EQ(Preferences::ReadEntries(file)->front(), (Preferences::Entry{"Coin", 4500}));
}

TEST(Preferences, ReadEntriesInspectsWithoutCreatingOrChanging) {
    TempFolder temp;
    const fs::path file = temp / "prefs.sqlite3";
    // No file means an empty list, not the nullopt that reports a failure.
    EXPECT_EQ(Preferences::ReadEntries(file), std::vector<Preferences::Entry>{});
    EXPECT_FALSE(fs::exists(file)) << "looking must not create a store";
    {
        Preferences store(file);
        store.SetString("b", "text");
        store.SetInt("a", 1);
        store.SetFloat("c", 2.5f);
        // A second reader while the store is open, as when support inspects a running game.
        const auto live = Preferences::ReadEntries(file);
        ASSERT_TRUE(live);
        // All three writes are visible to the second reader although the store has not been closed
        // or saved.
        EXPECT_EQ(live->size(), 3u);
    }
    // Written as b, a, c but listed as a, b, c: the order is by key, not by time of writing.
    const std::vector<Preferences::Entry> want{{"a", 1}, {"b", std::string("text")}, {"c", 2.5f}};
    EXPECT_EQ(Preferences::ReadEntries(file), want);

    ASSERT_TRUE(engine::WriteFileAtomically(file, std::string(4096, 'z')));
    std::string error;
    // nullopt sets an unreadable file apart from an empty store, and the reason comes back in the
    // error string.
    EXPECT_EQ(Preferences::ReadEntries(file, &error), std::nullopt);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(engine::ReadFile(file) == std::string(4096, 'z')) << "an inspection never moves a damaged file";
}

TEST(PlayerPrefs, StaticCallsReachTheCurrentStore) {
    auto first = Preferences::InMemory();
    auto second = Preferences::InMemory();
    // SetCurrent returns the store it replaces, kept here so it can be put back at the end.
    Preferences* outer = engine::PlayerPrefs::SetCurrent(first.get());
    engine::PlayerPrefs::SetInt("Coin", 5);
    engine::PlayerPrefs::SetString("name", "x");
    EXPECT_EQ(engine::PlayerPrefs::SetCurrent(second.get()), first.get());
    // Switching stores carries nothing over: "Coin" was set in the first store only.
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("Coin"));
    engine::PlayerPrefs::SetFloat("Coin", 1.5f);
    // The same key now lives in both stores with its own type and value, so the float went to the
    // second and left the first alone.
    EXPECT_EQ(first->GetInt("Coin"), 5);
    EXPECT_EQ(second->GetFloat("Coin"), 1.5f);
    // The current store holds "Coin" as a float, so the int getter gives the caller's default.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("Coin", 9), 9);
    // Put back before `first` and `second` are destroyed; PlayerPrefs was given a raw pointer,
    // which would otherwise be left pointing at a dead store.
    engine::PlayerPrefs::SetCurrent(outer);
}
