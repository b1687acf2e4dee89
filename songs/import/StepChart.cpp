/*
 * Turns timing tags and rows of note characters into notes in milliseconds. Timing is filled tag
 * by tag, a chart's own is laid over its song's where the format allows that, and the result
 * becomes a timeline from beats to time. Only then can rows be decoded, since every note is placed
 * through that timeline. Errors travel in `reason`, which callers pass in empty, while notes
 * dropped without refusing the file are counted and become warnings.
 */
#include "songs/import/StepChart.h"

#include "songs/SongManifest.h"

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>

namespace songs::import {

namespace {

// "beat=value,beat=value,..." with white space anywhere and an optional trailing comma.
template <typename Pair>
bool ReadPairs(std::string_view list, std::vector<Pair>& out, const char* tag, std::string& reason) {
    // A repeated tag replaces the earlier list instead of adding to it.
    out.clear();
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view entry = TrimSpace(list.substr(0, comma));
        list = comma == list.npos ? std::string_view{} : list.substr(comma + 1);
        if (entry.empty()) continue;
        const auto equals = entry.find('=');
        // The test for a missing '=' guards both halves: without it "12" would pass as beat 12
        // with value 12, since `npos` takes the whole entry and `npos + 1` wraps to 0.
        const auto beat = equals == entry.npos ? std::nullopt : ParseNumber(entry.substr(0, equals));
        const auto value = equals == entry.npos ? std::nullopt : ParseNumber(entry.substr(equals + 1));
        if (!beat || !value) {
            reason = std::string(tag) + ": " + Quoted(entry) + " is not beat=value";
            return false;
        }
        out.push_back(Pair{*beat, *value});
    }
    return true;
}

// The result views either the tag or `storage`, so both must outlive it. The values "0=120" and
// "5" come back as "0=120:5", which the number parser then rejects with the full text in the
// message.
std::string_view JoinedValues(const MsdTag& tag, std::string& storage) {
    // A value with ':' in it (none of the timing tags has one) comes back as written.
    if (tag.values.size() <= 1) return tag.First();
    storage.clear();
    for (std::size_t i = 0; i < tag.values.size(); ++i) storage += (i ? ":" : "") + tag.values[i];
    return storage;
}

// Fake sections as sorted, disjoint [start, end) beat ranges, so a note's test is one search.
class FakeSections {
public:
    // For fakes the pair's second number is a length in beats, despite the field's name. Sections
    // of no or negative length are left out.
    explicit FakeSections(const std::vector<BeatPause>& fakes) {
        for (const BeatPause& fake : fakes)
            if (fake.seconds > 0) ranges_.push_back({fake.beat, fake.beat + fake.seconds});
        std::sort(ranges_.begin(), ranges_.end());
        std::vector<std::pair<double, double>> merged;
        for (const auto& range : ranges_) {
            // Sorted by start, a range can only touch or overlap the last merged one: [4,8),
            // [6,10) and [10,12) become [4,12). The max keeps a long range from being cut by a
            // shorter one inside it.
            if (!merged.empty() && range.first <= merged.back().second) merged.back().second = std::max(merged.back().second, range.second);
            else merged.push_back(range);
        }
        ranges_ = std::move(merged);
    }
    bool Contains(double beat) const {
        // Infinity as the second half puts a range that starts exactly at `beat` before the search
        // point, so `after - 1` is the last range starting at or before it. With [4,8), beat 4 is
        // inside and beat 8 is not.
        auto after = std::upper_bound(ranges_.begin(), ranges_.end(), std::pair{beat, std::numeric_limits<double>::infinity()});
        return after != ranges_.begin() && beat < (after - 1)->second;
    }

private:
    std::vector<std::pair<double, double>> ranges_;
};

struct DropCounts {
    int mines = 0, lifts = 0, fakes = 0, keysounds = 0;
    int lonelyTails = 0;        // hold ends without a head
    std::string firstTail;      // where the first of them is
};

void WarnDropped(const std::string& difficulty, const DropCounts& dropped, std::vector<std::string>& warnings) {
    const std::array<std::pair<int, const char*>, 4> kinds{
        {{dropped.mines, "mine(s)"}, {dropped.lifts, "lift(s)"}, {dropped.fakes, "fake(s)"}, {dropped.keysounds, "keysound(s)"}}};
    for (const auto& [count, what] : kinds)
        if (count > 0) warnings.push_back(difficulty + ": dropped " + std::to_string(count) + " " + what);
    if (dropped.lonelyTails > 0)
        warnings.push_back(difficulty + ": ignored " + std::to_string(dropped.lonelyTails) +
                           " hold end(s) without a head, the first at " + dropped.firstTail);
}

}  // namespace

