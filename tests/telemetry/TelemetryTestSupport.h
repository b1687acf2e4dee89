// What the telemetry tests share: a fresh client state per test (an in-memory preference
// store, a temporary data folder, every static of the client back to its start), a capture of
// the log lines, and waits that keep the test's main-thread queue running.
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/Preferences.h"
#include "telemetry/Telemetry.h"
#include "tests/net/NetTestSupport.h"

namespace telemetry_testing {

using namespace std::chrono_literals;
using platform::net::testing::MainQueue;
using platform::net::testing::PeerServer;
using platform::net::testing::PeerSettings;
using nlohmann::json;

struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
};

// Every line logged through spdlog while it lives, from any thread.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>()) {
        previous_ = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>("telemetry-test", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }

    std::vector<LogLine> Lines() const {
        std::lock_guard lock(sink_->linesMutex);
        return sink_->lines;
    }
    std::size_t Count(const std::string& text) const {
        std::size_t n = 0;
        for (const auto& line : Lines()) n += line.text == text;
        return n;
    }
    // The JSON of each message logged (at debug) as `direction` ("sent" or "received") with
    // class `className`, in order.
    std::vector<std::string> Traced(const std::string& direction, const std::string& className) const {
        const std::string start = "telemetry: " + direction + " " + className + " ";
        std::vector<std::string> out;
        for (const auto& line : Lines())
            if (line.level == spdlog::level::debug && line.text.rfind(start, 0) == 0) out.push_back(line.text.substr(start.size()));
        return out;
    }
    std::size_t CountAtLeast(spdlog::level::level_enum level, const std::string& text) const {
        std::size_t n = 0;
        for (const auto& line : Lines()) n += line.text == text && line.level >= level;
        return n;
    }
    void Clear() {
        std::lock_guard lock(sink_->linesMutex);
        sink_->lines.clear();
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        void sink_it_(const spdlog::details::log_msg& message) override {
            std::lock_guard lock(linesMutex);
            lines.push_back({message.level, std::string(message.payload.data(), message.payload.size())});
        }
        void flush_() override {}
        mutable std::mutex linesMutex;
        std::vector<LogLine> lines;
    };
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

// Every static of the client as a new process has it, over a store and a folder of our own.
class FreshClient {
public:
    FreshClient() {
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / ("telemetry-test-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        store_ = engine::Preferences::InMemory();
        previousStore_ = engine::PlayerPrefs::SetCurrent(store_.get());
        Reset();
    }
    ~FreshClient() {
        BrambleSDK::NetManager::Destroy();
        Reset();
        engine::PlayerPrefs::SetCurrent(previousStore_);
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    // As a restart of the game over the same store and folder.
    static void Reset() {
        BrambleSDK::NetManager::Destroy();
        BrambleSDK::AccountManager::Destroy();
        BrambleSDK::LogConfig::Reset();
        BrambleSDK::RemoteConfigManager::Reset();
        BrambleSDK::LogManager::ResetAdsSession();
    }

    const std::filesystem::path& Folder() const { return folder_; }
    engine::Preferences& Store() { return *store_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<engine::Preferences> store_;
    engine::Preferences* previousStore_ = nullptr;
};

// The made-up desktop the client reports in the tests' expected messages.
inline BrambleSDK::ClientInfo DeskClientInfo() {
    BrambleSDK::ClientInfo info;
    info.packageId = "game.package";
    info.appVersion = "2.3.4";
    info.deviceName = "desk";
    info.deviceOS = "Linux 6";
    info.deviceModel = "x86_64";
    info.systemMemorySize = 8000;
    return info;
}
inline BrambleSDK::ScreenSize DeskScreen() { return {540, 960}; }

// Runs the queue until done() holds, checking it at least every few milliseconds even when no
// work arrives (done may look at the peer's output).
inline bool Pump(MainQueue& main, const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (main.RunUntil(done, 10ms)) return true;
    }
    return done();
}

}  // namespace telemetry_testing
