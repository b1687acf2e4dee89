#pragma once
// Synthesis primitives: band-limited oscillators, an ADSR envelope, a state-variable filter and
// one call that renders a whole note of an instrument into a mono buffer.
//
// Oscillators are phase accumulators; saw and pulse subtract a polynomial band-limited step
// (polyBLEP) at each discontinuity, which removes most aliasing for the price of two multiplies.
// The chip waves skip it on purpose: their bite is the aliasing. A note is rendered as unison
// oscillators (detuned against each other, spread in pitch by cents), an optional filter whose
// cutoff follows its own envelope, an amplitude envelope and an optional attack "click" (a few
// milliseconds of bright noise) that gives melodic notes the sharp onset a player hears as the
// beat of the note. Filter coefficients are refreshed every 16 samples: cutoff sweeps are slow
// next to that and the tangent is the costly part.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace content::music {

inline constexpr int kSampleRate = 44100;

enum class Wave { Sine, Triangle, Saw, Square, Pulse25, Pulse12, ChipSquare, ChipPulse25, ChipTriangle };

struct Envelope {
    float attack = 0.005f;   // seconds
    float decay = 0.1f;      // seconds
    float sustain = 0.7f;    // level 0..1
    float release = 0.1f;    // seconds
};

// An ADSR envelope stepped one sample at a time: linear attack, exponential decay towards the
// sustain level, exponential release after the gate closes.
class EnvelopeRunner {
public:
    EnvelopeRunner(const Envelope& env, float gate);
    float next();

private:
    float level_ = 0.0f, attackStep_, decayCoef_, releaseCoef_, sustain_;
    std::size_t gateSamples_, position_ = 0;
};

// Soft clipping that stays odd and smooth; about unity gain for small signals.
inline float softClip(float x) {
    if (x > 3.0f) return 1.0f;
    if (x < -3.0f) return -1.0f;
    return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

// Zavalishin's topology-preserving state-variable filter: stable under fast cutoff changes.
class StateVariableFilter {
public:
    void setup(float cutoffHz, float resonance);
    // Returns the low-pass output; band and high are kept in the last* members.
    float process(float x);
    float lastBand = 0.0f;
    float lastHigh = 0.0f;

private:
    float g_ = 0.0f, k_ = 1.0f, a1_ = 0.0f, a2_ = 0.0f, a3_ = 0.0f;
    float ic1_ = 0.0f, ic2_ = 0.0f;
};

enum class FilterMode { None, LowPass, BandPass, HighPass };

struct Instrument {
    Wave wave = Wave::Saw;
    Wave wave2 = Wave::Square;
    float mix2 = 0.0f;            // level of the second wave
    float octave2 = 0.0f;         // its pitch offset in octaves
    int unison = 1;               // oscillators per wave
    float detuneCents = 0.0f;     // spread between the outermost unison oscillators
    Envelope amp;
    FilterMode filter = FilterMode::None;
    float cutoff = 2000.0f;       // Hz at envelope 0
    float cutoffEnvOctaves = 0.0f;// cutoff rise at envelope peak, in octaves
    Envelope filterEnv;
    float resonance = 0.2f;       // 0..1
    float keyTrack = 0.0f;        // 1: the cutoff follows the note's pitch
    float vibratoCents = 0.0f;
    float vibratoRate = 5.5f;
    float vibratoDelay = 0.25f;   // seconds before vibrato fades in
    float pitchDropSemitones = 0.0f; // a short downward scoop at the onset
    float pitchDropTime = 0.02f;
    float click = 0.0f;           // level of the attack transient
    float clickTime = 0.004f;
    float drive = 0.0f;           // soft clipping, 0 = clean
    float gain = 0.5f;
};

float midiToHz(float note);

// Renders one note: `gate` seconds held, then the release. Adds into out[0..] and never writes
// past `capacity` samples. Returns the number of samples the note occupies.
std::size_t renderNote(const Instrument& inst, float midiNote, float gate, float velocity,
                       std::uint64_t seed, float* out, std::size_t capacity);

}  // namespace content::music
