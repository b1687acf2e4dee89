#include "content/music/ChartMaker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "content/music/Random.h"
#include "content/music/Synth.h"
#include "gameplay/ChartRating.h"

using namespace gameplay;

namespace content::music {

const std::array<DifficultyRule, 4>& difficultyRules() {
    // name, speed, grid, opponent gap, hold from beats, fill steps, jump steps, jump chance in
    // the first and the last week, jack gap, press while holding, moment gap, moments per four
    // seconds, the rating to reach in each week, peak notes per second in the last two weeks.
    // Alt's last two weeks climb more steeply: their peak must reach the goal, and the last week
    // must still be the hardest.
    static const std::array<DifficultyRule, 4> rules{{
        {"easy", 17.0f, 4, 420.0, 1.5, 4, 0, 0.0, 0.0, 600.0, false, 400.0, 7,
         {0.9, 1.0, 1.06, 1.12, 1.18, 1.24, 1.3, 1.36, 1.42, 1.48}, 0.0},
        {"normal", 21.0f, 2, 260.0, 1.0, 4, 8, 0.35, 0.6, 330.0, false, 230.0, 18,
         {1.9, 2.05, 2.2, 2.35, 2.5, 2.65, 2.8, 2.95, 3.1, 3.3}, 0.0},
        {"hard", 25.0f, 1, 180.0, 0.75, 2, 4, 0.25, 0.45, 220.0, true, 140.0, 32,
         {3.4, 3.7, 4.0, 4.3, 4.6, 4.9, 5.2, 5.5, 5.8, 6.1}, 0.0},
        {"alt", 29.0f, 1, 90.0, 0.5, 1, 4, 0.3, 0.8, 150.0, true, 80.0, 48,
         {4.8, 5.5, 6.1, 6.7, 7.2, 7.7, 8.1, 8.5, 10.6, 11.8}, 8.25},
    }};
    return rules;
}

double scrollUnitsPerMs(float chartSpeed) { return 2.0 * 1366.0 * (chartSpeed / 10.0) / 3400.0; }

double sameLaneGapMs(float chartSpeed, double jackMs) {
    return std::max(jackMs, 300.0 / scrollUnitsPerMs(chartSpeed));
}

double shortestLongNoteMs(float chartSpeed) { return 180.0 / scrollUnitsPerMs(chartSpeed); }

// Inversely proportional to speed: 1000 ms at speed 17, about 586 ms at 29.
double longestHoldMs(float chartSpeed) { return 1700.0 / (chartSpeed / 10.0); }

double targetRating(const DifficultyRule& rule, int week) {
    return rule.ratingByWeek[static_cast<std::size_t>(std::clamp(week, 0, kLastWeek))];
}

namespace {

// The opponent's notes keep the spacing they always had: its lanes are not pressed by anyone.
constexpr double kOpponentJackMs = 150.0;
constexpr double kWindowMs = 4000.0;
// The music must be playing for a press to count, and the play ends with it.
constexpr double kMusicMarginMs = 1000.0;
constexpr double kStreamBarShare = 0.12;
constexpr std::size_t kLeastStreamPassages = 4;

double audioMs(const Score& score, int step) {
    return static_cast<double>(score.sampleAt(step)) * 1000.0 / kSampleRate;
}

double roundHundredth(double ms) { return std::round(ms * 100.0) / 100.0; }

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// A number in [0, 1) for one step of one chart: the same on every build and independent of
// what else the chart holds.
double stepHash(std::uint64_t seed, int step) {
    Random random(seed ^ (static_cast<std::uint64_t>(step) * 0xD1B54A32D192ED03ull));
    return random.unit();
}

// 4 on a bar's downbeat, 3 on its half, 2 on a beat, 1 on an eighth, 0 on a sixteenth.
int metricStrength(int step) {
    const int s = step % kStepsPerBar;
    return s == 0 ? 4 : s % 8 == 0 ? 3 : s % 4 == 0 ? 2 : s % 2 == 0 ? 1 : 0;
}

// The shaker's grains run under everything at every sixteenth; a chart that followed them would
// follow no part a player hears.
bool drumToFollow(const DrumEvent& hit) { return hit.sound != DrumSound::Shaker; }

// Spacing memory for one singer. The far negative start values let the first note pass every gap
// test.
struct LaneState {
    std::array<double, 4> freeFrom{-1e9, -1e9, -1e9, -1e9};   // earliest next start per lane
    double lastEnd = -1e9;     // the last note's time, or its tail's end
    bool lastWasLong = false;
};

// The lanes to try, best first: the wanted one, then outwards, leaning with the melody.
std::array<int, 4> laneOrder(int wanted, int direction) {
    std::array<int, 4> order{};
    int k = 0;
    order[k++] = wanted;
    // Steps outwards and skips lanes off the edge. Wanted 1 with a rising melody gives 1, 2, 0, 3;
    // a repeated pitch counts as rising. The wanted lane must be 0 to 3 for all four to appear.
    for (int d = 1; d < 4 && k < 4; ++d) {
        int first = direction >= 0 ? wanted + d : wanted - d;
        int second = direction >= 0 ? wanted - d : wanted + d;
        for (int lane : {first, second})
            if (lane >= 0 && lane < 4 && k < 4) order[k++] = lane;
    }
    return order;
}

// One place the player could press: a lead note's start or a clear drum hit in a player phrase.
struct Candidate {
    int step;
    double time;               // audio ms
    const NoteEvent* lead;     // the lead note starting here, if any
    int phrase;
    double priority;
};

struct Placed {
    int phrase;
    ChartNote note;            // audio ms, before the spawn offset
};

class PlayerCharter {
public:
    PlayerCharter(const Score& score, const std::vector<double>& onsetsMs, const DifficultyRule& rule, float speed,
                  std::uint64_t seed, int week)
        : score_(score), onsets_(onsetsMs), rule_(rule), seed_(seed),
          jackMs_(sameLaneGapMs(speed, rule.jackMs)),
          shortestLong_(shortestLongNoteMs(speed)),
          longestHold_(longestHoldMs(speed)),
          beatMs_(60000.0 / score.bpm),
          jumpChance_(lerp(rule.jumpChance, rule.jumpChanceLast, std::clamp(double(week) / kLastWeek, 0.0, 1.0))) {
        collectCandidates();
    }

