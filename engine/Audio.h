#pragma once
// Audio for game objects: clips loaded as resources and the sources that play them.
//
//   AudioClip      a loaded sound: its device handle and its length
#include <string>

#include "engine/Platform.h"

namespace engine {

struct AudioClip {
    ClipHandle handle;
    double length = 0;   // seconds
    std::string name;    // the resource path it was loaded from
    explicit operator bool() const { return static_cast<bool>(handle); }
    bool operator==(const AudioClip& other) const { return handle == other.handle; }
};

}  // namespace engine
