/*
 * Turns a style and song settings into a Score: lists of timed notes and drum hits, plus the
 * phrases saying who sings when. compose draws the key, the progressions and a small stock of
 * melodic phrases, picks a form, then walks it section by section, writing drums, bass and chords
 * bar by bar and placing copies of the phrases on top. Positions are whole steps throughout;
 * Score::secondsAt and Score::sampleAt convert them to time and apply the swing. The random
 * choices share one generator, so the order of the calls is part of the result.
 */
#include "content/music/Composer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "content/music/Random.h"

namespace content::music {

// The two parts of an eighth add up to two steps, so swing moves only what lies inside a pair and
// even steps stay on the straight grid. At 120 bpm with swing 0.2, step 1 lands at 1.2 steps or
// 0.15 s instead of 0.125 s, while step 2 stays at 0.25 s.
double Score::secondsAt(double step) const {
    // Warp each eighth (two steps): the first sixteenth lasts 1 + swing steps, the second 1 - swing.
    double pair = std::floor(step / 2.0);
    double within = step - pair * 2.0;
    double warped = within < 1.0 ? within * (1.0 + swing) : (1.0 + swing) + (within - 1.0) * (1.0 - swing);
    double beats = (pair * 2.0 + warped) / kStepsPerBeat;
    return beats * 60.0 / bpm;
}

// Rounds from the absolute time of the step, not from a sum of step lengths, so rounding errors
// don't build up over the song.
long long Score::sampleAt(int step) const {
    return std::llround(secondsAt(step) * kSampleRate);
}

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero; b must be positive.
// Scale degrees below the tonic need this: -1 over 7 gives -1 and -8 gives -2, which keeps the
// remainder within 0 to 6.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Degrees count scale steps from 0 at the tonic and may be negative or pass 6. Degree -2 becomes
// octave -1 and index 5, so with an interval of 9 there the pitch is tonic - 12 + 9, three
// semitones below the tonic.
int degreePitch(int degree, Mode mode, int tonic) {
    const auto& iv = modeIntervals(mode);
    int octave = floorDiv(degree, 7);
    return tonic + 12 * octave + iv[degree - octave * 7];
}

// Chords are stacked thirds in scale degrees: offsets 0, 2 and 4 from the root, and 6 with
// sevenths. The double modulo folds degrees below the root into 0 to 6, so octaves don't matter:
// degree -3 over root 0 gives 4, a chord tone.
bool isChordTone(int degree, int root, bool sevenths) {
    int rel = ((degree - root) % 7 + 7) % 7;
    return rel == 0 || rel == 2 || rel == 4 || (sevenths && rel == 6);
}

// Looks down before up, so a tie goes to the lower tone: degree 1 over root 0 gives 0, not 2. A
// chord tone is at most one degree away, which phraseMelody relies on to stay inside its register.
int nearestChordTone(int degree, int root, bool sevenths) {
    for (int distance = 0; distance < 4; ++distance) {
        if (isChordTone(degree - distance, root, sevenths)) return degree - distance;
        if (isChordTone(degree + distance, root, sevenths)) return degree + distance;
    }
    return degree;
}

// One beat of rhythm, a character per step with 'x' for an onset. `notes` must equal the number of
// 'x' in the pattern, because rhythm weighs cells by it without counting.
struct Cell {
    std::string_view pattern;
    int notes;
};

// "x.x." stands here twice, which doubles its weight among the two-note cells. The array size is
// written out, so it has to change along with the list.
constexpr std::array<Cell, 13> kCells{{
    {"x...", 1}, {"x.x.", 2}, {"x..x", 2}, {"..x.", 1}, {"x.xx", 3}, {"xx.x", 3}, {".x.x", 2},
    {"xxxx", 4}, {"xxx.", 3}, {".xx.", 2}, {"x.x.", 2}, {"..xx", 2}, {"....", 0},
}};
// The repeated "x..." takes two of the three places, so plain beats outnumber split ones. Neither
// pattern has an onset on an odd step, so swing never shifts a gentle melody's onsets.
constexpr std::array<Cell, 3> kGentleCells{{{"x...", 1}, {"x...", 1}, {"x.x.", 2}}};

// One voice's register: the MIDI tonic it walks around and the degrees it may use.
struct Register {
    int tonic;
    // Both ends are inclusive and count from `tonic`, with 7 being the tonic an octave up.
    int lowDegree, highDegree;
};

// Holds references only, so the style, score and generator must outlive it. The melody functions
// read the score's bpm, mode and tonic through it, and compose therefore sets those before the
// first phrase is made.
struct MelodyContext {
    const Style& style;
    const Score& score;
    Random& random;
    bool gentle;
};

// Onsets (steps from the phrase start) for `beats` beats of cells at the wanted density.
std::vector<int> rhythm(MelodyContext& c, int beats, float notesPerSecond) {
    // Converts the density to notes per beat, since a cell covers one beat: 3 notes per second at
    // 120 bpm is 1.5. Gentle songs ignore the figure and draw from their own cells.
    const double perBeat = notesPerSecond * 60.0 / c.score.bpm;
    std::vector<int> onsets;
    for (int beat = 0; beat < beats; ++beat) {
        const Cell* chosen = nullptr;
        if (c.gentle) {
            chosen = &kGentleCells[c.random.range(0, static_cast<int>(kGentleCells.size()) - 1)];
        } else {
            double total = 0.0;
            std::array<double, kCells.size()> weights{};
            for (std::size_t i = 0; i < kCells.size(); ++i) {
                // The weight falls steeply with the distance from the wanted count. For 1.5 notes
                // per beat, cells of one or two notes weigh about 0.29 each, the empty cell 0.024
                // and the four-note cell 0.002, so odd cells stay possible but rare.
                weights[i] = std::exp(-2.5 * std::fabs(kCells[i].notes - perBeat));
                total += weights[i];
            }
            double pick = c.random.unit() * total;
            for (std::size_t i = 0; i < kCells.size(); ++i) {
                pick -= weights[i];
                // The last cell is taken whatever is left of `pick`, so rounding in the
                // subtractions can't leave `chosen` null.
                if (pick <= 0.0 || i + 1 == kCells.size()) {
                    chosen = &kCells[i];
                    break;
                }
            }
        }
        for (int s = 0; s < kStepsPerBeat; ++s)
            if (chosen->pattern[s] == 'x') onsets.push_back(beat * kStepsPerBeat + s);
    }
    // A phrase has to open on its downbeat even when the first cell starts with a rest;
    // phraseMelody takes its first note from the front of this list. The onset is added only if
    // missing, so step 0 is not doubled.
    if (onsets.empty() || onsets.front() != 0) onsets.insert(onsets.begin(), 0);
    return onsets;
}

// A phrase of `bars` bars: cells for all but the last half bar, then a held chord tone.
// `chordRoots` holds the chord root degree of each bar of the phrase.
std::vector<NoteEvent> phraseMelody(MelodyContext& c, const Register& reg,
                                    const std::vector<int>& chordRoots, float notesPerSecond,
                                    const std::vector<int>* reuseRhythm) {
    // `chordRoots` must not be empty, as its size sets the phrase length and its first entry the
    // opening note. A reused rhythm should come from a phrase of the same length.
    const int bars = static_cast<int>(chordRoots.size());
    const int steps = bars * kStepsPerBar;
    const int finalStep = steps - 8;   // the held note starts on beat 3 of the last bar
    std::vector<int> onsets = reuseRhythm ? *reuseRhythm
                                          : rhythm(c, finalStep / kStepsPerBeat, notesPerSecond);
    // Clears the space of the held note before adding it. A rhythm taken from a finished phrase
    // already contains that step, and without this the note would sound twice.
    std::erase_if(onsets, [&](int s) { return s >= finalStep; });
    onsets.push_back(finalStep);

    const bool sevenths = c.style.sevenths;
    const int middle = (reg.lowDegree + reg.highDegree) / 2;
    int degree = nearestChordTone(middle - 1, chordRoots.front(), sevenths);
    std::vector<NoteEvent> notes;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const int step = onsets[i];
        const int root = chordRoots[std::min(bars - 1, step / kStepsPerBar)];
        if (i > 0) {
            // The arch: rise towards the phrase's middle, fall towards its end.
            double x = static_cast<double>(step) / steps;
            // The goal runs from two degrees under the middle to two above it and back. For
            // degrees -2 to 8 the middle is 3, so the goal goes 1, 5, 1. It only steers the
            // direction, and three times in ten the step goes the other way, so the line wanders
            // around the arch.
            double goal = middle - 2 + 4.0 * std::sin(std::numbers::pi * x);
            int direction = goal > degree ? 1 : -1;
            if (c.random.chance(0.3)) direction = -direction;
            int size = c.random.chance(c.style.leapChance) ? c.random.range(3, 4)
                                                           : (c.random.chance(0.7) ? 1 : 2);
            // One time in ten the pitch stays put, giving a repeated note unless the chord snap
            // below moves it.
            if (c.random.chance(0.1)) size = 0;
            degree += direction * size;
        }
        // Every half bar and on the held note the melody is pulled onto the current bar's chord;
        // notes between may be passing tones.
        const bool strong = step % 8 == 0;
        if (strong || i + 1 == onsets.size()) degree = nearestChordTone(degree, root, sevenths);
        // Aiming one degree inside the limit matters: the nearest chord tone may lie a degree
        // further out, and it then still falls within the register.
        if (degree > reg.highDegree) degree = nearestChordTone(reg.highDegree - 1, root, sevenths);
        if (degree < reg.lowDegree) degree = nearestChordTone(reg.lowDegree + 1, root, sevenths);
        const int next = i + 1 < onsets.size() ? onsets[i + 1] : steps - 2;
        // A note lasts until the next onset but at most half a bar, so notes of one phrase never
        // overlap. The held note gets 6 of its 8 steps, which leaves a two-step breath before the
        // next phrase.
        int length = std::min(next - step, 8);
        if (i + 1 == onsets.size()) length = steps - 2 - step;
        float velocity = step % 4 == 0 ? 0.95f : 0.82f;
        notes.push_back({step, length, degreePitch(degree, c.score.mode, reg.tonic), velocity});
    }
    return notes;
}

