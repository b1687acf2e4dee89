#pragma once
// What the platform's native ad-network module says about the mediated ad networks.
//
//   AdsInformation      one network: Name, Available, Id, Detail; ToString "Name;True;Id"
//   AdsInfoJsonObject   a network's configuration text read as JSON (with IS_controllerConfig,
//                       IS_instancesMap, IS_instancesConfig); a member absent or null stays empty
//   MediationInfo       the lookups: the native answer as text, the records built from it, the
//                       first available record; each for the rewarded-video networks and, as
//                       twins, for the interstitial networks
//
// The native answer lists networks separated by "$$$"; a network's fields are separated by
// "~~~" (empty pieces dropped at both levels): 0 an integer (read, not used), 1 the name, 2 the
// state (1 = available; not an integer reads -1), 3 the configuration JSON. A network whose
// configuration has no id field takes the next instance of the first demand group as its id
// (the cursor runs across the networks of one answer), else "default".
//
// A lookup never throws: a native failure logs "MediationInfo: ..." and gives nothing (at debug
// level where the platform has no native module at all), a bad
// network logs "GetAdsInformation: ..." (or "GetInterstitialInformation: ...") and is skipped.
#include <optional>
#include <string>
#include <string_view>
#include <vector>


#include "platform/services/AdNetworkInfo.h"

namespace BrambleSDK {

class AdsInformation {
public:
    std::string Name;
    bool Available = false;
    std::string Id;
    std::string Detail;

    AdsInformation(std::string name, int state, std::string id, std::string detail)
        : Name(std::move(name)), Available(state == 1), Id(std::move(id)), Detail(std::move(detail)) {}
    std::string ToString() const { return Name + ";" + (Available ? "True" : "False") + ";" + Id; }
    bool operator==(const AdsInformation&) const = default;
};

struct IS_instancesConfig {
    std::optional<std::string> demandGroupName;
    std::optional<std::vector<std::optional<std::string>>> instances;
};

struct IS_instancesMap {
    std::optional<std::vector<std::optional<IS_instancesConfig>>> rewardedVideo;
    std::optional<std::vector<std::optional<IS_instancesConfig>>> interstitial;
};

struct IS_controllerConfig {
    std::optional<IS_instancesMap> instancesMap;
};

struct AdsInfoJsonObject {
    std::optional<std::string> placementId;
    std::optional<std::string> PlacementId;
    std::optional<std::string> adUnitId;
    std::optional<std::string> zoneId;
    std::optional<std::string> unitId;
    std::optional<IS_controllerConfig> controllerConfig;

    // Throws (nlohmann::json::exception or std::invalid_argument) on text that is not a JSON
    // object or a member of the wrong kind; a number where a string belongs reads as its text.
    static AdsInfoJsonObject FromJson(std::string_view text);
};

class MediationInfo {
public:
    MediationInfo() = delete;

    static constexpr std::string_view NativeClass = "bramble.mediationinfo.AdsInformation";
    static constexpr std::string_view RewardedMethod = "GetAdsInformation";
    static constexpr std::string_view InterstitialMethod = "GetInterstitialInformation";

    static std::optional<std::string> GetAdsInformationString(platform::services::INativeAdNetworkModule& module);
    static std::optional<std::vector<AdsInformation>> GetAdsInformation(platform::services::INativeAdNetworkModule& module);
    static std::optional<AdsInformation> GetAvailableAdsInformation(platform::services::INativeAdNetworkModule& module);

    static std::optional<std::string> GetInterstitialInformationString(platform::services::INativeAdNetworkModule& module);
    static std::optional<std::vector<AdsInformation>> GetInterstitialInformation(
        platform::services::INativeAdNetworkModule& module);
    static std::optional<AdsInformation> GetAvailableInterstitialInformation(platform::services::INativeAdNetworkModule& module);

    // The records of one native answer; `interstitial` picks the fallback demand groups and the
    // log prefix. Nothing for a null or empty answer.
    static std::optional<std::vector<AdsInformation>> Parse(const std::optional<std::string>& answer,
                                                            bool interstitial);
};

}  // namespace BrambleSDK
