// Any bytes as settings.json: loading never fails, keeps every number in the range its setting
// allows, and gives the same settings each time.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <spdlog/spdlog.h>

#include "state/Settings.h"

namespace {

// Set once at start-up and rewritten by each run. The process id in its folder name keeps fuzzers
// running side by side off each other's file.
std::filesystem::path file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    file = std::filesystem::temp_directory_path() / ("settings-fuzz-" + std::to_string(::getpid())) /
           std::string(state::Settings::kFileName);
    std::filesystem::create_directories(file.parent_path());
    // Registered after the path was constructed, so it runs before the path is destroyed. The
    // error_code overload keeps a failed removal from throwing during exit.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(file.parent_path(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        // The inner scope closes the stream, so the bytes are flushed before Load opens the file.
        // Truncating drops the tail of a longer earlier input.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const state::Settings settings = state::Settings::Load(file);
    // Written as a negated range so that NaN, which fails both comparisons, aborts too.
    if (!(settings.adFillRate >= 0 && settings.adFillRate <= 1)) std::abort();
    if (settings.audioOffsetMs < -1000 || settings.audioOffsetMs > 1000) std::abort();
    if (!std::isfinite(settings.adLoadDelay) || !std::isfinite(settings.adLength)) std::abort();
    if (settings.windowWidth <= 0 || settings.windowHeight <= 0) std::abort();
    if (!(state::Settings::Load(file) == settings)) std::abort();
    return 0;
}
