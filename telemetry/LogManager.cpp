/*
 * Turns game events into client messages and sends them without marking them important. Each log
 * operation checks its own LogConfig switch, copies its text arguments into a temporary message
 * and calls Send on it, ignoring the result. The one piece of state is _adsSessionId: LogAds
 * replaces it and UpdateLogAds reads it, so an ad's outcome must be logged after its LogAds and
 * before the next one. LevelLogFor sends nothing; it works out the arguments a caller then passes
 * to LogLevel.
 */
#include "telemetry/LogManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>

#include <spdlog/spdlog.h>

#include "telemetry/Account.h"
#include "telemetry/Messages.h"

using namespace state;

namespace BrambleSDK {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::array<std::uint8_t, 16> RandomIdentifier() {
    // Seeded once, on the first call, from two 32-bit draws. The second is widened to 64 bits
    // before the shift, since shifting a 32-bit value by 32 is undefined.
    static std::mt19937_64 random{std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32)};
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        const std::uint64_t word = random();
        // Lowest byte first, whatever the host's byte order: 0x0807060504030201 is stored as 01,
        // 02 ... 08.
        for (std::size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // Keeps the low four bits and forces the high ones to 4: 0xab becomes 0x4b, so the third group
    // of the text starts with 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
    // Forces the top two bits to 10: 0xff becomes 0xbf, so the fourth group starts with 8, 9, a or
    // b.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // the standard variant
    return bytes;
}

}  // namespace

std::string_view LogManager::Name(LevelDifficulty difficulty) {
    switch (difficulty) {
        case LevelDifficulty::Easy: return "easy";
        case LevelDifficulty::Normal: return "normal";
        case LevelDifficulty::Hard: return "hard";
        case LevelDifficulty::Alt: return "alt";
        case LevelDifficulty::Freeplay: return "freeplay";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "easy";
}

std::string_view LogManager::Name(PassLevelStatus status) {
    switch (status) {
        case PassLevelStatus::Fail: return "fail";
        case PassLevelStatus::Pass: return "pass";
        case PassLevelStatus::FailAfterPassed: return "failafterpassed";
        case PassLevelStatus::Repass: return "repass";
    }
    return "fail";
}

std::string_view LogManager::Name(AdsType type) {
    return type == AdsType::Interstitial ? "Interstitial" : "RewardedVideo";
}

std::string_view LogManager::Name(AdsStatus status) {
    switch (status) {
        case AdsStatus::Open: return "Open";
        case AdsStatus::Fail: return "Fail";
        case AdsStatus::Success: return "Success";
    }
    return "Open";
}

std::string LogManager::AdsSessionIdText() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < _adsSessionId.size(); ++i) {
        // Two digits per byte, so the dashes fall after 8, 12, 16 and 20 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[_adsSessionId[i] >> 4];
        text += kHex[_adsSessionId[i] & 0x0f];
    }
    return text;
}

void LogManager::LogLevel(int level, LevelDifficulty difficulty, int duration, PassLevelStatus status,
                          std::string_view where) {
    if (!LogConfig::LogLevel) {
        spdlog::warn("Server Config Turn Off Log Level");
        return;
    }
    CSLevelLog(level, std::string(Name(difficulty)), duration, std::string(Name(status)), std::string(where))
        .Send(false);
}

void LogManager::LogInApp(std::string_view productId, std::string_view transactionId, std::string_view purchaseToken,
                          std::string_view currencyCode, std::string_view price, std::string_view where, int level) {
    if (!LogConfig::LogInApp) {
        spdlog::warn("Server Config Turn Off Log In-App");
        return;
    }
    CSInAppLog(std::string(productId), std::string(transactionId), std::string(purchaseToken),
               std::string(currencyCode), std::string(price), std::string(where), level)
        .Send(false);
}

void LogManager::LogResource(std::string_view flowType, std::string_view itemType, std::string_view itemId,
                             std::string_view currency, int amount, int level, int valueBefore, int valueAfter,
                             const std::map<std::string, std::string>& detail) {
    if (!LogConfig::LogResource) {
        spdlog::warn("Server Config Turn Off Log Resource");
        return;
    }
    // Only the flow type, item type and item id are lowered; the currency and the detail map keep
    // their case.
    CSResourceLog(Lower(flowType), Lower(itemType), Lower(itemId), std::string(currency), amount, level, valueBefore,
                  valueAfter, detail)
        .Send(false);
}

void LogManager::LogAds(AdsType type, std::string_view adId, std::string_view adSource, std::string_view adName,
                        std::string_view adWhere, int level) {
    if (!LogConfig::LogAds) {
        spdlog::warn("Server Config Turn Off Log Ads");
        return;
    }
    // Must come before the message is built, because AdsSessionIdText reads the member. With the
    // switch off, the previous id stays.
    _adsSessionId = RandomIdentifier();
    CSAdLog(AdsSessionIdText(), std::string(Name(type)), std::string(adId), std::string(adSource),
            std::string(adName), std::string(adWhere), level)
        .Send(false);
}

void LogManager::UpdateLogAds(AdsStatus status) {
    if (!LogConfig::LogAds) {
        spdlog::warn("Server Config Turn Off Log Ads");
        return;
    }
    // The id is read, not cleared, so repeated updates refer to the same ad.
    CSUpdateAdLog(AdsSessionIdText(), std::string(Name(status))).Send(false);
}

void LogManager::LogTimeLoadGame(std::int64_t timeLoadGame, int level) {
    if (!LogConfig::LogTimeLoadGame) {
        spdlog::warn("Server Config Turn Off Log Time Load Game");
        return;
    }
    CSLoadGameLog(timeLoadGame, level).Send(false);
}

void LogManager::LogSessionMode(std::string_view mode, std::int64_t startTime, std::int64_t endTime, int duration,
                                int maxPassedLevel) {
    if (!LogConfig::LogSessionMode) {
        spdlog::warn("Server Config Turn Off Log Session Mode");
        return;
    }
    CSSessionModeLog(std::string(mode), startTime, endTime, duration, maxPassedLevel).Send(false);
}

LogManager::LevelLogArguments LogManager::LevelLogFor(double playSeconds, float health) {
    const double truncated = std::trunc(playSeconds);
    // Converting an out-of-range double to int is undefined, hence the clamp; NaN and infinities
    // give 0. For example, 83.9 gives 83 and 3e9 gives 2147483647.
    const int duration = std::isfinite(truncated)
                             ? static_cast<int>(std::clamp(truncated, -2147483648.0, 2147483647.0))
                             : 0;
    // Health of exactly 0, or NaN, counts as Fail. FailAfterPassed and Repass are never chosen
    // here.
    return {GameConfig::GetCurrentSongId(), GameConfig::ReportedDifficulty(), duration,
            health > 0 ? PassLevelStatus::Pass : PassLevelStatus::Fail,
            GameConfig::SelectingMode == 0 ? "storymode" : "freeplay"};
}

}  // namespace BrambleSDK
