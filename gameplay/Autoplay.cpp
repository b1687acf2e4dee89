/*
 * Turns a mode into timed presses and lifts for the four lanes of the play screen. On each frame
 * Update has RunLane play out what fell due in each lane, then reports the lanes still down as
 * held. RunLane asks Plan once for each note that reaches the front of its lane, and keeps the
 * result in that lane's state until the next note. The lanes share one random generator, so the
 * order in which notes are planned decides what each one draws.
 */
#include "gameplay/Autoplay.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SongClock.h"
#include "gameplay/NoteItem.h"
#include "gameplay/PlaySceneMediator.h"

namespace gameplay {

namespace {

template <class T> std::optional<T> Number(std::string_view digits) {
    T value{};
    if (digits.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must fill the whole text: "12x" stops early and is refused, as is a value too
    // large for T.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<AutoplayMode> AutoplayMode::Parse(std::string_view text) {
    AutoplayMode mode;
    if (text == "none") return mode;
    if (text == "perfect") {
        mode.kind = Kind::Perfect;
        return mode;
    }
    constexpr std::string_view kRandom = "random:", kOffset = "offset:";
    if (text.substr(0, kRandom.size()) == kRandom) {
        const auto seed = Number<std::uint32_t>(text.substr(kRandom.size()));
        if (!seed) return std::nullopt;
        mode.kind = Kind::Random;
        mode.seed = *seed;
        return mode;
    }
    if (text.substr(0, kOffset.size()) == kOffset) {
        std::string_view digits = text.substr(kOffset.size());
        // from_chars reads a minus sign but no plus, so "+25" has to lose its sign to give 25.
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        const auto offset = Number<int>(digits);
        if (!offset || *offset < -1000 || *offset > 1000) return std::nullopt;
        mode.kind = Kind::Offset;
        mode.offsetMs = *offset;
        return mode;
    }
    return std::nullopt;
}

std::string AutoplayMode::Name() const {
    switch (kind) {
        case Kind::None: return "none";
        case Kind::Perfect: return "perfect";
        case Kind::Random: return "random:" + std::to_string(seed);
        case Kind::Offset: return "offset:" + std::to_string(offsetMs);
    }
    return "none";
}

// Seeds from the mode as it stands now, so a seed put in the mode later needs Reseed.
void Autoplay::Start() { random_.seed(mode.seed); }

void Autoplay::Plan(Lane& lane, const NoteItem& note) {
    lane.decided = &note;
    lane.decidedTime = note.time;
    lane.done = false;
    lane.skip = false;
    lane.pressMs = note.time;
    lane.holdMs.reset();
    switch (mode.kind) {
        case AutoplayMode::Kind::Offset:
            lane.pressMs = note.time + mode.offsetMs;
            lane.holdMs = note.duration;   // from the press: until offsetMs after the note's end
            break;
        case AutoplayMode::Kind::Random: {
            std::uniform_real_distribution<float> unit(0, 1);
            // A skipped note still makes all three draws, so skipping does not shift the numbers
            // later notes get.
            lane.skip = unit(random_) < kRandomSkipChance;
            const float above = (unit(random_) * 2 - 1) * kRandomReach;
            // Positive is early. At 0.5 units per millisecond, 70 units presses 140 ms before the
            // note's time.
            lane.pressMs = note.time - above / play->song.GetSpeedOnMilisecond(play->ScreenHeight());
            // Between 0.3 and 1.2 times the duration: a 1000 ms note is held for 300 to 1200 ms.
            lane.holdMs = note.duration * (0.3f + 0.9f * unit(random_));
            break;
        }
        // Perfect leaves holdMs empty, which RunLane reads as holding until the note lets go.
        default:
            break;
    }
}

double Autoplay::PlannedPress(const NoteItem& note) const {
    if (mode.kind == AutoplayMode::Kind::Offset) return note.time + mode.offsetMs;
    // The earliest press the random mode could choose. The real one is not drawn yet, and drawing
    // it here would change the sequence.
    if (mode.kind == AutoplayMode::Kind::Random) return note.time - kRandomReach / play->song.GetSpeedOnMilisecond(play->ScreenHeight());
    return note.time;
}

// The lane's due events in time order: its lift, then the next note's press, and so on, so a
// frame longer than a tap still presses and lifts each note.
void Autoplay::RunLane(int i, double now) {
    PlaySceneMediator& p = *play;
    const engine::SongClock& clock = engine().Extension<engine::SongClock>();
    Lane& lane = lanes_[static_cast<std::size_t>(i)];
    const auto& notes = p.listNodeItem[static_cast<std::size_t>(i)];
    for (;;) {
        if (lane.down) {
            const bool letGo = lane.holding && !p.clicking[static_cast<std::size_t>(i)];   // the note ended the hold
            const bool due = !lane.untilLetGo && lane.liftMs <= now;
            // Nothing to lift yet, so the lane waits for a later frame; no new press can start
            // while it is down.
            if (!letGo && !due) return;
            // A due lift carries its planned time even when the frame noticed it late; a hold the
            // note ended carries the present time.
            p.OnCancelClickButtonAt(i, clock.PlatformTimeAt(due ? lane.liftMs : now));
            lane.down = lane.holding = false;
            continue;
        }
        if (notes.empty()) return;
        const NoteItem& note = *notes.front();
        if (lane.decided != &note || lane.decidedTime != note.time) Plan(lane, note);
        if (lane.done || lane.skip || lane.pressMs > now) return;
        // A note still at the front after its press would otherwise be pressed again on the next
        // pass of the loop.
        lane.done = true;
        p.OnButtonClickAt(i, clock.PlatformTimeAt(lane.pressMs));
        lane.down = true;
        // Read after the press, which is what tells a caught long note from a tap.
        lane.holding = p.clicking[static_cast<std::size_t>(i)];
        lane.untilLetGo = lane.holding && !lane.holdMs;
        if (lane.holding) {
            lane.liftMs = lane.pressMs + lane.holdMs.value_or(0);
        } else {
            // The tap ends before the lane's next press is due.
            lane.liftMs = lane.pressMs + kTapMs;
            // The next note is now the front one if the press removed this note, else the second.
            // Pressed at 1000 with the next due at 1040, the tap lifts at 1039 instead of 1060;
            // with the next due at 1000, the outer max keeps the lift at 1000, not before its own
            // press.
            if (!notes.empty() && notes.front() != &note)
                lane.liftMs = std::max(lane.pressMs, std::min(lane.liftMs, PlannedPress(*notes.front()) - 1));
            else if (notes.size() > 1)
                lane.liftMs = std::max(lane.pressMs, std::min(lane.liftMs, PlannedPress(*notes[1]) - 1));
        }
    }
}

void Autoplay::Update() {
    if (!play || mode.kind == AutoplayMode::Kind::None || !play->started || play->onSumup) return;
    const double now = engine().Extension<engine::SongClock>().Now();
    for (int i = 0; i < 4 && static_cast<std::size_t>(i) < play->listNodeItem.size(); ++i) RunLane(i, now);
    // Runs after all the lanes, so a tap pressed and lifted within this frame is not reported as
    // held.
    for (int i = 0; i < 4; ++i)
        if (lanes_[static_cast<std::size_t>(i)].down) play->OnClicking(i);
}

}  // namespace gameplay
