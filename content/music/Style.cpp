/*
 * Holds the style table as plain values: four builder functions each fill one Style, and the
 * lookups at the end hand them out by reference. The table is built once, on the first request,
 * and then stays unchanged until the program ends, so callers may keep references into it. Names
 * and patterns are views of string literals, which live just as long. Chord degrees in the
 * progressions are indexes into the seven-entry scales from modeIntervals, so a progression yields
 * real pitches after it is combined with its mode.
 */
#include "content/music/Style.h"

#include <cassert>

namespace content::music {

// Turns a scale degree into a distance from the tonic: the degree is the index and the entry is
// the number of semitones. The minor progression {0, 5, 2, 6} therefore has its roots 0, 8, 3 and
// 10 semitones above the tonic. Valid indexes are 0 to 6; a caller that goes beyond the seventh
// note has to wrap the index and add 12 per octave itself.
const std::array<int, 7>& modeIntervals(Mode mode) {
    // The scales are static because the function returns a reference; a local array would be gone
    // by the time the caller reads it.
    static const std::array<int, 7> major{0, 2, 4, 5, 7, 9, 11};
    static const std::array<int, 7> minor{0, 2, 3, 5, 7, 8, 10};
    // Differs from minor in one entry, the sixth note: 9 instead of 8.
    static const std::array<int, 7> dorian{0, 2, 3, 5, 7, 9, 10};
    // Differs from major in one entry, the seventh note: 10 instead of 11. That puts the second
    // chord of the progression {0, 6, 3, 0} a whole tone below the tonic.
    static const std::array<int, 7> mixolydian{0, 2, 4, 5, 7, 9, 10};
    // There is no default case, so a compiler with switch warnings enabled can point out a mode
    // added to the enum but not here.
    switch (mode) {
    case Mode::Major: return major;
    case Mode::Minor: return minor;
    case Mode::Dorian: return dorian;
    case Mode::Mixolydian: return mixolydian;
    }
    // Reached when the value matches none of the enumerators, for instance after a cast from an
    // integer; the caller still gets a valid scale.
    return major;
}

namespace {

// Bright detuned saws over a four-on-the-floor, pads that breathe with the kick.
Style synthPop() {
    // Designated initialisers have to keep the order in which Style and Instrument declare their
    // members, and members left out take the defaults from the header. The drum strings run kick,
    // snare, hat, open hat, clap, shaker. From verse to chorus the kick doubles from steps 0 and 8
    // to steps 0, 4, 8 and 12, while open hats enter between the beats. Both bass lines end in
    // 'a', which leads into the next bar's chord. At 120 bpm the delay of 0.75 beats is 0.375 s,
    // or three sixteenth steps.
    return Style{
        .name = "synthpop",
        .bpmMin = 100, .bpmMax = 128, .swing = 0.0f,
        .progressions = {{Mode::Major, {0, 4, 5, 3}}, {Mode::Major, {5, 3, 0, 4}},
                         {Mode::Major, {0, 5, 3, 4}}, {Mode::Minor, {0, 5, 2, 6}},
                         {Mode::Minor, {5, 6, 0, 0}}, {Mode::Minor, {0, 6, 5, 6}}},
        .sevenths = false,
        .kit = DrumKit::Electronic,
        .verseDrums = {"x.......x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", "", "", ""},
        .chorusDrums = {"x...x...x...x...", "....x.......x...", "o.o.o.o.o.o.o.o.", "..x...x...x...x.", "....x.......x...", ""},
        .breakdownDrums = {"", "", "o.o.o.o.o.o.o.o.", "", "....x.......x...", ""},
        .bassVerse = "r.r.r.r.r.r.r.ra",
        .bassChorus = "r.r.o.r.r.r.o.ra",
        .chordPlay = ChordPlay::Pad, .chordRhythm = "",
        .chorusArpeggio = true, .sidechain = 0.5f,
        .verseNotesPerSecond = 2.2f, .chorusNotesPerSecond = 3.0f, .leapChance = 0.2f,
        .lead = {.wave = Wave::Saw, .wave2 = Wave::Square, .mix2 = 0.5f, .unison = 2, .detuneCents = 12.0f,
                 .amp = {0.001f, 0.25f, 0.7f, 0.06f}, .filter = FilterMode::LowPass, .cutoff = 1800.0f,
                 .cutoffEnvOctaves = 2.0f, .filterEnv = {0.001f, 0.2f, 0.3f, 0.1f}, .resonance = 0.25f,
                 .keyTrack = 0.5f, .vibratoCents = 12.0f, .vibratoRate = 5.5f, .vibratoDelay = 0.3f,
                 .click = 0.5f, .gain = 0.34f},
        .counter = {.wave = Wave::Pulse25, .amp = {0.001f, 0.18f, 0.45f, 0.08f}, .filter = FilterMode::LowPass,
                    .cutoff = 2500.0f, .cutoffEnvOctaves = 1.5f, .filterEnv = {0.001f, 0.15f, 0.2f, 0.1f},
                    .click = 0.3f, .gain = 0.3f},
        .bass = {.wave = Wave::Saw, .wave2 = Wave::Sine, .mix2 = 0.6f, .octave2 = -1.0f,
                 .amp = {0.003f, 0.15f, 0.6f, 0.05f}, .filter = FilterMode::LowPass, .cutoff = 380.0f,
                 .cutoffEnvOctaves = 2.0f, .filterEnv = {0.001f, 0.12f, 0.1f, 0.05f}, .resonance = 0.3f,
                 .gain = 0.42f},
        .chords = {.wave = Wave::Saw, .unison = 3, .detuneCents = 22.0f, .amp = {0.15f, 0.5f, 0.7f, 0.4f},
                   .filter = FilterMode::LowPass, .cutoff = 1100.0f, .resonance = 0.1f, .gain = 0.1f},
        .arpeggio = {.wave = Wave::Square, .amp = {0.001f, 0.08f, 0.2f, 0.05f}, .filter = FilterMode::LowPass,
                     .cutoff = 2200.0f, .gain = 0.07f},
        .delayBeats = 0.75f, .delayMix = 0.18f, .reverbSize = 0.75f, .reverbMix = 0.25f,
    };
}

// Square and triangle waves straight from a wave table, fast arpeggios instead of pads.
Style chiptune() {
    // No instrument here sets a filter, so the mode stays None and the raw waves keep their hard
    // edges. The chord part is itself an arpeggio, which needs no chordRhythm, and the extra
    // chorus arpeggio is off. In the chorus the bass alternates root and octave on every sixteenth
    // step. The lead's attack of 0.0005 s lasts about 22 samples, so notes start almost at once.
    return Style{
        .name = "chiptune",
        .bpmMin = 140, .bpmMax = 172, .swing = 0.0f,
        .progressions = {{Mode::Major, {0, 3, 4, 0}}, {Mode::Major, {0, 5, 3, 4}},
                         {Mode::Minor, {0, 5, 6, 4}}, {Mode::Minor, {0, 3, 6, 2}},
                         {Mode::Major, {3, 4, 2, 5}}},
        .sevenths = false,
        .kit = DrumKit::Chip,
        .verseDrums = {"x.....x...x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "", "", ""},
        .chorusDrums = {"x...x...x...x...", "....x.......x..x", "oooooooooooooooo", "", "", ""},
        .breakdownDrums = {"x.......x.......", "", "o.o.o.o.o.o.o.o.", "", "", ""},
        .bassVerse = "r.r.o.r.r.r.o.r.",
        .bassChorus = "rorororororororo",
        .chordPlay = ChordPlay::Arpeggio, .chordRhythm = "",
        .chorusArpeggio = false, .sidechain = 0.0f,
        .verseNotesPerSecond = 3.0f, .chorusNotesPerSecond = 3.8f, .leapChance = 0.3f,
        .lead = {.wave = Wave::ChipPulse25, .amp = {0.0005f, 0.1f, 0.8f, 0.03f}, .vibratoCents = 20.0f,
                 .vibratoRate = 6.0f, .vibratoDelay = 0.15f, .click = 0.15f, .gain = 0.24f},
        .counter = {.wave = Wave::ChipSquare, .amp = {0.0005f, 0.08f, 0.6f, 0.03f}, .click = 0.15f, .gain = 0.2f},
        .bass = {.wave = Wave::ChipTriangle, .amp = {0.0005f, 0.05f, 0.9f, 0.02f}, .gain = 0.5f},
        .chords = {.wave = Wave::ChipSquare, .amp = {0.0005f, 0.05f, 0.4f, 0.02f}, .gain = 0.07f},
        .arpeggio = {.wave = Wave::ChipPulse25, .amp = {0.0005f, 0.05f, 0.4f, 0.02f}, .gain = 0.07f},
        .delayBeats = 0.5f, .delayMix = 0.1f, .reverbSize = 0.3f, .reverbMix = 0.1f,
    };
}

// A swung house groove: offbeat open hats, chord stabs, a squelchy bass, dorian colour.
Style funkHouse() {
    // The stabs share steps 2, 6, 10 and 14 with the open hat, so a change to one rhythm usually
    // calls for the same change in the other. The bass gets its movement from the filter: at full
    // velocity the cutoff heads from 260 Hz up by 2.5 octaves, to about 1470 Hz, and since the
    // filter envelope sustains at 0 it falls back to 260 Hz while the note is still held.
    return Style{
        .name = "funkhouse",
        .bpmMin = 112, .bpmMax = 126, .swing = 0.12f,
        .progressions = {{Mode::Dorian, {0, 3, 0, 3}}, {Mode::Minor, {0, 5, 6, 4}},
                         {Mode::Dorian, {0, 6, 3, 4}}, {Mode::Minor, {3, 4, 0, 0}}},
        .sevenths = true,
        .kit = DrumKit::Electronic,
        .verseDrums = {"x...x...x...x...", "", "", "..x...x...x...x.", "....x.......x...", "oooooooooooooooo"},
        .chorusDrums = {"x...x...x...x...", "....o.......o...", "x.x.x.x.x.x.x.x.", "..x...x...x...x.", "....x.......x...", "oooooooooooooooo"},
        .breakdownDrums = {"", "", "", "..x...x...x...x.", "....x.......x...", "oooooooooooooooo"},
        .bassVerse = "r..r..r.r..o.r..",
        .bassChorus = "r.o.r..or.o.r.fa",
        .chordPlay = ChordPlay::Stabs, .chordRhythm = "..x...x...x...x.",
        .chorusArpeggio = false, .sidechain = 0.6f,
        .verseNotesPerSecond = 2.5f, .chorusNotesPerSecond = 3.2f, .leapChance = 0.25f,
        .lead = {.wave = Wave::Square, .wave2 = Wave::Saw, .mix2 = 0.4f, .amp = {0.001f, 0.15f, 0.5f, 0.05f},
                 .filter = FilterMode::LowPass, .cutoff = 2200.0f, .cutoffEnvOctaves = 2.0f,
                 .filterEnv = {0.001f, 0.12f, 0.2f, 0.05f}, .resonance = 0.35f, .keyTrack = 0.4f,
                 .click = 0.5f, .gain = 0.33f},
        .counter = {.wave = Wave::Saw, .amp = {0.001f, 0.12f, 0.45f, 0.05f}, .filter = FilterMode::BandPass,
                    .cutoff = 1100.0f, .cutoffEnvOctaves = 1.5f, .filterEnv = {0.001f, 0.15f, 0.2f, 0.05f},
                    .resonance = 0.5f, .click = 0.35f, .gain = 0.45f},
        .bass = {.wave = Wave::Saw, .amp = {0.002f, 0.2f, 0.7f, 0.03f}, .filter = FilterMode::LowPass,
                 .cutoff = 260.0f, .cutoffEnvOctaves = 2.5f, .filterEnv = {0.001f, 0.09f, 0.0f, 0.05f},
                 .resonance = 0.5f, .gain = 0.5f},
        .chords = {.wave = Wave::Saw, .unison = 2, .detuneCents = 10.0f, .amp = {0.002f, 0.12f, 0.3f, 0.08f},
                   .filter = FilterMode::LowPass, .cutoff = 1800.0f, .cutoffEnvOctaves = 1.0f,
                   .filterEnv = {0.001f, 0.1f, 0.0f, 0.05f}, .gain = 0.14f},
        .arpeggio = {.wave = Wave::Triangle, .amp = {0.001f, 0.08f, 0.2f, 0.05f}, .gain = 0.1f},
        .delayBeats = 0.75f, .delayMix = 0.15f, .reverbSize = 0.6f, .reverbMix = 0.2f,
    };
}

// Driven saws as guitars: palm-muted power chords in eighths, a singing lead with vibrato.
Style rock() {
    // The chord rhythm hits every even step, eight strokes a bar, in line with the verse bass. A
    // chord drive of 2.0 becomes a gain of 9 ahead of the soft clipper in renderNote, which
    // flattens most of the wave towards full level; the low gain of 0.065 brings that dense sound
    // back into balance. In the chorus the closed hat string is empty and the open hat carries the
    // eighths, alternating normal and soft hits.
    return Style{
        .name = "rock",
        .bpmMin = 132, .bpmMax = 168, .swing = 0.0f,
        .progressions = {{Mode::Mixolydian, {0, 6, 3, 0}}, {Mode::Major, {0, 4, 5, 3}},
                         {Mode::Minor, {0, 5, 6, 0}}, {Mode::Minor, {0, 3, 6, 4}}},
        .sevenths = false,
        .kit = DrumKit::Acoustic,
        .verseDrums = {"x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", "", "", ""},
        .chorusDrums = {"x.....x.x.x.....", "....X.......X...", "", "x.o.x.o.x.o.x.o.", "", ""},
        .breakdownDrums = {"x.......x.......", "", "o.o.o.o.o.o.o.o.", "", "", ""},
        .bassVerse = "r.r.r.r.r.r.r.r.",
        .bassChorus = "r.r.r.r.r.r.r.ra",
        .chordPlay = ChordPlay::Power, .chordRhythm = "x.x.x.x.x.x.x.x.",
        .chorusArpeggio = false, .sidechain = 0.0f,
        .verseNotesPerSecond = 2.6f, .chorusNotesPerSecond = 3.2f, .leapChance = 0.25f,
        .lead = {.wave = Wave::Saw, .unison = 2, .detuneCents = 8.0f, .amp = {0.001f, 0.3f, 0.8f, 0.06f},
                 .filter = FilterMode::LowPass, .cutoff = 3000.0f, .cutoffEnvOctaves = 1.0f,
                 .filterEnv = {0.001f, 0.2f, 0.4f, 0.1f}, .resonance = 0.2f, .vibratoCents = 25.0f,
                 .vibratoRate = 5.5f, .vibratoDelay = 0.25f, .click = 0.55f, .drive = 0.5f, .gain = 0.24f},
        .counter = {.wave = Wave::Square, .amp = {0.001f, 0.15f, 0.6f, 0.06f}, .filter = FilterMode::LowPass,
                    .cutoff = 2000.0f, .cutoffEnvOctaves = 1.0f, .filterEnv = {0.001f, 0.15f, 0.3f, 0.1f},
                    .click = 0.3f, .drive = 0.4f, .gain = 0.22f},
        .bass = {.wave = Wave::Saw, .wave2 = Wave::Square, .mix2 = 0.5f, .amp = {0.002f, 0.1f, 0.8f, 0.03f},
                 .filter = FilterMode::LowPass, .cutoff = 700.0f, .drive = 0.3f, .gain = 0.42f},
        .chords = {.wave = Wave::Saw, .unison = 2, .detuneCents = 14.0f, .amp = {0.002f, 0.15f, 0.55f, 0.04f},
                   .filter = FilterMode::LowPass, .cutoff = 2200.0f, .drive = 2.0f, .gain = 0.065f},
        .arpeggio = {.wave = Wave::Square, .amp = {0.001f, 0.08f, 0.2f, 0.05f}, .gain = 0.1f},
        .delayBeats = 0.5f, .delayMix = 0.08f, .reverbSize = 0.5f, .reverbMix = 0.15f,
    };
}

}  // namespace

// Positions in this list matter because songs choose a style by index. Appending a style keeps the
// existing indexes, while inserting or reordering makes an index point at a different style.
const std::vector<Style>& allStyles() {
    // Initialised on the first call, which C++ guarantees happens once even when several threads
    // arrive together. Later calls return the same vector, and as it is const its elements do not
    // move.
    static const std::vector<Style> styles{synthPop(), chiptune(), funkHouse(), rock()};
    return styles;
}

// Finds a style by exact, case-sensitive comparison, in table order, so the first of two equal
// names would win. The result refers to the shared table and is not a copy.
const Style& styleNamed(std::string_view name) {
    for (const auto& s : allStyles())
        if (s.name == name) return s;
    // An unknown name stops a build with assertions enabled. With NDEBUG defined the check
    // disappears and the caller receives the first style, synthpop.
    assert(false && "unknown style name");
    return allStyles().front();
}

}  // namespace content::music
