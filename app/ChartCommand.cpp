// `arrowfall chart FILE [--json]`: reads a chart with the game's own reader and prints what the
// play screen would get, so a chart can be checked without starting a play.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "app/Commands.h"
#include "gameplay/ChartRating.h"
#include "gameplay/SongReader.h"

using namespace gameplay;

namespace {

// The reference screen height the timing values are shown for (a 768 x 1366 screen).
constexpr float kReferenceHeight = 1366.0f;

// The shortest text that reads back as the same float.
std::string FloatText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// JSON text for a float: its single-precision digits (not the float widened to double, which
// would print 2.4 as 2.4000000953674316); non-finite values have no JSON form and print null.
std::string FloatJson(float value) { return std::isfinite(value) ? FloatText(value) : "null"; }

// Writes `text` as a JSON string straight to `out`: a title can be most of a large file, and
// building the escaped copy first would double what the command holds. The reader has already
// checked that the text is valid UTF-8.
void PrintQuoted(std::FILE* out, std::string_view text) {
    std::fputc('"', out);
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            std::fputc('\\', out);
            std::fputc(c, out);
        } else if (u < 0x20) {
            std::fprintf(out, "\\u%04x", u);
        } else {
            std::fputc(c, out);
        }
    }
    std::fputc('"', out);
}

// "noteList": every note in the reader's (time) order, one object each, written as it goes: a
// chart may hold a million notes. The lane is the note's `direct` as the reader gives it and
// `player` is its must-click flag, the same two values the play screen spawns the note from.
void PrintNoteList(std::FILE* out, const Song& song) {
    std::fputs("\"noteList\":[", out);
    for (std::size_t i = 0; i < song.notes.size(); ++i) {
        const Note& note = song.notes[i];
        std::fprintf(out, "%s{\"time\":%s,\"lane\":%d,\"length\":%s,\"player\":%s}", i ? "," : "",
                     FloatJson(note.time).c_str(), note.direct, FloatJson(note.length).c_str(),
                     note.mustClick ? "true" : "false");
    }
    std::fputc(']', out);
}

int RunChart(const std::string& file, bool asJson) {
    const SongReadResult result = SongReader::ReadFromJsonFile(file);
    if (!result) {
        // One line, whatever bytes the file name holds.
        std::string message = result.Message();
        for (char& c : message)
            if (static_cast<unsigned char>(c) < 0x20) c = '?';
        std::fprintf(stderr, "error: %s\n", message.c_str());
        return 2;
    }
    const Song& song = *result.song;
    const float moveDuration = song.GetMoveDuration();
    const float speedPerMs = song.GetSpeedOnMilisecond(kReferenceHeight);
    const float musicStartDelay = song.GetTimeStartPlayMusic(kReferenceHeight);
    if (asJson) {
        std::fputs("{\"song\":", stdout);
        PrintQuoted(stdout, song.song);
        std::printf(",\"needsVoices\":%s,\"speed\":%s,\"bpm\":%d,\"mustClickNote\":%d,\"notes\":%zu,"
                    "\"moveDuration\":%s,\"speedPerMs\":%s,\"musicStartDelay\":%s,\"difficultyRating\":%s,",
                    song.needsVoices ? "true" : "false", FloatJson(song.speed).c_str(), song.bpm,
                    song.mustClickNote, song.notes.size(), FloatJson(moveDuration).c_str(),
                    FloatJson(speedPerMs).c_str(), FloatJson(musicStartDelay).c_str(),
                    FloatJson(DifficultyRating(song.notes)).c_str());
        PrintNoteList(stdout, song);
        std::fputs("}\n", stdout);
        return 0;
    }
    std::fputs("song: ", stdout);
    PrintQuoted(stdout, song.song);
    std::printf("\nneedsVoices: %s\n", song.needsVoices ? "true" : "false");
    std::printf("speed: %s\n", FloatText(song.speed).c_str());
    std::printf("bpm: %d\n", song.bpm);
    std::printf("mustClickNote: %d\n", song.mustClickNote);
    std::printf("notes: %zu\n", song.notes.size());
    std::printf("timing for H = %s:\n", FloatText(kReferenceHeight).c_str());
    std::printf("  moveDuration: %s s\n", FloatText(moveDuration).c_str());
    std::printf("  speedPerMs: %s units/ms\n", FloatText(speedPerMs).c_str());
    std::printf("  musicStartDelay: %s s\n", FloatText(musicStartDelay).c_str());
    return 0;
}

}  // namespace

void app::AddChartCommand(CLI::App& cli, CommandRun& run) {
    auto* command = cli.add_subcommand("chart", "Read a chart file and print its values");
    auto file = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    command->add_option("FILE", *file, "the chart (JSON text)")->required();
    command->add_flag("--json", *asJson, "print one JSON object instead of lines");
    command->callback([&run, file, asJson] { run = [file, asJson] { return RunChart(*file, *asJson); }; });
}
