#pragma once
// What every chart reader of another format must keep, whatever bytes it is given: a song or
// a one-line reason, never a crash; and a song it returns holds only notes the game can play.
#include <cstdlib>
#include <string_view>

#include "songs/import/ImportedSong.h"

namespace fuzz_songs {

inline void CheckImport(const songs::import::ImportRead& read) {
    using namespace songs::import;
    if (!read.song) {
        if (read.reason.empty() || read.reason.find('\n') != std::string::npos) std::abort();
        return;
    }
    if (read.song->charts.empty()) std::abort();
    for (const ImportedChart& chart : read.song->charts) {
        if (chart.notes.size() > kMaxImportedNotes) std::abort();
        for (std::size_t i = 0; i < chart.notes.size(); ++i) {
            const ImportedNote& note = chart.notes[i];
            if (note.lane < 0 || note.lane > 3) std::abort();
            if (!(note.timeMs >= 0 && note.timeMs <= kMaxSongMs)) std::abort();
            if (!(note.lengthMs >= 0 && note.lengthMs <= kMaxSongMs)) std::abort();
            if (i > 0 && chart.notes[i - 1].timeMs > note.timeMs) std::abort();
        }
    }
}

}  // namespace fuzz_songs
