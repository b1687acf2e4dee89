#pragma once
// Musical styles as data: tempo range, modes, chord progressions, drum and bass patterns,
// rhythm cells for melodies and the instruments of each part. The composer reads a style and a
// seed and never branches on a style's name, so a new style is one more table entry.
//
// Patterns are strings of sixteenth steps, one bar (16 steps) long: for drums 'X' is an accent,
// 'x' a normal hit, 'o' a soft one and '.' silence. Bass patterns name the chord tone to play:
// 'r' root, 'f' fifth, 'o' the root an octave up, 't' the third, 'a' an approach note a step
// below the next chord's root, '-' holds the previous note, '.' rests.
#include <array>
#include <string_view>
#include <vector>

#include "content/music/Drums.h"
#include "content/music/Synth.h"

namespace content::music {

enum class Mode { Major, Minor, Dorian, Mixolydian };

// Scale steps in semitones above the tonic.
const std::array<int, 7>& modeIntervals(Mode mode);

struct DrumPattern {
    std::string_view kick, snare, hat, openHat, clap, shaker;
};

enum class ChordPlay {
    Pad,      // one held chord per bar
    Stabs,    // short chords on the steps of chordRhythm
    Power,    // root-fifth-octave on the steps of chordRhythm, muted and driven
    Arpeggio  // chord tones one per sixteenth, up and down
};

struct Progression {
    Mode mode;
    std::array<int, 4> degrees;   // chord root per bar, as scale degrees (0 = tonic)
};

struct Style {
    std::string_view name;
    int bpmMin, bpmMax;
    float swing;                          // 0 straight, 0.33 a heavy shuffle
    std::vector<Progression> progressions;
    bool sevenths;                        // four-note chords
    DrumKit kit;
    DrumPattern verseDrums, chorusDrums, breakdownDrums;
    std::string_view bassVerse, bassChorus;
    ChordPlay chordPlay;
    std::string_view chordRhythm;
    bool chorusArpeggio;                  // a sixteenth arpeggio joins in the choruses
    float sidechain;                      // how far pads and bass duck under the kick, 0..1
    // Melody shape: notes per second the lead aims for in verses and choruses, and how often it
    // leaps instead of stepping.
    float verseNotesPerSecond, chorusNotesPerSecond, leapChance;
    Instrument lead, counter, bass, chords, arpeggio;
    float delayBeats, delayMix, reverbSize, reverbMix;
};

// The styles in a fixed order; the song plan picks by index.
const std::vector<Style>& allStyles();
const Style& styleNamed(std::string_view name);

}  // namespace content::music
