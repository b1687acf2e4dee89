#pragma once
// The game-facing log operations of the telemetry client.
//
//   LogManager::LogLevel         a finished play            -> "cs_level_log"
//   LogManager::LogAds           an ad shown                -> "cs_ad_log" (a fresh session id)
//   LogManager::UpdateLogAds     that ad's outcome          -> "cs_update_ad_log" (the same id)
//   LogManager::LogInApp, LogResource, LogTimeLoadGame, LogSessionMode   for callers to come
//   LogManager::LevelLogFor      the level log's arguments at the end of a play
//   AdsType, AdsStatus           the ad log's argument types (global namespace)
//
// Each operation is guarded by its server switch in LogConfig: when the switch is off it only
// logs a warning. Every message goes out as not important, so a log made while offline or
// before the session has started is dropped by NetManager.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "state/GameConfig.h"

enum class AdsType : int { RewardedVideo = 0, Interstitial = 1 };
enum class AdsStatus : int { Open = 0, Fail = 1, Success = 2 };

namespace BrambleSDK {

class LogManager {
public:
    static void LogLevel(int level, state::LevelDifficulty difficulty, int duration, state::PassLevelStatus status,
                         std::string_view where);
    static void LogInApp(std::string_view productId, std::string_view transactionId, std::string_view purchaseToken,
                         std::string_view currencyCode, std::string_view price, std::string_view where, int level);
    static void LogResource(std::string_view flowType, std::string_view itemType, std::string_view itemId,
                            std::string_view currency, int amount, int level, int valueBefore, int valueAfter,
                            const std::map<std::string, std::string>& detail);
    static void LogAds(AdsType type, std::string_view adId, std::string_view adSource, std::string_view adName,
                       std::string_view adWhere, int level);
    static void UpdateLogAds(AdsStatus status);
    static void LogTimeLoadGame(std::int64_t timeLoadGame, int level);
    static void LogSessionMode(std::string_view mode, std::int64_t startTime, std::int64_t endTime, int duration,
                               int maxPassedLevel);

    // What the end of a play passes to LogLevel: the selection's song id, Freeplay in freeplay
    // else the selected difficulty (Easy outside 0..3), the play time in whole seconds
    // (truncated), Pass when the health bar is above 0, "storymode" in story mode.
    struct LevelLogArguments {
        int level;
        state::LevelDifficulty difficulty;
        int duration;
        state::PassLevelStatus status;
        std::string where;
    };
    static LevelLogArguments LevelLogFor(double playSeconds, float health);

    // The names as sent.
    static std::string_view Name(state::LevelDifficulty difficulty);  // lower case: "easy" ... "freeplay"
    static std::string_view Name(state::PassLevelStatus status);      // lower case: "fail" ... "repass"
    static std::string_view Name(AdsType type);                // as declared: "RewardedVideo"
    static std::string_view Name(AdsStatus status);            // as declared: "Success"

    // 32 lower-case hex digits in groups of 8-4-4-4-12.
    static std::string AdsSessionIdText();
    // All zero again, as at process start.
    static void ResetAdsSession() { _adsSessionId = {}; }

private:
    inline static std::array<std::uint8_t, 16> _adsSessionId{};
};

}  // namespace BrambleSDK
