#pragma once
// ImportSong: a chart file of another format (.sm, .ssc, .osu) made into a song folder that
// the game lists and plays: song.json, one chart of the game's own format per source
// difficulty (named after it in lower case: hard.json, challenge.json), and the music copied
// beside them as music.<ext>. Every note becomes a player's note.
//
// The folder appears whole or not at all: everything is written into a hidden folder beside
// the target, read back with the game's own readers, and only then renamed into place. A
// refused source leaves nothing behind, and the work of an import that was killed is removed
// by the next one.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace songs::import {

struct ImportOutcome {
    std::string reason;                         // why the import was refused; empty on success
    std::filesystem::path folder;               // the song folder written
    std::vector<std::string> written;           // one line per file, for the player
    std::vector<std::string> warnings;

    explicit operator bool() const { return reason.empty(); }
};

// The chart "speed" of imported charts: a note's travel takes about 1.4 s.
inline constexpr float kImportSpeed = 24;
inline constexpr std::uintmax_t kMaxSourceBytes = 16 * 1024 * 1024;

// `out` is the song folder to create (it must not exist); without it, a new folder named
// after the song inside `songsFolder`.
ImportOutcome ImportSong(const std::filesystem::path& source, const std::optional<std::filesystem::path>& out,
                         const std::filesystem::path& songsFolder);

// Removes from `folder` the work folders of imports whose process is gone (killed part way);
// an import in progress keeps its own. Each import does this in the folder it writes into, and
// the game in songs/ when it starts.
void RemoveAbandonedImports(const std::filesystem::path& folder);

}  // namespace songs::import