std::vector<int> onsetsOf(const std::vector<NoteEvent>& notes) {
    std::vector<int> out;
    for (const auto& n : notes) out.push_back(n.step);
    return out;
}

// A varied repeat: the same rhythm and contour with some pitches nudged by a scale step, and the
// final held note moved to another chord tone.
std::vector<NoteEvent> vary(MelodyContext& c, std::vector<NoteEvent> notes, float amount) {
    // The bounds leave the first and last notes alone and also cover an empty phrase. `notes` is a
    // copy, so the phrase passed in stays as it was for later sections. A nudge isn't checked
    // against the register.
    for (std::size_t i = 1; i + 1 < notes.size(); ++i) {
        if (!c.random.chance(amount)) continue;
        int shift = c.random.chance(0.5) ? 1 : -1;
        const auto& iv = modeIntervals(c.score.mode);
        // Move by one scale step: find the neighbour in the scale.
        int pc = ((notes[i].pitch - c.score.tonic) % 12 + 12) % 12;
        // Picks the highest scale tone not above the pitch class. A neighbour past either end of
        // the scale wraps by an octave: in a major scale, one step down from index 0 is 11 - 12, a
        // change of -1 semitone.
        int index = 0;
        for (int k = 0; k < 7; ++k)
            if (iv[k] <= pc) index = k;
        int neighbour = index + shift;
        int octave = floorDiv(neighbour, 7);
        int target = iv[neighbour - octave * 7] + 12 * octave;
        notes[i].pitch += target - iv[index];
    }
    return notes;
}

