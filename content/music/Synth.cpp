/*
 * Renders single notes by running oscillators, filter, soft clipper and amplitude envelope one
 * sample at a time and adding the result to the caller's buffer. Pitch and filter cutoff are
 * recomputed once per control block, while phases, envelopes and filter state advance on every
 * sample. All of that state is local to one renderNote call, so notes share nothing but the buffer
 * they are mixed into.
 */
#include "content/music/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "content/music/Random.h"

namespace content::music {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// At 44100 Hz a block lasts about 0.36 ms. Sample 0 starts a block, so the filter has its
// coefficients before it processes anything.
constexpr std::size_t kControlBlock = 16;

// Correction for a jump at phase 0, nonzero within one step dt on either side of it. With dt 0.01,
// phase 0.995 gives 0.25 and phase 0.005 gives -0.25. Phase t must lie in 0..1.
float polyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

float pulse(float t, float dt, float width) {
    float v = t < width ? 1.0f : -1.0f;
    // Moves the falling edge at t == width to phase 0, where polyBlep expects a jump. It is
    // subtracted because this edge goes down.
    float shifted = t + 1.0f - width;
    if (shifted >= 1.0f) shifted -= 1.0f;
    return v + polyBlep(t, dt) - polyBlep(shifted, dt);
}

float oscillator(Wave wave, float t, float dt) {
    switch (wave) {
    case Wave::Sine: return std::sin(kTwoPi * t);
    case Wave::Triangle: return 4.0f * std::fabs(t - 0.5f) - 1.0f;
    case Wave::Saw: return 2.0f * t - 1.0f - polyBlep(t, dt);
    case Wave::Square: return pulse(t, dt, 0.5f);
    case Wave::Pulse25: return pulse(t, dt, 0.25f);
    case Wave::Pulse12: return pulse(t, dt, 0.125f);
    case Wave::ChipSquare: return t < 0.5f ? 0.8f : -0.8f;
    case Wave::ChipPulse25: return t < 0.25f ? 0.8f : -0.8f;
    case Wave::ChipTriangle: {
        // Sixteen steps per half period, like a 4-bit wave table.
        float tri = 4.0f * std::fabs(t - 0.5f) - 1.0f;
        // Rounds to multiples of 1/7.5: a value of 0.5 becomes 4/7.5, about 0.53.
        return std::round(tri * 7.5f) / 7.5f;
    }
    }
    return 0.0f;
}

}  // namespace

// Each coefficient is exp(-5/n) for a stage of n samples, so after the stated time about 0.7% of
// the distance is left. The lower limit of one sample prevents division by zero.
EnvelopeRunner::EnvelopeRunner(const Envelope& env, float gate)
    : attackStep_(1.0f / std::max(1.0f, env.attack * kSampleRate)),
      decayCoef_(std::exp(-5.0f / std::max(1.0f, env.decay * kSampleRate))),
      releaseCoef_(std::exp(-5.0f / std::max(1.0f, env.release * kSampleRate))),
      sustain_(env.sustain),
      gateSamples_(static_cast<std::size_t>(std::max(0.0f, gate) * kSampleRate)) {
    if (env.attack <= 0.0f) attackStep_ = 1.0f;
}

float EnvelopeRunner::next() {
    if (position_ < gateSamples_) {
        // attackStep_ doubles as the stage marker: zero means the peak was reached and decay runs.
        if (attackStep_ > 0.0f) {
            level_ += attackStep_;
            if (level_ >= 1.0f) {
                level_ = 1.0f;
                attackStep_ = 0.0f;
            }
        } else {
            level_ = sustain_ + (level_ - sustain_) * decayCoef_;
        }
    } else {
        // Release starts from the current level, so a gate that closes during the attack causes no
        // jump.
        level_ *= releaseCoef_;
    }
    ++position_;
    return level_;
}

void StateVariableFilter::setup(float cutoffHz, float resonance) {
    // The upper limit of 19845 Hz keeps the tangent away from its pole at half the sample rate.
    float fc = std::clamp(cutoffHz, 20.0f, 0.45f * kSampleRate);
    g_ = std::tan(std::numbers::pi_v<float> * fc / kSampleRate);
    // Damping runs from 2 down to 0.1 and never reaches zero, so full resonance still dies away.
    k_ = 2.0f - 1.9f * std::clamp(resonance, 0.0f, 1.0f);
    a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
    a2_ = g_ * a1_;
    a3_ = g_ * a2_;
}

float StateVariableFilter::process(float x) {
    float v3 = x - ic2_;
    float v1 = a1_ * ic1_ + a2_ * v3;
    float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    // These two values carry the filter's memory to the next sample; setup leaves them alone, so
    // the cutoff can change in mid-note.
    ic1_ = 2.0f * v1 - ic1_;
    ic2_ = 2.0f * v2 - ic2_;
    lastBand = v1;
    lastHigh = x - k_ * v1 - v2;
    return v2;
}

float midiToHz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

