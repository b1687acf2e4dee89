#include "telemetry/NetMonobehavior.h"

#include <spdlog/spdlog.h>

#include "telemetry/Account.h"

namespace BrambleSDK {

NetManager::Host NetMonobehavior::MakeHost() {
    engine::Engine& engine = this->engine();
    NetManager::Host host;
    engine::MainThreadQueue* queue = &engine.mainThread();
    host.post = [queue](std::function<void()> task) { queue->Post(std::move(task)); };
    host.dataFolder = engine.app().dataFolder;
    host.info = ClientInfo::FromSystem();
    host.info.appVersion = engine.app().version;
    // The platform lives as long as the engine, which outlives this host and the manager.
    host.screenSize = [platform = &engine.platform()] {
        return ScreenSize{platform->ScreenWidth(), platform->ScreenHeight()};
    };
    if (!advertisingId_) advertisingId_ = std::make_shared<platform::services::AdvertisingId>(host.dataFolder, host.post);
    host.requestAdvertisingId = [id = advertisingId_](AdvertisingIdCallback callback) {
        return id->RequestAsync(std::move(callback));
    };
    return host;
}

void NetMonobehavior::Start() { StartNow(); }

void NetMonobehavior::StartNow() {
    if (started_ || offReported_) return;
    if (uri.empty()) {
        offReported_ = true;
        spdlog::info("Telemetry off: no server URL (setting \"{}\" or {})", kTelemetryUrlSetting, kTelemetryUrlFlag);
        return;
    }
    spdlog::info("Start Connect With: {}", uri);
    auto& manager = NetManager::Instance();
    manager.SetHost(MakeHost());
    manager.Start(uri);
    started_ = true;
    manager.host().requestAdvertisingId([](const std::string& advertisingId, bool, const std::string&) {
        if (!advertisingId.empty()) AccountManager::Instance().SetDeviceId(advertisingId);
    });
}

void NetMonobehavior::OnDestroy() {
    // The connection posts into this engine's queue: it cannot outlive the engine. A persistent
    // host is destroyed only when the engine shuts down.
    if (started_) NetManager::Destroy();
}

}  // namespace BrambleSDK
