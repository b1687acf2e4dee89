#pragma once
// BeatTimeline: where a beat of a step chart falls on the music's clock.
//
//   BeatTimeline::Make(tempos, stops, delays, offset)   checks the timing and builds the table
//   BeatTimeline::MsAt(beat)                            milliseconds into the music
//
// A chart counts beats; the music counts seconds. Between tempo changes a beat lasts 60 / bpm
// seconds; a stop holds the beat still for its length after the notes on its beat, a delay
// before them. The offset is the chart's own: beat 0 sounds `offset` seconds before the music
// starts (a negative offset puts it after the start), so every time is shifted by -offset.
#include <optional>
#include <string>
#include <vector>

namespace songs::import {

struct TempoChange {
    double beat = 0;
    double bpm = 0;
};

struct BeatPause {
    double beat = 0;
    double seconds = 0;
};

class BeatTimeline {
public:
    // Fails with a reason when there is no tempo, a tempo is not above 0 or a pause is negative
    // (old files write skips that way; they are not supported), or a value is not finite.
    // The first tempo holds from beat 0 whatever beat it is written at.
    static std::optional<BeatTimeline> Make(std::vector<TempoChange> tempos, std::vector<BeatPause> stops,
                                            std::vector<BeatPause> delays, double offsetSeconds,
                                            std::string& reason);

    double MsAt(double beat) const;
    double FirstBpm() const { return segments_.front().bpm; }

private:
    struct Segment {
        double beat, bpm, ms;   // ms: the time of `beat`, pauses not counted
    };
    struct Pauses {
        std::vector<double> beats;    // ascending
        std::vector<double> totalMs;  // totalMs[i]: the pauses up to and including beats[i]
        double Before(double beat, bool includeBeat) const;
    };
    static std::optional<Pauses> MakePauses(std::vector<BeatPause> pauses, const char* what, std::string& reason);

    std::vector<Segment> segments_;
    Pauses stops_, delays_;
    double offsetMs_ = 0;
};

}  // namespace songs::import