    std::size_t candidateCount() const { return candidates_.size(); }

    // Bars where Hard and Alt run a trill or a stream through every hit instead of following the
    // melody.
    enum class BarPattern { Melody, Trill, Stream };
    struct Passage {
        BarPattern pattern;
        int firstBar;
    };
    BarPattern patternOf(int bar) const {
        const auto it = streamBars_.find(bar);
        return it == streamBars_.end() ? BarPattern::Melody : it->second.pattern;
    }
    int passageOf(int bar) const {
        const auto it = streamBars_.find(bar);
        return it == streamBars_.end() ? bar : it->second.firstBar;
    }

    // The player's notes from the `considered` strongest candidates, in time order.
    std::vector<Placed> notesFrom(std::size_t considered) const {
        std::vector<Placed> notes = assignLanes(chooseMoments(considered), rule_.momentGapMs);
        balanceLanes(notes);
        return notes;
    }

private:
    // Passages of two bars, at least kLeastStreamPassages of them, the rest up to
    // kStreamBarShare of the player's bars, where the bars' hash is lowest; in time order they
    // take turns at a trill and a stream.
    void pickStreamBars() {
        if (rule_.fillSteps == 0 || rule_.fillSteps > 2) return;
        std::vector<int> bars;
        for (const Phrase& phrase : score_.phrases)
            if (phrase.singer == Singer::Player)
                for (int bar = phrase.firstStep / kStepsPerBar; bar < (phrase.firstStep + phrase.steps) / kStepsPerBar; ++bar)
                    bars.push_back(bar);
        std::vector<std::pair<double, int>> ranked;
        for (int bar : bars) ranked.push_back({stepHash(seed_ ^ 0x57e4ull, bar), bar});
        std::sort(ranked.begin(), ranked.end());
        const std::size_t passages = std::max<std::size_t>(
            kLeastStreamPassages, static_cast<std::size_t>(kStreamBarShare * static_cast<double>(bars.size()) / 2.0));
        std::vector<int> starts;
        for (const auto& [hash, bar] : ranked) {
            if (starts.size() >= passages) break;
            const bool clear = std::none_of(starts.begin(), starts.end(), [bar](int s) { return std::abs(s - bar) < 3; });
            if (clear) starts.push_back(bar);
        }
        std::sort(starts.begin(), starts.end());
        bool trill = true;
        for (int start : starts) {
            const BarPattern pattern = trill ? BarPattern::Trill : BarPattern::Stream;
            for (int bar : {start, start + 1})
                if (std::find(bars.begin(), bars.end(), bar) != bars.end()) streamBars_[bar] = {pattern, start};
            trill = !trill;
        }
    }

