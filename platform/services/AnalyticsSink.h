#pragma once
// Analytics on a platform: where named events go, and the start-up check a real analytics
// service performs before it collects anything.
//
//   AnalyticsParams          an event's parameters, name -> text
//   DependencyStatus         the outcome of the start-up check
//   IAnalyticsSink           the service seam: LogEvent, the asynchronous start-up check,
//                            collection on/off
//   NullAnalyticsSink        drops everything; its check completes at once
//   JsonLinesAnalyticsSink   appends one JSON object per event to a log file:
//                              {"name":"win_story_tutorial_easy","time":"2026-12-23T02:50:01.123Z",
//                               "unixMs":1798080601123,"params":{...}}
//
// A log line is written in one call, so a crash loses at most the event being written; a reader
// skips a line that does not parse, and the next line starts fresh after a torn one. A log
// path that is not a regular file (a FIFO, a folder) is refused, never waited on. The check's continuation runs on a
// worker thread owned by the sink, which joins it when the sink goes away.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/WorkerThread.h"

namespace platform::services {

using AnalyticsParams = std::map<std::string, std::string, std::less<>>;

enum class DependencyStatus { Available, Unavailable };

class IAnalyticsSink {
public:
    using CheckContinuation = std::function<void(DependencyStatus)>;

    virtual ~IAnalyticsSink() = default;
    // Main thread. Dropped while collection is off.
    virtual void LogEvent(std::string_view name, const AnalyticsParams& params = {}) = 0;
    // Starts the service's dependency check; `continuation` runs once, on a worker thread,
    // when the check has finished, whatever its result.
    virtual void CheckAndFixDependenciesAsync(CheckContinuation continuation) = 0;
    // Any thread.
    virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
};

class NullAnalyticsSink final : public IAnalyticsSink {
public:
    void LogEvent(std::string_view, const AnalyticsParams& = {}) override {}
    void CheckAndFixDependenciesAsync(CheckContinuation continuation) override {
        if (continuation) continuation(DependencyStatus::Available);
    }
    void SetAnalyticsCollectionEnabled(bool) override {}
};

class JsonLinesAnalyticsSink final : public IAnalyticsSink {
public:
    static constexpr std::string_view kFileName = "analytics.jsonl";

    // `file` is created (with its folder) on the first event or by the check.
    explicit JsonLinesAnalyticsSink(std::filesystem::path file);
    ~JsonLinesAnalyticsSink() override;   // joins the check's worker
    JsonLinesAnalyticsSink(const JsonLinesAnalyticsSink&) = delete;
    JsonLinesAnalyticsSink& operator=(const JsonLinesAnalyticsSink&) = delete;

    void LogEvent(std::string_view name, const AnalyticsParams& params = {}) override;
    // The check makes sure the log's folder exists and the file can be appended to.
    void CheckAndFixDependenciesAsync(CheckContinuation continuation) override;
    void SetAnalyticsCollectionEnabled(bool enabled) override { collecting_ = enabled; }
    bool CollectionEnabled() const { return collecting_; }

    const std::filesystem::path& File() const { return file_; }
    // Waits for a started check to finish (tests, shutdown).
    void WaitForCheck();

    // One log line (without the newline) for an event at `unixMs` milliseconds since 1970.
    static std::string FormatLine(std::string_view name, const AnalyticsParams& params, long long unixMs);

private:
    bool CanAppend();   // creates the folder when missing; logs a failure once
    void LogFailureOnce(const std::string& error);

    std::filesystem::path file_;
    std::atomic<bool> collecting_{true};
    std::mutex fileMutex_;   // the worker's check and the main thread's writes share the file
    bool failureLogged_ = false;
    std::vector<engine::WorkerThread> workers_;
};

}  // namespace platform::services
