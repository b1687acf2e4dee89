#pragma once
// Resources that may arrive after the start.
//
//   PackageState      Here, Coming (ask again next frame) or GivenUp (the player chose not to wait)
//   ContentPackages   engine.Extension<ContentPackages>(): the host's answer to "is this package
//                     in the resources folder yet?"
//
// A host whose resources are all on disk (the desktop, headless runs) leaves `require` empty, and
// every package is here. The browser page sets it: there a package (a story week's music and
// figures) is fetched when it is first asked for, and whoever needs it waits, asking each frame,
// while the page shows the download.
#include <functional>
#include <string>

#include "engine/Engine.h"

namespace engine {

enum class PackageState { Here, Coming, GivenUp };

struct ContentPackages : IEngineExtension {
    explicit ContentPackages(Engine&) {}

    // The first ask for a package that is not here starts bringing it; `label` is what the
    // player is told it is ("Week 3").
    std::function<PackageState(const std::string& name, const std::string& label)> require;

    PackageState Require(const std::string& name, const std::string& label) const {
        return require ? require(name, label) : PackageState::Here;
    }
};

}  // namespace engine
