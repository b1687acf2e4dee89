/*
 * Turns the sung phrases of a Score into a four-lane chart and writes it as JSON. makeChart walks
 * the phrases in order, thins each one by the difficulty rule, picks lanes from pitch and records
 * what it placed, so that spacing also holds across phrase borders. The spacing limits are
 * distances on screen converted to milliseconds, so they shrink as the scroll speed grows. Note
 * times are taken from the sample clock that also places the audio.
 */
#include "content/music/ChartMaker.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "content/music/Synth.h"

namespace music {

const std::array<DifficultyRule, 4>& difficultyRules() {
    static const std::array<DifficultyRule, 4> rules{{
        {"easy", 17.0f, 4, 420.0, 1.5},
        {"normal", 21.0f, 2, 260.0, 1.0},
        {"hard", 25.0f, 1, 180.0, 0.75},
        {"alt", 29.0f, 1, 90.0, 0.5},
    }};
    return rules;
}

double scrollUnitsPerMs(float chartSpeed) { return 2.0 * 1366.0 * (chartSpeed / 10.0) / 3400.0; }

// The time the chart needs to scroll 300 units, but never under the floor. At speed 20 the scroll
// is about 1.607 units per ms, which gives about 187 ms.
double sameLaneGapMs(float chartSpeed) {
    return std::max(kSameLaneFloorMs, 300.0 / scrollUnitsPerMs(chartSpeed));
}

double shortestLongNoteMs(float chartSpeed) { return 180.0 / scrollUnitsPerMs(chartSpeed); }

// Inversely proportional to speed: 1000 ms at speed 17, about 586 ms at 29.
double longestHoldMs(float chartSpeed) { return 1700.0 / (chartSpeed / 10.0); }

namespace {

double audioMs(const Score& score, int step) {
    return static_cast<double>(score.sampleAt(step)) * 1000.0 / kSampleRate;
}

double roundHundredth(double ms) { return std::round(ms * 100.0) / 100.0; }

// Spacing memory for one singer. The far negative start values let the first note pass every gap
// test.
struct LaneState {
    std::array<double, 4> freeFrom{-1e9, -1e9, -1e9, -1e9};   // earliest next start per lane
    double lastEnd = -1e9;     // the last note's time, or its tail's end
    bool lastWasLong = false;
};

// The lanes to try, best first: the wanted one, then outwards, leaning with the melody.
std::array<int, 4> laneOrder(int wanted, int direction) {
    std::array<int, 4> order{};
    int k = 0;
    order[k++] = wanted;
    // Steps outwards and skips lanes off the edge. Wanted 1 with a rising melody gives 1, 2, 0, 3;
    // a repeated pitch counts as rising. The wanted lane must be 0 to 3 for all four to appear.
    for (int d = 1; d < 4 && k < 4; ++d) {
        int first = direction >= 0 ? wanted + d : wanted - d;
        int second = direction >= 0 ? wanted - d : wanted + d;
        for (int lane : {first, second})
            if (lane >= 0 && lane < 4 && k < 4) order[k++] = lane;
    }
    return order;
}

}  // namespace

Chart makeChart(const Score& score, const DifficultyRule& rule, std::string_view title,
                int spawnOffsetMs) {
    Chart chart;
    chart.title = std::string(title);
    chart.bpm = score.bpm;
    // Faster songs scroll a little faster, keeping the notes of a beat a similar distance apart.
    chart.speed = rule.baseSpeed + std::round((score.bpm - 120) / 15.0f);
    // These limits depend on chart.speed, so it has to be final by now. At 150 bpm the easy rule
    // gives 17 + 2 = 19.
    const double laneGap = sameLaneGapMs(chart.speed);
    const double shortestLong = shortestLongNoteMs(chart.speed);
    const double longestHold = longestHoldMs(chart.speed);
    const double beatMs = 60000.0 / score.bpm;

    // Each singer has separate lanes, while lastAnyTime is shared and keeps notes of both singers
    // apart.
    LaneState player, opponent;
    double lastAnyTime = -1e9;
    for (const auto& phrase : score.phrases) {
        ChartSection section{phrase.singer == Singer::Player, phrase.steps, {}};
        const std::vector<NoteEvent>* source = phrase.singer == Singer::Player ? &score.lead
                                             : phrase.singer == Singer::Opponent ? &score.counter
                                                                                 : nullptr;
        if (source) {
            std::vector<NoteEvent> notes;
            for (const auto& n : *source)
                if (n.step >= phrase.firstStep && n.step < phrase.firstStep + phrase.steps) notes.push_back(n);
            // Collected before any thinning, so a pitch asks for the same lane at every
            // difficulty.
            std::vector<int> pitches;
            for (const auto& n : notes) pitches.push_back(n.pitch);
            std::sort(pitches.begin(), pitches.end());
            pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());

            LaneState& lanes = phrase.singer == Singer::Player ? player : opponent;
            int previousPitch = notes.empty() ? 0 : notes.front().pitch;
            for (const auto& n : notes) {
                // The phrase's first note is exempt from the grid, but not from the gap tests
                // below.
                const bool first = &n == &notes.front();
                if (!first && (n.step - phrase.firstStep) % rule.gridSteps != 0) continue;
                const double time = audioMs(score, n.step);
                // After a hold the gap counts from the tail's end, and half is enough because the
                // hold was already cut short by at least that much.
                const double gap = lanes.lastWasLong ? rule.minGapMs / 2.0 : rule.minGapMs;
                if (time - lanes.lastEnd < gap || time - lastAnyTime < kAnyNoteGapMs) continue;

                // A hold ends early enough to leave half a gap before the next note sounds.
                double length = 0.0;
                const double sounding = audioMs(score, n.step + n.length) - time;
                if (phrase.singer == Singer::Player && sounding >= rule.holdFromBeats * beatMs) {
                    // With the normal rule at 120 bpm, a note sounding 1000 ms loses 130 ms, and
                    // the 870 left is capped at about 810. A result under twice the shortest long
                    // note becomes a plain tap; the note itself stays.
                    length = std::min(sounding - std::max(60.0, rule.minGapMs / 2.0), longestHold);
                    if (length < 2.0 * shortestLong) length = 0.0;
                }

                const int rank = static_cast<int>(std::lower_bound(pitches.begin(), pitches.end(), n.pitch) - pitches.begin());
                const int distinct = static_cast<int>(pitches.size());
                // Spreads the phrase's pitches from low to high over the lanes. Six pitches give
                // 0, 0, 1, 2, 2, 3; three give 0, 2, 3; two give the outer lanes. A lone pitch
                // uses its remainder, so it must not be negative.
                const int wanted = distinct >= 4 ? rank * 4 / distinct
                                 : distinct > 1 ? (rank * 3 + (distinct - 1) / 2) / (distinct - 1)
                                                : n.pitch % 4;
                const int direction = n.pitch > previousPitch ? 1 : n.pitch < previousPitch ? -1 : 0;
                int lane = -1;
                for (int candidate : laneOrder(wanted, direction))
                    if (lanes.freeFrom[candidate] <= time) {
                        lane = candidate;
                        break;
                    }
                // With no lane free the note is dropped and the state stays as it was, so the next
                // note is measured against the last one kept.
                if (lane < 0) continue;
                previousPitch = n.pitch;
                lanes.freeFrom[lane] = time + length + laneGap;
                lanes.lastEnd = time + length;
                lanes.lastWasLong = length > 0.0;
                lastAnyTime = time;
                // The spawn offset and rounding touch only the output; the spacing state stays in
                // unrounded song time.
                section.notes.push_back({roundHundredth(time + spawnOffsetMs), lane, roundHundredth(length)});
            }
        }
        // Added even when the phrase has no notes, so the section lengths still cover every
        // phrase.
        chart.sections.push_back(std::move(section));
    }
    return chart;
}

std::string chartJson(const Chart& chart) {
    using Json = nlohmann::ordered_json;
    // Starting from an explicit array makes an empty list come out as [] and not null.
    Json sections = Json::array();
    for (const auto& s : chart.sections) {
        Json notes = Json::array();
        for (const auto& n : s.notes) notes.push_back(Json::array({n.timeMs, n.lane, n.lengthMs}));
        sections.push_back(Json{{"mustHitSection", s.mustHitSection},
                                {"lengthInSteps", s.lengthInSteps},
                                {"sectionNotes", notes}});
    }
    Json song{{"song", chart.title}, {"needsVoices", false}, {"speed", chart.speed},
              {"bpm", chart.bpm}, {"notes", sections}};
    return Json{{"song", song}}.dump() + "\n";
}

}  // namespace music
