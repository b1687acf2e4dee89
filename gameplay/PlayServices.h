#pragma once
// How the play screen's behaviours reach the engine's shared facilities.
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/Tween.h"

#include <string_view>

namespace gameplay {

// The player's calibration for speakers that sound late (Bluetooth, some sound servers): the
// music starts this many milliseconds earlier than the notes' travel time asks for, so a beat
// is heard as its arrow crosses the hit line. Negative values start it later. Our charts keep a
// second of music before the first note and after the last, so the setting's range of +-1000 ms
// never moves a note to where no press counts (before the music) or past the music's end.
struct AudioCalibration : engine::IEngineExtension {
    explicit AudioCalibration(engine::Engine&) {}
    float musicLeadMs = 0;
};
inline AudioCalibration& CalibrationOf(engine::Engine& engine) { return engine.Extension<AudioCalibration>(); }

// When a press is judged. `Press` (the default) judges it at its own moment, the time its event
// carries on the song clock: where the note stood then and whether it could be hit then, so
// the frame rate never changes a grade. `Frame` keeps the literal rule, where the note stands
// in the frame that handles the press, with holds summed frame by frame; it equals `Press` at
// an unlimited frame rate and is kept to be played and compared ("judgeAt": "frame").
enum class JudgeAt { Press, Frame };
struct JudgeRule : engine::IEngineExtension {
    explicit JudgeRule(engine::Engine&) {}
    JudgeAt judgeAt = JudgeAt::Press;
    // "press" or "frame"; false (nothing changed) for any other text.
    bool Set(std::string_view name);
};
inline JudgeRule& JudgeRuleOf(engine::Engine& engine) { return engine.Extension<JudgeRule>(); }

// A practice play: music and chart `rate` times as fast, from `startMs` of the chart on, or
// from `startShare` of the way to its last note, whichever is later (the notes before it left
// out). It keeps no score, pays nothing and leaves no replay. Chosen on freeplay's practice bar
// or by `play --rate/--start`, and only a freeplay play (a catalogue or an own song) practises.
struct Practice : engine::IEngineExtension {
    static constexpr double kMinRate = 0.5, kMaxRate = 2.0;
    explicit Practice(engine::Engine&) {}
    bool active = false;
    double rate = 1;
    double startMs = 0;
    double startShare = 0;   // 0 to below 1
};
inline Practice& PracticeOf(engine::Engine& engine) { return engine.Extension<Practice>(); }

inline engine::Tweens& TweensOf(engine::Engine& engine) { return engine.Extension<engine::Tweens>(); }
inline engine::Resources& ResourcesOf(engine::Engine& engine) { return engine.Extension<engine::Resources>(); }
// Back to the pool it came from; true when it was a pooled clone.
bool ReturnToPool(engine::GameObject& clone);

}  // namespace gameplay
