#pragma once
// What the telemetry client remembers about the device, and what the server may switch.
//
//   AccountManager        device id, server-assigned code, push token, country, platform; kept in
//                         the preference store under the "bsdk_key_..." keys
//   LogConfig             seven switches the server can turn off, all on at process start
//   RemoteConfigData      the server's remote configuration record
//   RemoteConfigManager   that record, cached and stored as JSON under "bramble_sc_remote_config"
//
// Main thread only, like everything the client does.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "telemetry/FieldList.h"

namespace BrambleSDK {

class AccountManager {
public:
    static constexpr std::string_view KeyDeviceId = "bsdk_key_device_id";
    static constexpr std::string_view KeyCode = "bsdk_key_code";
    static constexpr std::string_view KeyFcmToken = "bsdk_key_fcm_token";
    static constexpr std::string_view KeyCountry = "bsdk_key_country";

    static AccountManager& Instance();
    // Forgets the instance and its cached values (a fresh process, for tests and tools).
    static void Destroy();

    // Reads load from the store when the cached value is empty; writes cache, then store.
    const std::string& DeviceId();
    void SetDeviceId(std::string_view value);
    // -1 until the server has assigned one.
    int Code();
    void SetCode(int value);
    const std::string& FcmToken();
    void SetFcmToken(std::string_view value);
    const std::string& Country();
    void SetCountry(std::string_view value);
    // "ios" on an iPhone build, "android" everywhere else.
    std::string_view Platform() const;

private:
    const std::string& Load(std::string& cache, std::string_view key);
    void Store(std::string& cache, std::string_view key, std::string_view value);

    std::string _deviceId;
    std::string _fcmToken;
    int _code = -1;
    std::string _country;
};

struct LogConfig {
    inline static bool LogAds = true;
    inline static bool LogLevel = true;
    inline static bool LogInApp = true;
    inline static bool LogResource = true;
    inline static bool LogTimeLoadGame = true;
    inline static bool LogSessionMode = true;
    inline static bool UpdateAccount = true;

    // Every switch on, as at process start.
    static void Reset();
};

struct RemoteConfigData {
    float coinUpdateLevelBase = 0;

    static constexpr auto Fields() {
        return std::tuple{Field("coinUpdateLevelBase", &RemoteConfigData::coinUpdateLevelBase)};
    }
    bool operator==(const RemoteConfigData&) const = default;
};

class RemoteConfigManager {
public:
    static constexpr std::string_view REMOTE_CONFIG_KEY = "bramble_sc_remote_config";

    // The cached record; on first read the stored one, or a default that is then stored (also
    // when the stored JSON cannot be read).
    static const RemoteConfigData& Config();
    // Caches the record and stores its JSON.
    static void SetConfig(const RemoteConfigData& config);
    // Forgets the cached record (a fresh process).
    static void Reset();

private:
    static std::string ToText(const RemoteConfigData& config);
    inline static std::optional<RemoteConfigData> _remoteConfigData;
};

}  // namespace BrambleSDK
