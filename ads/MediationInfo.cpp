/*
 * Turns the text answer of the native ad-network module into network records and picks an
 * available one from them. A lookup asks the module by method name through CallNative, hands the
 * text to Parse, and the "available" variants then scan the result with FirstAvailable. Parse
 * splits the text twice, reads each configuration through AdsInfoJsonObject::FromJson and settles
 * an id for the record. The JSON helpers throw on a member of the wrong kind, and Parse catches
 * that per record, so one bad network does not cost the others. Nothing is kept between calls:
 * each lookup queries the module again.
 */
#include "ads/MediationInfo.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace BrambleSDK {

namespace {

using nlohmann::json;

// Pieces are copies, so they outlive `text`. The separator must not be empty, since `start` would
// then stop advancing. Dropping empty pieces shifts later ones down: "5~~~~~~1~~~{}" gives "5",
// "1", "{}", three fields, which Parse rejects as too few.
std::vector<std::string> SplitDroppingEmpty(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // With <=, a text ending in a separator gets one last pass where start equals size; find gives
    // npos, no piece is added and the loop breaks.
    while (start <= text.size()) {
        const std::size_t at = text.find(separator, start);
        const std::size_t end = at == std::string_view::npos ? text.size() : at;
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        if (at == std::string_view::npos) break;
        start = at + separator.size();
    }
    return pieces;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A whole integer with optional surrounding white space and sign, as the platform's integer
// reader accepts it.
std::optional<int> ReadInt(std::string_view text) {
    text = Trim(text);
    // from_chars accepts a leading minus but not a plus, so the plus is removed by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring `end` to reach the end of the text rejects "12x"; a number too large for int comes
    // back as an error, and so as nullopt too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool IsNullOrWhiteSpace(const std::optional<std::string>& text) { return !text || Trim(*text).empty(); }

// Absent and null both read as nullopt, while a blank string counts as present. Numbers and
// booleans become their JSON text, so 42 reads as "42"; an object or array throws.
std::optional<std::string> ReadString(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number() || it->is_boolean()) return it->dump();
    throw std::invalid_argument(std::string("member '") + name + "' is not a string");
}

// The pointer refers into `object`, so it is valid only while the parsed document lives.
const json* ReadObject(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!it->is_object()) throw std::invalid_argument(std::string("member '") + name + "' is not an object");
    return &*it;
}

const json* ReadArray(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!it->is_array()) throw std::invalid_argument(std::string("member '") + name + "' is not an array");
    return &*it;
}

IS_instancesConfig ReadInstancesConfig(const json& object) {
    IS_instancesConfig config;
    config.demandGroupName = ReadString(object, "demandGroupName");
    if (const json* instances = ReadArray(object, "instances")) {
        // Made before the loop so that an empty array stays distinct from a missing one.
        config.instances.emplace();
        for (const json& entry : *instances) {
            // A null entry keeps its place, because FallbackInstance picks instances by position.
            // Booleans are refused here, unlike in ReadString.
            if (entry.is_null()) config.instances->emplace_back(std::nullopt);
            else if (entry.is_string()) config.instances->emplace_back(entry.get<std::string>());
            else if (entry.is_number()) config.instances->emplace_back(entry.dump());
            else throw std::invalid_argument("an entry of 'instances' is not a string");
        }
    }
    return config;
}

std::optional<std::vector<std::optional<IS_instancesConfig>>> ReadGroups(const json& object, const char* name) {
    const json* groups = ReadArray(object, name);
    if (!groups) return std::nullopt;
    std::vector<std::optional<IS_instancesConfig>> out;
    for (const json& entry : *groups) {
        if (entry.is_null()) out.emplace_back(std::nullopt);
        else if (entry.is_object()) out.emplace_back(ReadInstancesConfig(entry));
        else throw std::invalid_argument(std::string("an entry of '") + name + "' is not an object");
    }
    return out;
}

// The fallback instance id at `cursor` of the first demand group, if the configuration has it.
std::optional<std::string> FallbackInstance(const AdsInfoJsonObject& config, bool interstitial, std::size_t cursor) {
    if (!config.controllerConfig || !config.controllerConfig->instancesMap) return std::nullopt;
    const auto& map = *config.controllerConfig->instancesMap;
    const auto& groups = interstitial ? map.interstitial : map.rewardedVideo;
    if (!groups || groups->empty() || !groups->front()) return std::nullopt;
    const auto& instances = groups->front()->instances;
    if (!instances || instances->size() <= cursor) return std::nullopt;
    // A null instance comes back as a blank string rather than nullopt, so Parse still counts it
    // as used and moves its cursor on.
    return (*instances)[cursor].value_or(std::string());
}

// Converts every exception from the module into nullopt. Handlers are tried in order, so the one
// for an absent module stays ahead of the general one to keep that case at debug level.
std::optional<std::string> CallNative(platform::services::INativeAdNetworkModule& module, std::string_view method) {
    try {
        return module.CallStaticString(MediationInfo::NativeClass, method);
    } catch (const platform::services::NativeModuleAbsent& absent) {
        // Every desktop ad comes here: worth a debug line, not an error.
        spdlog::debug("MediationInfo: {}", absent.what());
    } catch (const std::exception& failure) {
        spdlog::error("MediationInfo: {}", failure.what());
    } catch (...) {
        spdlog::error("MediationInfo: unknown failure");
    }
    return std::nullopt;
}

