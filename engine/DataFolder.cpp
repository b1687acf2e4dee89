// Atomic replacement: the new bytes go to a uniquely named temporary beside the target (same
// file system, so rename is atomic), are fsync'ed, and only then renamed over the target; the
// folder is fsync'ed after the rename so the new name itself survives a power cut. Any failure
// before the rename leaves the target untouched.
#include "engine/DataFolder.h"

#include <fcntl.h>
#include <pwd.h>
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

std::optional<std::string> ReadFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) spdlog::error("read {}: {}", file.string(), std::strerror(errno));
        return std::nullopt;
    }
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            spdlog::error("read {}: {}", file.string(), std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

}  // namespace engine