ImportRead TooManyCharts(std::size_t charts) {
    return ImportRead::Refuse(std::to_string(charts) + " 4-panel single charts: a song holds at most " +
                              std::to_string(kMaxCharts));
}

// Each kind of timing is replaced whole, never merged. The have flags decide, not whether a list
// is empty, so a chart with an empty #STOPS clears the song's stops.
StepTiming StepTiming::Over(const StepTiming& song) const {
    StepTiming out = song;
    if (haveTempos) out.tempos = tempos, out.haveTempos = true;
    if (haveStops) out.stops = stops, out.haveStops = true;
    if (haveDelays) out.delays = delays, out.haveDelays = true;
    if (haveOffset) out.offsetSeconds = offsetSeconds, out.haveOffset = true;
    if (haveFakes) out.fakes = fakes, out.haveFakes = true;
    return out;
}


// Fakes are not passed on: they shift no times and matter only when rows are decoded.
std::optional<BeatTimeline> StepTiming::Timeline(std::string& reason) const {
    return BeatTimeline::Make(tempos, stops, delays, offsetSeconds, reason);
}

// Returns false only for a tag that is not about timing. A malformed timing tag still returns
// true, so callers must look at `reason`.
bool ReadTimingTag(const MsdTag& tag, StepTiming& timing, std::string& reason) {
    std::string storage;
    const std::string_view value = JoinedValues(tag, storage);
    if (tag.name == "BPMS") {
        timing.haveTempos = true;
        ReadPairs(value, timing.tempos, "BPMS", reason);
    } else if (tag.name == "STOPS" || tag.name == "FREEZES") {
        timing.haveStops = true;
        ReadPairs(value, timing.stops, "STOPS", reason);
    } else if (tag.name == "DELAYS") {
        timing.haveDelays = true;
        ReadPairs(value, timing.delays, "DELAYS", reason);
    } else if (tag.name == "OFFSET") {
        timing.haveOffset = true;
        if (TrimSpace(value).empty()) {
            timing.offsetSeconds = 0;
        } else if (const auto offset = ParseNumber(value)) {
            timing.offsetSeconds = *offset;
        } else {
            reason = "OFFSET: " + Quoted(value) + " is not a number";
        }
    } else if (tag.name == "FAKES") {
        timing.haveFakes = true;
        ReadPairs(value, timing.fakes, "FAKES", reason);
    } else if (tag.name == "WARPS") {
        // An empty tag skips nothing and is accepted. Any content is refused, as the timeline
        // takes no warps and later notes would be mistimed.
        if (!TrimSpace(value).empty()) reason = "WARPS are not supported (the chart skips beats)";
    } else {
        return false;
    }
    return true;
}