    void collectCandidates() {
        pickStreamBars();
        const double first = kMusicMarginMs;
        const double last = audioMs(score_, score_.totalSteps) - kMusicMarginMs;
        for (std::size_t p = 0; p < score_.phrases.size(); ++p) {
            const Phrase& phrase = score_.phrases[p];
            if (phrase.singer != Singer::Player) continue;
            const int end = phrase.firstStep + phrase.steps;
            std::map<int, Candidate> byStep;
            for (const auto& n : score_.lead) {
                if (n.step < phrase.firstStep || n.step >= end) continue;
                const bool onGrid = (n.step - phrase.firstStep) % rule_.gridSteps == 0;
                if (!onGrid) continue;
                byStep[n.step] = {n.step, audioMs(score_, n.step), &n, static_cast<int>(p), 0.0};
            }
            if (rule_.fillSteps > 0)
                for (const auto& d : score_.drums) {
                    if (d.step < phrase.firstStep || d.step >= end || !drumToFollow(d)) continue;
                    if (d.step % rule_.fillSteps != 0 || byStep.count(d.step)) continue;
                    if (nearestOnsetMs(onsets_, audioMs(score_, d.step)) > kOnsetToleranceMs) continue;
                    byStep[d.step] = {d.step, audioMs(score_, d.step), nullptr, static_cast<int>(p), 0.0};
                }
            for (auto& [step, c] : byStep) {
                if (c.time < first || c.time > last) continue;
                // The melody first, then the strongest beats; ties fall where the hash says, so a
                // thin chart does not crowd the start of each bar.
                // Stream bars first, whole, so every Hard and Alt chart has its runs; then the
                // melody; then the other drums, strongest beats first.
                const bool stream = patternOf(step / kStepsPerBar) != BarPattern::Melody;
                c.priority = (stream ? 20.0 : c.lead ? 10.0 : 0.0) + metricStrength(step) + stepHash(seed_ ^ 0x9a1ull, step);
                candidates_.push_back(c);
            }
        }
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const Candidate& a, const Candidate& b) { return a.priority > b.priority; });
    }

