/*
 * Keeps a few values in memory in front of the preference store. A getter reads the store only
 * while its cached value still looks unset, and a setter updates the cache and the store in the
 * same call. Destroy and RemoteConfigManager::Reset drop just the memory side, so the next read
 * goes back to what was stored.
 */
#include "telemetry/Account.h"

#include <spdlog/spdlog.h>

#include "engine/Preferences.h"

namespace BrambleSDK {

using engine::PlayerPrefs;

namespace {
// The static holds a pointer, not the manager itself, so Destroy can empty it and the next
// Instance call builds a new one. References handed out earlier dangle after Destroy.
std::unique_ptr<AccountManager>& Slot() {
    static std::unique_ptr<AccountManager> instance;
    return instance;
}
}  // namespace

AccountManager& AccountManager::Instance() {
    auto& slot = Slot();
    if (!slot) slot = std::make_unique<AccountManager>();
    return *slot;
}

void AccountManager::Destroy() { Slot().reset(); }

const std::string& AccountManager::Load(std::string& cache, std::string_view key) {
    // Empty doubles as "not loaded": a stored empty string is looked up again on every call, and a
    // missing key leaves the cache empty without writing anything.
    if (cache.empty() && PlayerPrefs::HasKey(key)) cache = PlayerPrefs::GetString(key);
    return cache;
}

void AccountManager::Store(std::string& cache, std::string_view key, std::string_view value) {
    cache = std::string(value);
    PlayerPrefs::SetString(key, value);
}

const std::string& AccountManager::DeviceId() { return Load(_deviceId, KeyDeviceId); }
void AccountManager::SetDeviceId(std::string_view value) { Store(_deviceId, KeyDeviceId, value); }
const std::string& AccountManager::FcmToken() { return Load(_fcmToken, KeyFcmToken); }
void AccountManager::SetFcmToken(std::string_view value) { Store(_fcmToken, KeyFcmToken, value); }
const std::string& AccountManager::Country() { return Load(_country, KeyCountry); }
void AccountManager::SetCountry(std::string_view value) { Store(_country, KeyCountry, value); }

int AccountManager::Code() {
    // -1 marks "not loaded", so after SetCode(-1) each call asks the store again and still answers
    // -1.
    if (_code != -1) return _code;
    if (PlayerPrefs::HasKey(KeyCode)) _code = PlayerPrefs::GetInt(KeyCode, -1);
    return _code;
}

void AccountManager::SetCode(int value) {
    _code = value;
    PlayerPrefs::SetInt(KeyCode, value);
}

std::string_view AccountManager::Platform() const {
#if defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE
    return "ios";
#else
    return "android";
#endif
}

void LogConfig::Reset() {
    LogAds = LogLevel = LogInApp = LogResource = LogTimeLoadGame = LogSessionMode = UpdateAccount = true;
}

// A default record becomes {"coinUpdateLevelBase":0.0}.
std::string RemoteConfigManager::ToText(const RemoteConfigData& config) { return WriteJson(config).dump(); }

const RemoteConfigData& RemoteConfigManager::Config() {
    if (_remoteConfigData) return *_remoteConfigData;
    if (PlayerPrefs::HasKey(REMOTE_CONFIG_KEY)) {
        try {
            // Parsing fills a local, so a throw halfway leaves the cache empty and control falls
            // through to the default. Fields absent from the JSON keep their initial values.
            RemoteConfigData read;
            ReadJson(read, nlohmann::json::parse(PlayerPrefs::GetString(REMOTE_CONFIG_KEY)));
            _remoteConfigData = read;
            return *_remoteConfigData;
        } catch (const std::exception& e) {
            spdlog::warn("stored remote configuration unreadable ({}); using the default", e.what());
        }
    }
    // Storing the default replaces unreadable text, so later loads don't fail on it again.
    _remoteConfigData = RemoteConfigData{};
    PlayerPrefs::SetString(REMOTE_CONFIG_KEY, ToText(*_remoteConfigData));
    return *_remoteConfigData;
}

void RemoteConfigManager::SetConfig(const RemoteConfigData& config) {
    _remoteConfigData = config;
    PlayerPrefs::SetString(REMOTE_CONFIG_KEY, ToText(config));
}

void RemoteConfigManager::Reset() { _remoteConfigData.reset(); }

}  // namespace BrambleSDK
