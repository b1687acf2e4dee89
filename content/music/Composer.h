#pragma once
// The composition of one song: its form, harmony and every note of every part, on a grid of
// sixteenth steps. Nothing here makes sound; the arranger renders a Score and the chart maker
// reads the same Score, which is why the charts follow the music.
//
// Form: an intro, then verse and chorus pairs, a breakdown, a last chorus and an outro; more
// verse-chorus pairs are added until the song reaches its target length. Harmony: the verse and
// the chorus each take one four-bar progression of the style. Melody: a two-bar motif is built
// from rhythm cells (one beat each, chosen to match the style's notes per second) and a pitch walk
// over the scale that mostly steps, sometimes leaps, lands on a chord tone on strong beats and
// bends towards an arch over the phrase; a phrase is the motif and a varied repeat whose last bar
// ends on a held chord tone. Verses are call and response: two bars of the opponent's
// counter-melody, two bars of the player's lead answer. Choruses belong to the player's lead and
// repeat the same melody each time, the last one lifted an octave where the range allows.
#include <cstdint>
#include <vector>

#include "content/music/Drums.h"
#include "content/music/Style.h"

namespace content::music {

inline constexpr int kStepsPerBeat = 4;
inline constexpr int kBeatsPerBar = 4;
inline constexpr int kStepsPerBar = kStepsPerBeat * kBeatsPerBar;

struct NoteEvent {
    int step;          // start, sixteenth steps from the song's start
    int length;        // steps the note sounds
    int pitch;         // MIDI note
    float velocity;
};

struct DrumEvent {
    int step;
    DrumSound sound;
    float velocity;
};

enum class SectionKind { Intro, Verse, Chorus, Breakdown, Outro };
enum class Singer { Nobody, Player, Opponent };

struct Section {
    SectionKind kind;
    int firstBar, bars;
};

// A stretch of the song sung by one side; each becomes one section of a chart.
struct Phrase {
    int firstStep, steps;
    Singer singer;
};

struct SongSettings {
    std::uint64_t seed = 1;
    int bpm = 120;
    float targetSeconds = 100.0f;
    bool gentle = false;        // the tutorial: sparse melody, short form
    bool loop = false;          // the menu loop: no intro, no ending, starts where it ends
};

struct Score {
    int bpm = 120;
    float swing = 0.0f;
    int tonic = 60;             // MIDI note of the key's tonic near middle C
    Mode mode = Mode::Major;
    int totalSteps = 0;
    std::vector<Section> sections;
    std::vector<Phrase> phrases;
    std::vector<NoteEvent> lead, counter, bass, chords, arpeggio;
    std::vector<DrumEvent> drums;

    // Where a step falls in seconds, with swing: the second sixteenth of each eighth comes late.
    double secondsAt(double step) const;
    // The first sample of a step: the one clock that both the audio and the charts use.
    long long sampleAt(int step) const;
};

Score compose(const Style& style, const SongSettings& settings);

}  // namespace content::music
