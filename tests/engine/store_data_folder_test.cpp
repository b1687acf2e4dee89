/*
 * Exercises the file layer beneath the game's stored data against real files: picking and creating
 * the data folder, replacing a file whole, reading under a size limit, appending lines and locking
 * the folder against a second copy. A call is judged by its result, by the names and bytes left in
 * a TempFolder, and by the lines a CapturedLog gathers while in scope. Work that would kill or
 * limit the test process runs in a forked child that answers through its exit status or a pipe.
 * Such a child ends by _exit or a signal, so the objects it shares with the parent, the temporary
 * folder above all, are not destroyed twice.
 */
#include "engine/DataFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "engine/Preferences.h"
#include "state/Settings.h"
#include "tests/engine/store_support.h"
#include "tests/support/ExitStatusInTime.h"

namespace fs = std::filesystem;
using store_test::CapturedLog;
using store_test::TempFolder;

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    // A null value removes the variable, which differs from setting it to an empty string; the
    // Resolve cases need both.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied into a string before the change, because the pointer from getenv
        // may not outlive the next setenv or unsetenv. nullopt records that the variable was
        // unset.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() {
        // Undone newest first, so a name set twice ends with the value it had before the first
        // Set: A, then Set B, then Set C restores B and then A.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Lists the names directly inside the folder, dot files included, so a temporary left behind shows
// up. Sorted because directory_iterator promises no order, and the tests compare whole lists.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(DataFolder, ResolvesFlagThenXdgThenHome) {
    struct Case {
        const char* what;
        const char* flag;
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"the flag wins over everything", "/games/mine", "/xdg", "/games/mine"},
        {"an absolute XDG_DATA_HOME", "", "/xdg", "/xdg/arrowfall"},
        {"a relative XDG_DATA_HOME is ignored", "", "relative/xdg", "/home/player/.local/share/arrowfall"},
        {"an empty XDG_DATA_HOME is ignored", "", "", "/home/player/.local/share/arrowfall"},
        {"no XDG_DATA_HOME", "", nullptr, "/home/player/.local/share/arrowfall"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the variables are back to their outer values before the next
        // case sets its own.
        ScopedEnv env;
        env.Set("HOME", "/home/player");
        // The last case passes nullptr here, which clears the variable even if the machine running
        // the test has it set.
        env.Set("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(engine::DataFolder::Resolve("arrowfall", c.flag), fs::path(c.expected)) << c.what;
    }
}

TEST(DataFolder, EnsureCreatesNestedFoldersAndRefusesAFileInTheWay) {
    TempFolder temp;
    // Neither "a" nor "a/b" exists yet, so Ensure has to make the parents as well as the last
    // folder.
    engine::DataFolder nested(temp / "a/b/arrowfall");
    EXPECT_TRUE(nested.Ensure());
    EXPECT_TRUE(fs::is_directory(nested.Root()));
    EXPECT_TRUE(nested.Ensure()) << "an existing folder is fine";

    ASSERT_TRUE(engine::WriteFileAtomically(temp / "plain", "x"));
    CapturedLog log;
    EXPECT_FALSE(engine::DataFolder(temp / "plain").Ensure());
    // Here the file stands where a parent folder should be, a different failure from the one
    // above, where it stands at the root itself.
    EXPECT_FALSE(engine::DataFolder(temp / "plain/below").Ensure());
    // Two refusals, two error lines: each failed Ensure logs exactly once.
    EXPECT_EQ(log.Lines(spdlog::level::err).size(), 2u);
}

TEST(AtomicWrite, CreatesAndReplacesLeavingNoTemporaries) {
    TempFolder temp;
    const fs::path file = temp / "queue";
    // The length is given because a plain C string would end at the first NUL: 5 + 1 + 4 + 1 + 3 =
    // 14 bytes, where "bytes" alone would be 5.
    const std::string binary("bytes\0with\0nul", 14);

    ASSERT_TRUE(engine::WriteFileAtomically(file, "first"));
    EXPECT_EQ(engine::ReadFile(file), "first");
    ASSERT_TRUE(engine::WriteFileAtomically(file, binary));
    EXPECT_EQ(engine::ReadFile(file), binary);
    ASSERT_TRUE(engine::WriteFileAtomically(file, ""));
    // An empty file reads as an empty string, not as the nullopt that stands for a missing one.
    EXPECT_EQ(engine::ReadFile(file), "");
    EXPECT_EQ(FolderEntries(temp.Path()), std::vector<std::string>{"queue"});
}