    // Strongest first, each keeping the moment gap to its neighbours and no window over the cap.
    std::vector<const Candidate*> chooseMoments(std::size_t considered) const {
        const double gap = rule_.momentGapMs;
        const int cap = rule_.momentsPerWindow;
        std::vector<const Candidate*> chosen;   // in time order
        std::vector<double> near;
        for (std::size_t k = 0; k < considered && k < candidates_.size(); ++k) {
            const Candidate* c = &candidates_[k];
            auto at = std::lower_bound(chosen.begin(), chosen.end(), c->time,
                                       [](const Candidate* x, double t) { return x->time < t; });
            if (at != chosen.end() && (*at)->time - c->time < gap) continue;
            if (at != chosen.begin() && c->time - (*(at - 1))->time < gap) continue;
            // Every window of kWindowMs that would hold c starts within kWindowMs before it, at c
            // or at a chosen moment.
            near.clear();
            for (auto it = at; it != chosen.begin() && c->time - (*(it - 1))->time < kWindowMs; --it)
                near.push_back((*(it - 1))->time);
            std::reverse(near.begin(), near.end());
            near.push_back(c->time);
            for (auto it = at; it != chosen.end() && (*it)->time - c->time < kWindowMs; ++it) near.push_back((*it)->time);
            bool fits = true;
            std::size_t endIndex = 0;
            for (std::size_t s = 0; s < near.size() && near[s] <= c->time && fits; ++s) {
                endIndex = std::max(endIndex, s);
                while (endIndex < near.size() && near[endIndex] < near[s] + kWindowMs) ++endIndex;
                if (static_cast<int>(endIndex - s) > cap) fits = false;
            }
            if (fits) chosen.insert(at, c);
        }
        return chosen;
    }

    std::vector<Placed> assignLanes(const std::vector<const Candidate*>& moments, double gap) const {
        // Each phrase's chosen lead pitches, with repeats, for the contour's quarters.
        std::map<int, std::vector<int>> pitches;
        for (const Candidate* m : moments)
            if (m->lead) pitches[m->phrase].push_back(m->lead->pitch);
        for (auto& [phrase, list] : pitches) std::sort(list.begin(), list.end());

        std::vector<Placed> out;
        std::array<double, 4> freeFrom{-1e9, -1e9, -1e9, -1e9};
        int lastLane = 1, walk = 1, previousPitch = -1;
        std::map<int, bool> phraseHasJump;
        for (std::size_t i = 0; i < moments.size(); ++i) {
            const Candidate& m = *moments[i];
            const BarPattern pattern = patternOf(m.step / kStepsPerBar);
            const bool stream = pattern != BarPattern::Melody;
            double length = 0.0;
            if (m.lead && !stream) {
                const double sounding = audioMs(score_, m.lead->step + m.lead->length) - m.time;
                if (sounding >= rule_.holdFromBeats * beatMs_) {
                    length = std::min(sounding - std::max(60.0, gap / 2.0), longestHold_);
                    if (!rule_.pressWhileHolding && i + 1 < moments.size())
                        length = std::min(length, moments[i + 1]->time - m.time - std::max(60.0, gap / 2.0));
                    length = std::min(length, audioMs(score_, score_.totalSteps) - kMusicMarginMs - m.time);
                    if (length < 2.0 * shortestLong_) length = 0.0;
                }
            }
            int wanted, direction;
            if (m.lead && !stream) {
                const auto& list = pitches[m.phrase];
                const auto lower = std::lower_bound(list.begin(), list.end(), m.lead->pitch) - list.begin();
                const auto upper = std::upper_bound(list.begin(), list.end(), m.lead->pitch) - list.begin();
                const double middle = (static_cast<double>(lower) + static_cast<double>(upper)) / 2.0;
                wanted = list.size() > 1 ? std::min(3, static_cast<int>(middle * 4.0 / static_cast<double>(list.size())))
                                         : m.lead->pitch % 4;
                direction = previousPitch < 0 ? 0 : m.lead->pitch > previousPitch ? 1 : m.lead->pitch < previousPitch ? -1 : 0;
            } else {
                // A trill between two lanes (the passage's hash picks them) or a stream walking
                // across all four; drum moments between the melody's notes walk too.
                const int passage = passageOf(m.step / kStepsPerBar);
                if (pattern == BarPattern::Trill) {
                    static constexpr std::array<std::array<int, 2>, 6> kPairs{{{0, 3}, {1, 2}, {0, 1}, {2, 3}, {0, 2}, {1, 3}}};
                    const auto& pair = kPairs[static_cast<std::size_t>(stepHash(seed_ ^ 0x9a12ull, passage) * kPairs.size())];
                    wanted = lastLane == pair[0] ? pair[1] : pair[0];
                } else {
                    if (lastLane + walk < 0 || lastLane + walk > 3) walk = -walk;
                    wanted = lastLane + walk;
                }
                direction = wanted - lastLane;
            }
            int lane = -1;
            for (int candidate : laneOrder(wanted, direction))
                if (freeFrom[candidate] <= m.time) {
                    lane = candidate;
                    break;
                }
            if (lane < 0) continue;
            if (m.lead) previousPitch = m.lead->pitch;
            freeFrom[lane] = m.time + length + jackMs_;
            out.push_back({m.phrase, {m.time, lane, length}});
            if (std::getenv("CHART_DEBUG") && stream && rule_.fileName == "hard") std::fprintf(stderr, "bar %d step %d t %.0f lane %d wanted %d lead %d len %.0f\n", m.step / 16, m.step % 16, m.time, lane, wanted, m.lead != nullptr, length);
            // Jumps: the first downbeat of each phrase, then strong beats at the difficulty's
            // chance; never inside a trill, whose two lanes are the point.
            const bool accent = !phraseHasJump[m.phrase] && m.step % kStepsPerBar == 0;
            if (rule_.jumpSteps > 0 && length == 0.0 && pattern != BarPattern::Trill && m.step % rule_.jumpSteps == 0 &&
                (accent || stepHash(seed_ ^ 0x1ab5ull, m.step) < jumpChance_)) {
                // The partner as far across as is free: two hands, not one finger twice.
                int partner = -1;
                for (int other = 0; other < 4; ++other) {
                    if (other == lane || freeFrom[other] > m.time) continue;
                    if (partner < 0 || std::abs(other - lane) > std::abs(partner - lane)) partner = other;
                }
                if (partner >= 0) {
                    freeFrom[partner] = m.time + jackMs_;
                    out.push_back({m.phrase, {m.time, partner, 0.0}});
                    phraseHasJump[m.phrase] = true;
                }
            }
            lastLane = lane;
        }
        return out;
    }

