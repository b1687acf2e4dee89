/*
 * Renders a composed score into a mastered stereo buffer, either as a song with a tail or as a
 * loop. Both entry points size the buffer from the score's clock and share one mixing path: parts
 * are rendered to equally long mono buffers, some are ducked by the kick, then they are panned and
 * sent to the effects. Randomness comes from the caller's seed, mixed with a part number and an
 * event index. Mastering comes last, because the fade and the loop fold both change the levels it
 * measures.
 */
#include "content/music/Arranger.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "content/music/Drums.h"
#include "content/music/Synth.h"

namespace content::music {

namespace {

constexpr double kTailSeconds = 2.5;

// The products wrap modulo 2^64. An index of 0 adds nothing, so the part number alone separates
// the seeds of different parts.
std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t part, std::uint64_t index) {
    return seed ^ (part * 0x9E3779B97F4A7C15ull) ^ (index * 0xC2B2AE3D27D4EB4Full);
}

// Melodic notes end a little before the next onset so each new note starts from a dip, which
// keeps the attacks distinct.
std::vector<float> renderPart(const std::vector<NoteEvent>& notes, const Instrument& inst,
                              const Score& score, std::size_t frames, std::uint64_t seed,
                              float legato) {
    std::vector<float> buffer(frames, 0.0f);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const auto& n = notes[i];
        const long long start = score.sampleAt(n.step);
        // Skipping events outside the buffer keeps the pointer offset valid and stops the unsigned
        // remaining length from wrapping.
        if (start < 0 || static_cast<std::size_t>(start) >= frames) continue;
        const double span = static_cast<double>(score.sampleAt(n.step + n.length) - start) / kSampleRate;
        const double breath = std::max(0.6 * inst.amp.release, 0.03);
        // The gate is the shorter of a share of the span and the span minus a breath, but at least
        // 15 ms. With legato 0.85 and a 0.1 s release the breath is 0.06 s: a 0.5 s note gets
        // 0.425 s from the legato share, a 0.1 s note gets 0.04 s from the breath.
        const float gate = static_cast<float>(std::max(0.015, std::min(span * legato, span - breath)));
        renderNote(inst, static_cast<float>(n.pitch), gate, n.velocity, mixSeed(seed, 1, i),
                   buffer.data() + start, frames - static_cast<std::size_t>(start));
    }
    return buffer;
}

// Kept apart because the two buses are panned differently and only the centre one feeds the
// reverb.
struct DrumBuses {
    std::vector<float> centre, side;
};

