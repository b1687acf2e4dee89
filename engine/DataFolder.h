#pragma once
// The player's data folder and the only safe way to replace a file in it.
//
//   DataFolder::Resolve     --data-dir, else $XDG_DATA_HOME/<app>, else ~/.local/share/<app>
//   DataFolder              the resolved folder, created on demand
//   WriteFileAtomically     replace a file so a crash or a full disk never leaves half of it
//   ReadFile                a whole file, or nothing
//
// Everything the game keeps between runs (the preference store, queued messages, event logs,
// settings) lives in this one folder.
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
// other failures are).
std::optional<std::string> ReadFile(const std::filesystem::path& file);

}  // namespace engine