    // Moves notes from the busiest lane to the idlest, spread over the chart, where the idlest
    // lane is free around them, until no lane holds under kLeastLaneShare.
    void balanceLanes(std::vector<Placed>& notes) const {
        if (notes.size() < 8) return;
        for (int round = 0; round < 8; ++round) {
            std::array<int, 4> count{};
            for (const auto& p : notes) ++count[p.note.lane];
            const int idlest = static_cast<int>(std::min_element(count.begin(), count.end()) - count.begin());
            const int busiest = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
            const int wanted = static_cast<int>(std::ceil(kLeastLaneShare * static_cast<double>(notes.size())));
            if (count[idlest] >= wanted) return;
            std::vector<std::size_t> movable;
            for (std::size_t i = 0; i < notes.size(); ++i)
                if (notes[i].note.lane == busiest && fitsLane(notes, i, idlest)) movable.push_back(i);
            const int needed = std::min<int>(wanted - count[idlest], static_cast<int>(movable.size()));
            if (needed <= 0) return;
            // Evenly spaced among the movable ones; each move is checked again against the last.
            for (int k = 0; k < needed; ++k) {
                const std::size_t i = movable[static_cast<std::size_t>(k) * movable.size() / static_cast<std::size_t>(needed)];
                if (fitsLane(notes, i, idlest)) notes[i].note.lane = idlest;
            }
        }
    }

    bool fitsLane(const std::vector<Placed>& notes, std::size_t index, int lane) const {
        const ChartNote& n = notes[index].note;
        for (std::size_t j = 0; j < notes.size(); ++j) {
            if (j == index || notes[j].note.lane != lane) continue;
            const ChartNote& o = notes[j].note;
            if (o.timeMs <= n.timeMs && o.timeMs + o.lengthMs + jackMs_ > n.timeMs) return false;
            if (o.timeMs >= n.timeMs && n.timeMs + n.lengthMs + jackMs_ > o.timeMs) return false;
        }
        return true;
    }

