#pragma once
// Routes spdlog's default logger into memory for the life of the object, so a test can see
// what was logged.
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <vector>

namespace test_support {

class CapturedLog {
public:
    CapturedLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
        previous_ = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>("captured", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~CapturedLog() { spdlog::set_default_logger(previous_); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Messages logged at `level` or above.
    std::vector<std::string> Lines(spdlog::level::level_enum level = spdlog::level::warn) const {
        std::vector<std::string> lines;
        for (const auto& message : sink_->last_raw())
            if (message.level >= level) lines.emplace_back(message.payload.begin(), message.payload.end());
        return lines;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace test_support
