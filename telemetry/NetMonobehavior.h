#pragma once
// The telemetry host object: one per process, surviving every screen change. When it first
// runs it starts NetManager on the engine's main-thread queue and asks the platform for the
// advertising identifier.
//
//   NetMonobehavior::Instance(engine)   the host, made on first use
//   uri                                 the server URL ("http://host:port/publish/"); empty
//                                       leaves telemetry off
//   StartNow                            the start-up at once instead of at the first frame, for
//                                       a command-line play that waits for the session first
//   kTelemetryUrlSetting / kTelemetryUrlFlag   where the URL comes from: the settings file's
//                                       "telemetryUrl", or the command line's --telemetry-url
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/AdvertisingId.h"
#include "telemetry/NetManager.h"
#include "telemetry/Singleton.h"

namespace BrambleSDK {

inline constexpr std::string_view kTelemetryUrlSetting = "telemetryUrl";
inline constexpr std::string_view kTelemetryUrlFlag = "--telemetry-url";

class NetMonobehavior : public Singleton::BSDK_PersistentSingleton<NetMonobehavior> {
public:
    std::string uri;

    // The host NetManager gets from this engine: its main-thread queue, the data folder, the
    // application's version, the screen size, this machine's facts and advertising id.
    NetManager::Host MakeHost();
    // Runs the start-up now if it has not run (it runs once, at the latest on the first frame).
    void StartNow();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    std::shared_ptr<platform::services::AdvertisingId> advertisingId_;
    bool started_ = false;
    bool offReported_ = false;
};

}  // namespace BrambleSDK
