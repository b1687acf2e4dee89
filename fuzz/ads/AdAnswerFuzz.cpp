// Any bytes as the native ad-network module's answer: the parser never throws, and every record
// it gives has an id (the configuration's, a demand group's instance, or "default").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "ads/MediationInfo.h"

using BrambleSDK::MediationInfo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the rewarded-video or the interstitial reading.
    const bool interstitial = data[0] & 1;
    const std::optional<std::string> answer(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    const auto records = MediationInfo::Parse(answer, interstitial);
    if (answer->empty() != !records) std::abort();
    if (!records) return 0;
    for (const auto& record : *records) {
        if (record.Id.find_first_not_of(" \t\n\v\f\r") == std::string::npos) std::abort();
    }
    return 0;
}