// The chart is built locally and joins the song, with its warnings, only after every row has
// passed; on false the song is unchanged and `reason` is set.
bool DecodeStepRows(std::string difficulty, std::string_view rows, const StepTiming& timing,
                    const BeatTimeline& timeline, ImportedSong& song, std::string& reason) {
    ImportedChart chart;
    chart.difficulty = std::move(difficulty);
    DropCounts dropped;
    // An index, since a pointer would dangle when `notes` grows.
    std::array<std::optional<std::size_t>, 4> openHold{};   // index of the hold's head in notes
    std::array<bool, 4> openFakeHold{};                      // a hold in a fake section: dropped whole
    const FakeSections fakeSections(timing.fakes);
    int measure = 0;
    while (true) {
        const auto comma = rows.find(',');
        const std::string_view text = rows.substr(0, comma);
        // The rows of this measure, split at white space.
        std::vector<std::string_view> lines;
        // All rows are collected first because a row's beat depends on how many its measure has.
        // An empty measure yields none but still takes up four beats.
        for (std::size_t at = 0; at < text.size();) {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
            std::size_t end = at;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            if (end > at) lines.push_back(text.substr(at, end - at));
            at = end;
        }
        for (std::size_t r = 0; r < lines.size(); ++r) {
            const std::string_view line = lines[r];
            const auto where = [&] { return "measure " + std::to_string(measure) + ", row " + std::to_string(r); };
            if (line.size() != 4) {
                reason = chart.difficulty + ": " + where() + " has " + std::to_string(line.size()) +
                         " columns, not 4";
                return false;
            }
            // Row 3 of 8 in measure 2 falls on beat 8 + 12 / 8 = 9.5.
            const double beat = 4.0 * measure + 4.0 * static_cast<double>(r) / static_cast<double>(lines.size());
            for (int lane = 0; lane < 4; ++lane) {
                const char c = line[static_cast<std::size_t>(lane)];
                auto& open = openHold[static_cast<std::size_t>(lane)];
                if (c == '0') continue;
                const bool head = c == '1' || c == '2' || c == '4';
                bool& openFake = openFakeHold[static_cast<std::size_t>(lane)];
                // A lane holds one note at a time, so a new head before the tail is refused, also
                // within a dropped hold. Mines and other dropped kinds may stand there.
                if ((open || openFake) && head) {
                    reason = chart.difficulty + ": " + where() + ": a note in lane " + std::to_string(lane) +
                             " inside a hold";
                    return false;
                }
                // The head alone decides: a hold that starts before a fake section is kept even if
                // it ends inside one.
                if (head && fakeSections.Contains(beat)) {
                    ++dropped.fakes;
                    openFake = c != '1';
                    continue;
                }
                // Takes the tail of a dropped hold wherever it falls; otherwise it would be
                // counted as an end without a head.
                if (c == '3' && openFake) {
                    openFake = false;
                    continue;
                }
                switch (c) {
                    case '1':
                    case '2':
                    case '4':
                        if (chart.notes.size() >= kMaxImportedNotes) {
                            reason = chart.difficulty + ": more than " + std::to_string(kMaxImportedNotes) + " notes";
                            return false;
                        }
                        chart.notes.push_back({timeline.MsAt(beat), lane, 0});
                        // '2' and '4' both open a hold; its length stays 0 until the tail is met.
                        if (c != '1') open = chart.notes.size() - 1;
                        break;
                    case '3':
                        if (!open) {
                            if (dropped.lonelyTails++ == 0) dropped.firstTail = where();
                            break;
                        }
                        // Subtracting times rather than beats makes tempo changes and stops within
                        // the hold count. At a steady 120 BPM, a hold from beat 4 to beat 6 lasts
                        // 1000 ms.
                        chart.notes[*open].lengthMs = timeline.MsAt(beat) - chart.notes[*open].timeMs;
                        open.reset();
                        break;
                    case 'M': case 'm': ++dropped.mines; break;
                    case 'L': case 'l': ++dropped.lifts; break;
                    case 'F': case 'f': ++dropped.fakes; break;
                    case 'K': case 'k': ++dropped.keysounds; break;
                    default:
                        reason = chart.difficulty + ": " + where() + ": unknown note '" +
                                 (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string("?")) + "'";
                        return false;
                }
            }
        }
        if (comma == rows.npos) break;
        rows.remove_prefix(comma + 1);
        ++measure;
    }
    // A hold left open would keep length 0 and pass for a tap, so the chart is refused.
    for (int lane = 0; lane < 4; ++lane)
        if (openHold[static_cast<std::size_t>(lane)] || openFakeHold[static_cast<std::size_t>(lane)]) {
            reason = chart.difficulty + ": a hold in lane " + std::to_string(lane) + " never ends";
            return false;
        }
    WarnDropped(chart.difficulty, dropped, song.warnings);
    song.charts.push_back(std::move(chart));
    return true;
}

}  // namespace songs::import
