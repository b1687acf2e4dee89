#pragma once
// The song a play loads when it is one of the player's own (a folder of songs/ in the data
// folder) rather than the catalogue's: where the play screen takes its chart, its music and
// its best-score key from. Set by the freeplay list's own-songs section and by
// `arrowfall play --song-dir`; while it is set the play reports no level and shows no ad.
//
//   PlayerSongChoice     one chart of one folder, ready to play
//   PlayerSongPlay       how the last such play ended, for the list to show
//   PlayerSongSelection  both, kept by the engine across scene changes
#include <filesystem>
#include <optional>
#include <string>

#include "engine/Engine.h"

namespace gameplay {

struct PlayerSongChoice {
    std::string title;
    std::string difficulty;
    std::filesystem::path chartFile;
    std::filesystem::path musicFile;
    std::string scoreKey;
};

struct PlayerSongPlay {
    std::string title, difficulty;
    bool won = false;
    int score = 0;
};

struct PlayerSongSelection : engine::IEngineExtension {
    explicit PlayerSongSelection(engine::Engine&) {}
    std::optional<PlayerSongChoice> song;
    std::optional<PlayerSongPlay> lastPlay;
};

inline PlayerSongSelection& PlayerSongsOf(engine::Engine& engine) { return engine.Extension<PlayerSongSelection>(); }
// The player's song this play runs, or null for a catalogue song.
inline const PlayerSongChoice* PlayerSongOf(engine::Engine& engine) {
    const auto* selection = engine.FindExtension<PlayerSongSelection>();
    return selection && selection->song ? &*selection->song : nullptr;
}

}  // namespace gameplay
