#pragma once
// Autoplay: an input source for the play screen that plays by itself.
//
//   AutoplayMode::Parse   "perfect", "none", "random:SEED" or "offset:MS"
//   AutoplaySource        engine.Extension<AutoplaySource>(): the mode every play screen the
//                         engine builds is played in (the layout adds Autoplay when it is set)
//   Autoplay              a behaviour beside the play controller; every frame it makes the
//                         presses, lifts and holds that fell due since the last one and hands
//                         them to the same OnButtonClickAt, OnCancelClickButtonAt and
//                         OnClicking that the keys drive
//
// perfect    presses each player note at its own time, and holds a long note until its tail
//            has passed (the note lets the lane go itself)
// offset:MS  presses each player note MS ms after its time (before it when negative), and
//            holds a long note until MS ms after its end
// none       presses nothing
// random     presses each note at a seeded distance from the hit line (early or late, at times
//            so early that the press is a wrong one), skips some notes, and lets long notes go
//            after a seeded share of their duration
//
// Every press and lift is planned as a time on the song clock and stamped with the moment
// between frames at which the clock read it, as a player's key is, so what the play judges is
// the plan itself and never the frame it was noticed in.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "engine/Engine.h"
#include "engine/Object.h"

namespace gameplay {

class NoteItem;
class PlaySceneMediator;

struct AutoplayMode {
    enum class Kind { None, Perfect, Random, Offset };
    Kind kind = Kind::None;
    std::uint32_t seed = 0;   // random
    int offsetMs = 0;         // offset

    // Nothing for a text that names no mode.
    static std::optional<AutoplayMode> Parse(std::string_view text);
    std::string Name() const;
};

class AutoplaySource : public engine::IEngineExtension {
public:
    explicit AutoplaySource(engine::Engine&) {}
    AutoplayMode mode;
};

class Autoplay : public engine::Behaviour {
public:
    AutoplayMode mode;
    engine::Ref<PlaySceneMediator> play;

    // How far off the random mode may press (units from the hit line) and how often it skips.
    static constexpr float kRandomReach = 140;
    static constexpr float kRandomSkipChance = 0.08f;
    // A tap's key stays down this long, so the pressed look shows (less when the lane's next
    // note comes sooner).
    static constexpr double kTapMs = 60;

    void Reseed(std::uint32_t seed) { random_.seed(seed); }

protected:
    void Start() override;
    void Update() override;

private:
    struct Lane {
        bool down = false;         // pressed and not yet lifted
        bool holding = false;      // a long note is held
        bool untilLetGo = false;   // held until the note lets the lane go itself
        double liftMs = 0;         // else when to lift, on the song clock
        const NoteItem* decided = nullptr;   // the note the plan below is for
        float decidedTime = 0;               // its chart time (clones are reused)
        bool skip = false;
        bool done = false;                   // this note has had its press
        double pressMs = 0;
        std::optional<double> holdMs;        // how long to hold it if held; none: until let go
    };

    void Plan(Lane& lane, const NoteItem& note);
    double PlannedPress(const NoteItem& note) const;   // a later note's press, for a tap's end
    void RunLane(int lane, double now);

    std::array<Lane, 4> lanes_{};
    std::mt19937 random_;
};

}  // namespace gameplay
