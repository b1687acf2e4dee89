#pragma once
// Autoplay: an input source for the play screen that plays by itself.
//
//   AutoplayMode::Parse   "perfect", "none" or "random:SEED"
//   AutoplaySource        engine.Extension<AutoplaySource>(): the mode every play screen the
//                         engine builds is played in (the layout adds Autoplay when it is set)
//   Autoplay              a behaviour beside the play controller; every frame it decides
//                         presses, lifts and holds and hands them to the same OnButtonClick,
//                         OnCancelClickButton and OnClicking that the keys drive
//
// perfect   presses each player note on the frame where it is nearest the hit line, and holds
//           a long note until its tail has passed (the note lets the lane go itself)
// none      presses nothing
// random    presses each note at a seeded distance from the hit line (early or late, at times
//           so early that the press is a wrong one), skips some notes, and lets long notes go
//           after a seeded share of their duration
//
// A note's position seen in Update is where the last tween step left it; this frame's tween
// step will move it on by v x deltaTime, so "nearest" compares the distance now with the
// distance the next Update will see.
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "engine/Engine.h"
#include "engine/Object.h"

class NoteItem;
class PlaySceneMediator;

struct AutoplayMode {
    enum class Kind { None, Perfect, Random };
    Kind kind = Kind::None;
    std::uint32_t seed = 0;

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
    // A tap's key stays down this long, so the pressed look shows.
    static constexpr float kTapSeconds = 0.06f;

    void Reseed(std::uint32_t seed) { random_.seed(seed); }

protected:
    void Start() override;
    void Update() override;

private:
    struct Lane {
        bool holding = false;      // a long note is held down
        float releaseAt = -1;      // a tap's lift, in scaled seconds; < 0 none pending
        float holdFor = 0;         // random mode: seconds to hold the current long note
        float heldFor = 0;
        const NoteItem* decided = nullptr;   // the note the plan below is for
        float decidedTime = 0;               // its chart time (clones are reused)
        bool skip = false;
        float pressAt = 0;                   // signed distance above the line to press at
        bool done = false;                   // this note has had its press
    };

    bool WantsPress(int lane, const NoteItem& note, float signedDistance, float step);
    void Plan(Lane& lane, const NoteItem& note);

    std::array<Lane, 4> lanes_{};
    std::mt19937 random_;
};