std::size_t renderNote(const Instrument& inst, float midiNote, float gate, float velocity,
                       std::uint64_t seed, float* out, std::size_t capacity) {
    // With a gate of 0.5 s and a release of 0.1 s this is about 26461 samples, unless capacity
    // cuts it short.
    const std::size_t total = std::min(
        capacity, static_cast<std::size_t>((gate + inst.amp.release) * kSampleRate) + 1);
    Random random(seed);
    const int unison = std::max(1, inst.unison);

    struct Osc {
        float phase, ratio;
    };
    std::vector<Osc> first(unison), second(unison);
    for (int i = 0; i < unison; ++i) {
        // Three oscillators get -0.5, 0 and 0.5, so 22 cents of detune become -11, 0 and +11. A
        // single one avoids the division by zero.
        float spread = unison == 1 ? 0.0f : static_cast<float>(i) / (unison - 1) - 0.5f;
        float ratio = std::exp2(inst.detuneCents * spread / 1200.0f);
        first[i] = {static_cast<float>(random.unit()), ratio};
        second[i] = {static_cast<float>(random.unit()), ratio * std::exp2(inst.octave2)};
    }
    // Chip voices start in phase: their hard edge is the onset.
    if (inst.wave == Wave::ChipSquare || inst.wave == Wave::ChipPulse25 || inst.wave == Wave::ChipTriangle)
        for (auto& o : first) o.phase = 0.0f;

    EnvelopeRunner amp(inst.amp, gate);
    EnvelopeRunner filterEnv(inst.filterEnv, gate);
    StateVariableFilter filter;
    const float baseHz = midiToHz(midiNote);
    // Oscillators with unrelated phases add in power, so the square root keeps loudness about even
    // as unison grows.
    const float norm = 1.0f / std::sqrt(static_cast<float>(unison));
    const float keyFactor = std::exp2(inst.keyTrack * (midiNote - 60.0f) / 12.0f);
    const float drive = 1.0f + inst.drive * 4.0f;
    // Scales the clipper so that an input of 1 comes out as 1 at any drive.
    const float driveNorm = 1.0f / softClip(drive);
    const std::size_t clickSamples = static_cast<std::size_t>(inst.clickTime * kSampleRate);
    float previousNoise = 0.0f;
    float filterLevel = 0.0f;
    float hz = baseHz;

    for (std::size_t i = 0; i < total; ++i) {
        if (i % kControlBlock == 0) {
            float t = static_cast<float>(i) / kSampleRate;
            float cents = 0.0f;
            if (inst.vibratoCents > 0.0f && t > inst.vibratoDelay) {
                float fade = std::min(1.0f, (t - inst.vibratoDelay) / 0.3f);
                cents += inst.vibratoCents * fade * std::sin(kTwoPi * inst.vibratoRate * t);
            }
            // A value of 2 starts the note 200 cents low and lets it rise to pitch. pitchDropTime
            // must not be zero here.
            if (inst.pitchDropSemitones != 0.0f)
                cents -= 100.0f * inst.pitchDropSemitones * std::exp(-t / inst.pitchDropTime);
            hz = baseHz * std::exp2(cents / 1200.0f);
            if (inst.filter != FilterMode::None) {
                // filterLevel is the envelope value of the previous sample. Velocity scales the
                // sweep, so softer notes open the filter less.
                float cutoff = inst.cutoff * keyFactor *
                               std::exp2(inst.cutoffEnvOctaves * filterLevel * velocity);
                filter.setup(cutoff, inst.resonance);
            }
        }
        const float dt = hz / kSampleRate;
        // One sample of a bank of unison oscillators, each moved on by its step.
        const auto sound = [dt](std::vector<Osc>& bank, Wave wave) {
            float sum = 0.0f;
            for (auto& o : bank) {
                float step = dt * o.ratio;
                sum += oscillator(wave, o.phase, step);
                o.phase += step;
                // One subtraction is enough as long as a step stays below a full cycle.
                if (o.phase >= 1.0f) o.phase -= 1.0f;
            }
            return sum;
        };
        float sample = sound(first, inst.wave);
        if (inst.mix2 > 0.0f) sample += inst.mix2 * sound(second, inst.wave2);
        sample *= norm;
        filterLevel = filterEnv.next();
        switch (inst.filter) {
        case FilterMode::None: break;
        case FilterMode::LowPass: sample = filter.process(sample); break;
        case FilterMode::BandPass: filter.process(sample); sample = filter.lastBand; break;
        case FilterMode::HighPass: filter.process(sample); sample = filter.lastHigh; break;
        }
        if (inst.drive > 0.0f) sample = softClip(sample * drive) * driveNorm;
        // The click goes in after the filter, so a dark sound still starts with a bright edge.
        if (i < clickSamples) {
            float noise = random.bipolar();
            // The difference between neighbouring noise samples weakens the low frequencies.
            float bright = noise - previousNoise;
            previousNoise = noise;
            float fade = 1.0f - static_cast<float>(i) / static_cast<float>(clickSamples);
            sample += inst.click * 0.5f * bright * fade * fade;
        }
        // Adds instead of assigning, so notes can overlap; the buffer must hold valid samples
        // beforehand.
        out[i] += sample * amp.next() * velocity * inst.gain;
    }
    return total;
}

}  // namespace content::music
