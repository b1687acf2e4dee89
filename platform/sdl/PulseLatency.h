#pragma once
// What a PulseAudio server (or PipeWire's PulseAudio service) reports of this process's
// playback stream: how long a sample written now waits before it is heard, in its stream's
// buffer and in the sink's. SDL opens that stream and keeps it to itself; the server answers
// anyone who asks about its streams.
#include <optional>

namespace platform::sdl {

struct PulseStreamLatency {
    double bufferSeconds = 0;   // queued in the stream's buffer at the server
    double sinkSeconds = 0;     // the sink's own latency beyond it
};

// Asks the server SDL's PulseAudio driver uses (PULSE_SERVER, else the user's) about this
// process's playback stream. Nothing when there is no server, no such stream, or no answer
// within a quarter of a second. Blocks for the round trips (well under a millisecond locally).
std::optional<PulseStreamLatency> QueryPulseStreamLatency();

}  // namespace platform::sdl
