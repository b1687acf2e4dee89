/*
 * Renders single drum hits by adding samples into the caller's buffer. renderDrum picks a recipe
 * by kit and sound and hands it to one of two generators, a sine with falling pitch or filtered
 * noise. Random is seeded afresh for each hit, so equal arguments give equal samples. Both
 * generators stop at six decay times or at the buffer's end.
 */
#include "content/music/Drums.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "content/music/Random.h"
#include "content/music/Synth.h"

namespace content::music {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Times are in seconds; decay is the time to fall to about 37%.
struct Sweep {
    float startHz, endHz, sweepTime, decay, click, drive;
};

std::size_t sweptSine(const Sweep& s, bool chip, float velocity, Random& random, float* out,
                      std::size_t capacity) {
    // After six decay times the level is exp(-6), about 0.0025, so the cut is tiny. A decay of
    // 0.18 gives 1.08 seconds.
    const std::size_t n = std::min(capacity, static_cast<std::size_t>(s.decay * 6.0f * kSampleRate));
    float phase = 0.0f;
    float previous = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / kSampleRate;
        float hz = s.endHz + (s.startHz - s.endHz) * std::exp(-t / s.sweepTime);
        // Phase counts cycles and is accumulated, not computed from t, so the changing pitch makes
        // no jumps. One subtraction wraps it while hz stays below the sample rate.
        phase += hz / kSampleRate;
        if (phase >= 1.0f) phase -= 1.0f;
        float body;
        if (chip) {
            float tri = 4.0f * std::fabs(phase - 0.5f) - 1.0f;
            // Rounds the triangle to steps of 1/7.5: 0.5 becomes 3.75, then 4, then 0.533.
            body = std::round(tri * 7.5f) / 7.5f;
        } else {
            body = std::sin(kTwoPi * phase);
        }
        float v = body * std::exp(-t / s.decay);
        if (t < 0.004f) {
            float noise = random.bipolar();
            // Differences between neighbouring noise values favour high frequencies; the click
            // fades out over 4 ms.
            v += s.click * (noise - previous) * (1.0f - t / 0.004f);
            previous = noise;
        }
        // Velocity is applied after the clipper, so a soft hit keeps the tone of a loud one.
        if (s.drive > 0.0f) v = softClip(v * (1.0f + s.drive));
        out[i] += v * velocity;
    }
    return n;
}

// Filled by position below, so field order matters. A toneLevel of zero leaves out the sine; zero
// bursts gives a plain decay.
struct NoiseHit {
    FilterMode mode;
    float cutoff, resonance, decay;
    float toneHz, toneLevel, toneDecay;
    int bursts;        // claps: quick repeats before the tail
    float level;
};

std::size_t filteredNoise(const NoiseHit& h, bool chip, float velocity, Random& random, float* out,
                          std::size_t capacity) {
    const std::size_t n = std::min(capacity, static_cast<std::size_t>(h.decay * 6.0f * kSampleRate));
    StateVariableFilter filter;
    filter.setup(h.cutoff, h.resonance);
    const int hold = chip ? 6 : 1;
    float noise = 0.0f;
    float phase = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / kSampleRate;
        // The chip kit keeps each random value for six samples, but the filter still advances
        // every sample.
        if (static_cast<int>(i % hold) == 0) noise = random.bipolar();
        float x = noise;
        float y = filter.process(x);
        if (h.mode == FilterMode::HighPass) y = filter.lastHigh;
        if (h.mode == FilterMode::BandPass) y = filter.lastBand * 2.0f;
        float env = std::exp(-t / h.decay);
        if (h.bursts > 0 && t < 0.01f * h.bursts) {
            float within = std::fmod(t, 0.01f);
            // With three bursts the envelope restarts at 1 every 10 ms and never drops below half
            // the tail's level. With a decay of 0.09 it jumps from about 0.36 to 0.72 at 30 ms,
            // where the tail takes over.
            env = std::max(env * 0.5f, std::exp(-within / 0.003f));
        }
        float v = y * env * h.level;
        if (h.toneLevel > 0.0f) {
            phase += h.toneHz / kSampleRate;
            if (phase >= 1.0f) phase -= 1.0f;
            v += h.toneLevel * std::sin(kTwoPi * phase) * std::exp(-t / h.toneDecay);
        }
        out[i] += v * velocity;
    }
    return n;
}

}  // namespace

std::size_t renderDrum(DrumKit kit, DrumSound sound, float velocity, std::uint64_t seed,
                       float* out, std::size_t capacity) {
    Random random(seed);
    const bool chip = kit == DrumKit::Chip;
    const bool acoustic = kit == DrumKit::Acoustic;
    // For kick and snare, chip and acoustic return early and the last line serves any other kit.
    // The remaining sounds only distinguish chip from the rest.
    switch (sound) {
    case DrumSound::Kick:
        if (chip) return sweptSine({220.0f, 45.0f, 0.03f, 0.09f, 0.3f, 0.0f}, true, velocity, random, out, capacity);
        if (acoustic) return sweptSine({160.0f, 55.0f, 0.025f, 0.12f, 0.9f, 0.5f}, false, velocity, random, out, capacity);
        return sweptSine({150.0f, 46.0f, 0.035f, 0.18f, 0.6f, 0.8f}, false, velocity, random, out, capacity);
    case DrumSound::Snare:
        if (chip) return filteredNoise({FilterMode::HighPass, 1200.0f, 0.1f, 0.07f, 0, 0, 0, 0, 0.9f}, true, velocity, random, out, capacity);
        if (acoustic) return filteredNoise({FilterMode::BandPass, 2500.0f, 0.1f, 0.12f, 190.0f, 0.5f, 0.05f, 0, 1.0f}, false, velocity, random, out, capacity);
        return filteredNoise({FilterMode::HighPass, 1500.0f, 0.2f, 0.1f, 200.0f, 0.35f, 0.04f, 0, 0.8f}, false, velocity, random, out, capacity);
    case DrumSound::Clap:
        return filteredNoise({FilterMode::BandPass, 1300.0f, 0.3f, 0.09f, 0, 0, 0, 3, 1.0f}, chip, velocity, random, out, capacity);
    case DrumSound::ClosedHat:
        return filteredNoise({FilterMode::HighPass, chip ? 5000.0f : 7500.0f, 0.1f, 0.03f, 0, 0, 0, 0, 0.4f}, chip, velocity, random, out, capacity);
    case DrumSound::OpenHat:
        return filteredNoise({FilterMode::HighPass, chip ? 5000.0f : 7000.0f, 0.1f, 0.16f, 0, 0, 0, 0, 0.3f}, chip, velocity, random, out, capacity);
    case DrumSound::Crash:
        return filteredNoise({FilterMode::HighPass, 4500.0f, 0.05f, 0.35f, 0, 0, 0, 0, 0.22f}, chip, velocity, random, out, capacity);
    case DrumSound::Shaker:
        return filteredNoise({FilterMode::BandPass, 6000.0f, 0.2f, 0.025f, 0, 0, 0, 0, 0.3f}, chip, velocity, random, out, capacity);
    case DrumSound::LowTom:
        return sweptSine({150.0f, 90.0f, 0.05f, 0.14f, 0.4f, 0.2f}, chip, velocity, random, out, capacity);
    case DrumSound::HighTom:
        return sweptSine({230.0f, 140.0f, 0.05f, 0.12f, 0.4f, 0.2f}, chip, velocity, random, out, capacity);
    }
    return 0;
}

}  // namespace content::music