TEST(AtomicWrite, FailuresKeepTheOldFileAndReportFalse) {
    TempFolder temp;
    ASSERT_TRUE(engine::WriteFileAtomically(temp / "plain", "a regular file"));
    fs::create_directory(temp / "folder");
    ASSERT_TRUE(engine::WriteFileAtomically(temp / "folder/inside", "kept"));

    struct Case {
        const char* what;
        fs::path target;
    } cases[] = {
        {"the parent is a regular file", temp / "plain/child"},
        {"the parent folder is missing", temp / "missing/child"},
        {"the target is a non-empty folder", temp / "folder"},
    };
    for (const Case& c : cases) {
        // A fresh log per case, so an error from one case cannot satisfy the check of the next.
        CapturedLog log;
        EXPECT_FALSE(engine::WriteFileAtomically(c.target, "new bytes")) << c.what;
        EXPECT_FALSE(log.Lines(spdlog::level::err).empty()) << c.what << ": the failure is logged";
    }
    EXPECT_EQ(engine::ReadFile(temp / "plain"), "a regular file");
    EXPECT_EQ(engine::ReadFile(temp / "folder/inside"), "kept");
    // Shows both that no temporary stayed beside the targets and that the missing parent folder
    // was not created along the way.
    EXPECT_EQ(FolderEntries(temp.Path()), (std::vector<std::string>{"folder", "plain"}));
}

