#include "app/GameAutoplay.h"

#include <spdlog/spdlog.h>

namespace app {

std::string AutoplayModes() { return "none yet"; }

bool InstallAutoplay(engine::Engine&, std::string_view mode) {
    spdlog::error("--autoplay {}: this build's play screen has no autoplay source", mode);
    return false;
}

}  // namespace app
