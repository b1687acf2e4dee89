#pragma once
// The menu screens' layouts.
//
//   StartSceneServices   what the start scene is handed: the analytics sink, the builders
//                        of later services' host objects (ad manager, telemetry client) and a
//                        notice for the player
//   BuildStartScene      the first scene, built at boot and never loaded by name: the start
//                        screen and the objects that live until the process ends (loading
//                        overlay, menu music, interface sounds, the analytics start-up objects,
//                        the service hosts)
//   RegisterMenuScenes   "SelectModeScene", "StoryModeScene", "FreeplayScene" and the options
//                        and calibration screens
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}
namespace platform::services {
class IAnalyticsSink;
}

namespace scenes {

struct StartSceneServices {
    platform::services::IAnalyticsSink* analytics = nullptr;   // not owned; null: events go nowhere
    // Each makes its host object in the start scene (and keeps it alive across loads itself,
    // as the ad manager and the telemetry client do). Run in order, after the sound players.
    std::vector<std::function<void(engine::Engine&)>> hosts;
    // Shown at the top of every menu screen for the whole run when not empty (that progress
    // will not be saved, say); hidden during a play, where it would cover the notes.
    std::string notice;
};

void BuildStartScene(engine::Engine& engine, const StartSceneServices& services);
void RegisterMenuScenes(engine::Engine& engine);

}  // namespace scenes