// A file-size limit stands in for a full disk: the write of the temporary fails part way.
TEST(AtomicWrite, AFullDiskKeepsTheOldFile) {
    TempFolder temp;
    const fs::path file = temp / "events";
    const std::string old(1000, 'o');
    ASSERT_TRUE(engine::WriteFileAtomically(file, old));

    // The limit is set in a child because it holds for the whole process and would hit the tests
    // that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);   // make the over-limit write fail instead of killing us
        // 4096 bytes lie between the old file's 1000 and the new one's 65536, so the write can
        // begin but cannot finish.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The status is turned round, 0 for a write that reported failure, and the child leaves by
        // _exit so that its copy of TempFolder does not delete the folder the parent still has to
        // look at.
        const bool wrote = engine::WriteFileAtomically(file, std::string(64 * 1024, 'n'));
        ::_exit(wrote ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report failure";
    EXPECT_EQ(engine::ReadFile(file), old);
    EXPECT_EQ(FolderEntries(temp.Path()), std::vector<std::string>{"events"});
}

TEST(ReadFile, MissingIsEmptyAndSilentOtherFailuresAreLogged) {
    TempFolder temp;
    CapturedLog log;
    EXPECT_EQ(engine::ReadFile(temp / "absent"), std::nullopt);
    // A missing file is an ordinary case, as on a first run, and must leave no line at any level.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(engine::ReadFile(temp.Path()), std::nullopt) << "a folder is not a file";
    EXPECT_EQ(log.Lines(spdlog::level::err).size(), 1u);
}

TEST(ReadFile, AFileOverTheLimitIsRefusedAndOneAtItIsRead) {
    TempFolder temp;
    ASSERT_TRUE(engine::WriteFileAtomically(temp / "file", std::string(100, 'x')));
    // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
    EXPECT_EQ(engine::ReadFile(temp / "file", 100), std::string(100, 'x'));
    CapturedLog log;
    EXPECT_EQ(engine::ReadFile(temp / "file", 99), std::nullopt);
    ASSERT_EQ(log.Lines(spdlog::level::err).size(), 1u);
    EXPECT_NE(log.Lines()[0].find("larger than 99 bytes"), std::string::npos) << log.Lines()[0];
}

// A FIFO planted in the data folder blocks an ordinary open for reading until some writer
// comes, and a device never ends: every reader of the folder's files must refuse both at once.
TEST(DataFolder, EveryReaderRefusesAFifoOrADeviceInsteadOfBlocking) {
    TempFolder temp;
    ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
    // A symlink gives the device a name inside the folder without the rights that making a device
    // node needs.
    fs::create_symlink("/dev/zero", temp / "device");
    struct Reader {
        const char* what;
        std::function<std::string(const fs::path&)> refusal;   // empty when the file was used
    };
    // Turns a reader that answers yes or no into one that gives its refusal as text. A reader that
    // used the file gives an empty string, and so does one that refused without logging, so a
    // silent refusal fails the test too.
    const auto logged = [](const std::function<bool()>& refused) {
        CapturedLog log;
        if (!refused()) return std::string();
        std::string lines;
        for (const auto& line : log.Lines()) lines += line + "\n";
        return lines;
    };
    const Reader readers[] = {
        {"ReadFile", [&](const fs::path& f) { return logged([&] { return !engine::ReadFile(f); }); }},
        {"the settings", [&](const fs::path& f) { return logged([&] { return state::Settings::Load(f) == state::Settings{}; }); }},
        {"the preference store",
         [&](const fs::path& f) {
             // The store refuses by falling back to memory, so refusal shows as not persistent and
             // holding no entries.
             return logged([&] {
                 engine::Preferences store(f);
                 return !store.IsPersistent() && store.Entries().empty();
             });
         }},
        {"a look at the store",
         [](const fs::path& f) {
             // ReadEntries hands its reason back through the error string, so this reader needs no
             // captured log.
             std::string error;
             return engine::Preferences::ReadEntries(f, &error) ? std::string() : error;
         }},
    };
    for (const Reader& reader : readers) {
        for (const char* name : {"fifo", "device"}) {
            SCOPED_TRACE(std::string(reader.what) + " on the " + name);
            const fs::path file = temp / name;
            // The timed run comes first: once it has shown that the reader returns, the calls
            // below can be made directly without hanging the test.
            ASSERT_EQ(test_support::ExitStatusInTime([&] { return reader.refusal(file).empty() ? 1 : 0; }), 0)
                << "blocked (no status), or used the file (1)";
            EXPECT_NE(reader.refusal(file).find("not a regular file"), std::string::npos) << reader.refusal(file);
        }
    }
    // Checked after all the readers have run, among them the preference store, which moves a
    // damaged file aside.
    EXPECT_TRUE(fs::is_fifo(temp / "fifo")) << "refused, not replaced";
}

TEST(AppendLine, EachLineStartsFreshEvenAfterATornOne) {
    struct Case {
        const char* what;
        // nullopt means the file does not exist before the append, unlike an empty string, which
        // means it exists with no bytes.
        std::optional<std::string> before;
        std::string after;
    } cases[] = {
        {"a missing file is created", std::nullopt, "new\n"},
        {"after whole lines", std::string("one\ntwo\n"), "one\ntwo\nnew\n"},
        {"after a line torn by a full disk", std::string("one\n{\"name\":\"wi"), "one\n{\"name\":\"wi\nnew\n"},
        {"an empty file", std::string(), "new\n"},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const fs::path file = temp / "events.jsonl";
        if (c.before) {
            ASSERT_TRUE(engine::WriteFileAtomically(file, *c.before));
        }
        EXPECT_TRUE(engine::AppendLine(file, "new")) << c.what;
        // A last line without its newline is closed first: the torn "wi" gets a newline and "new"
        // stands on its own line. After "two\n" or in an empty file no extra newline is added.
        EXPECT_EQ(engine::ReadFile(file), c.after) << c.what;
    }
    TempFolder temp;
    ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
    std::string error;
    // Opening a FIFO to write can block until a reader comes, so this too runs against the clock;
    // status 0 means AppendLine refused.
    ASSERT_EQ(test_support::ExitStatusInTime([&] { return engine::AppendLine(temp / "fifo", "x") ? 1 : 0; }), 0);
    EXPECT_FALSE(engine::CanAppend(temp / "fifo", &error));
    EXPECT_NE(error.find("a FIFO"), std::string::npos) << error;
}

// A save killed between its temporary and its rename leaves the temporary for ever; 60 kills
// once left 16. The one who takes the folder clears them, and only what a save would have made.
TEST(DataFolderLock, TakingItRemovesTheTemporariesOfKilledSavesAndNothingElse) {
    TempFolder temp;
    const engine::DataFolder folder(temp.Path());
    // The shape that is cleared: a dot, the file's name, ".tmp-" and six letters or digits.
    const std::vector<std::string> leftovers = {".settings.json.tmp-a1B2c3", ".ImportantMessage.tmp-ZZZZZZ"};
    // Near misses that must stay: "ab-def" has six characters but one is a dash, ".tmp-abcdef" has
    // no file name before its suffix, and the last lies in a subfolder.
    const std::vector<std::string> kept = {
        "settings.json", ".settings.json.tmp-abc",   // mkostemp always makes six characters
        "settings.json.tmp-abcdef",                  // a temporary's name starts with a dot
        ".settings.json.tmp-ab-def", ".tmp-abcdef", "songs/.hard.json.tmp-abcdef"};
    fs::create_directories(temp / "songs");
    // A folder whose name fits the pattern in full; only files are to be removed.
    fs::create_directories(temp / ".folder.tmp-abcdef");
    {
        // While another copy holds the folder, its saves may be on their way.
        int ready[2];
        // The pipe makes the parent wait until the child has tried for the lock; without it the
        // parent could get there first and the test would depend on timing.
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            engine::DataFolderLock other(folder);
            const char held = other.state() == engine::DataFolderLock::State::Held ? 'y' : 'n';
            (void)!::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        char held = 0;
        ASSERT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        EXPECT_EQ(held, 'y');
        // Written after the child took the lock, so the child's own clearing at that moment cannot
        // have touched them.
        for (const auto& name : leftovers) std::ofstream(temp / name) << "half";
        for (const auto& name : kept) std::ofstream(temp / name) << "keep";
        // An attempt that fails to get the lock must delete nothing, since these files could be
        // saves the holder is about to rename.
        EXPECT_EQ(engine::DataFolderLock(folder).state(), engine::DataFolderLock::State::HeldElsewhere);
        for (const auto& name : leftovers) EXPECT_TRUE(fs::exists(temp / name)) << name;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // The child was killed and waited for, so the system has let go of its lock even though no
    // destructor ran, and this one can take it.
    const engine::DataFolderLock lock(folder);
    ASSERT_EQ(lock.state(), engine::DataFolderLock::State::Held);
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(temp / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(temp / name)) << name;
    EXPECT_TRUE(fs::is_directory(temp / ".folder.tmp-abcdef"));
}

TEST(DataFolderLock, ASecondCopyFindsTheFolderTakenUntilTheFirstLetsGo) {
    TempFolder temp;
    const engine::DataFolder folder(temp.Path());
    using State = engine::DataFolderLock::State;
    {
        engine::DataFolderLock first(folder);
        ASSERT_EQ(first.state(), State::Held) << first.reason();
        // A second lock is refused within the same process as well, which a classic fcntl record
        // lock would not do, since the process owns those.
        EXPECT_EQ(engine::DataFolderLock(folder).state(), State::HeldElsewhere);
        const pid_t child = ::fork();
        // _exit skips the destructor of the child's copy of `first`, so only the parent decides
        // when that lock ends.
        if (child == 0) ::_exit(engine::DataFolderLock(folder).state() == State::HeldElsewhere ? 0 : 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process is kept out too";
        const engine::DataFolderLock second(folder);
        EXPECT_NE(second.reason().find("another copy of the game"), std::string::npos) << second.reason();
    }
    EXPECT_EQ(engine::DataFolderLock(folder).state(), State::Held) << "released with its holder";
    // A folder that is not there gives a state of its own, so it is not mistaken for one held by
    // another copy.
    EXPECT_EQ(engine::DataFolderLock(engine::DataFolder(temp / "missing")).state(), State::Unavailable);
}
