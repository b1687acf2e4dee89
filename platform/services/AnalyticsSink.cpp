/*
 * Writes analytics events to a file, one JSON object per line. LogEvent builds the text with
 * FormatLine, then takes fileMutex_, has CanAppend prepare the file, and appends. The start-up
 * check runs the same CanAppend under the same mutex on a worker thread and passes the outcome to
 * its continuation. The destructor joins those workers, because they reach the file and the mutex
 * through this object.
 */
#include "platform/services/AnalyticsSink.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "engine/DataFolder.h"

namespace platform::services {

namespace {

long long NowUnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The remainder of the division becomes the fraction: 1500 gives 1970-01-01T00:00:01.500Z.
// gmtime_r fills a local struct, so no static buffer is shared between threads.
std::string IsoUtc(long long unixMs) {
    const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(unixMs % 1000));
    return text;
}

}  // namespace

JsonLinesAnalyticsSink::JsonLinesAnalyticsSink(std::filesystem::path file) : file_(std::move(file)) {}

JsonLinesAnalyticsSink::~JsonLinesAnalyticsSink() { WaitForCheck(); }

void JsonLinesAnalyticsSink::WaitForCheck() {
    for (auto& worker : workers_) worker.Join();
    workers_.clear();
}

std::string JsonLinesAnalyticsSink::FormatLine(std::string_view name, const AnalyticsParams& params,
                                               long long unixMs) {
    // The ordered type keeps the fields as inserted here; the parameters come out in key order,
    // because they are read from a map.
    nlohmann::ordered_json line;
    line["name"] = std::string(name);
    line["time"] = IsoUtc(unixMs);
    line["unixMs"] = unixMs;
    if (!params.empty()) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (const auto& [key, value] : params) object[key] = value;
        line["params"] = std::move(object);
    }
    // Titles are the catalogue's own text; replace rather than throw on a broken byte.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Call with fileMutex_ held, which also guards failureLogged_.
bool JsonLinesAnalyticsSink::CanAppend() {
    std::error_code ignored;
    const auto folder = file_.parent_path();
    // A failure to create the folder is ignored here because the append test below then reports
    // the path as unusable.
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    std::string error;
    if (engine::CanAppend(file_, &error)) return true;
    LogFailureOnce(error);
    return false;
}

void JsonLinesAnalyticsSink::LogFailureOnce(const std::string& error) {
    if (failureLogged_) return;
    failureLogged_ = true;
    spdlog::error("analytics: cannot append to {}: {}; events are not logged", file_.string(), error);
}

void JsonLinesAnalyticsSink::LogEvent(std::string_view name, const AnalyticsParams& params) {
    if (!collecting_) {
        spdlog::debug("analytics: collection off, {} dropped", name);
        return;
    }
    const std::string line = FormatLine(name, params, NowUnixMs());
    std::lock_guard lock(fileMutex_);
    // Tested again for each event, so logging resumes once the file becomes usable, even after a
    // failure was reported.
    if (!CanAppend()) return;
    std::string error;
    if (!engine::AppendLine(file_, line, &error)) spdlog::error("analytics: writing {} to {} failed: {}", name, file_.string(), error);
    else spdlog::info("analytics: {}", name);
}

void JsonLinesAnalyticsSink::CheckAndFixDependenciesAsync(CheckContinuation continuation) {
    workers_.emplace_back([this, continuation = std::move(continuation)] {
        bool usable;
        {
            // The lock ends before the continuation runs, so the continuation can call LogEvent,
            // which takes this same non-recursive mutex.
            std::lock_guard lock(fileMutex_);
            usable = CanAppend();
        }
        if (continuation) continuation(usable ? DependencyStatus::Available : DependencyStatus::Unavailable);
    });
}

}  // namespace platform::services
