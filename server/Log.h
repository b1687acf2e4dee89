#pragma once
// Structured logs: one JSON object a line, {"time":..., "level":..., "event":..., fields...}.
#include <string_view>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace server {

void SetUpLogging();
void Log(spdlog::level::level_enum level, std::string_view event, nlohmann::json fields = nlohmann::json::object());

}  // namespace server
