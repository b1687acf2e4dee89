#pragma once
// Attribution: the in-app events an install-attribution service receives (the ad manager's
// "af_ad_opened_..." and "af_ad_complete_..." events).
//
//   IAttributionSdk           SendEvent(name, values)
//   NullAttributionSdk        drops everything
//   AnalyticsAttributionSdk   writes each event into an analytics sink (on desktop, the same
//                             JSON-lines log the analytics events go to), values as params
//
// Main thread only.
#include <map>
#include <string>
#include <string_view>

#include "platform/services/AnalyticsSink.h"

namespace platform::services {

using AttributionValues = std::map<std::string, std::string>;

class IAttributionSdk {
public:
    virtual ~IAttributionSdk() = default;
    virtual void SendEvent(std::string_view name, const AttributionValues& values) = 0;
};

class NullAttributionSdk final : public IAttributionSdk {
public:
    void SendEvent(std::string_view, const AttributionValues&) override {}
};

class AnalyticsAttributionSdk final : public IAttributionSdk {
public:
    explicit AnalyticsAttributionSdk(IAnalyticsSink& sink) : sink_(sink) {}
    void SendEvent(std::string_view name, const AttributionValues& values) override {
        AnalyticsParams params(values.begin(), values.end());
        sink_.LogEvent(name, params);
    }

private:
    IAnalyticsSink& sink_;
};

}  // namespace platform::services
