#pragma once
// SongReader: turns a chart's JSON text into a Song.
//
//   SongReader::ParseSongData(text, source)   read a chart from its text
//   SongReader::ReadFromJsonFile(path)        read a chart file from disk
//   SongReadResult                            the Song, or the file and the reason it failed
//
// A read fails as a whole, with no partly filled Song, when the text is not JSON, its top level
// is not an object, "song"."speed" is missing or not a decimal number, or the chart holds more
// than kMaxNotes notes. Every other missing, null or ill-typed value reads as its default.
//
// The reader never builds a JSON tree: it reads the text in one pass and keeps only the Song,
// so a hostile file (deep nesting, huge numbers, invalid UTF-8, hundreds of megabytes) costs
// no more memory than the Song itself plus the longest single string in the text.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gameplay/Song.h"

namespace gameplay {

struct SongReadResult {
    std::optional<Song> song;   // set exactly when the read succeeded
    std::string file;           // the file (or resource) name given by the caller
    std::string reason;         // why the read failed; empty on success

    explicit operator bool() const { return song.has_value(); }
    std::string Message() const { return file + ": " + reason; }
};

class SongReader {
public:
    // A real chart holds a few thousand notes; this bound keeps a file made of millions of tiny
    // entries ("0,0,0,...") from growing the note list to many times the file's size.
    static constexpr std::size_t kMaxNotes = std::size_t{1} << 20;

    // `source` names the text in messages (a file name or a resource path).
    static SongReadResult ParseSongData(std::string_view text, std::string_view source);

    // Streams the file, so its size does not add to the memory a read costs.
    static SongReadResult ReadFromJsonFile(const std::filesystem::path& path);

    SongReader() = delete;
};

}  // namespace gameplay
