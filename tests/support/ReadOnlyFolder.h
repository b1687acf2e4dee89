#pragma once
// Makes a folder truly unwritable for this process (and the programs it starts) for the
// object's life. Permissions alone do not stop root, so as root the folder is bind-mounted
// read-only onto itself, in a mount namespace of this process's own that nothing else sees.
// Where root may not mount (a container without that privilege), the process drops its
// effective user to "nobody" instead, which permissions do stop, and takes root back at the
// end. Anyone else simply loses write permission on the folder and its files.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (::geteuid() != 0) {
            SetModes(0555, 0444);
            mode_ = Mode::Permissions;
        } else if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            mode_ = Mode::Mount;
            if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
                failure_ = std::string("read-only remount: ") + std::strerror(errno);
            }
        } else {
            // Nobody may read the folder, and nothing in it or on the way to it may be written.
            SetModes(0555, 0444);
            for (auto up = folder_.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path())
                if (up == std::filesystem::temp_directory_path()) break;
                else std::filesystem::permissions(up, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
            if (::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0) mode_ = Mode::User;
            else failure_ = std::string("cannot mount read-only (no privilege) nor drop root: ") + std::strerror(errno);
        }
        if (failure_.empty() && ::access(folder_.c_str(), W_OK) == 0 && mode_ != Mode::Mount)
            failure_ = "the folder is still writable";
    }
    ~ReadOnlyFolder() {
        if (mode_ == Mode::Mount) ::umount2(folder_.c_str(), MNT_DETACH);
        if (mode_ == Mode::User) {
            [[maybe_unused]] const int u = ::seteuid(0);
            [[maybe_unused]] const int g = ::setegid(0);
        }
        if (mode_ != Mode::Mount) SetModes(0755, 0644);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when the folder is read-only; otherwise why it could not be made so.
    const std::string& failure() const { return failure_; }

private:
    static constexpr uid_t kNobody = 65534;
    enum class Mode { None, Permissions, Mount, User };

    void SetModes(mode_t folder, mode_t files) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored))
            ::chmod(entry.path().c_str(), entry.is_directory() ? folder : files);
        ::chmod(folder_.c_str(), folder);
    }

    std::filesystem::path folder_;
    Mode mode_ = Mode::None;
    std::string failure_;
};

}  // namespace test_support