std::optional<AdsInformation> FirstAvailable(const std::optional<std::vector<AdsInformation>>& all) {
    if (!all) return std::nullopt;
    for (const auto& info : *all)
        if (info.Available) return info;
    return std::nullopt;
}

}  // namespace

AdsInfoJsonObject AdsInfoJsonObject::FromJson(std::string_view text) {
    // Malformed text makes parse throw. The strings are copied out of `root`, so the result does
    // not depend on it after return.
    const json root = json::parse(text);
    if (!root.is_object()) throw std::invalid_argument("the configuration is not a JSON object");
    AdsInfoJsonObject out;
    out.placementId = ReadString(root, "placementId");
    out.PlacementId = ReadString(root, "PlacementId");
    out.adUnitId = ReadString(root, "adUnitId");
    out.zoneId = ReadString(root, "zoneId");
    out.unitId = ReadString(root, "unitId");
    if (const json* controller = ReadObject(root, "controllerConfig")) {
        out.controllerConfig.emplace();
        if (const json* map = ReadObject(*controller, "instancesMap")) {
            out.controllerConfig->instancesMap.emplace();
            out.controllerConfig->instancesMap->rewardedVideo = ReadGroups(*map, "rewardedVideo");
            out.controllerConfig->instancesMap->interstitial = ReadGroups(*map, "interstitial");
        }
    }
    return out;
}

std::optional<std::vector<AdsInformation>> MediationInfo::Parse(const std::optional<std::string>& answer,
                                                                bool interstitial) {
    if (!answer || answer->empty()) return std::nullopt;
    const char* prefix = interstitial ? "GetInterstitialInformation: " : "GetAdsInformation: ";
    std::vector<AdsInformation> out;
    // Shared by all records of this answer, though each record looks in its own configuration. Two
    // networks without ids that both list ["a", "b"] get "a" and "b"; if the second lists only
    // ["x"], index 1 is out of range and it gets "default".
    std::size_t cursor = 0;
    for (const std::string& record : SplitDroppingEmpty(*answer, "$$$")) {
        try {
            const auto fields = SplitDroppingEmpty(record, "~~~");
            if (fields.size() < 4)
                throw std::invalid_argument("a network has " + std::to_string(fields.size()) +
                                            " fields where four are needed");
            // Field 0 serves only as a check: if it is not an integer the whole record is dropped,
            // whereas a bad field 2 merely makes the network unavailable.
            if (!ReadInt(fields[0])) throw std::invalid_argument("field 0 is not an integer: '" + fields[0] + "'");
            const int state = ReadInt(fields[2]).value_or(-1);
            const AdsInfoJsonObject config = AdsInfoJsonObject::FromJson(fields[3]);

            std::optional<std::string> id;
            for (const auto* candidate :
                 {&config.placementId, &config.PlacementId, &config.adUnitId, &config.zoneId, &config.unitId})
                if (*candidate) {
                    id = *candidate;
                    break;
                }
            if (IsNullOrWhiteSpace(id)) {
                if (auto fallback = FallbackInstance(config, interstitial, cursor)) {
                    id = std::move(fallback);
                    // Advances only when an instance was taken. A record whose configuration
                    // failed to parse has thrown before this point and uses none up.
                    ++cursor;
                }
            }
            // Checked again because the fallback instance may itself be blank.
            if (IsNullOrWhiteSpace(id)) id = "default";
            out.emplace_back(fields[1], state, *id, fields[3]);
        } catch (const std::exception& failure) {
            spdlog::error("{}{}", prefix, failure.what());
        }
    }
    // May be an empty list when no record was usable; nullopt is kept for a null or empty answer.
    // FirstAvailable gives nullopt for both.
    return out;
}

std::optional<std::string> MediationInfo::GetAdsInformationString(platform::services::INativeAdNetworkModule& module) {
    return CallNative(module, RewardedMethod);
}

std::optional<std::vector<AdsInformation>> MediationInfo::GetAdsInformation(platform::services::INativeAdNetworkModule& module) {
    return Parse(GetAdsInformationString(module), false);
}

std::optional<AdsInformation> MediationInfo::GetAvailableAdsInformation(platform::services::INativeAdNetworkModule& module) {
    // The first record in the module's own order wins; there is no ranking here.
    return FirstAvailable(GetAdsInformation(module));
}

std::optional<std::string> MediationInfo::GetInterstitialInformationString(platform::services::INativeAdNetworkModule& module) {
    return CallNative(module, InterstitialMethod);
}

std::optional<std::vector<AdsInformation>> MediationInfo::GetInterstitialInformation(
    platform::services::INativeAdNetworkModule& module) {
    return Parse(GetInterstitialInformationString(module), true);
}

std::optional<AdsInformation> MediationInfo::GetAvailableInterstitialInformation(
    platform::services::INativeAdNetworkModule& module) {
    return FirstAvailable(GetInterstitialInformation(module));
}

}  // namespace BrambleSDK
