/*
 * Builds event names from the menu selection held in GameConfig, passes them to an analytics sink,
 * and runs the start-up step of the analytics service. The name methods read the selection afresh
 * through CurrentTexts and choose the story or the freeplay form from the mode. A selection
 * outside the lists gives no name, and Send then logs an error in place of an event.
 * FirebaseInit::Awake works separately: it starts an asynchronous check whose continuation sets
 * the flag that tells the game the service is ready.
 */
#include "ads/Analytics.h"

#include <spdlog/spdlog.h>

#include <cctype>

namespace ads {

using namespace state;

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The selection's week, song and difficulty texts, lower-cased; nothing when any index lies
// outside its list, so a bad selection sends no event instead of reading past a table.
struct SelectionTexts {
    std::string week, song, difficulty;
};

std::optional<SelectionTexts> CurrentTexts() {
    const auto week = static_cast<std::size_t>(GameConfig::SelectingWeek);
    const auto song = static_cast<std::size_t>(GameConfig::SelectingSong);
    const auto diff = static_cast<std::size_t>(GameConfig::SelectingDifficult);
    // The week indexes two separate lists, so it must fit both before the song check below may
    // read ListSong[week].
    if (GameConfig::SelectingWeek < 0 || week >= GameConfig::ListWeek.size() || week >= GameConfig::ListSong.size())
        return std::nullopt;
    if (GameConfig::SelectingSong < 0 || song >= GameConfig::ListSong[week].size()) return std::nullopt;
    if (GameConfig::SelectingDifficult < 0 || diff >= GameConfig::ListMode.size()) return std::nullopt;
    return SelectionTexts{Lower(GameConfig::ListWeek[week]), Lower(GameConfig::ListSong[week][song]),
                          Lower(GameConfig::ListMode[diff])};
}

bool Story() { return GameConfig::SelectingMode == 0; }

}  // namespace

std::optional<std::string> AnalyticsEvents::Win() {
    auto t = CurrentTexts();
    if (!t) return std::nullopt;
    // The song is left out of the story form: week "Week 1" on "Hard" gives "win_story_week
    // 1_hard".
    return Story() ? "win_story_" + t->week + "_" + t->difficulty : "win_freeplay_" + t->song;
}

std::optional<std::string> AnalyticsEvents::Lose() {
    auto t = CurrentTexts();
    if (!t) return std::nullopt;
    return Story() ? "lose_story_" + t->week + "_" + t->song + "_" + t->difficulty : "lose_freeplay_" + t->song;
}

std::optional<std::string> AnalyticsEvents::AdsInterstitial() {
    auto t = CurrentTexts();
    if (!t) return std::nullopt;
    return Story() ? "interstitial_story_" + t->week + "_" + t->song + "_" + t->difficulty
                   : "interstitial_freeplay_" + t->song;
}

std::optional<std::string> AnalyticsEvents::AdsReward() {
    auto t = CurrentTexts();
    if (!t) return std::nullopt;
    return Story() ? "reward_story_" + t->week + "_" + t->difficulty : "reward_freeplay_" + t->song;
}

void GameAnalytics::Send(const std::optional<std::string>& name, const char* operation) {
    if (!name) {
        spdlog::error("analytics: {} with a selection outside the catalogue (mode {}, week {}, song {}, "
                      "difficulty {}); nothing sent",
                      operation, GameConfig::SelectingMode, GameConfig::SelectingWeek, GameConfig::SelectingSong,
                      GameConfig::SelectingDifficult);
        return;
    }
    sink_.LogEvent(*name);
}

void FirebaseInit::Awake() {
    // Static, because the continuation may run after Awake has returned and still uses the sink
    // through the captured pointer.
    static platform::services::NullAnalyticsSink absent;
    platform::services::IAnalyticsSink* sink = analytics ? analytics : &absent;
    // The continuation does not come back to the main thread: the readiness flag is atomic and
    // the sink's collection switch may be set from any thread.
    sink->CheckAndFixDependenciesAsync([sink](platform::services::DependencyStatus status) {
        if (status != platform::services::DependencyStatus::Available)
            spdlog::warn("analytics: dependency check reported a problem; going on");
        // Collection goes on before the flag is set, so code that sees FirebaseReady as true finds
        // the switch already thrown.
        sink->SetAnalyticsCollectionEnabled(true);
        GameConfig::FirebaseReady = true;
    });
}

void FBManager::Awake() { spdlog::info("FBManager: social service initialised (nothing to start on desktop)"); }

void FANInit::Awake() { spdlog::info("FANInit: audience ad network initialised (nothing to start on desktop)"); }

}  // namespace ads
