#pragma once
// What every chart reader of another format must keep, whatever bytes it is given: a song or
// a one-line reason, never a crash; and a song it returns holds only notes the game can play,
// in no more charts than a song folder takes. Whatever the file's size, the messages stay short
// and few: names are cut, and a fault repeated a million times is one warning with its count.
#include <cstdlib>
#include <string_view>

#include "songs/SongManifest.h"
#include "songs/import/ImportedSong.h"

namespace fuzz_songs {

// A reason or a warning: a name, a quoted bit of the file and a number or two.
inline constexpr std::size_t kMaxMessageBytes = 1024;

inline void CheckImport(const songs::import::ImportRead& read) {
    using namespace songs::import;
    if (!read.song) {
        if (read.reason.empty() || read.reason.find('\n') != std::string::npos) std::abort();
        if (read.reason.size() > kMaxMessageBytes) std::abort();
        return;
    }
    if (read.song->charts.empty() || read.song->charts.size() > songs::kMaxCharts) std::abort();
    // Per chart a warning for each kind of dropped note and one for hold ends without a head,
    // plus the song's own few.
    if (read.song->warnings.size() > 8 * read.song->charts.size() + 4) std::abort();
    for (const std::string& warning : read.song->warnings)
        if (warning.size() > kMaxMessageBytes) std::abort();
    for (const ImportedChart& chart : read.song->charts) {
        if (chart.difficulty.size() > kMaxNameBytes) std::abort();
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
