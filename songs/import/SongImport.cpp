#include "songs/import/SongImport.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cmath>
#include <fstream>
#include <set>
#include <system_error>

#include "engine/DataFolder.h"
#include "engine/MusicFile.h"

#include "songs/SongFolder.h"
#include "songs/import/OsuReader.h"
#include "songs/import/SmReader.h"
#include "songs/import/SscReader.h"

namespace songs::import {

namespace fs = std::filesystem;

namespace {

using ojson = nlohmann::ordered_json;

// Sections only group the notes for a reader of the file; the game sorts them by time anyway.
constexpr std::size_t kNotesPerSection = 32;
// A title or an artist past this is cut (between characters): the list shows far less.
constexpr std::size_t kMaxTitleBytes = 200;

// Keeps three decimals: 1234.56789 becomes 1234.568.
double RoundMs(double ms) { return std::round(ms * 1000) / 1000; }

// Each note becomes an array of time, lane and length. 70 notes give sections of 32, 32 and 6; an
// empty chart gives an empty list.
std::string ChartJson(const ImportedSong& song, const ImportedChart& chart) {
    ojson sections = ojson::array();
    for (std::size_t i = 0; i < chart.notes.size(); i += kNotesPerSection) {
        ojson notes = ojson::array();
        for (std::size_t j = i; j < std::min(chart.notes.size(), i + kNotesPerSection); ++j) {
            const ImportedNote& note = chart.notes[j];
            notes.push_back({RoundMs(note.timeMs), note.lane, RoundMs(note.lengthMs)});
        }
        sections.push_back({{"mustHitSection", true}, {"sectionNotes", std::move(notes)}});
    }
    ojson root;
    root["song"] = {{"song", song.title}, {"needsVoices", false}, {"speed", kImportSpeed}, {"bpm", song.bpm},
                    {"notes", std::move(sections)}};
    // Names come from the source file and may not be valid UTF-8. With the default handler dump
    // would throw on them; replace writes a substitute character instead. The indent of -1 keeps
    // the JSON on one line.
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool WriteFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered data can fail as late as here, so the state is tested after the flush. A file that
    // did not open fails the same test.
    out.flush();
    return static_cast<bool>(out);
}

ImportRead ReadSource(const fs::path& source, std::string& reason) {
    const std::string extension = Lower(source.extension().string());
    if (extension != ".sm" && extension != ".ssc" && extension != ".osu")
        return ImportRead::Refuse("not a .sm, .ssc or .osu file");
    const auto text = ReadSmallFile(source, kMaxSourceBytes, reason);
    if (!text) return ImportRead::Refuse(reason);
    // Running out of memory while parsing becomes a refusal like any other; other exceptions pass
    // through.
    try {
        if (extension == ".sm") return ReadSm(*text);
        if (extension == ".ssc") return ReadSsc(*text);
        return ReadOsu(*text);
    } catch (const std::bad_alloc&) {
        return ImportRead::Refuse("out of memory");
    }
}

// One name per chart, unique without case; the file named after it. The names and files taken
// so far are kept in sets, so a name is found taken or free in a look-up, not a scan.
void NameCharts(const ImportedSong& song, SongManifest& manifest) {
    std::set<std::string> names, files{kManifestFile};
    for (const ImportedChart& chart : song.charts) {
        const std::string base = DisplayText(chart.difficulty, 30);
        std::string name = base;
        for (int n = 2; names.contains(Lower(name)) || files.contains(FileSlug(name, "chart") + ".json"); ++n)
            name = base + " " + std::to_string(n);
        names.insert(Lower(name));
        files.insert(FileSlug(name, "chart") + ".json");
        manifest.charts.push_back({name, FileSlug(name, "chart") + ".json"});
    }
}

// The music the chart names, as a file of the chart's own folder: a plain relative name without
// "..", which (after links) stays inside that folder and decodes as music. The chart is the
// player's, but it may come from anywhere, and a name like "/etc/shadow" or "../.ssh/id_rsa"
// would otherwise be copied into the song folder.
std::string FindMusic(const fs::path& chartFolder, const std::string& name, fs::path& music) {
    const std::string shown = "music " + DisplayText(name, 60);
    const fs::path named(name);
    if (named.is_absolute() || named.has_root_name() || named.has_root_directory())
        return shown + ": not in the chart's folder (an absolute path)";
    for (const fs::path& part : named)
        if (part == "..") return shown + ": not in the chart's folder (it climbs out with \"..\")";
    std::error_code error;
    const fs::path folder = fs::canonical(chartFolder.empty() ? fs::path(".") : chartFolder, error);
    if (error) return shown + ": the chart's folder cannot be read: " + error.message();
    if (std::string problem = CheckFile(folder / named, kMaxMusicBytes); !problem.empty()) return shown + ": " + problem;
    music = fs::canonical(folder / named, error);
    if (error) return shown + ": " + error.message();
    const auto [inside, rest] = std::mismatch(folder.begin(), folder.end(), music.begin(), music.end());
    if (inside != folder.end()) return shown + ": a link that leads out of the chart's folder";
    if (std::string problem = engine::CheckMusicFile(music); !problem.empty()) return shown + ": " + problem;
    return {};
}

// An import killed part way leaves its work folder ".<name>.import-<pid>" behind; once that
// process is gone, nothing will ever finish it.
bool AbandonedWork(const fs::path& entry) {
    const std::string name = entry.filename().string();
    const auto mark = name.rfind(".import-");
    if (!name.starts_with(".") || mark == std::string::npos) return false;
    const std::string digits = name.substr(mark + 8);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const auto pid = static_cast<pid_t>(std::stol(digits));
    if (pid <= 0 || pid == ::getpid()) return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A new folder for the song in `songsFolder`: its title's slug, then "-2", "-3", ...
fs::path FreeFolder(const fs::path& songsFolder, const std::string& slug) {
    std::error_code error;
    fs::path folder = songsFolder / slug;
    // symlink_status does not follow links, so a dangling link counts as taken. Nothing is created
    // here; ImportSong tests the name again.
    for (int n = 2; fs::exists(fs::symlink_status(folder, error)); ++n) folder = songsFolder / (slug + "-" + std::to_string(n));
    return folder;
}

// Copies the music through a checked descriptor (the file may have been swapped for a FIFO
// since it was looked at); the reason, naming both ends, when it cannot.
std::string CopyMusic(const fs::path& music, const fs::path& copy) {
    std::string reason;
    const int in = engine::OpenForReading(music, reason);
    if (in < 0) return "cannot copy the music " + music.string() + ": " + reason;
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        reason = std::strerror(errno);
        ::close(in);
        return "cannot copy the music into " + copy.parent_path().string() + ": " + reason;
    }
    char buffer[64 * 1024];
    std::uintmax_t total = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) reason = std::string("reading it: ") + std::strerror(errno);
            break;
        }
        if ((total += static_cast<std::uintmax_t>(got)) > kMaxMusicBytes) {
            reason = "it grew past " + std::to_string(kMaxMusicBytes / (1024 * 1024)) + " MiB while it was copied";
            break;
        }
        for (ssize_t done = 0; done < got && reason.empty();) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) reason = std::strerror(errno);
            else done += put;
        }
        if (!reason.empty()) break;
    }
    ::close(in);
    if (::close(out) != 0 && reason.empty()) reason = std::strerror(errno);
    if (!reason.empty()) return "cannot copy the music " + music.string() + " into " + copy.parent_path().string() + ": " + reason;
    return {};
}

