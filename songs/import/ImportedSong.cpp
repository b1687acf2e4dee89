/*
 * Helpers for song importers: the first functions tidy names and numbers taken from chart text,
 * and SettleCharts is the last step that accepts or refuses the assembled song. It refuses times
 * out of range, puts the notes in time order and drops those before the music, leaving warnings
 * for what it changed.
 */
#include "songs/import/ImportedSong.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/NumberText.h"

namespace songs::import {

// The result is a view into the caller's text, so it must not outlive it.
std::string_view TrimSpace(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text.substr(0, 40)) out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    return out + (text.size() > 40 ? "...\"" : "\"");
}

std::string OneLineName(std::string_view text, std::size_t maxBytes) {
    text = TrimSpace(text);
    if (text.size() > maxBytes) {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;   // not inside a character
        text = text.substr(0, cut);
    }
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    // Trimmed a second time because the cut can leave a space at the end, and replaced control
    // characters may have become spaces at either end.
    return std::string(TrimSpace(out));
}

// The whole text must be the number, apart from spaces around it and a leading '+': " +120.5 "
// gives 120.5, while "120abc" gives nothing.
std::optional<double> ParseNumber(std::string_view text) {
    text = TrimSpace(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = engine::FromChars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Clamped before the cast, since converting a double that int cannot hold is undefined. The
// fraction is cut off: 174.9 gives 174.
int RecordBpm(double bpm) { return static_cast<int>(std::clamp(bpm, 0.0, 1e6)); }

ImportRead SettleCharts(ImportedSong song) {
    if (song.charts.empty()) return ImportRead::Refuse("no chart to import");
    for (ImportedChart& chart : song.charts) {
        auto& notes = chart.notes;
        // This check must come before the sort: the negated comparisons also catch NaN, which
        // would break the ordering the sort relies on.
        for (const ImportedNote& note : notes)
            if (!(std::abs(note.timeMs) <= kMaxSongMs) || !(note.lengthMs >= 0 && note.lengthMs <= kMaxSongMs))
                return ImportRead::Refuse(chart.difficulty + ": a note " + (std::abs(note.timeMs) <= kMaxSongMs ? "held" : "due") +
                                          " longer than a day from the music's start");
        // Stable, so notes due at the same time keep the order they arrived in.
        std::stable_sort(notes.begin(), notes.end(),
                         [](const ImportedNote& a, const ImportedNote& b) { return a.timeMs < b.timeMs; });
        // After the sort the early notes are all at the front: times -20, 0 and 500 drop one note
        // and keep the one at 0.
        const auto early = std::find_if(notes.begin(), notes.end(), [](const ImportedNote& n) { return n.timeMs >= 0; });
        if (const auto dropped = early - notes.begin(); dropped > 0) {
            song.warnings.push_back(chart.difficulty + ": dropped " + std::to_string(dropped) +
                                    " note(s) due before the music starts");
            notes.erase(notes.begin(), early);
        }
        if (notes.empty()) song.warnings.push_back(chart.difficulty + ": the chart has no notes");
    }
    return {std::move(song), {}};
}

}  // namespace songs::import
