#include "server/Config.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "server/LogKinds.h"

namespace server {

using nlohmann::json;

namespace {

constexpr std::array<std::pair<const char*, bool Switches::*>, 7> kSwitches = {{
    {"logAd", &Switches::logAd},
    {"logLevel", &Switches::logLevel},
    {"logInapp", &Switches::logInapp},
    {"logResource", &Switches::logResource},
    {"logTimeLoadGame", &Switches::logTimeLoadGame},
    {"logSessionMode", &Switches::logSessionMode},
    {"updateAccount", &Switches::updateAccount},
}};

template <class T>
void ReadNumber(const json& object, const char* name, T& target) {
    if (!object.contains(name)) return;
    const json& value = object[name];
    if (!value.is_number() || value.get<double>() <= 0) throw std::runtime_error(std::string(name) + " must be a positive number");
    target = value.get<T>();
}

void ReadMilliseconds(const json& object, const char* name, std::chrono::milliseconds& target) {
    long long count = target.count();
    ReadNumber(object, name, count);
    target = std::chrono::milliseconds(count);
}

}  // namespace

json SwitchesToJson(const Switches& switches) {
    json object = json::object();
    for (const auto& [name, member] : kSwitches) object[name] = switches.*member;
    return object;
}

Switches SwitchesFromJson(const json& object) {
    if (!object.is_object()) throw std::runtime_error("switches must be an object of bools");
    Switches switches;
    for (const auto& [name, value] : object.items()) {
        bool known = false;
        for (const auto& [switchName, member] : kSwitches) {
            if (name != switchName) continue;
            if (!value.is_boolean()) throw std::runtime_error("switch " + name + " must be true or false");
            switches.*member = value.get<bool>();
            known = true;
        }
        if (!known) throw std::runtime_error("unknown switch " + name);
    }
    return switches;
}

BrambleSDK::RemoteConfigData DecodeRemoteConfig(const json& map) {
    if (!map.is_object()) throw std::runtime_error("remote configuration must be an object");
    BrambleSDK::RemoteConfigData data;
    try {
        BrambleSDK::DictionaryUtils::Decode(data, map);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("remote configuration: ") + e.what());
    }
    return data;
}

OperatorConfig ReadOperatorConfig(const json& document) {
    if (!document.is_object()) throw std::runtime_error("the configuration must be a JSON object");
    OperatorConfig config;
    if (document.contains("operatorToken")) {
        if (!document["operatorToken"].is_string()) throw std::runtime_error("operatorToken must be a string");
        config.operatorToken = document["operatorToken"].get<std::string>();
    }
    if (document.contains("switches")) config.switches = SwitchesFromJson(document["switches"]);
    if (document.contains("remoteConfig")) {
        DecodeRemoteConfig(document["remoteConfig"]);
        config.remoteConfig = document["remoteConfig"];
    }
    if (document.contains("limits")) {
        const json& limits = document["limits"];
        if (!limits.is_object()) throw std::runtime_error("limits must be an object");
        ReadNumber(limits, "maxFrameBytes", config.limits.maxFrameBytes);
        ReadNumber(limits, "maxQueuedBytes", config.limits.maxQueuedBytes);
        ReadNumber(limits, "messagesPerSecond", config.limits.messagesPerSecond);
        ReadNumber(limits, "burst", config.limits.burst);
        ReadNumber(limits, "maxInFlight", config.limits.maxInFlight);
    }
    ReadMilliseconds(document, "pingInterval", config.pingInterval);
    ReadMilliseconds(document, "pingTimeout", config.pingTimeout);
    ReadMilliseconds(document, "connectTimeout", config.connectTimeout);
    return config;
}

OperatorConfig LoadOperatorConfig(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the configuration " + path);
    try {
        return ReadOperatorConfig(json::parse(in));
    } catch (const json::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

nlohmann::ordered_json ClientConfigMessage(const Switches& switches, std::int64_t now) {
    auto message = SuccessReply<BrambleSDK::SCClientConfig>(now);
    message.logAd = switches.logAd;
    message.logLevel = switches.logLevel;
    message.logInapp = switches.logInapp;
    message.logResource = switches.logResource;
    message.logTimeLoadGame = switches.logTimeLoadGame;
    message.logSessionMode = switches.logSessionMode;
    message.updateAccount = switches.updateAccount;
    return message.ToJson();
}

nlohmann::ordered_json RemoteConfigMessage(const json& map, std::int64_t now) {
    auto message = SuccessReply<BrambleSDK::SCRemoteConfig>(now);
    message.remoteConfigData = DecodeRemoteConfig(map);
    message.mapKeyValue = map;
    auto json = message.ToJson();
    // The wire writer turns an empty map into null, onto which the client has nothing to decode.
    json["mapKeyValue"] = map;
    return json;
}

}  // namespace server
