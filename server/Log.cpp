/*
 * Writes the log to standard output as one JSON object a line. SetUpLogging should run first,
 * since Log writes through spdlog's default logger.
 */
#include "server/Log.h"

#include <chrono>

#include <spdlog/sinks/stdout_sinks.h>

namespace server {

void SetUpLogging() {
    auto logger = spdlog::stdout_logger_mt("server");
    logger->set_pattern("%v");
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

void Log(spdlog::level::level_enum level, std::string_view event, nlohmann::json fields) {
    if (!spdlog::should_log(level)) return;
    nlohmann::ordered_json line;
    const auto now = std::chrono::system_clock::now();
    line["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    line["level"] = std::string(spdlog::level::to_string_view(level).data());
    line["event"] = event;
    for (auto& [key, value] : fields.items()) line[key] = value;
    // Bytes that are not valid UTF-8 are replaced; dump would otherwise throw on them.
    spdlog::log(level, "{}", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace server
