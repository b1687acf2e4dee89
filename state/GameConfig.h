#pragma once
// GameConfig: the game state every screen shares, and the catalogue.
//
//   LevelDifficulty, PassLevelStatus     the level log's argument types
//   StoredKey                            every fixed key of the preference store, with defaults
//   GameConfig::List...                  the catalogue (built from catalogue::kWeeks)
//   GameConfig::Selecting...             the player's current selection
//   GameConfig::Coin, CurrentReward, CurrentWeekScore, Pause, FirebaseReady, _showTutorial
//   GameConfig::ShowTutorial()           tutorial pending (stored value exactly 1)
//   GameConfig::GetCurrentSongId()       global id of the selected song, 0 to 28
//   GameConfig::ReportedDifficulty()     the difficulty a finished play reports
//   GameConfig::ChartResource(...) etc.  resource names and stored keys formed from titles
//   GameConfig::LogLose() etc.           analytics events, sent through SetAnalytics' sink
//
// Every member is static and lives until the process ends. All of it is main-thread only,
// except FirebaseReady, which the analytics start-up sets from a worker thread.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace state {

enum class LevelDifficulty { Easy = 0, Normal = 1, Hard = 2, Alt = 3, Freeplay = 4 };
enum class PassLevelStatus { Fail = 0, Pass = 1, FailAfterPassed = 2, Repass = 3 };

// The fixed keys of the preference store. Song and week titles are keys too (unlock flags), as
// are title + "-Score" (best scores); see the name helpers of GameConfig.
struct StoredKey {
    static constexpr std::string_view Coin = "Coin";                       // int, default 0
    static constexpr std::string_view ShowTutorial = "ShowTutorial";       // int, 1 = pending
    static constexpr std::string_view Install = "install";                 // int, default 0
    static constexpr std::string_view RemovedInterstitialAds = "iron_source_manager_removed_interstitial_ads";
    static constexpr std::string_view RemoteConfig = "bramble_sc_remote_config";   // JSON text
    static constexpr std::string_view DeviceId = "bsdk_key_device_id";
    static constexpr std::string_view FcmToken = "bsdk_key_fcm_token";
    static constexpr std::string_view Code = "bsdk_key_code";              // int
    static constexpr std::string_view Country = "bsdk_key_country";

    static constexpr int CoinDefault = 0;
    static constexpr int ShowTutorialDefault = 1;
    static constexpr int InstallDefault = 0;
    static constexpr int UnlockDefault = 0;    // song and week unlock flags
    static constexpr int ScoreDefault = 0;     // song and week best scores
    static constexpr int CodeDefault = -1;     // the in-memory value that stays when absent

    static constexpr std::string_view All[] = {Coin, ShowTutorial, Install, RemovedInterstitialAds,
                                               RemoteConfig, DeviceId, FcmToken, Code, Country};
};

// Where the four analytics operations go. The analytics layer installs its sink at start-up;
// until then each call is logged and dropped.
class IGameAnalytics {
public:
    virtual ~IGameAnalytics() = default;
    virtual void LogLose() = 0;
    virtual void LogWin() = 0;
    virtual void LogAdsInterstitial() = 0;
    virtual void LogAdsReward() = 0;
};

class GameConfig {
public:
    GameConfig() = delete;

    static std::atomic<bool> FirebaseReady;
    static int Coin;
    static int _showTutorial;   // loaded from "ShowTutorial"; read through ShowTutorial()
    static std::vector<std::string> ListWeek;                               // [week]
    static std::vector<std::vector<int>> ListCost;                          // [week][song], coins
    static std::vector<std::vector<std::string>> ListSong;                  // [week][song]
    static std::vector<std::vector<std::string>> ListCharacterCanvasName;   // [week][song]
    static std::vector<std::string> ListMode;                               // [difficulty]
    static std::vector<int> ListCoinPerNot;                                 // [difficulty]
    static int SelectingMode;        // 0 story, 1 freeplay, -1 trial play of a locked song
    static int SelectingWeek;
    static int SelectingSong;        // index within the week
    static int SelectingDifficult;   // 0 to 3
    static int CurrentWeekScore;
    static int CurrentReward;
    static bool Pause;

    static bool ShowTutorial() { return _showTutorial == 1; }

    // SelectingSong plus the song counts of the weeks before SelectingWeek (weeks past the
    // catalogue's end count nothing, so an out-of-range week never reads past the table).
    static int GetCurrentSongId();

    // Freeplay when SelectingMode is 1, else the difficulty SelectingDifficult names (Easy when
    // it is outside 0 to 3); a trial play therefore reports its difficulty index.
    static LevelDifficulty ReportedDifficulty();

    // Names formed from titles and keys: exact concatenations, titles keep case and spaces.
    static std::string ChartResource(std::string_view songTitle, std::string_view difficultyName);
    static std::string MusicClipResource(std::string_view songTitle);
    static std::string CharacterTemplateResource(std::string_view characterKey);
    static std::string HealthIconName(std::string_view characterKey);
    static std::string SongUnlockKey(std::string_view songTitle);
    static std::string SongScoreKey(std::string_view songTitle);
    static std::string WeekUnlockKey(std::string_view weekTitle);
    static std::string WeekScoreKey(std::string_view weekTitle);
    // Beside the keys above, for freeplay's difficulty choice: the best score of a song at one
    // difficulty (title + "-Score-" + the ListMode name: "Bopeebo-Score-Hard") and the
    // difficulty last chosen in its row (title + "-Difficulty", 0 to 3).
    static std::string SongDifficultyScoreKey(std::string_view songTitle, int difficulty);
    static std::string SongDifficultyChoiceKey(std::string_view songTitle);

    // The selected song's names (the selection must lie inside the catalogue; throws
    // std::out_of_range otherwise).
    static const std::string& CurrentSongTitle();
    static const std::string& CurrentCharacterKey();
    static std::string CurrentChartResource();

    static void LogLose();
    static void LogWin();
    static void LogAdsInterstitial();
    static void LogAdsReward();
    // Not owned; nullptr restores the logging default.
    static void SetAnalytics(IGameAnalytics* sink);

    // Every member back to its value at start, the catalogue rebuilt; _showTutorial is left as
    // it is, as the first use leaves it. For tests and for a fresh start of the game.
    static void Reset();
};

}  // namespace state
