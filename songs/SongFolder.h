#pragma once
// The players' own songs: the folder "songs/" in the data folder, one song per subfolder.
//
//   SongFolder           one subfolder as read: its song.json, or why it cannot be played
//   ReadSongFolder       reads and checks one folder (song.json, the music, every chart)
//   ChartsProblem        the charts' part of that check, for a folder read with Charts::Later
//   ListSongFolders      every subfolder of songs/, in name order, at most kMaxFolders (the first by name)
//   SongFolderPaths      the same folders, unread
//   SongsFolderIn        <data folder>/songs
//   ScoreKey             the stored key of a chart's best score
//   ChoiceFor            what the play screen needs to play one chart of a folder
//   CheckFile            a regular file no larger than a limit (the reason when it is not)
//   MusicProblem         why a folder's music cannot be played: not a file of the folder, or not music
//
// Nothing in songs/ is trusted: every file is looked at before it is opened (a pipe or a
// device is never opened), every size is bounded, and a folder that fails any check is listed
// with its reason instead of being played. Best scores live under "songs/<folder>/<difficulty>
// -Score": no catalogue title holds a '/', so these keys never meet the catalogue's.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gameplay/SongChoice.h"
#include "songs/SongManifest.h"

namespace songs {

inline constexpr std::uintmax_t kMaxManifestBytes = 64 * 1024;
inline constexpr std::uintmax_t kMaxChartBytes = 4 * 1024 * 1024;   // some 200 000 notes
// All the charts one listing reads: opening the list never waits on gigabytes of charts.
inline constexpr std::uintmax_t kMaxListedChartBytes = 128 * 1024 * 1024;
inline constexpr std::uintmax_t kMaxMusicBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxFolders = 200;
inline constexpr const char* kManifestFile = "song.json";
inline constexpr const char* kScoreKeyPrefix = "songs/";

struct SongFolder {
    std::filesystem::path path;
    std::string name;          // the folder's own name, as the file system has it
    SongManifest manifest;     // complete when `problem` is empty
    std::string problem;       // why the song cannot be played; empty when it can
    bool chartsRead = true;    // false: read with Charts::Later, the charts' checks still to come

    bool Playable() const { return problem.empty(); }
    std::string DisplayName() const { return DisplayText(Playable() ? manifest.title : name); }
};

// Charts::Later leaves the charts' contents unread (their files are looked at, not parsed): the
// list draws at once from song.json, and ChartsProblem, off the main thread, says the rest.
enum class Charts { Now, Later };

// `chartBudget`, when given, is the chart bytes left to read; it shrinks by what this read
// takes, and a folder whose charts would overdraw it is listed unread.
SongFolder ReadSongFolder(const std::filesystem::path& folder, std::uintmax_t* chartBudget = nullptr,
                          Charts charts = Charts::Now);
std::vector<SongFolder> ListSongFolders(const std::filesystem::path& songsFolder, Charts charts = Charts::Now);
// Why one of the folder's charts cannot be played; empty when all can. Reads only files, so it
// may run on any thread.
std::string ChartsProblem(const SongFolder& folder);
// The folders ListSongFolders reads, in name order: the first kMaxFolders by name.
std::vector<std::filesystem::path> SongFolderPaths(const std::filesystem::path& songsFolder);
std::filesystem::path SongsFolderIn(const std::filesystem::path& dataFolder);

std::string ScoreKey(const SongFolder& folder, std::string_view difficulty);
gameplay::PlayerSongChoice ChoiceFor(const SongFolder& folder, std::size_t chart);

// Empty when `file` is a regular file (after links) of 1 to `maxBytes` bytes.
std::string CheckFile(const std::filesystem::path& file, std::uintmax_t maxBytes);
// Empty when `music` names a file of `folder` itself (after links) that decodes as music.
std::string MusicProblem(const std::filesystem::path& folder, const std::string& music);
// The file's bytes after CheckFile; nothing (and the reason) when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& reason);

}  // namespace songs
