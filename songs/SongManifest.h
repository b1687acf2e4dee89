#pragma once
// song.json: what a song folder holds.
//
//   {"title": "Night Drive", "artist": "Me", "music": "music.ogg", "previewStart": 42.5,
//    "charts": [{"difficulty": "Hard", "file": "hard.json"}, ...]}
//
//   SongManifest            the file's values
//   ParseManifest           reads and checks the text (the reason when it cannot be used)
//   ManifestJson            the text of a manifest, as the importer writes it
//   IsPlainFileName         a name that stays inside its folder
//   DisplayText             any bytes as one short printable line of valid UTF-8
//   FileSlug                lower-case letters, digits and '-' for a file name
//
// "artist" and "previewStart" (seconds, 0 or more) may be missing. Every file named is a plain name in the song's own folder, and no
// two charts share a difficulty name (compared without case) or a file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace songs {

inline constexpr std::size_t kMaxCharts = 16;

struct ManifestChart {
    std::string difficulty;
    std::string file;
};

struct SongManifest {
    std::string title, artist, music;
    std::vector<ManifestChart> charts;
    std::optional<double> previewStart;   // seconds into the music where freeplay's preview plays

    // The chart named `name` (without case), or at that index; nothing when there is none.
    std::optional<std::size_t> FindChart(std::string_view name) const;
};

struct ManifestRead {
    std::optional<SongManifest> manifest;
    std::string reason;
};

ManifestRead ParseManifest(std::string_view text);
std::string ManifestJson(const SongManifest& manifest);

bool IsPlainFileName(std::string_view name);
std::string DisplayText(std::string_view text, std::size_t maxBytes = 80);
std::string FileSlug(std::string_view text, std::string_view fallback);
std::string Lower(std::string_view text);

}  // namespace songs
