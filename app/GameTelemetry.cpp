#include "app/GameTelemetry.h"

#include <spdlog/spdlog.h>

#include "engine/Engine.h"
#include "telemetry/NetManager.h"
#include "telemetry/NetMonobehavior.h"

namespace app {

void AddTelemetryHost(engine::Engine& engine, const std::string& url) {
    BrambleSDK::NetMonobehavior::Instance(engine).uri = url;
}

bool WaitForTelemetrySession(engine::Engine& engine, std::chrono::milliseconds timeout) {
    auto& host = BrambleSDK::NetMonobehavior::Instance(engine);
    host.StartNow();
    if (host.uri.empty()) return false;
    // Only the queue runs: frames would move the game clock on while we wait.
    const bool started =
        BrambleSDK::NetManager::Instance().WaitForSession(
        [&engine] { engine.mainThread().Drain(engine::Engine::kMainThreadBudget); }, timeout);
    if (started) spdlog::info("telemetry: session started");
    else spdlog::warn("telemetry: no session within {} ms; going on without one", timeout.count());
    return started;
}

bool FlushTelemetry(engine::Engine& engine, std::chrono::milliseconds timeout) {
    auto& manager = BrambleSDK::NetManager::Instance();
    if (!manager.manager) return true;
    // In budgeted drains, as the frames do: a backlog a server flooded us with must not hold the
    // quit back for longer than the wait allows.
    if (manager.WaitForPendingEmits([&engine] { engine.mainThread().Drain(engine::Engine::kMainThreadBudget); },
                                    timeout)) {
        return true;
    }
    spdlog::warn("telemetry: {} messages still unwritten after {} ms", manager.manager ? manager.manager->PendingEmits() : 0,
                 timeout.count());
    return false;
}

}  // namespace app
