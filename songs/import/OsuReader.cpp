/*
 * Reads a beatmap line by line, switching on the current [section], and turns it into a song with
 * one chart. The metadata keys are only collected during the pass and judged after it, so sections
 * may come in any order. Timing points and hit objects are parsed on the spot, and a malformed one
 * refuses the file with its line number. After the pass the mode, key count and tempo are checked
 * in that order, then SettleCharts sorts and prunes the notes.
 */
#include "songs/import/OsuReader.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace songs::import {

namespace {

constexpr int kKeys = 4;
constexpr int kTapBit = 1;
constexpr int kHoldBit = 128;

// Empty pieces are kept and there is always at least one part, so field positions hold and [0] is
// valid: "a,,b" gives three parts. The parts are views into text.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(TrimSpace(text.substr(0, at)));
        if (at == text.npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Accepts "5.0" as well as "5". The 1e9 bound keeps the cast inside int.
std::optional<int> WholeNumber(std::string_view text) {
    const auto value = ParseNumber(text);
    if (!value || *value != std::floor(*value) || std::abs(*value) > 1e9) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

ImportRead ReadOsu(std::string_view text) {
    // A byte order mark would otherwise hide the header that has to open the first line with
    // content.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    ImportedSong song;
    ImportedChart chart;
    std::map<std::string, std::string, std::less<>> keys;   // "Section.Key" -> value
    std::string section;
    double firstBeatLength = 0;
    int line = 0;
    bool sawHeader = false;
    int otherObjects = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view raw = TrimSpace(text.substr(0, end));
        text = end == text.npos ? std::string_view{} : text.substr(end + 1);
        ++line;
        const std::string at = "line " + std::to_string(line) + ": ";
        if (raw.empty() || raw.starts_with("//")) continue;
        if (!sawHeader) {
            if (!raw.starts_with("osu file format v")) return ImportRead::Refuse("not a .osu beatmap (no \"osu file format\" line)");
            sawHeader = true;
            continue;
        }
        // Both tests can only hold for two or more characters, so the length below never wraps.
        if (raw.front() == '[' && raw.back() == ']') {
            section = std::string(raw.substr(1, raw.size() - 2));
            continue;
        }
        if (section == "General" || section == "Metadata" || section == "Difficulty") {
            // Only the first colon splits, so a title may hold colons itself. A repeated key keeps
            // the last value.
            const auto colon = raw.find(':');
            if (colon == raw.npos) continue;
            keys[section + "." + std::string(TrimSpace(raw.substr(0, colon)))] = std::string(TrimSpace(raw.substr(colon + 1)));
        } else if (section == "TimingPoints") {
            const auto fields = Split(raw, ',');
            const auto refuse = [&] { return ImportRead::Refuse(at + "a timing point needs a time and a beat length"); };
            if (fields.size() < 2) return refuse();
            const auto time = ParseNumber(fields[0]);
            const auto beatLength = ParseNumber(fields[1]);
            if (!time || !beatLength) return refuse();
            // Lines too short to hold the seventh field count as uninherited. Only the first
            // uninherited beat length is kept, 0 meaning none so far, which is why 0 itself must
            // be refused.
            const bool uninherited = fields.size() < 7 || fields[6] != "0";
            if (uninherited && firstBeatLength == 0) {
                if (!(*beatLength > 0)) return ImportRead::Refuse(at + "a beat length must be above 0");
                firstBeatLength = *beatLength;
            }
        } else if (section == "HitObjects") {
            const auto fields = Split(raw, ',');
            const auto refuse = [&] { return ImportRead::Refuse(at + "a hit object needs x, y, time, type and hit sound"); };
            if (fields.size() < 5) return refuse();
            const auto x = ParseNumber(fields[0]);
            const auto time = ParseNumber(fields[2]);
            const auto type = WholeNumber(fields[3]);
            if (!x || !time || !type) return refuse();
            if (chart.notes.size() >= kMaxImportedNotes)
                return ImportRead::Refuse("more than " + std::to_string(kMaxImportedNotes) + " notes");
            // The four lanes are 128 units wide: x 64 gives 0, 192 gives 1, 448 gives 3. Clamping
            // keeps x 512 in lane 3 and negative x in lane 0, and comes before the cast so that a
            // huge x fits int.
            const int lane = static_cast<int>(std::clamp(std::floor(*x * kKeys / 512), 0.0, kKeys - 1.0));
            // Tested before the tap bit, so an object with both is a hold.
            if (*type & kHoldBit) {
                // The end time is the first ':' part of the sixth field: "1500:0:0:0:" with a
                // start of 1200 gives a length of 300 ms.
                const auto endTime = fields.size() >= 6 ? ParseNumber(Split(fields[5], ':')[0]) : std::nullopt;
                if (!endTime) return ImportRead::Refuse(at + "a hold without an end time");
                if (*endTime < *time) return ImportRead::Refuse(at + "a hold that ends before it starts");
                chart.notes.push_back({*time, lane, *endTime - *time});
            } else if (*type & kTapBit) {
                chart.notes.push_back({*time, lane, 0});
            } else {
                ++otherObjects;
            }
        }
    }
    if (!sawHeader) return ImportRead::Refuse("not a .osu beatmap (the file is empty)");
    // A missing key reads as empty, so the checks below treat absent and blank alike.
    const auto value = [&](std::string_view key) -> std::string {
        const auto found = keys.find(key);
        return found == keys.end() ? std::string{} : found->second;
    };
    if (value("General.Mode") != "3")
        return ImportRead::Refuse("not a four-key chart: Mode is " +
                                  (value("General.Mode").empty() ? std::string("missing") : OneLineName(value("General.Mode")).substr(0, 20)) +
                                  ", only Mode 3 can be imported");
    const auto columns = ParseNumber(value("Difficulty.CircleSize"));
    if (!columns) return ImportRead::Refuse("no key count (CircleSize) in [Difficulty]");
    if (*columns != kKeys)
        return ImportRead::Refuse("a " + OneLineName(value("Difficulty.CircleSize")).substr(0, 20) +
                                  "-key chart: only 4-key charts can be imported");
    if (firstBeatLength == 0) return ImportRead::Refuse("no uninherited timing point: the tempo is unknown");
    song.title = value("Metadata.Title");
    song.artist = value("Metadata.Artist");
    song.music = value("General.AudioFilename");
    // The beat length is milliseconds per beat: 400 gives 150 bpm.
    song.bpm = RecordBpm(60000.0 / firstBeatLength);
    chart.difficulty = OneLineName(value("Metadata.Version"));
    if (chart.difficulty.empty()) chart.difficulty = "Normal";
    // Built before the chart is moved into the song, because it uses the chart's name.
    if (otherObjects > 0)
        song.warnings.push_back(chart.difficulty + ": dropped " + std::to_string(otherObjects) +
                                " hit object(s) that are neither taps nor holds");
    song.charts.push_back(std::move(chart));
    return SettleCharts(std::move(song));
}

}  // namespace songs::import