void place(std::vector<NoteEvent>& track, const std::vector<NoteEvent>& melody, int atStep) {
    for (auto n : melody) {
        n.step += atStep;
        track.push_back(n);
    }
}

// Chord tones of the chord on `root`, voiced close around `centre`.
std::vector<int> voicing(const Score& score, int root, bool sevenths, int centre) {
    // Each tone is folded into the twelve semitones from centre - 6 to centre + 5, where every
    // pitch class occurs just once; around 63 a 72 becomes 60. That keeps successive chords close
    // together. The result is sorted because addChordBar reads the lowest and highest tones from
    // its ends.
    std::vector<int> pitches;
    for (int k = 0; k < (sevenths ? 4 : 3); ++k) {
        int p = degreePitch(root + 2 * k, score.mode, score.tonic);
        while (p < centre - 6) p += 12;
        while (p >= centre + 6) p -= 12;
        pitches.push_back(p);
    }
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

// Folds any degree into MIDI 36 to 47, so the bass keeps one octave whatever the key: 55 becomes
// 43.
int bassPitch(const Score& score, int degree) {
    int p = degreePitch(degree, score.mode, score.tonic);
    while (p >= 48) p -= 12;
    while (p < 36) p += 12;
    return p;
}

// Any other character counts as a soft hit; addDrumBar has already skipped the '.' rests.
float velocityOf(char c) { return c == 'X' ? 1.0f : c == 'x' ? 0.8f : 0.45f; }

void addDrumBar(Score& score, const DrumPattern& pattern, int bar, float level) {
    // Lines may be shorter than a bar or empty, leaving the rest silent; anything beyond the bar
    // is ignored. Hits are added line by line, so they are out of step order until compose sorts
    // them.
    const std::array<std::pair<std::string_view, DrumSound>, 6> lines{{
        {pattern.kick, DrumSound::Kick}, {pattern.snare, DrumSound::Snare},
        {pattern.hat, DrumSound::ClosedHat}, {pattern.openHat, DrumSound::OpenHat},
        {pattern.clap, DrumSound::Clap}, {pattern.shaker, DrumSound::Shaker},
    }};
    for (const auto& [line, sound] : lines)
        for (std::size_t s = 0; s < line.size() && s < kStepsPerBar; ++s)
            if (line[s] != '.')
                score.drums.push_back({bar * kStepsPerBar + static_cast<int>(s), sound, velocityOf(line[s]) * level});
}

void addFill(Score& score, const Style& style, int bar) {
    // The fill takes the bar's last beat and grows from 0.5 to 0.86 in velocity, leading into the
    // next section. It is added on top of the hits the bar already has.
    const int start = bar * kStepsPerBar + 12;
    for (int s = 0; s < 4; ++s) {
        DrumSound sound = style.kit == DrumKit::Electronic ? DrumSound::Snare
                                                           : (s < 2 ? DrumSound::HighTom : DrumSound::LowTom);
        score.drums.push_back({start + s, sound, 0.5f + 0.12f * s});
    }
}

void addBassBar(Score& score, std::string_view pattern, int bar, int root, int nextRoot) {
    for (std::size_t s = 0; s < pattern.size() && s < kStepsPerBar; ++s) {
        char c = pattern[s];
        // A '-' makes no note of its own: the loop further down counts the dashes after a note
        // into its length, so "r-------" is one note of 8 steps.
        if (c == '.' || c == '-') continue;
        int pitch = bassPitch(score, root);
        switch (c) {
        // bassPitch may fold the chord's upper tone below its root, so it is lifted back above.
        // With the root at 43, a fifth at 50 folds to 38 and returns to 50. The 't' case does the
        // same for the third.
        case 'f': pitch = bassPitch(score, root + 4); if (pitch < bassPitch(score, root)) pitch += 12; break;
        case 'o': pitch += 12; break;
        case 't': pitch = bassPitch(score, root + 2); if (pitch < bassPitch(score, root)) pitch += 12; break;
        // An approach note, a semitone under the coming bar's root, which need not belong to the
        // scale. This is the only use of `nextRoot`.
        case 'a': pitch = bassPitch(score, nextRoot) - 1; break;
        default: break;
        }
        int length = 1;
        while (s + length < pattern.size() && pattern[s + length] == '-') ++length;
        score.bass.push_back({bar * kStepsPerBar + static_cast<int>(s), length, pitch, s % 4 == 0 ? 0.95f : 0.8f});
    }
}

// `centre` carries the voicing position from bar to bar, so the bars must be written in order. The
// power style builds its own root, fifth and octave from the bass pitch, yet the voicing is still
// computed because it moves the centre.
void addChordBar(Score& score, const Style& style, int bar, int root, bool chorus, int& centre) {
    const int start = bar * kStepsPerBar;
    auto tones = voicing(score, root, style.sevenths, centre);
    switch (style.chordPlay) {
    case ChordPlay::Pad:
        for (int p : tones) score.chords.push_back({start, kStepsPerBar, p, 0.8f});
        break;
    case ChordPlay::Stabs:
        for (std::size_t s = 0; s < style.chordRhythm.size(); ++s)
            if (style.chordRhythm[s] == 'x')
                for (int p : tones) score.chords.push_back({start + static_cast<int>(s), 2, p, 0.85f});
        break;
    case ChordPlay::Power: {
        int low = bassPitch(score, root) + 12;
        for (std::size_t s = 0; s < style.chordRhythm.size(); ++s)
            if (style.chordRhythm[s] == 'x')
                for (int p : {low, low + 7, low + 12})
                    score.chords.push_back({start + static_cast<int>(s), chorus ? 2 : 1, p, s % 4 == 0 ? 0.95f : 0.75f});
        break;
    }
    case ChordPlay::Arpeggio: {
        // The ladder is the voicing plus its lowest tone an octave up. A triad gives four rungs,
        // just enough for indices 0 to 3; the modulo guards the access should the order or the
        // voicing change.
        static constexpr std::array<int, 8> order{0, 1, 2, 3, 2, 1, 0, 1};
        std::vector<int> ladder = tones;
        ladder.push_back(tones.front() + 12);
        for (int s = 0; s < kStepsPerBar; ++s)
            score.chords.push_back({start + s, 1, ladder[order[s % 8] % ladder.size()] + 12, 0.8f});
        break;
    }
    }
    // Drops by a semitone when the midpoint of the outer tones lies below the centre and otherwise
    // stays, so the voicings drift down slowly instead of jumping. The clamp stops the drift at
    // 60.
    centre = (tones.front() + tones.back()) / 2 < centre ? centre - 1 : centre;
    centre = std::clamp(centre, 60, 66);
}

void addArpeggioBar(Score& score, const Style& style, int bar, int root) {
    // A fixed centre of 74 keeps this line at 68 to 79, above the chords' usual voicing. A triad
    // repeats every three steps while the accents fall every four, so the accented tone changes
    // from beat to beat.
    auto tones = voicing(score, root, style.sevenths, 74);
    for (int s = 0; s < kStepsPerBar; ++s)
        score.arpeggio.push_back({bar * kStepsPerBar + s, 1, tones[s % tones.size()], s % 4 == 0 ? 0.9f : 0.7f});
}

struct Form {
    std::vector<std::pair<SectionKind, int>> parts;
    int bars() const {
        int n = 0;
        for (const auto& p : parts) n += p.second;
        return n;
    }
};

// Gentle wins over loop, and both ignore the target length. Verses and choruses must keep a
// multiple of four bars, because compose gives them phrases in four-bar groups.
Form chooseForm(const SongSettings& settings) {
    using K = SectionKind;
    if (settings.gentle)
        return {{{K::Intro, 4}, {K::Verse, 8}, {K::Chorus, 8}, {K::Outro, 2}}};
    if (settings.loop)
        return {{{K::Verse, 8}, {K::Chorus, 8}}};
    const std::vector<Form> forms{
        {{{K::Intro, 4}, {K::Verse, 8}, {K::Chorus, 8}, {K::Breakdown, 8}, {K::Chorus, 8}, {K::Outro, 4}}},
        {{{K::Intro, 4}, {K::Verse, 8}, {K::Chorus, 8}, {K::Verse, 8}, {K::Chorus, 8}, {K::Breakdown, 4}, {K::Chorus, 8}, {K::Outro, 4}}},
        {{{K::Intro, 4}, {K::Verse, 8}, {K::Chorus, 8}, {K::Verse, 8}, {K::Chorus, 8}, {K::Breakdown, 8}, {K::Chorus, 8}, {K::Outro, 4}}},
        {{{K::Intro, 4}, {K::Verse, 8}, {K::Chorus, 8}, {K::Verse, 8}, {K::Chorus, 8}, {K::Breakdown, 8}, {K::Chorus, 8}, {K::Chorus, 8}, {K::Outro, 4}}},
        {{{K::Intro, 4}, {K::Verse, 8}, {K::Chorus, 8}, {K::Verse, 8}, {K::Chorus, 8}, {K::Verse, 8}, {K::Chorus, 8}, {K::Breakdown, 8}, {K::Chorus, 8}, {K::Outro, 4}}},
    };
    // Assumes four beats to a bar. At 120 bpm a bar is 2 s and the forms of 40, 52, 56, 64 and 72
    // bars last 80, 104, 112, 128 and 144 s; a target of 110 picks 112, and 144 is over the limit.
    const double barSeconds = 240.0 / settings.bpm;
    // Starting from the shortest form gives a result even when a slow tempo puts all of them over
    // 140 s. On a tie the earlier form stays.
    const Form* best = &forms.front();
    double bestError = 1e9;
    for (const auto& f : forms) {
        double seconds = f.bars() * barSeconds;
        if (seconds > 140.0) continue;
        double error = std::fabs(seconds - settings.targetSeconds);
        if (error < bestError) {
            bestError = error;
            best = &f;
        }
    }
    return *best;
}

}  // namespace