    const Score& score_;
    const std::vector<double>& onsets_;
    const DifficultyRule& rule_;
    std::uint64_t seed_;
    double jackMs_, shortestLong_, longestHold_, beatMs_, jumpChance_;
    std::vector<Candidate> candidates_;
    std::map<int, Passage> streamBars_;
};

struct Goal {
    double rating;
    double peakNotesPerSecond;
    std::size_t playerNotes;
    int spawnOffsetMs;
};

// Rated as the game will read the file: times with the offset, rounded, in single precision.
bool reaches(const std::vector<Placed>& notes, const Goal& goal) {
    std::vector<Note> forRating;
    forRating.reserve(notes.size());
    for (const auto& p : notes)
        forRating.push_back({static_cast<float>(roundHundredth(p.note.timeMs + goal.spawnOffsetMs)), p.note.lane,
                             static_cast<float>(roundHundredth(p.note.lengthMs)), true});
    const ChartMeasures m = MeasureChart(forRating);
    // The rating is rounded to hundredths in single precision; compare it at that precision.
    return m.rating >= static_cast<float>(goal.rating) && m.peakNotesPerSecond >= goal.peakNotesPerSecond &&
           notes.size() >= goal.playerNotes;
}

// The fewest of the strongest candidates with which the chart reaches its goal, or all of them
// when it never does. Adding a candidate can cost another its place, so the rating does not
// rise at every step: a coarse walk up finds the first crossing, a bisection within it the
// exact count.
std::vector<Placed> tunedPlayerNotes(const PlayerCharter& charter, const Goal& goal) {
    const std::size_t total = charter.candidateCount();
    const std::size_t stride = std::max<std::size_t>(1, total / 48);
    std::size_t fewest = 0, enough = 0;
    std::vector<Placed> best;
    for (;;) {
        enough = std::min(total, fewest + stride);
        best = charter.notesFrom(enough);
        if (reaches(best, goal) || enough == total) break;
        fewest = enough;
    }
    if (!reaches(best, goal)) return best;
    while (enough - fewest > 1) {
        const std::size_t middle = (fewest + enough) / 2;
        std::vector<Placed> notes = charter.notesFrom(middle);
        if (reaches(notes, goal)) {
            enough = middle;
            best = std::move(notes);
        } else {
            fewest = middle;
        }
    }
    return best;
}

}  // namespace

