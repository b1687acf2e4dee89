#pragma once
// The operator's configuration file (--config FILE), a JSON object; every member is optional:
//
//   "operatorToken"   the dashboard's bearer token; without one the dashboard's data stays shut
//   "switches"        the seven log switches of "sc_client_config" by name; one left out is on
//   "remoteConfig"    the map of "sc_remote_config" (name -> value), decoded onto the client's
//                     RemoteConfigData, so a value of the wrong shape is refused here
//   "limits"          per connection: "maxFrameBytes", "maxQueuedBytes", "messagesPerSecond",
//                     "burst", "maxInFlight"
//   "pingInterval", "pingTimeout", "connectTimeout"   milliseconds
//
// The switches and the remote configuration live in the store once the server has started, so
// every node sends the same ones and the dashboard's changes survive a restart; a file whose
// values changed since they were last taken from it puts its own values back.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "telemetry/Messages.h"

namespace server {

struct Limits {
    std::size_t maxFrameBytes = 64 * 1024;
    std::size_t maxQueuedBytes = 1024 * 1024;
    double messagesPerSecond = 50;
    double burst = 100;
    std::size_t maxInFlight = 256;  // messages read but not yet stored; beyond it reading waits
};

struct Switches {
    bool logAd = true, logLevel = true, logInapp = true, logResource = true, logTimeLoadGame = true,
         logSessionMode = true, updateAccount = true;
};

struct OperatorConfig {
    std::string operatorToken;
    Switches switches;
    nlohmann::json remoteConfig = nlohmann::json::object();
    Limits limits;
    std::chrono::milliseconds pingInterval{25000};
    std::chrono::milliseconds pingTimeout{20000};
    std::chrono::milliseconds connectTimeout{45000};
};

// Throws std::runtime_error naming the member that is wrong.
OperatorConfig ReadOperatorConfig(const nlohmann::json& document);
OperatorConfig LoadOperatorConfig(const std::string& path);

// The switches as a JSON object of seven bools, and back; throws std::runtime_error for an
// unknown name or a value that is not a bool.
nlohmann::json SwitchesToJson(const Switches& switches);
Switches SwitchesFromJson(const nlohmann::json& object);
// Checks a remote configuration map the way the client will decode it; throws on a bad shape.
BrambleSDK::RemoteConfigData DecodeRemoteConfig(const nlohmann::json& map);

// The two messages the client gets after its session starts and whenever the operator changes them.
nlohmann::ordered_json ClientConfigMessage(const Switches& switches, std::int64_t now);
nlohmann::ordered_json RemoteConfigMessage(const nlohmann::json& map, std::int64_t now);

}  // namespace server
