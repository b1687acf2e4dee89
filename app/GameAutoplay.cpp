#include "app/GameAutoplay.h"

#include <spdlog/spdlog.h>

#include "engine/Engine.h"
#include "gameplay/Autoplay.h"

using namespace gameplay;

namespace app {

std::string AutoplayModes() { return "perfect, none or random:SEED"; }

bool InstallAutoplay(engine::Engine& engine, std::string_view mode) {
    const auto parsed = AutoplayMode::Parse(mode);
    if (!parsed) {
        spdlog::error("--autoplay {}: not a mode ({})", mode, AutoplayModes());
        return false;
    }
    // Every play screen the engine builds from now on is played in this mode.
    engine.Extension<AutoplaySource>().mode = *parsed;
    return true;
}

}  // namespace app
