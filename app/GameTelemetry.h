#pragma once
// The telemetry host of a run, and the bounded waits a run on the virtual clock needs: its
// frames outrun the network, so without them a headless run could end before its first
// message left, or start its play before the server knew the session.
//
//   AddTelemetryHost         the persistent host object with its server URL (empty: off)
//   WaitForTelemetrySession  starts the host now and drains the main-thread queue, game time
//                            standing still, until the session is up or the time is over
//   FlushTelemetry           the same drain until every emit handed to the client is written
#include <chrono>
#include <string>

namespace engine {
class Engine;
}

namespace app {

inline constexpr std::chrono::milliseconds kTelemetrySessionWait{5000};
inline constexpr std::chrono::milliseconds kTelemetryFlushWait{2000};

void AddTelemetryHost(engine::Engine& engine, const std::string& url);
// True when the session started in time; false at once when telemetry is off.
bool WaitForTelemetrySession(engine::Engine& engine, std::chrono::milliseconds timeout);
// True when nothing is left unwritten (or telemetry never started).
bool FlushTelemetry(engine::Engine& engine, std::chrono::milliseconds timeout);

}  // namespace app
