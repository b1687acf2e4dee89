#pragma once
// What a chart reader of another format hands to the importer: the song's names, its music
// file, and per source difficulty the notes in milliseconds on the music's clock.
//
//   ImportedNote / ImportedChart / ImportedSong    the song as read
//   ImportRead                                     the song, or the reason the file was refused
//   ParseNumber                                    a decimal number, whatever the locale
//   SettleCharts                                   the last step every reader shares
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace songs::import {

struct ImportedNote {
    double timeMs = 0;
    int lane = 0;           // 0 left, 1 down, 2 up, 3 right
    double lengthMs = 0;    // 0 for a tap
};

struct ImportedChart {
    std::string difficulty;   // the source's name for it ("Hard", "Challenge", ...)
    std::vector<ImportedNote> notes;
};

struct ImportedSong {
    std::string title, artist;
    std::string music;   // as the source names it, relative to the source file's folder
    int bpm = 0;         // the first tempo, for the chart's record
    std::vector<ImportedChart> charts;
    std::vector<std::string> warnings;
};

struct ImportRead {
    std::optional<ImportedSong> song;
    std::string reason;   // why the file was refused; empty on success

    static ImportRead Refuse(std::string why) { return {std::nullopt, std::move(why)}; }
};

// No file of ours holds more notes than the game's own reader takes.
inline constexpr std::size_t kMaxImportedNotes = std::size_t{1} << 20;

// No song runs longer than a day; a time beyond that is a broken file, not a long song.
inline constexpr double kMaxSongMs = 24.0 * 3600 * 1000;

// The chart record's whole-number tempo, kept in range whatever the source wrote.
int RecordBpm(double bpm);

// A decimal number with optional sign and surrounding white space; nothing else around it.
std::optional<double> ParseNumber(std::string_view text);
std::string_view TrimSpace(std::string_view text);
// Source text inside a message: quoted, at most 40 bytes, control characters as '?'.
std::string Quoted(std::string_view text);
// A name from the source (a difficulty, a title) as one trimmed line of at most `maxBytes`
// (cut between characters): control characters become spaces. Names go into every message
// about their chart, so an unbounded one would multiply.
inline constexpr std::size_t kMaxNameBytes = 64;
std::string OneLineName(std::string_view text, std::size_t maxBytes = kMaxNameBytes);

// Sorts every chart's notes by time and drops the notes the music never reaches (before 0 ms),
// with a warning; refuses a song without charts or with a note past kMaxSongMs. Each reader ends with this.
ImportRead SettleCharts(ImportedSong song);

}  // namespace songs::import
