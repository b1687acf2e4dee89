#pragma once
// The catalogue as the game names it (GameConfig), with each song's decoded music and its four
// charts read by the game's own chart reader. Decoding every song takes a few seconds, so the
// set is built once and shared by the tests of this binary.
#include <map>
#include <string>
#include <vector>

#include "gameplay/SongReader.h"
#include "state/GameConfig.h"
#include "tests/content/ContentFiles.h"

namespace content_test {

struct SongFiles {
    int week = 0, song = 0;
    std::string title;
    std::filesystem::path music;
    std::optional<Decoded> audio;
    std::vector<std::filesystem::path> charts;    // in ListMode order
    std::vector<gameplay::SongReadResult> read;             // in ListMode order
};

inline std::filesystem::path resourceFile(const std::string& resourcePath, const char* extension) {
    return resourceRoot() / (resourcePath + extension);
}

inline const std::vector<SongFiles>& allSongs() {
    static const std::vector<SongFiles> songs = [] {
        std::vector<SongFiles> out;
        for (std::size_t w = 0; w < state::GameConfig::ListSong.size(); ++w)
            for (std::size_t s = 0; s < state::GameConfig::ListSong[w].size(); ++s) {
                SongFiles f;
                f.week = static_cast<int>(w);
                f.song = static_cast<int>(s);
                f.title = state::GameConfig::ListSong[w][s];
                f.music = resourceFile(state::GameConfig::MusicClipResource(f.title), ".ogg");
                f.audio = decodeOgg(f.music);
                for (const auto& mode : state::GameConfig::ListMode) {
                    f.charts.push_back(resourceFile(state::GameConfig::ChartResource(f.title, mode), ".json"));
                    f.read.push_back(gameplay::SongReader::ReadFromJsonFile(f.charts.back()));
                }
                out.push_back(std::move(f));
            }
        return out;
    }();
    return songs;
}

}  // namespace content_test
