/*
 * Turns a subfolder of the player's songs into a SongFolder, either playable or carrying the
 * reason it is not. ReadSongFolder goes from the cheap checks to the dear ones: the manifest, the
 * music, the chart sizes against a shared budget, and last the charts' contents, stopping at the
 * first problem. ListSongFolders runs it over the sorted paths with a single budget for them all.
 * Problems travel as plain strings, where empty means none, and file system errors are taken as
 * error codes and turned into such reasons or skipped.
 */
#include "songs/SongFolder.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include "engine/DataFolder.h"
#include "engine/MusicFile.h"
#include "gameplay/SongReader.h"

using namespace gameplay;

namespace songs {

namespace fs = std::filesystem;

namespace {

// Whole units, rounded down: 4194304 bytes gives "4 MiB", and 1535 bytes gives "1 KiB".
std::string SizeText(std::uintmax_t bytes) {
    return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MiB" : std::to_string(bytes / 1024) + " KiB";
}

// The size is checked before the parser sees the file, so an oversized chart is never loaded.
std::string ChartProblem(const fs::path& file) {
    if (std::string problem = CheckFile(file, kMaxChartBytes); !problem.empty()) return problem;
    const SongReadResult read = SongReader::ReadFromJsonFile(file);
    if (!read) return read.reason;
    if (!read.song->HasUsableSpeed()) return "its speed must be above 0";
    return {};
}

}  // namespace

std::string CheckFile(const fs::path& file, std::uintmax_t maxBytes) {
    std::error_code error;
    // status follows links, so a link to a regular file passes and a link to a pipe or a device
    // does not. The type is settled before the size is asked for, and nothing here opens the file.
    const fs::file_status status = fs::status(file, error);
    if (error || status.type() == fs::file_type::not_found) return "missing";
    if (status.type() != fs::file_type::regular) return "not a regular file";
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) return "cannot read its size";
    if (size == 0) return "empty";
    if (size > maxBytes) return "larger than " + SizeText(maxBytes);
    return {};
}

std::optional<std::string> ReadSmallFile(const fs::path& file, std::uintmax_t maxBytes, std::string& reason) {
    reason = CheckFile(file, maxBytes);
    if (!reason.empty()) return std::nullopt;
    // Opened again without waiting: the file may have been swapped since it was looked at, and a
    // file that grew past the limit since is still refused.
    auto text = engine::ReadFile(file, static_cast<std::size_t>(maxBytes), reason);
    // The reader's own wording of the limit is replaced, so a file that grew after the check gives
    // the same message as one that was too large from the start.
    if (!text && reason.starts_with("larger than")) reason = "larger than " + SizeText(maxBytes);
    return text;
}

std::string MusicProblem(const fs::path& folder, const std::string& music) {
    if (std::string problem = CheckFile(folder / music, kMaxMusicBytes); !problem.empty()) return problem;
    std::error_code error;
    // Both sides are resolved before they are compared, because the songs folder may itself be
    // reached through a link. A music.ogg that links to another file in the same folder passes;
    // one that links to ../other/music.ogg has a different parent and is refused.
    const fs::path inside = fs::canonical(folder, error);
    const fs::path file = error ? fs::path() : fs::canonical(folder / music, error);
    if (error) return error.message();
    if (file.parent_path() != inside) return "a link that leads out of the song's folder";
    return engine::CheckMusicFile(file);
}

