// Any bytes as the important-message file: reading must either give a queue or throw (the
// caller then moves the file aside), and a queue read must write back to a text that reads as
// the same queue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "fuzz/telemetry/FuzzSupport.h"
#include "telemetry/NetManager.h"

using BrambleSDK::NetManager;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    telemetry_fuzz::QuietClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string written;
    try {
        written = NetManager::QueueText(NetManager::ReadQueue(text));
    } catch (const std::exception&) {
        return 0;
    }
    if (NetManager::QueueText(NetManager::ReadQueue(written)) != written) std::abort();
    return 0;
}
