/*
 * Implements the parts of the messages that reach into the rest of the client: the clock, sending,
 * and what arriving server messages change. CSInitSession gathers the account and host facts; the
 * SCInitSession reply stores a code and starts the session, while the two config messages
 * overwrite the client's settings.
 */
#include "telemetry/Messages.h"

#include <chrono>
#include <ctime>

#include "telemetry/NetManager.h"

namespace BrambleSDK {

// tm_gmtoff is in seconds east of UTC, hence the factor 1000: at UTC+7 it is 25200, which adds
// 25200000 ms.
std::int64_t ClientTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return static_cast<std::int64_t>(sinceEpoch) + static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

void CSMessage::Send(bool isImportant) { NetManager::Instance().Send(GetEvent(), *this, isImportant); }

std::string SCMessage::ToString() const { return std::string(ClassName()) + ": " + message; }

namespace {
// The account's values keep "none" as an empty text; the wire says null for it.
std::optional<std::string> NullIfEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}
}  // namespace

CSInitSession::CSInitSession() {
    auto& account = AccountManager::Instance();
    const NetManager::Host& host = NetManager::Instance().host();
    const ClientInfo& info = host.info;
    code = account.Code();
    gameId = info.packageId;
    deviceId = NullIfEmpty(account.DeviceId());
    platform = std::string(account.Platform());
    appVersion = info.appVersion;
    deviceName = info.deviceName;
    deviceOS = info.deviceOS;
    fcmToken = NullIfEmpty(account.FcmToken());
    deviceModel = info.deviceModel;
    // The callback may be unset; both screen dimensions then stay 0.
    if (host.screenSize) {
        const ScreenSize screen = host.screenSize();
        screenWidth = screen.width;
        screenHeight = screen.height;
    }
    systemMemorySize = info.systemMemorySize;
}

void SCInitSession::OnData() {
    // The code is stored first, so whatever StartSession does already finds the new one in the
    // account.
    AccountManager::Instance().SetCode(code);
    NetManager::Instance().StartSession();
}

void SCClientConfig::OnData() {
    LogConfig::LogAds = logAd;
    LogConfig::LogLevel = logLevel;
    LogConfig::LogInApp = logInapp;
    LogConfig::LogResource = logResource;
    LogConfig::LogTimeLoadGame = logTimeLoadGame;
    LogConfig::LogSessionMode = logSessionMode;
    LogConfig::UpdateAccount = updateAccount;
}

void SCRemoteConfig::OnData() {
    // This check and the decoding come before SetConfig, so an exception from either leaves the
    // stored configuration as it was.
    if (!remoteConfigData) throw ConvertError("sc_remote_config carries no remoteConfigData to decode onto");
    DictionaryUtils::Decode(*remoteConfigData, mapKeyValue);
    RemoteConfigManager::SetConfig(*remoteConfigData);
}

std::unique_ptr<CSMessage> MakeClientMessage(std::string_view className) {
    std::unique_ptr<CSMessage> made;
    // ForEach cannot stop early, so `!made` turns the remaining visits into no-ops after a match.
    ClientMessageTypes::ForEach([&]<class T>() {
        if (!made && T::kClassName == className) made = std::make_unique<T>();
    });
    return made;
}

}  // namespace BrambleSDK