SongFolder ReadSongFolder(const fs::path& folder, std::uintmax_t* chartBudget, Charts charts) {
    SongFolder song;
    song.path = folder;
    song.name = folder.filename().string();
    std::string reason;
    const auto text = ReadSmallFile(folder / kManifestFile, kMaxManifestBytes, reason);
    if (!text) {
        song.problem = std::string(kManifestFile) + ": " + reason;
        return song;
    }
    ManifestRead read = ParseManifest(*text);
    if (!read.manifest) {
        song.problem = read.reason;
        return song;
    }
    song.manifest = std::move(*read.manifest);
    if (std::string problem = MusicProblem(folder, song.manifest.music); !problem.empty()) {
        song.problem = "music " + DisplayText(song.manifest.music, 40) + ": " + problem;
        return song;
    }
    if (chartBudget) {
        std::uintmax_t bytes = 0;
        for (const ManifestChart& chart : song.manifest.charts) {
            std::error_code error;
            const auto size = fs::file_size(folder / chart.file, error);
            // On an error file_size returns the largest value there is, so it counts as 0 here and
            // the later check names the problem. Capping at one byte over the limit keeps a single
            // huge file from eating the whole budget, and with at most 16 charts the sum cannot
            // overflow.
            bytes += error ? 0 : std::min(size, kMaxChartBytes + 1);
        }
        // A refused folder takes nothing from the budget, so a smaller one after it may still fit.
        // With 10 MiB left, a 12 MiB folder is refused and a 3 MiB one after it leaves 7 MiB.
        if (bytes > *chartBudget) {
            song.problem = "not read: the songs folder holds more than " + SizeText(kMaxListedChartBytes) + " of charts";
            return song;
        }
        *chartBudget -= bytes;
    }
    if (charts == Charts::Later) {
        for (const ManifestChart& chart : song.manifest.charts)
            if (std::string problem = CheckFile(folder / chart.file, kMaxChartBytes); !problem.empty()) {
                song.problem = "chart " + DisplayText(chart.file, 40) + ": " + problem;
                return song;
            }
        // Cleared only when every chart file passed its check. A folder that already has a problem
        // keeps true, since no further check is due.
        song.chartsRead = false;
        return song;
    }
    song.problem = ChartsProblem(song);
    return song;
}

std::string ChartsProblem(const SongFolder& song) {
    for (const ManifestChart& chart : song.manifest.charts)
        if (std::string problem = ChartProblem(song.path / chart.file); !problem.empty())
            return "chart " + DisplayText(chart.file, 40) + ": " + DisplayText(problem, 100);
    return {};
}

std::vector<fs::path> SongFolderPaths(const fs::path& songsFolder) {
    // Every name is looked at, so the folders listed are the first by name, not whichever the
    // file system happens to hand over first; past a large bound the folder is not a player's.
    constexpr std::size_t kMaxNames = 100000;
    std::vector<fs::path> folders;
    std::error_code error;
    fs::directory_iterator it(songsFolder, fs::directory_options::skip_permission_denied, error);
    std::size_t seen = 0;
    // The loop ends quietly on an error, and the folders found up to then are still returned.
    // Plain files count towards the bound too, not just folders.
    for (; !error && it != fs::directory_iterator() && seen < kMaxNames; it.increment(error), ++seen) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) continue;
        if (it->path().filename().string().starts_with(".")) continue;   // the importer's work in progress
        folders.push_back(it->path());
    }
    // Sorting has to come before the cut below, or which folders survive would depend on the file
    // system's order.
    std::sort(folders.begin(), folders.end());
    if (folders.size() > kMaxFolders) {
        spdlog::warn("songs: more than {} folders in {}; the rest (by name) are not listed", kMaxFolders, songsFolder.string());
        folders.resize(kMaxFolders);
    }
    return folders;
}

std::vector<SongFolder> ListSongFolders(const fs::path& songsFolder, Charts charts) {
    const std::vector<fs::path> folders = SongFolderPaths(songsFolder);
    std::vector<SongFolder> songs;
    songs.reserve(folders.size());
    // One budget for the whole listing, spent in name order, so the folders late in the alphabet
    // are the ones left unread when it runs low.
    std::uintmax_t chartBudget = kMaxListedChartBytes;
    for (const fs::path& folder : folders) songs.push_back(ReadSongFolder(folder, &chartBudget, charts));
    return songs;
}

fs::path SongsFolderIn(const fs::path& dataFolder) { return dataFolder / "songs"; }

// Folder "Night Drive" with "Hard" gives "songs/Night Drive/hard-Score". Lower case keeps a score
// when only the case of the difficulty changes, and ParseManifest refuses two names that differ
// only by case, so charts of one folder do not share a key. Renaming the folder changes the key.
std::string ScoreKey(const SongFolder& folder, std::string_view difficulty) {
    return std::string(kScoreKeyPrefix) + folder.name + "/" + Lower(difficulty) + "-Score";
}

// The index must be one of the manifest's charts, such as FindChart returns; at() throws
// std::out_of_range for any other.
gameplay::PlayerSongChoice ChoiceFor(const SongFolder& folder, std::size_t chart) {
    const ManifestChart& picked = folder.manifest.charts.at(chart);
    return {.title = folder.manifest.title,
            .difficulty = picked.difficulty,
            .chartFile = folder.path / picked.file,
            .musicFile = folder.path / folder.manifest.music,
            .scoreKey = ScoreKey(folder, picked.difficulty)};
}

}  // namespace songs
