#pragma once
// The player's data folder and the only safe way to replace a file in it.
//
//   DataFolder::Resolve     --data-dir, else $XDG_DATA_HOME/<app>, else ~/.local/share/<app>
//   DataFolder              the resolved folder, created on demand
//   WriteFileAtomically     replace a file so a crash or a full disk never leaves half of it
//   ReadFile                a whole file, or nothing
//   OpenForReading          a descriptor of a regular file, opened without ever waiting
//   AppendLine, CanAppend   add one line to a log file
//   DataFolderLock          keeps a second copy of the game off the folder
//
// Nothing here ever blocks on what it finds in the folder: a FIFO, a device or a folder where a
// file should be is refused with a logged reason, and the caller goes on as for an unreadable
// file.
// Everything the game keeps between runs (the preference store, queued messages, event logs,
// settings) lives in this one folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class DataFolder {
public:
    // The folder to use: `explicitDir` when given, else "$XDG_DATA_HOME/<appFolder>" when that
    // variable holds an absolute path, else "$HOME/.local/share/<appFolder>". Nothing is created.
    static std::filesystem::path Resolve(std::string_view appFolder, const std::filesystem::path& explicitDir = {});

    explicit DataFolder(std::filesystem::path root) : root_(std::move(root)) {}

    const std::filesystem::path& Root() const { return root_; }
    // Creates the folder (and its parents) when missing. False, with a logged error, when it
    // cannot be created or a non-folder is in the way.
    bool Ensure() const;
    // The path of a file in the folder; does not create anything.
    std::filesystem::path File(std::string_view name) const { return root_ / name; }

private:
    std::filesystem::path root_;
};

// Replaces `file` with `bytes`: writes a temporary in the same folder, flushes it to the disk,
// then renames it over `file`. On any failure (missing folder, full disk, ...) the old file is
// left exactly as it was, the temporary is removed, an error is logged and false is returned.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The whole content of `file`; nothing when it cannot be read (a missing file is not logged,
// other failures are). Anything but a regular file is refused, and so is a file of more than
// `maxBytes`, before reading it.
inline constexpr std::size_t kNoSizeLimit = static_cast<std::size_t>(-1);
std::optional<std::string> ReadFile(const std::filesystem::path& file, std::size_t maxBytes = kNoSizeLimit);
// The same, logging nothing: the reason goes to `reason` ("missing", "it is a FIFO, not a
// regular file", "larger than N bytes", ...). For files the player brought, which the caller
// reports in its own words.
std::optional<std::string> ReadFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& reason);

// A read-only descriptor of `file` when it is a regular file (after links), or -1 with the
// reason. A FIFO or a device is never waited on: every player's file is opened through here.
int OpenForReading(const std::filesystem::path& file, std::string& reason);

// Appends `line` and a newline to `file` (created when missing) in one write. When the file's
// last line was left unfinished (a full disk, a crash mid-write), a newline goes first, so the
// new line never joins the fragment. False when the file cannot be appended to, with the reason
// in `error`; nothing is logged, so that a caller writing often can log once.
bool AppendLine(const std::filesystem::path& file, std::string_view line, std::string* error = nullptr);
// Whether AppendLine would find `file` usable: opens it for appending (creating it) and closes it.
bool CanAppend(const std::filesystem::path& file, std::string* error = nullptr);

// An exclusive lock on the data folder for as long as the object lives: flock on the file
// "instance.lock" in it, which the kernel releases however the process ends. Two copies of the
// game saving into one folder would each overwrite the other's coins. Every command that writes
// a file the game keeps there takes it first. Taking it also removes the temporaries of
// WriteFileAtomically that a killed save left in the folder (".<name>.tmp-XXXXXX").
class DataFolderLock {
public:
    static constexpr std::string_view kFileName = "instance.lock";
    enum class State {
        Held,            // this process holds the lock
        HeldElsewhere,   // another process holds it
        Unavailable,     // the lock file cannot be made or opened (a read-only folder, ...)
    };

    explicit DataFolderLock(const DataFolder& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    State state() const { return state_; }
    // Why the lock is not held, for the player; empty while held.
    const std::string& reason() const { return reason_; }

private:
    static void RemoveLeftoverTemporaries(const DataFolder& folder);

    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string reason_;
};

}  // namespace engine
