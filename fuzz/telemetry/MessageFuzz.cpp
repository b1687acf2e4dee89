// Any event argument through the telemetry message decoder, as the server's events reach it:
// the first byte picks the message class, the rest is the argument's JSON. Reading must either
// succeed or throw ConvertError, and what it read must read back the same from its own wire form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "fuzz/telemetry/FuzzSupport.h"
#include "telemetry/Messages.h"

using namespace BrambleSDK;

namespace {

std::unique_ptr<SCMessage> MakeServerMessage(std::size_t index) {
    std::unique_ptr<SCMessage> made;
    std::size_t at = 0;
    ServerMessageTypes::ForEach([&]<class T>() {
        if (at++ == index) made = std::make_unique<T>();
    });
    return made;
}

const std::size_t kServerClasses = [] {
    std::size_t n = 0;
    ServerMessageTypes::ForEach([&]<class>() { ++n; });
    return n;
}();

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    telemetry_fuzz::QuietClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    nlohmann::json argument;
    try {
        argument = ParseJson(text);
    } catch (const std::exception&) {
        return 0;  // not JSON, or nested too deeply: the Socket.IO decoder drops such a packet
    }
    auto message = MakeServerMessage(data[0] % kServerClasses);
    try {
        message->FromJson(argument);
    } catch (const ConvertError&) {
        return 0;
    }
    const auto written = message->ToJson();
    auto again = MakeServerMessage(data[0] % kServerClasses);
    again->FromJson(nlohmann::json::parse(written.dump()));  // throws (and so fails) if it cannot
    if (again->ToJson().dump() != written.dump()) std::abort();

    // The map decoder over the same value, onto the remote configuration's record.
    RemoteConfigData config;
    try {
        DictionaryUtils::Decode(config, argument);
    } catch (const ConvertError&) {
    }
    return 0;
}