Chart makeChart(const Score& score, const std::vector<double>& onsetsMs, const DifficultyRule& rule,
                std::string_view title, int spawnOffsetMs, int week, std::size_t leastPlayerNotes) {
    Chart chart;
    chart.title = std::string(title);
    chart.bpm = score.bpm;
    // Faster songs scroll a little faster, keeping the notes of a beat a similar distance apart.
    chart.speed = rule.baseSpeed + std::round((score.bpm - 120) / 15.0f);
    const double opponentLaneGap = sameLaneGapMs(chart.speed, kOpponentJackMs);

    const PlayerCharter charter(score, onsetsMs, rule, chart.speed, hashName(title) ^ hashName(rule.fileName), week);
    const Goal goal{targetRating(rule, week), week >= kLastWeek - 1 ? rule.peakLastWeeks : 0.0,
                    std::max(kLeastPlayerNotes, leastPlayerNotes), spawnOffsetMs};
    const std::vector<Placed> player = tunedPlayerNotes(charter, goal);
    std::vector<double> playerTimes;
    for (const auto& p : player) playerTimes.push_back(p.note.timeMs);
    auto nearPlayer = [&playerTimes](double t) {
        auto it = std::lower_bound(playerTimes.begin(), playerTimes.end(), t - kAnyNoteGapMs);
        return it != playerTimes.end() && *it < t + kAnyNoteGapMs;
    };

    LaneState opponent;
    std::size_t nextPlayer = 0;
    for (std::size_t p = 0; p < score.phrases.size(); ++p) {
        const Phrase& phrase = score.phrases[p];
        ChartSection section{phrase.singer == Singer::Player, phrase.steps, {}};
        if (phrase.singer == Singer::Player) {
            for (; nextPlayer < player.size() && player[nextPlayer].phrase == static_cast<int>(p); ++nextPlayer) {
                const ChartNote& n = player[nextPlayer].note;
                section.notes.push_back({roundHundredth(n.timeMs + spawnOffsetMs), n.lane, roundHundredth(n.lengthMs)});
            }
        } else if (phrase.singer == Singer::Opponent) {
            // The counter-melody, thinned to the grid, its contour over the lanes by distinct pitch.
            std::vector<NoteEvent> notes;
            for (const auto& n : score.counter)
                if (n.step >= phrase.firstStep && n.step < phrase.firstStep + phrase.steps) notes.push_back(n);
            std::vector<int> pitches;
            for (const auto& n : notes) pitches.push_back(n.pitch);
            std::sort(pitches.begin(), pitches.end());
            pitches.erase(std::unique(pitches.begin(), pitches.end()), pitches.end());
            int previousPitch = notes.empty() ? 0 : notes.front().pitch;
            for (const auto& n : notes) {
                const bool first = &n == &notes.front();
                if (!first && (n.step - phrase.firstStep) % rule.gridSteps != 0) continue;
                const double time = audioMs(score, n.step);
                const double gap = opponent.lastWasLong ? rule.minGapMs / 2.0 : rule.minGapMs;
                if (time - opponent.lastEnd < gap || nearPlayer(time)) continue;
                const int rank = static_cast<int>(std::lower_bound(pitches.begin(), pitches.end(), n.pitch) - pitches.begin());
                const int distinct = static_cast<int>(pitches.size());
                const int wanted = distinct >= 4 ? rank * 4 / distinct
                                 : distinct > 1 ? (rank * 3 + (distinct - 1) / 2) / (distinct - 1)
                                                : n.pitch % 4;
                const int direction = n.pitch > previousPitch ? 1 : n.pitch < previousPitch ? -1 : 0;
                int lane = -1;
                for (int candidate : laneOrder(wanted, direction))
                    if (opponent.freeFrom[candidate] <= time) {
                        lane = candidate;
                        break;
                    }
                if (lane < 0) continue;
                previousPitch = n.pitch;
                opponent.freeFrom[lane] = time + opponentLaneGap;
                opponent.lastEnd = time;
                opponent.lastWasLong = false;
                section.notes.push_back({roundHundredth(time + spawnOffsetMs), lane, 0.0});
            }
        }
        chart.sections.push_back(std::move(section));
    }
    return chart;
}

std::size_t playerNoteCount(const Chart& chart) {
    std::size_t count = 0;
    for (const auto& section : chart.sections)
        if (section.mustHitSection) count += section.notes.size();
    return count;
}

std::string chartJson(const Chart& chart) {
    using Json = nlohmann::ordered_json;
    // Starting from an explicit array makes an empty list come out as [] and not null.
    Json sections = Json::array();
    for (const auto& s : chart.sections) {
        Json notes = Json::array();
        for (const auto& n : s.notes) notes.push_back(Json::array({n.timeMs, n.lane, n.lengthMs}));
        sections.push_back(Json{{"mustHitSection", s.mustHitSection},
                                {"lengthInSteps", s.lengthInSteps},
                                {"sectionNotes", notes}});
    }
    Json song{{"song", chart.title}, {"needsVoices", false}, {"speed", chart.speed},
              {"bpm", chart.bpm}, {"notes", sections}};
    return Json{{"song", song}}.dump() + "\n";
}

}  // namespace content::music
