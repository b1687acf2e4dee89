// What the telemetry fuzz targets share: a quiet log and an in-memory preference store (the
// client messages read the account as they are made).
#pragma once

#include <memory>

#include <spdlog/spdlog.h>

#include "engine/Preferences.h"

namespace telemetry_fuzz {

inline void QuietClient() {
    spdlog::set_level(spdlog::level::off);
    static const std::unique_ptr<engine::Preferences> store = engine::Preferences::InMemory();
    engine::PlayerPrefs::SetCurrent(store.get());
}

}  // namespace telemetry_fuzz
