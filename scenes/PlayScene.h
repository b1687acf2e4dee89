#pragma once
// The play screen's layout.
//
//   RegisterPlayScene   registers "PlayScene" and the templates it places: the figures of each
//                       character key ("Prefabs/<key>") and the lanes' hit bursts
//   PlayLayout          the numbers the layout is built from, for tests that check the rules
//                       the layout must keep (hit areas, hold areas, lanes)
#include <array>
#include <string>

#include "gameplay/Judging.h"

namespace engine {
class Engine;
}
namespace state {
struct LaneBindings;
}

namespace scenes {

struct PlayLayout {
    // Lane centres, 180 apart: a note's 180-wide trigger box then never reaches into the
    // neighbouring lane's areas, which are narrower than the gap.
    static constexpr std::array<float, 4> kLaneX{-270, -90, 90, 270};
    // The hit line lies this far above the screen's bottom edge, as the notes' geometry puts it
    // (the container's local height 160 - H is 160 above its bottom).
    static constexpr float kHitLineAboveBottom = gameplay::kHitLine;

    // "Activator": the area around the hit line in which a note can be hit.
    // Above the line: a short note's box reaches 100 below its centre, so it first overlaps
    // while its centre is up to 250 + 100 = 350 above the line. Overlaps are found once per
    // fixed step and the fastest shipped chart moves about 86 units between two checks, so a
    // note is hittable from at least 264 units above the line: grades 0 to 3 (3 beyond 150)
    // are all reachable.
    static constexpr float kActivatorAbove = 250;
    // Below the line: a short note leaves (a miss) once its centre is 150 + 100 = 250 below
    // the line, so a late press can still be graded 0 to 3 down there too.
    static constexpr float kActivatorBelow = 150;
    // Narrower than the 180 between lanes minus a note box's half width (90), so a note never
    // touches its neighbour's areas.
    static constexpr float kAreaWidth = 80;
    // A note's trigger box reaches this far above and below its centre.
    static constexpr float kNoteBoxHalfHeight = 100;

    // "EatLongNote": a long note's box reaches 100 above the end of its tail, so it leaves an
    // area whose bottom edge is 100 above the hit line exactly when the tail's end reaches the
    // line. Pressed at the line, the note is then let go after its whole duration (T / v),
    // give or take the frame in which the overlap's end is noticed.
    static constexpr float kHoldAreaBottomAboveLine = 100;
    static constexpr float kHoldAreaHeight = 100;
    // An opponent's long note is returned there; it would leave "Activator" only once its box
    // top is 150 below the line, 250 units further down: three checks even at the fastest
    // chart. Its short notes go at 20 above the line (180 - H), 270 before they would leave.

    // The health bar: the play starts it at 2 and ends at 0 or below.
    static constexpr float kHealthMin = gameplay::kHealthMin;
    static constexpr float kHealthMax = gameplay::kHealthMax;

    // The on-screen lane controls: four touch areas side by side along the bottom.
    static constexpr float kControlHeight = 440;
};

// The tutorial card's line of keys, lanes left to right: "Keys: A S W D  or  Left Down Up Right".
std::string TutorialKeysLine(const state::LaneBindings& bindings);

// resultOverlays: the pause, lose and win overlays (scenes/ResultOverlays.h), which hand the
// end of a play on to the next screen; a single play from the command line goes without them.
struct PlaySceneOptions {
    bool resultOverlays = true;
};

void RegisterPlayScene(engine::Engine& engine, PlaySceneOptions options = {});

}  // namespace scenes
