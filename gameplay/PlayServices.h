#pragma once
// How the play screen's behaviours reach the engine's shared facilities.
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/Tween.h"

namespace play {

inline engine::Tweens& TweensOf(engine::Engine& engine) { return engine.Extension<engine::Tweens>(); }
inline engine::Resources& ResourcesOf(engine::Engine& engine) { return engine.Extension<engine::Resources>(); }
// Back to the pool it came from; true when it was a pooled clone.
bool ReturnToPool(engine::GameObject& clone);

}  // namespace play
