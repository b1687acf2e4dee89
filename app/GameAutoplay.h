#pragma once
// Who plays the songs of a headless run: the play screen's autoplay input source, installed on
// the engine so that every play scene it builds is driven by it.
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace app {

// The modes --autoplay accepts, for --help.
std::string AutoplayModes();
// False, with a logged error, for a mode the play screen does not know.
bool InstallAutoplay(engine::Engine& engine, std::string_view mode);

}  // namespace app
