// Any bytes through the chart reader: it must return a Song or a one-line reason, never crash,
// and a Song it returns must keep its promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gameplay/SongReader.h"

using namespace gameplay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SongReadResult result = SongReader::ParseSongData(text, "fuzz");
    if (!result) {
        if (result.reason.empty() || result.reason.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    const Song& song = *result.song;
    int mustClick = 0;
    for (std::size_t i = 0; i < song.notes.size(); ++i) {
        const Note& note = song.notes[i];
        if (i > 0 && song.notes[i - 1].time > note.time) std::abort();
        if (note.direct <= -4 || note.direct >= 4) std::abort();
        mustClick += note.mustClick ? 1 : 0;
    }
    if (mustClick != song.mustClickNote || song.notes.size() > SongReader::kMaxNotes) std::abort();
    return 0;
}
