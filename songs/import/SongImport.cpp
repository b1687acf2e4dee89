/*
 * Turns one source chart file into a song folder: ImportSong reads it, checks the music, names the
 * charts, writes everything into a hidden work folder and renames that into place. Nothing is
 * created on disk until the source, the music and the target name have passed. ImportedSong
 * carries the notes and SongManifest the file names, with charts at equal indexes belonging
 * together, so neither list may be reordered alone. When writing or renaming fails, the work
 * folder is removed again.
 */
#include "songs/import/SongImport.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <system_error>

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

// The manifest shares the folder, so its name is reserved too: a chart file of that name would be
// overwritten when the manifest is written last.
bool FileTaken(const SongManifest& manifest, const std::string& file) {
    if (file == kManifestFile) return true;
    for (const ManifestChart& chart : manifest.charts)
        if (chart.file == file) return true;
    return false;
}

// One name per chart, unique without case; the file named after it.
void NameCharts(const ImportedSong& song, SongManifest& manifest) {
    for (const ImportedChart& chart : song.charts) {
        const std::string base = DisplayText(chart.difficulty, 30);
        std::string name = base;
        // Two different names can still share a slug, so the file is tested as well as the name.
        // Two charts called "Hard" become "Hard" and "Hard 2".
        for (int n = 2; manifest.FindChart(name) || FileTaken(manifest, FileSlug(name, "chart") + ".json"); ++n)
            name = base + " " + std::to_string(n);
        manifest.charts.push_back({name, FileSlug(name, "chart") + ".json"});
    }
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

// Writes the folder's files into `work`; the reason when one cannot be written.
std::string WriteFolder(const fs::path& work, const ImportedSong& song, const SongManifest& manifest,
                        const fs::path& music, ImportOutcome& outcome, const fs::path& target) {
    std::error_code error;
    for (std::size_t i = 0; i < song.charts.size(); ++i) {
        const ManifestChart& chart = manifest.charts[i];
        if (!WriteFile(work / chart.file, ChartJson(song, song.charts[i]))) return "cannot write " + chart.file;
        // Reported under target, where the file will be after the rename; ImportSong clears the
        // list when a later step fails.
        outcome.written.push_back((target / chart.file).string() + " (" + chart.difficulty + ", " +
                                  std::to_string(song.charts[i].notes.size()) + " notes)");
    }
    if (!fs::copy_file(music, work / manifest.music, error)) return "cannot copy the music: " + error.message();
    outcome.written.push_back((target / manifest.music).string() + " (the music, from " + music.filename().string() + ")");
    if (!WriteFile(work / kManifestFile, ManifestJson(manifest))) return std::string("cannot write ") + kManifestFile;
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
    // Copied now, so the warnings are reported even when a later step fails.
    outcome.warnings = song.warnings;
    if (song.title.empty()) song.title = source.stem().string();
    if (song.music.empty()) {
        outcome.reason = "names no music file";
        return outcome;
    }
    const fs::path music = source.parent_path() / song.music;
    if (std::string problem = CheckFile(music, kMaxMusicBytes); !problem.empty()) {
        outcome.reason = "music " + DisplayText(song.music, 60) + ": " + problem;
        return outcome;
    }

    SongManifest manifest;
    manifest.title = song.title;
    manifest.artist = song.artist;
    // The copy is called "music" plus an extension made from the source's, whatever the source
    // called the file, so the manifest never repeats a path from it.
    const std::string musicExtension = FileSlug(music.extension().string(), "");
    manifest.music = musicExtension.empty() ? "music" : "music." + musicExtension;
    NameCharts(song, manifest);

    std::error_code error;
    fs::path target = out ? *out : FreeFolder(songsFolder, FileSlug(song.title, "song"));
    if (target.filename().empty()) target = target.parent_path();   // "dir/" names "dir"
    if (fs::exists(fs::symlink_status(target, error))) {
        outcome.reason = target.string() + " already exists";
        return outcome;
    }
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The error is not tested here: without the parent, create_directory below fails and reports
    // it.
    fs::create_directories(parent, error);
    // Placed beside the target so that the rename stays within one folder. The process id keeps
    // two imports running at once apart, and remove_all clears a leftover of the same name.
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
    // The song appears under its final name only here, complete and already read back, so a
    // half-written folder never shows there.
    fs::rename(work, target, error);
    if (error) {
        fs::remove_all(work, error);
        outcome.written.clear();
        outcome.reason = "cannot move the song folder into place at " + target.string();
        return outcome;
    }
    // Set only on success, so an unset folder goes with a filled reason.
    outcome.folder = target;
    return outcome;
}

}  // namespace songs::import