// Writes the folder's files into `work`; the reason when one cannot be written. Every limit the
// game's readers hold the folder to is checked before the first file is written.
std::string WriteFolder(const fs::path& work, const ImportedSong& song, const SongManifest& manifest,
                        const fs::path& music, ImportOutcome& outcome, const fs::path& target) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < song.charts.size(); ++i) {
        texts.push_back(ChartJson(song, song.charts[i]));
        if (texts.back().size() > kMaxChartBytes)
            return "the chart " + manifest.charts[i].difficulty + " holds " + std::to_string(song.charts[i].notes.size()) +
                   " notes, more than the game plays in one chart (its file would be over " +
                   std::to_string(kMaxChartBytes / (1024 * 1024)) + " MiB, about 200,000 notes)";
    }
    const std::string manifestText = ManifestJson(manifest);
    if (manifestText.size() > kMaxManifestBytes)
        return std::string(kManifestFile) + " would be over " + std::to_string(kMaxManifestBytes / 1024) +
               " KiB: the title, artist or difficulty names are too long";
    for (std::size_t i = 0; i < song.charts.size(); ++i) {
        const ManifestChart& chart = manifest.charts[i];
        if (!WriteFile(work / chart.file, texts[i])) return "cannot write " + (target / chart.file).string();
        outcome.written.push_back((target / chart.file).string() + " (" + chart.difficulty + ", " +
                                  std::to_string(song.charts[i].notes.size()) + " notes)");
    }
    if (std::string problem = CopyMusic(music, work / manifest.music); !problem.empty()) return problem;
    outcome.written.push_back((target / manifest.music).string() + " (the music, from " + music.filename().string() + ")");
    if (!WriteFile(work / kManifestFile, manifestText)) return "cannot write " + (target / kManifestFile).string();
    outcome.written.push_back((target / kManifestFile).string());
    // What the game will make of it, before anyone can see it.
    const SongFolder check = ReadSongFolder(work);
    if (!check.Playable()) return "the written folder does not read back: " + check.problem;
    return {};
}

}  // namespace

