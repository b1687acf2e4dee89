// Atomic replacement: the new bytes go to a uniquely named temporary beside the target (same
// file system, so rename is atomic), are fsync'ed, and only then renamed over the target; the
// folder is fsync'ed after the rename so the new name itself survives a power cut. Any failure
// before the rename leaves the target untouched.
//
// Every open here is non-blocking and followed by fstat: opening a FIFO for reading blocks
// until a writer comes (and reading it until one writes), so a FIFO planted in the folder would
// hang the game at start. Only regular files are used; the non-blocking flag changes nothing
// for them.
#include "engine/DataFolder.h"

#include <algorithm>
#include <cctype>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace engine {

namespace fs = std::filesystem;

namespace {

fs::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string NotRegular(mode_t mode) { return std::string("it is ") + KindOf(mode) + ", not a regular file"; }

// A descriptor of the regular file `file`, or -1 with the reason in `error` (empty when the file
// is missing and `flags` does not create it) and the open's errno in `errno` (0 when the file
// was refused for what it is).
int OpenRegular(const fs::path& file, int flags, std::string& error) {
    const int fd = ::open(file.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd < 0) {
        const int openErrno = errno;
        if (openErrno == ENOENT) error.clear();
        else if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) error = NotRegular(info.st_mode);
        else error = std::strerror(openErrno);
        errno = openErrno;
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = NotRegular(info.st_mode);
        ::close(fd);
        errno = 0;
        return -1;
    }
    return fd;
}

void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);   // best effort: the data itself is already on the disk
    ::close(fd);
}

}  // namespace

fs::path DataFolder::Resolve(std::string_view appFolder, const fs::path& explicitDir) {
    if (!explicitDir.empty()) return explicitDir;
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / appFolder;
    const fs::path home = HomeFolder();
    if (home.empty()) {
        const fs::path here = fs::current_path() / (std::string(appFolder) + "-data");
        spdlog::warn("data folder: no home folder; using {}", here.string());
        return here;
    }
    return home / ".local" / "share" / appFolder;
}

bool DataFolder::Ensure() const {
    std::error_code error;
    if (fs::is_directory(root_, error)) return true;
    fs::create_directories(root_, error);
    if (error || !fs::is_directory(root_)) {
        spdlog::error("data folder {}: cannot create it: {}", root_.string(),
                      error ? error.message() : "a file is in the way");
        return false;
    }
    return true;
}

bool WriteFileAtomically(const fs::path& file, std::string_view bytes) {
    const fs::path folder = file.parent_path();
    std::string pattern = (folder / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        spdlog::error("write {}: cannot create a temporary: {}", file.string(), std::strerror(errno));
        return false;
    }
    // Keep the permissions of the file being replaced; a new file is private to the player.
    struct stat old {};
    ::fchmod(fd, ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600);

    const bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        spdlog::error("write {}: {}; the old file is kept", file.string(),
                      std::strerror(ok ? errno : writeErrno));
        ::unlink(name.data());
        return false;
    }
    if (::rename(name.data(), file.c_str()) != 0) {
        spdlog::error("write {}: cannot replace it: {}; the old file is kept", file.string(),
                      std::strerror(errno));
        ::unlink(name.data());
        return false;
    }
    SyncFolder(folder);
    return true;
}

int OpenForReading(const fs::path& file, std::string& reason) {
    const int fd = OpenRegular(file, O_RDONLY, reason);
    if (fd < 0 && reason.empty()) reason = "missing";
    return fd;
}

std::optional<std::string> ReadFile(const fs::path& file, std::size_t maxBytes, std::string& reason) {
    reason.clear();
    const int fd = OpenRegular(file, O_RDONLY, reason);
    if (fd < 0) {
        if (reason.empty()) reason = "missing";
        return std::nullopt;
    }
    // The size is checked before reading and again while reading, for a file that grows.
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0;
    std::string content;
    if (sized && static_cast<std::uintmax_t>(info.st_size) <= maxBytes)
        content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        if (content.size() > maxBytes || (sized && static_cast<std::uintmax_t>(info.st_size) > maxBytes)) {
            reason = "larger than " + std::to_string(maxBytes) + " bytes";
            ::close(fd);
            return std::nullopt;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

std::optional<std::string> ReadFile(const fs::path& file, std::size_t maxBytes) {
    std::string reason;
    auto content = ReadFile(file, maxBytes, reason);
    if (!content && reason != "missing") spdlog::error("read {}: {}; ignored", file.string(), reason);
    return content;
}

bool CanAppend(const fs::path& file, std::string* error) {
    std::string why;
    const int fd = OpenRegular(file, O_WRONLY | O_APPEND | O_CREAT, why);
    if (fd < 0) {
        if (error) *error = why;
        return false;
    }
    ::close(fd);
    return true;
}

bool AppendLine(const fs::path& file, std::string_view line, std::string* error) {
    std::string why;
    // Read access too, to look at the last byte.
    const int fd = OpenRegular(file, O_RDWR | O_APPEND | O_CREAT, why);
    if (fd < 0) {
        if (error) *error = why;
        return false;
    }
    std::string bytes;
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
        bytes += '\n';
    bytes.append(line);
    bytes += '\n';
    const bool ok = WriteAll(fd, bytes);
    if (!ok && error) *error = std::strerror(errno);
    ::close(fd);
    return ok;
}

namespace {

// A temporary of WriteFileAtomically: "." + the file's name + ".tmp-" + mkostemp's six characters.
bool IsTemporaryName(const std::string& name) {
    constexpr std::string_view kInfix = ".tmp-";
    constexpr std::size_t kRandom = 6;
    if (name.size() < 1 + 1 + kInfix.size() + kRandom || name.front() != '.') return false;
    const std::size_t infix = name.size() - kRandom - kInfix.size();
    if (name.compare(infix, kInfix.size(), kInfix) != 0) return false;
    return std::all_of(name.end() - kRandom, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// Only the lock's holder writes here, so a temporary found now belongs to a writer that was killed
// before its rename (a finished write leaves none): nothing will ever finish it.
void DataFolderLock::RemoveLeftoverTemporaries(const DataFolder& folder) {
    std::error_code error;
    std::size_t removed = 0;
    for (fs::directory_iterator it(folder.Root(), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        if (!IsTemporaryName(name) || !it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
        removed += fs::remove(it->path(), ignored) ? 1 : 0;
    }
    if (removed > 0) {
        spdlog::info("data folder {}: removed {} unfinished save(s) of an earlier run", folder.Root().string(), removed);
    }
}

DataFolderLock::DataFolderLock(const DataFolder& folder) {
    const fs::path file = folder.File(kFileName);
    std::string error;
    fd_ = OpenRegular(file, O_RDWR | O_CREAT, error);
    // A read-only folder may still hold the lock file from an earlier run; flock needs no write access.
    if (fd_ < 0 && (errno == EROFS || errno == EACCES)) {
        std::string readError;
        fd_ = OpenRegular(file, O_RDONLY, readError);
        if (!readError.empty()) error = readError;   // missing: the reason it could not be made stands
    }
    if (fd_ < 0) {
        reason_ = "cannot open " + file.string() + ": " + error;
        return;
    }
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
        state_ = State::Held;
        RemoveLeftoverTemporaries(folder);
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    reason_ = state_ == State::HeldElsewhere ? "another copy of the game is using " + folder.Root().string()
                                             : "cannot lock " + file.string() + ": " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
