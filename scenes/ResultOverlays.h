#pragma once
// The play screen's pause, lose and win overlays and their SumupMediator.
//
//   BuildResultOverlays   builds the three overlays (hidden) under `root`, wires every field of
//                         the SumupMediator it adds to `root`, has it follow the play's end (menus/AfterPlay.h)
//                         and binds `pauseButton` (when given) to the pause overlay
//
// The overlays draw above everything of the play screen and catch every touch while shown, so
// the lanes beneath cannot be pressed through them.
namespace engine {
class Engine;
class GameObject;
}  // namespace engine
namespace gameplay {
class PlaySceneMediator;
}  // namespace gameplay
namespace menus {
class SumupMediator;
}  // namespace menus

namespace scenes {

// `play` may be null: the overlays alone, for a screen that opens them itself.
menus::SumupMediator& BuildResultOverlays(engine::Engine& engine, engine::GameObject& root, gameplay::PlaySceneMediator* play,
                                   engine::GameObject* pauseButton);

}  // namespace scenes
