// Tempo segments carry the time at which they start, so a note's time is one binary search and
// one multiplication away, however many changes a chart holds. Stops and delays keep running
// sums for the same reason: a note after a stop on its beat is late by it, a note on a delay's
// own beat already is.
#include "songs/import/BeatTimeline.h"

#include <algorithm>
#include <cmath>

namespace songs::import {

namespace {

bool Finite(double value) { return std::isfinite(value); }

}  // namespace

// totalMs is a running sum, so the entry just below the bound already holds every pause that
// counts. With beats 4 and 8 and totals 500 and 750, beat 4 gives 0 without includeBeat and 500
// with it; beat 6 gives 500 either way.
double BeatTimeline::Pauses::Before(double beat, bool includeBeat) const {
    const auto end = includeBeat ? std::upper_bound(beats.begin(), beats.end(), beat)
                                 : std::lower_bound(beats.begin(), beats.end(), beat);
    if (end == beats.begin()) return 0;
    return totalMs[static_cast<std::size_t>(end - beats.begin()) - 1];
}

std::optional<BeatTimeline::Pauses> BeatTimeline::MakePauses(std::vector<BeatPause> pauses, const char* what,
                                                             std::string& reason) {
    std::stable_sort(pauses.begin(), pauses.end(), [](const BeatPause& a, const BeatPause& b) { return a.beat < b.beat; });
    Pauses out;
    double total = 0;
    for (const BeatPause& pause : pauses) {
        if (!Finite(pause.beat) || !Finite(pause.seconds)) {
            reason = std::string("a ") + what + " is not a number";
            return std::nullopt;
        }
        if (pause.seconds < 0) {
            reason = std::string("a negative ") + what + " at beat " + std::to_string(pause.beat) + " (not supported)";
            return std::nullopt;
        }
        total += pause.seconds * 1000;
        // total already includes this pause, so overwriting the last entry is enough. It also
        // keeps beats free of duplicates: stops of 0.5 and 0.25 seconds on beat 4 become one entry
        // of 750 ms.
        if (!out.beats.empty() && out.beats.back() == pause.beat) {
            out.totalMs.back() = total;   // two on one beat add up
            continue;
        }
        out.beats.push_back(pause.beat);
        out.totalMs.push_back(total);
    }
    return out;
}

std::optional<BeatTimeline> BeatTimeline::Make(std::vector<TempoChange> tempos, std::vector<BeatPause> stops,
                                               std::vector<BeatPause> delays, double offsetSeconds,
                                               std::string& reason) {
    if (tempos.empty()) {
        reason = "no tempo (BPMS is empty)";
        return std::nullopt;
    }
    if (!Finite(offsetSeconds)) {
        reason = "the offset is not a number";
        return std::nullopt;
    }
    // Stable, so changes on one beat stay in the order written and the last of them wins below.
    std::stable_sort(tempos.begin(), tempos.end(), [](const TempoChange& a, const TempoChange& b) { return a.beat < b.beat; });
    BeatTimeline timeline;
    for (const TempoChange& tempo : tempos) {
        if (!Finite(tempo.beat) || !Finite(tempo.bpm)) {
            reason = "a tempo is not a number";
            return std::nullopt;
        }
        if (!(tempo.bpm > 0)) {
            reason = "a tempo of " + std::to_string(tempo.bpm) + " bpm at beat " + std::to_string(tempo.beat) +
                     " (it must be above 0)";
            return std::nullopt;
        }
        auto& segments = timeline.segments_;
        if (segments.empty()) {
            segments.push_back({0, tempo.bpm, 0});
            continue;
        }
        // A change before beat 0 lands on the first segment and replaces its tempo, so segment
        // beats stay strictly ascending from 0, as MsAt's search needs.
        const double beat = std::max(tempo.beat, 0.0);
        if (beat == segments.back().beat) {   // a later change on the same beat wins
            segments.back().bpm = tempo.bpm;
            continue;
        }
        const Segment& last = segments.back();
        // The time grows by the length of the segment just ended: 8 beats at 120 bpm are 8 * 60000
        // / 120 = 4000 ms. The new segment is built before push_back can move the vector's
        // storage; `last` must not be used after it.
        segments.push_back({beat, tempo.bpm, last.ms + (beat - last.beat) * 60000 / last.bpm});
    }
    auto stopTable = MakePauses(std::move(stops), "stop", reason);
    if (!stopTable) return std::nullopt;
    auto delayTable = MakePauses(std::move(delays), "delay", reason);
    if (!delayTable) return std::nullopt;
    timeline.stops_ = std::move(*stopTable);
    timeline.delays_ = std::move(*delayTable);
    timeline.offsetMs_ = offsetSeconds * 1000;
    return timeline;
}

// At 120 bpm with a 0.5 s stop on beat 4 and an offset of -0.1, beat 4 is at 2000 + 100 = 2100 ms
// and beat 5 at 2500 + 500 + 100 = 3100 ms; were the pause a delay, beat 4 would be at 2600 ms.
double BeatTimeline::MsAt(double beat) const {
    auto after = std::upper_bound(segments_.begin(), segments_.end(), beat,
                                  [](double b, const Segment& segment) { return b < segment.beat; });
    // A beat below 0 has no segment, so it runs the first tempo backwards: at 120 bpm beat -1 is
    // at -500 ms before pauses and offset. Make never returns a timeline without segments, which
    // front() relies on.
    const Segment& segment = after == segments_.begin() ? segments_.front() : *(after - 1);
    const double music = segment.ms + (beat - segment.beat) * 60000 / segment.bpm;
    return music + stops_.Before(beat, false) + delays_.Before(beat, true) - offsetMs_;
}

}  // namespace songs::import