Score compose(const Style& style, const SongSettings& settings) {
    // An added, removed or moved draw anywhere below shifts the choices that follow it, so the
    // same seed would then give a different song.
    Random random(settings.seed);
    Score score;
    score.bpm = settings.bpm;
    score.swing = style.swing;
    score.tonic = 55 + random.range(0, 11);
    const Progression& verseProg = style.progressions[random.range(0, static_cast<int>(style.progressions.size()) - 1)];
    // The chorus keeps the verse's mode so the song stays in one key.
    std::vector<const Progression*> sameMode;
    for (const auto& p : style.progressions)
        if (p.mode == verseProg.mode && &p != &verseProg) sameMode.push_back(&p);
    // Without another progression in the verse's mode the chorus shares the verse's chords. The
    // style needs at least one progression for the draw above.
    const Progression& chorusProg = sameMode.empty() ? verseProg : *sameMode[random.range(0, static_cast<int>(sameMode.size()) - 1)];
    score.mode = verseProg.mode;

    MelodyContext context{style, score, random, settings.gentle};
    // The lead sings in the octave above middle C, the counter-melody an octave lower.
    const int leadTonic = score.tonic <= 60 ? score.tonic + 12 : score.tonic;
    const Register leadRange{leadTonic, -2, 8};
    const Register counterRange{leadTonic - 12, 1, 10};
    const float verseDensity = settings.gentle ? 1.2f : style.verseNotesPerSecond;
    const float chorusDensity = settings.gentle ? 1.5f : style.chorusNotesPerSecond;

    // Progressions repeat every four bars. The verse's answers are written over bars 2 and 3
    // because they are placed there, where the backing plays the same chords.
    auto roots = [](const Progression& p, int firstBar, int bars) {
        std::vector<int> r;
        for (int b = 0; b < bars; ++b) r.push_back(p.degrees[(firstBar + b) % 4]);
        return r;
    };

    // The song's melodic material, made once and reused so sections return as the listener
    // remembers them.
    auto call = phraseMelody(context, counterRange, roots(verseProg, 0, 2), verseDensity, nullptr);
    auto answer = phraseMelody(context, leadRange, roots(verseProg, 2, 2), verseDensity, nullptr);
    auto callAgain = vary(context, call, 0.35f);
    auto answerEnd = phraseMelody(context, leadRange, roots(verseProg, 2, 2), verseDensity, nullptr);
    auto chorusA = phraseMelody(context, leadRange, roots(chorusProg, 0, 4), chorusDensity, nullptr);
    auto chorusB = phraseMelody(context, leadRange, roots(chorusProg, 0, 4), chorusDensity, nullptr);
    // The second chorus phrase opens like the first and answers it with a new second half.
    {
        std::vector<NoteEvent> merged;
        for (const auto& n : chorusA)
            if (n.step < 2 * kStepsPerBar) merged.push_back(n);
        for (const auto& n : chorusB)
            if (n.step >= 2 * kStepsPerBar) merged.push_back(n);
        if (!merged.empty()) {
            // Let the last note of the first half run into the new second half.
            auto firstOfSecond = std::find_if(merged.begin(), merged.end(), [](const NoteEvent& n) { return n.step >= 2 * kStepsPerBar; });
            // Both checks are needed before looking at the note ahead of the seam: one half could
            // be empty. If the note at step 30 was 6 long and the new half starts at 32, it is cut
            // to 2.
            if (firstOfSecond != merged.begin() && firstOfSecond != merged.end()) {
                auto& last = *(firstOfSecond - 1);
                last.length = std::min(last.length, firstOfSecond->step - last.step);
            }
        }
        chorusB = merged;
    }
    auto breakdownCall = phraseMelody(context, counterRange, roots(chorusProg, 0, 4), verseDensity * 0.8f, nullptr);
    // The breakdown's answer takes over the chorus rhythm with newly drawn pitches, so it hints at
    // the chorus without repeating it.
    const auto chorusRhythm = onsetsOf(chorusA);
    auto breakdownAnswer = phraseMelody(context, leadRange, roots(chorusProg, 0, 4), chorusDensity, &chorusRhythm);

    const Form form = chooseForm(settings);
    int bar = 0;
    int centre = 63;
    int verseCount = 0;
    for (std::size_t part = 0; part < form.parts.size(); ++part) {
        const auto [kind, bars] = form.parts[part];
        score.sections.push_back({kind, bar, bars});
        const bool chorus = kind == SectionKind::Chorus;
        const Progression& prog = (chorus || kind == SectionKind::Breakdown || kind == SectionKind::Outro) ? chorusProg : verseProg;
        for (int b = 0; b < bars; ++b) {
            const int root = prog.degrees[b % 4];
            const bool lastBar = b + 1 == bars;
            const bool finalBar = lastBar && part + 1 == form.parts.size();
            const int nextRoot = finalBar ? 0 : (lastBar ? verseProg.degrees[0] : prog.degrees[(b + 1) % 4]);
            const int at = bar + b;
            // The closing bar uses the tonic triad in place of the progression, and `continue`
            // skips the normal backing. A loop plays this bar like any other so that it can run on
            // into its start.
            if (finalBar && !settings.loop) {
                // The last chord rings out over a crash.
                for (int p : voicing(score, 0, false, centre)) score.chords.push_back({at * kStepsPerBar, kStepsPerBar, p, 0.8f});
                score.bass.push_back({at * kStepsPerBar, 12, bassPitch(score, 0), 0.95f});
                score.drums.push_back({at * kStepsPerBar, DrumSound::Kick, 0.9f});
                score.drums.push_back({at * kStepsPerBar, DrumSound::Crash, 0.9f});
                continue;
            }
            switch (kind) {
            case SectionKind::Intro:
                addDrumBar(score, b < bars / 2 ? style.breakdownDrums : style.verseDrums, at, 0.85f);
                if (b >= bars / 2) addBassBar(score, style.bassVerse, at, root, nextRoot);
                break;
            case SectionKind::Verse:
                addDrumBar(score, style.verseDrums, at, 1.0f);
                addBassBar(score, style.bassVerse, at, root, nextRoot);
                break;
            case SectionKind::Chorus:
                addDrumBar(score, style.chorusDrums, at, 1.0f);
                addBassBar(score, style.bassChorus, at, root, nextRoot);
                if (style.chorusArpeggio) addArpeggioBar(score, style, at, root);
                break;
            case SectionKind::Breakdown:
                addDrumBar(score, style.breakdownDrums, at, 0.9f);
                addBassBar(score, "r-------r-------", at, root, nextRoot);
                break;
            case SectionKind::Outro:
                addDrumBar(score, style.verseDrums, at, 0.8f);
                addBassBar(score, "r-------r-------", at, root, nextRoot);
                break;
            }
            addChordBar(score, style, at, root, chorus, centre);
            if (lastBar && (kind == SectionKind::Verse || kind == SectionKind::Breakdown || kind == SectionKind::Intro))
                addFill(score, style, at);
        }
        if (chorus || kind == SectionKind::Verse)
            score.drums.push_back({bar * kStepsPerBar, DrumSound::Crash, chorus ? 0.8f : 0.5f});

        const int first = bar * kStepsPerBar;
        auto phrase = [&](int offsetBars, int lengthBars, Singer who) {
            score.phrases.push_back({first + offsetBars * kStepsPerBar, lengthBars * kStepsPerBar, who});
        };
        if (kind == SectionKind::Verse) {
            // Only verses after the first vary the call, and each draws its own changes from the
            // original, so the changes don't pile up.
            const bool second = verseCount++ > 0;
            for (int half = 0; half < bars / 4; ++half) {
                const int off = half * 4;
                const bool closing = half % 2 == 1;
                place(score.counter, closing ? callAgain : (second ? vary(context, call, 0.15f) : call), first + off * kStepsPerBar);
                place(score.lead, closing ? answerEnd : answer, first + (off + 2) * kStepsPerBar);
                phrase(off, 2, Singer::Opponent);
                phrase(off + 2, 2, Singer::Player);
            }
        } else if (kind == SectionKind::Chorus) {
            for (int half = 0; half < bars / 4; ++half) {
                place(score.lead, half % 2 == 0 ? chorusA : chorusB, first + half * 4 * kStepsPerBar);
                phrase(half * 4, 4, Singer::Player);
            }
        } else if (kind == SectionKind::Breakdown) {
            const int half = bars / 2;
            auto callPart = breakdownCall;
            auto answerPart = breakdownAnswer;
            // The material is four bars long, so a shorter half needs it cut. With two bars, notes
            // from step 24 on go and the last one left is held to step 30: starting at 20, it
            // becomes 10 long. This repeats the held ending and the breath of a full phrase.
            if (half < 4) {
                std::erase_if(callPart, [&](const NoteEvent& n) { return n.step >= half * kStepsPerBar - 8; });
                std::erase_if(answerPart, [&](const NoteEvent& n) { return n.step >= half * kStepsPerBar - 8; });
                if (!callPart.empty()) callPart.back().length = std::max(2, half * kStepsPerBar - 2 - callPart.back().step);
                if (!answerPart.empty()) answerPart.back().length = std::max(2, half * kStepsPerBar - 2 - answerPart.back().step);
            }
            place(score.counter, callPart, first);
            place(score.lead, answerPart, first + half * kStepsPerBar);
            phrase(0, half, Singer::Opponent);
            phrase(half, half, Singer::Player);
        } else {
            // Unsung sections still get a phrase, so the phrases cover the song without a gap.
            phrase(0, bars, Singer::Nobody);
        }
        bar += bars;
    }
    score.totalSteps = bar * kStepsPerBar;
    // Generic because notes and drum hits are different types. The drums need the sort most, as
    // each section's crash is added after its bars. Being stable, it keeps events on one step in
    // the order they were added.
    auto byStep = [](const auto& a, const auto& b) { return a.step < b.step; };
    for (auto* track : {&score.lead, &score.counter, &score.bass, &score.chords, &score.arpeggio})
        std::stable_sort(track->begin(), track->end(), byStep);
    std::stable_sort(score.drums.begin(), score.drums.end(), byStep);
    return score;
}

}  // namespace content::music
