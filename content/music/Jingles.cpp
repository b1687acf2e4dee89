#include "content/music/Jingles.h"

#include <cmath>

#include "content/music/Arranger.h"
#include "content/music/Composer.h"
#include "content/music/Random.h"
#include "content/music/Style.h"
#include "content/music/Synth.h"

namespace content::music {

namespace {

struct Blip {
    float atSeconds;
    float midi;
    float gate;
    float velocity;
};

Stereo renderBlips(const Instrument& inst, const std::vector<Blip>& blips, float seconds,
                   float reverbMix, std::uint64_t seed) {
    const std::size_t frames = static_cast<std::size_t>(seconds * kSampleRate);
    std::vector<float> mono(frames, 0.0f);
    for (std::size_t i = 0; i < blips.size(); ++i) {
        const auto& b = blips[i];
        const std::size_t start = static_cast<std::size_t>(b.atSeconds * kSampleRate);
        if (start >= frames) continue;
        renderNote(inst, b.midi, b.gate, b.velocity, seed + i, mono.data() + start, frames - start);
    }
    Stereo out(frames);
    for (std::size_t i = 0; i < frames; ++i) out.left[i] = out.right[i] = mono[i];
    if (reverbMix > 0.0f) addReverb(mono, 0.5f, 0.4f, reverbMix, out);
    // A short fade keeps the clip from ending on a non-zero sample.
    const std::size_t fade = std::min<std::size_t>(frames, static_cast<std::size_t>(0.02 * kSampleRate));
    for (std::size_t i = 0; i < fade; ++i) {
        float g = static_cast<float>(i) / static_cast<float>(fade);
        out.left[frames - 1 - i] *= g;
        out.right[frames - 1 - i] *= g;
    }
    normalise(out, 0.6f);
    return out;
}

Instrument bell() {
    return {.wave = Wave::Sine, .wave2 = Wave::Triangle, .mix2 = 0.35f, .octave2 = 1.0f,
            .amp = {0.001f, 0.25f, 0.0f, 0.2f}, .click = 0.2f, .gain = 0.5f};
}

Instrument pluck() {
    return {.wave = Wave::Square, .amp = {0.001f, 0.05f, 0.0f, 0.04f}, .filter = FilterMode::LowPass,
            .cutoff = 1500.0f, .cutoffEnvOctaves = 2.0f, .filterEnv = {0.001f, 0.04f, 0.0f, 0.03f},
            .gain = 0.5f};
}

}  // namespace

std::vector<NamedSound> interfaceSounds() {
    std::vector<NamedSound> sounds;
    // Scrolling: a soft, high tick that does not tire after many presses.
    sounds.push_back({"Sounds/scroll.ogg", renderBlips(pluck(), {{0.0f, 84.0f, 0.03f, 0.7f}}, 0.12f, 0.0f, 11)});
    // A back or plain button: a low, round pop.
    sounds.push_back({"Sounds/button.ogg", renderBlips(pluck(), {{0.0f, 67.0f, 0.05f, 0.9f}, {0.03f, 60.0f, 0.05f, 0.6f}}, 0.2f, 0.0f, 12)});
    // Confirming a choice: a rising fifth.
    sounds.push_back({"Sounds/confirm.ogg", renderBlips(bell(), {{0.0f, 76.0f, 0.08f, 0.8f}, {0.07f, 83.0f, 0.2f, 0.9f}}, 0.6f, 0.2f, 13)});
    // The calibration's beat: one sharp tick at the very start of half a second, so the clip
    // looped is a steady 120 clicks a minute whose onsets are exactly where the loop begins.
    sounds.push_back({"Sounds/click.ogg", renderBlips(pluck(), {{0.0f, 96.0f, 0.02f, 1.0f}}, 0.5f, 0.0f, 15)});
    // Confirming a result: a quick major arpeggio that lands on the octave.
    sounds.push_back({"Sounds/goConfirm.ogg",
                      renderBlips(bell(), {{0.0f, 72.0f, 0.06f, 0.8f}, {0.06f, 76.0f, 0.06f, 0.8f},
                                           {0.12f, 79.0f, 0.06f, 0.85f}, {0.18f, 84.0f, 0.3f, 1.0f}},
                                  1.0f, 0.25f, 14)});
    return sounds;
}

std::vector<NamedSound> countdownSounds() {
    std::vector<NamedSound> sounds;
    // Steps 3, 2 and 1 tick at one pitch; step 0 answers an octave up with a full chord.
    for (int step : {3, 2, 1})
        sounds.push_back({"Sounds/countdown" + std::to_string(step) + ".ogg",
                          renderBlips(bell(), {{0.0f, 81.0f, 0.12f, 0.9f}}, 0.6f, 0.15f, 20 + step)});
    sounds.push_back({"Sounds/countdown0.ogg",
                      renderBlips(bell(), {{0.0f, 93.0f, 0.3f, 1.0f}, {0.0f, 88.0f, 0.3f, 0.8f},
                                           {0.0f, 85.0f, 0.3f, 0.8f}, {0.0f, 81.0f, 0.3f, 0.8f}},
                                  0.9f, 0.25f, 30)});
    return sounds;
}

NamedSound menuLoop() {
    const Style& style = styleNamed("synthpop");
    SongSettings settings;
    settings.seed = hashName("Arrowfall menu");
    settings.bpm = 104;
    settings.loop = true;
    Score score = compose(style, settings);
    return {"Music/Menu.ogg", renderLoop(score, style, settings.seed)};
}

}  // namespace content::music
