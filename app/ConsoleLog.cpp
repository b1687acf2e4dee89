/*
 * Installs a default spdlog logger whose one sink strips colour tags before a coloured terminal
 * sink prints the line. A message goes from the logger to the filter's log, through
 * StripColorMarkup if it holds a '<', and on to the wrapped sink. Flushes, patterns and formatters
 * pass straight through, so the terminal sink does all the formatting.
 */
#include "app/ConsoleLog.h"

#include <spdlog/sinks/sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace app {

namespace {

constexpr std::string_view kOpen = "<color=";
constexpr std::string_view kClose = "</color>";

// Each pass copies the text before the nearest tag and drops the tag. npos is the largest size_t,
// so std::min picks the tag that exists, and npos from both means only plain text is left.
std::string StripColorMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t open = text.find(kOpen);
        const std::size_t close = text.find(kClose);
        const std::size_t at = std::min(open, close);
        out.append(text.substr(0, at));
        if (at == std::string_view::npos) break;
        if (at == close) {
            text.remove_prefix(close + kClose.size());
            continue;
        }
        const std::size_t end = text.find('>', open + kOpen.size());
        if (end == std::string_view::npos) {   // not a tag after all
            out.append(text.substr(open));
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

// Hands each message on to `inner` with its markup taken out.
class StripMarkupSink final : public spdlog::sinks::sink {
public:
    explicit StripMarkupSink(std::shared_ptr<spdlog::sinks::sink> inner) : inner_(std::move(inner)) {}

    void log(const spdlog::details::log_msg& message) override {
        const std::string_view payload(message.payload.data(), message.payload.size());
        if (payload.find('<') == std::string_view::npos) return inner_->log(message);
        const std::string plain = StripColorMarkup(payload);
        spdlog::details::log_msg copy = message;
        // The payload is a view, not a copy: `plain` has to outlive the inner log call below.
        copy.payload = plain;
        inner_->log(copy);
    }
    void flush() override { inner_->flush(); }
    void set_pattern(const std::string& pattern) override { inner_->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override { inner_->set_formatter(std::move(formatter)); }

private:
    std::shared_ptr<spdlog::sinks::sink> inner_;
};

}  // namespace

void UseConsoleLog(ConsoleStream stream, std::string name) {
    std::shared_ptr<spdlog::sinks::sink> terminal;
    if (stream == ConsoleStream::StandardError) terminal = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    else terminal = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>(std::move(name), std::make_shared<StripMarkupSink>(std::move(terminal)));
    // A new logger starts at info whatever the global level is, so the level in force is carried
    // over.
    logger->set_level(spdlog::get_level());
    spdlog::set_default_logger(std::move(logger));
}

}  // namespace app
