#pragma once
// Mix-bus effects: a ping-pong delay, a small plate-like reverb, a look-ahead peak limiter and
// peak normalisation.
//
// The reverb is the classic parallel-comb, serial-all-pass network: eight damped feedback combs
// per channel (the right channel's lengths offset for width) into four all-pass diffusers. The
// limiter works on the whole song at once, so it can look ahead for free: it finds the gain each
// sample needs to stay under the ceiling, takes the minimum over the next few milliseconds, and
// smooths that with a moving average as long as the look-ahead, which reaches the needed gain
// exactly at the peak and never overshoots; the gain then recovers at a release rate.
#include <vector>

namespace content::music {

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    std::size_t frames() const { return left.size(); }
};

// Feeds the mono `send` into a ping-pong delay and adds the echoes to `out`.
void addPingPongDelay(const std::vector<float>& send, float delaySeconds, float feedback,
                      float level, Stereo& out);

// Feeds the mono `send` into the reverb and adds its wet output to `out`.
void addReverb(const std::vector<float>& send, float roomSize, float damping, float level,
               Stereo& out);

// Keeps every sample at or under `ceiling` (linear).
void limitPeaks(Stereo& audio, float ceiling, float lookAheadSeconds = 0.002f,
                float releaseSeconds = 0.08f);

float peakOf(const Stereo& audio);

// Scales so the largest sample magnitude equals `targetPeak` (linear).
void normalise(Stereo& audio, float targetPeak);

}  // namespace content::music