DrumBuses renderDrums(const Score& score, DrumKit kit, std::size_t frames, std::uint64_t seed) {
    DrumBuses buses{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    for (std::size_t i = 0; i < score.drums.size(); ++i) {
        const auto& d = score.drums[i];
        const long long start = score.sampleAt(d.step);
        if (start < 0 || static_cast<std::size_t>(start) >= frames) continue;
        const bool side = d.sound == DrumSound::ClosedHat || d.sound == DrumSound::OpenHat ||
                          d.sound == DrumSound::Shaker || d.sound == DrumSound::Crash;
        auto& bus = side ? buses.side : buses.centre;
        renderDrum(kit, d.sound, d.velocity, mixSeed(seed, 2, i), bus.data() + start,
                   frames - static_cast<std::size_t>(start));
    }
    return buses;
}

std::vector<float> duckCurve(const Score& score, float depth, std::size_t frames) {
    std::vector<float> gain(frames, 1.0f);
    if (depth <= 0.0f) return gain;
    std::vector<long long> kicks;
    for (const auto& d : score.drums)
        if (d.sound == DrumSound::Kick) kicks.push_back(score.sampleAt(d.step));
    const double ramp = 0.004 * kSampleRate;
    const double recover = 0.09 * kSampleRate;
    // This index only moves forward, so the kicks must be in time order; the latest one reached
    // sets the dip.
    std::size_t next = 0;
    long long last = -1;
    for (std::size_t i = 0; i < frames; ++i) {
        while (next < kicks.size() && kicks[next] <= static_cast<long long>(i)) last = kicks[next++];
        if (last < 0) continue;
        double since = static_cast<double>(static_cast<long long>(i) - last);
        double dip = since < ramp ? since / ramp : std::exp(-(since - ramp) / recover);
        gain[i] = 1.0f - depth * static_cast<float>(dip);
    }
    return gain;
}

struct Pan {
    float left, right;
};

// Equal-power panning for positions from -1 (left) to 1 (right), scaled by the square root of 2 so
// the centre has gain 1 on both sides. Position 0.25 gives about 0.79 left and 1.18 right.
Pan panOf(float position) {
    const float theta = (position + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    return {std::cos(theta) * std::numbers::sqrt2_v<float>, std::sin(theta) * std::numbers::sqrt2_v<float>};
}

void addPanned(const std::vector<float>& part, float position, float level, Stereo& bus) {
    const Pan p = panOf(position);
    for (std::size_t i = 0; i < part.size(); ++i) {
        bus.left[i] += part[i] * p.left * level;
        bus.right[i] += part[i] * p.right * level;
    }
}

void addSend(const std::vector<float>& part, float level, std::vector<float>& send) {
    for (std::size_t i = 0; i < part.size(); ++i) send[i] += part[i] * level;
}

void master(Stereo& mix) {
    // Bringing the peak to a known level first makes the limiter's threshold act alike on quiet
    // and loud mixes.
    normalise(mix, 1.0f);
    limitPeaks(mix, 0.6f);
    normalise(mix, kMasterPeak);
}

Stereo mixSong(const Score& score, const Style& style, std::uint64_t seed, std::size_t frames) {
    auto lead = renderPart(score.lead, style.lead, score, frames, mixSeed(seed, 10, 0), 0.85f);
    auto counter = renderPart(score.counter, style.counter, score, frames, mixSeed(seed, 11, 0), 0.85f);
    auto bass = renderPart(score.bass, style.bass, score, frames, mixSeed(seed, 12, 0), 0.9f);
    auto chords = renderPart(score.chords, style.chords, score, frames, mixSeed(seed, 13, 0), 0.95f);
    auto arpeggio = renderPart(score.arpeggio, style.arpeggio, score, frames, mixSeed(seed, 14, 0), 0.7f);
    auto drums = renderDrums(score, style.kit, frames, mixSeed(seed, 15, 0));

    const auto duck = duckCurve(score, style.sidechain, frames);
    // Ducking happens before panning and the sends, so the echoes and reverb of these parts pulse
    // too.
    for (std::size_t i = 0; i < frames; ++i) {
        bass[i] *= duck[i];
        chords[i] *= duck[i];
        arpeggio[i] *= duck[i];
    }

    Stereo mix(frames);
    // The parts a player plays stand a little forward of the band.
    addPanned(lead, 0.0f, 1.25f, mix);
    addPanned(counter, 0.2f, 1.2f, mix);
    addPanned(bass, 0.0f, 1.0f, mix);
    addPanned(arpeggio, -0.35f, 1.0f, mix);
    addPanned(drums.centre, 0.0f, 1.0f, mix);
    addPanned(drums.side, 0.25f, 1.0f, mix);
    // Chords: the right side a few milliseconds late, for width without moving the centre.
    const std::size_t haas = static_cast<std::size_t>(0.011 * kSampleRate);
    for (std::size_t i = 0; i < frames; ++i) {
        // Unit gain on both sides matches what a centred part gets from the panner.
        mix.left[i] += chords[i];
        if (i >= haas) mix.right[i] += chords[i - haas];
    }

    // The sends take the mono parts before pan and level, so raising a part's level in the mix
    // does not raise its echo or reverb.
    std::vector<float> delaySend(frames, 0.0f), reverbSend(frames, 0.0f);
    addSend(lead, 1.0f, delaySend);
    addSend(counter, 0.7f, delaySend);
    addSend(arpeggio, 0.8f, delaySend);
    addSend(lead, 1.0f, reverbSend);
    addSend(counter, 1.0f, reverbSend);
    addSend(chords, 1.5f, reverbSend);
    addSend(drums.centre, 0.3f, reverbSend);
    // Delay time follows the tempo: at 120 bpm a beat is 0.5 s, so 0.75 beats gives 0.375 s.
    const float beatSeconds = 60.0f / static_cast<float>(score.bpm);
    addPingPongDelay(delaySend, style.delayBeats * beatSeconds, 0.35f, style.delayMix, mix);
    addReverb(reverbSend, style.reverbSize, 0.4f, style.reverbMix, mix);
    return mix;
}

}  // namespace

Stereo renderSong(const Score& score, const Style& style, std::uint64_t seed) {
    const std::size_t frames = static_cast<std::size_t>(score.sampleAt(score.totalSteps)) +
                               static_cast<std::size_t>(kTailSeconds * kSampleRate);
    Stereo mix = mixSong(score, style, seed, frames);
    // Fade the very end so the file never stops on a non-zero sample.
    const std::size_t fade = static_cast<std::size_t>(0.5 * kSampleRate);
    // Counts back from the end: the last sample gets gain 0, and the gain climbs towards 1 half a
    // second earlier.
    for (std::size_t i = 0; i < fade && i < frames; ++i) {
        float g = static_cast<float>(i) / static_cast<float>(fade);
        mix.left[frames - 1 - i] *= g;
        mix.right[frames - 1 - i] *= g;
    }
    master(mix);
    return mix;
}

Stereo renderLoop(const Score& score, const Style& style, std::uint64_t seed) {
    const std::size_t loopFrames = static_cast<std::size_t>(score.sampleAt(score.totalSteps));
    const std::size_t frames = loopFrames + static_cast<std::size_t>(kTailSeconds * kSampleRate);
    Stereo full = mixSong(score, style, seed, frames);
    Stereo loop(loopFrames);
    // Each frame lands at its position modulo the loop length, so a tail longer than the loop
    // wraps more than once. With 100000 loop frames, frame 100500 is added to frame 500.
    for (std::size_t i = 0; i < frames; ++i) {
        loop.left[i % loopFrames] += full.left[i];
        loop.right[i % loopFrames] += full.right[i];
    }
    master(loop);
    return loop;
}

}  // namespace content::music
