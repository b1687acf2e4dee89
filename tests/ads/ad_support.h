/*
 * Stands in for the ad SDK, the ad log, the attribution SDK and the native module, so a test can
 * steer the ad code and then read back what reached each of them. Requests to the SDK append text
 * to one list, which keeps their order, and queries answer from fields the test sets. Nothing
 * changes by itself: a show neither uses up readiness nor fires a notification.
 */
#pragma once
// Shared by the ads tests: an ad SDK whose readiness the test sets and whose notifications it
// fires, a recorder of the ad log and the attribution events, a scripted native module.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ads/IronSourceManager.h"

namespace ads_test {

class ScriptedAdSdk final : public platform::services::IAdSdk {
public:
    bool interstitialReady = false;
    bool videoAvailable = false;
    std::vector<std::string> calls;
    platform::services::AdCustomParams customParams;

    void Init(const std::string& key) override { calls.push_back("Init " + key); }
    void ValidateIntegration() override { calls.push_back("ValidateIntegration"); }
    // The size is not recorded, and a position other than Top reads as bottom.
    void LoadBanner(platform::services::BannerSize, platform::services::BannerPosition position) override {
        calls.push_back(position == platform::services::BannerPosition::Top ? "LoadBanner top" : "LoadBanner bottom");
    }
    void HideBanner() override { calls.push_back("HideBanner"); }
    void DisplayBanner() override { calls.push_back("DisplayBanner"); }
    void LoadInterstitial() override { calls.push_back("LoadInterstitial"); }
    bool IsInterstitialReady() const override { return interstitialReady; }
    void ShowInterstitial() override { calls.push_back("ShowInterstitial"); }
    bool IsRewardedVideoAvailable() const override { return videoAvailable; }
    void ShowRewardedVideo() override { calls.push_back("ShowRewardedVideo"); }
    void ShowOfferwall() override { calls.push_back("ShowOfferwall"); }
    void OnApplicationPause(bool paused) override { calls.push_back(paused ? "Pause" : "Resume"); }
    void SetOfferwallCustomParams(const platform::services::AdCustomParams& params) override {
        customParams = params;
        calls.push_back("SetOfferwallCustomParams");
    }
    void SetClientSideCallbacks(bool on) override { calls.push_back(on ? "ClientSideCallbacks on" : "ClientSideCallbacks off"); }

    // Leaves the list empty, so the next check sees only the calls made after this one.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

struct AdLogEntry {
    AdsType type;
    std::string id, source, name, where;
    int level;
    bool operator==(const AdLogEntry&) const = default;
};

struct Recorder : platform::services::IAttributionSdk {
    std::vector<AdLogEntry> logs;
    std::vector<AdsStatus> updates;
    std::vector<std::string> attribution;   // "name af_type=VALUE"

    // One line per event: the name "x" with the pair a, 1 gives "x a=1", and further pairs follow
    // in the container's order.
    void SendEvent(std::string_view name, const platform::services::AttributionValues& values) override {
        std::string line(name);
        for (const auto& [k, v] : values) line += " " + k + "=" + v;
        attribution.push_back(line);
    }
    // The returned functions point back at this recorder, so it must stay alive and in place while
    // the log is in use.
    BrambleSDK::Advertising::AdLog AdLogSink() {
        BrambleSDK::Advertising::AdLog log;
        log.logAds = [this](AdsType type, std::string_view id, std::string_view source, std::string_view name,
                            std::string_view where, int level) {
            // The views are copied into strings because the entry outlives the call.
            logs.push_back({type, std::string(id), std::string(source), std::string(name), std::string(where), level});
        };
        log.updateLogAds = [this](AdsStatus status) { updates.push_back(status); };
        return log;
    }
};

class FixedNativeModule final : public platform::services::INativeAdNetworkModule {
public:
    std::optional<std::string> answer;
    // Both arguments are ignored; an unset answer comes back as an empty optional.
    std::optional<std::string> CallStaticString(std::string_view, std::string_view) override { return answer; }
};

}  // namespace ads_test