ImportOutcome ImportSong(const fs::path& source, const std::optional<fs::path>& out, const fs::path& songsFolder) {
    ImportOutcome outcome;
    std::string reason;
    ImportRead read = ReadSource(source, reason);
    if (!read.song) {
        outcome.reason = read.reason;
        return outcome;
    }
    ImportedSong& song = *read.song;
    outcome.warnings = song.warnings;
    if (song.title.empty()) song.title = source.stem().string();
    song.title = OneLineName(song.title, kMaxTitleBytes);
    song.artist = OneLineName(song.artist, kMaxTitleBytes);
    if (song.music.empty()) {
        outcome.reason = "names no music file";
        return outcome;
    }
    fs::path music;
    if (std::string problem = FindMusic(source.parent_path(), song.music, music); !problem.empty()) {
        outcome.reason = problem;
        return outcome;
    }

    SongManifest manifest;
    manifest.title = song.title.empty() ? "song" : song.title;
    manifest.artist = song.artist;
    const std::string musicExtension = FileSlug(music.extension().string(), "");
    manifest.music = musicExtension.empty() ? "music" : "music." + musicExtension;
    NameCharts(song, manifest);

    if (out && out->empty()) {
        outcome.reason = "--out names no folder";
        return outcome;
    }
    std::error_code error;
    fs::path target = out ? *out : FreeFolder(songsFolder, FileSlug(song.title, "song"));
    if (target.filename().empty()) target = target.parent_path();   // "dir/" names "dir"
    if (fs::exists(fs::symlink_status(target, error))) {
        outcome.reason = target.string() + " already exists";
        return outcome;
    }
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(parent, error);
    RemoveAbandonedImports(parent);
    const fs::path work = parent / ("." + target.filename().string() + ".import-" + std::to_string(::getpid()));
    fs::remove_all(work, error);
    if (!fs::create_directory(work, error)) {
        outcome.reason = "cannot create a folder in " + parent.string() + ": " + error.message();
        return outcome;
    }
    if (std::string problem = WriteFolder(work, song, manifest, music, outcome, target); !problem.empty()) {
        fs::remove_all(work, error);
        outcome.written.clear();
        outcome.reason = problem;
        return outcome;
    }
    fs::rename(work, target, error);
    if (error) {
        fs::remove_all(work, error);
        outcome.written.clear();
        outcome.reason = "cannot move the song folder into place at " + target.string() + ": " + error.message();
        return outcome;
    }
    outcome.folder = target;
    return outcome;
}

void RemoveAbandonedImports(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_directory(typeError) || it->is_symlink(typeError) || !AbandonedWork(it->path())) continue;
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}

}  // namespace songs::import
