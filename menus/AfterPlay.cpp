#include "menus/AfterPlay.h"

#include <spdlog/spdlog.h>

#include "ads/IronSourceManager.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "gameplay/PlaySceneMediator.h"
#include "gameplay/SongChoice.h"
#include "menus/Loader.h"
#include "menus/SumupMediator.h"
#include "state/GameConfig.h"
#include "state/SceneNames.h"
#include "state/Utils.h"

using namespace gameplay;

using namespace state;

namespace menus {

namespace {

constexpr float kOwnSongReturnDelay = 2;
constexpr float kNextSongDelay = 2;
// After the notice, the loading overlay and the load after this many seconds, as every screen
// change.
constexpr float kLeaveDelay = 2.0f;

void KeepIfBeaten(const std::string& key, int value) {
    if (value > engine::PlayerPrefs::GetInt(key, StoredKey::ScoreDefault)) engine::PlayerPrefs::SetInt(key, value);
}

void LoadAfterPlay(PlaySceneMediator& play, const char* scene, float delay) {
    if (auto* loader = Loader::instance.Get()) loader->Load();
    play.StartCoroutine(Utils::LoadYourAsyncScene(play.engine(), scene, delay));
}

void HandOff(PlaySceneMediator& play, SumupMediator& sumup) {
    const PlayResult& result = play.result;
    if (!result.won) {
        sumup.ShowDetails(result);
        sumup.ShowLose();
        return;
    }
    if (GameConfig::SelectingMode != 0) {
        sumup.ShowDetails(result);
        sumup.ShowWin(result.score);
        return;
    }
    GameConfig::CurrentWeekScore += result.score;
    // The week's result shows the whole week; a song lost and retried counts its won attempt.
    if (GameConfig::SelectingSong == 0) PlayDetails::Week() = {};
    PlayDetails::Week().Add(result);
    const auto week = static_cast<std::size_t>(GameConfig::SelectingWeek);
    const int songsOfWeek = week < GameConfig::ListSong.size() ? static_cast<int>(GameConfig::ListSong[week].size()) : 0;
    if (GameConfig::SelectingSong + 1 < songsOfWeek) {
        GameConfig::SelectingSong += 1;
        BrambleSDK::Advertising::IronSourceManager::Instance(play.engine())
            .ShowInterstitialAd(nullptr, nullptr, "story_win", GameConfig::GetCurrentSongId());
        LoadAfterPlay(play, state::scene_names::kPlay, kNextSongDelay);
        return;
    }
    if (week < GameConfig::ListWeek.size()) KeepIfBeaten(GameConfig::ListWeek[week] + "-Score", GameConfig::CurrentWeekScore);
    sumup.ShowDetails(PlayDetails::Week());
    sumup.ShowWin(0);
}

engine::Routine LeaveUnplayable(engine::Engine& engine) {
    co_await engine::WaitForSeconds{PlaySceneMediator::kNoticeSeconds};
    if (auto* loader = Loader::instance.Get()) loader->Load();
    co_await Utils::LoadYourAsyncScene(engine, PreviousScreen(), kLeaveDelay);
}

}  // namespace

void FollowPlayEnd(PlaySceneMediator& play, SumupMediator& sumup) {
    play.onEnded.AddListener([overlays = engine::Ref<SumupMediator>(&sumup)](PlaySceneMediator& ended) {
        SumupMediator* sumup = overlays.Get();
        if (ended.Playback()) {
            // A replay watched: its result, paying, storing and carrying nothing on.
            if (!sumup) {
                LoadAfterPlay(ended, PreviousScreen(), kOwnSongReturnDelay);
                return;
            }
            sumup->paysNothing = true;
            sumup->ShowDetails(ended.result);
            if (ended.result.won) sumup->ShowWin(ended.result.score);
            else sumup->ShowLose();
            sumup->ShowWatched();
            return;
        }
        if (gameplay::PlayerSongOf(ended.engine())) {
            // A player's own song: its result and Retry, but no ad, no coins and no analytics;
            // Menu goes back to the list.
            if (!sumup) {
                LoadAfterPlay(ended, state::scene_names::kFreeplay, kOwnSongReturnDelay);
                return;
            }
            sumup->paysNothing = true;
            sumup->ShowDetails(ended.result);
            if (ended.result.won) sumup->ShowWin(ended.result.score);
            else sumup->ShowLose();
            return;
        }
        if (!sumup) return;
        if (ended.result.noFail || ended.result.practice) {
            // Played with no-fail or as practice: its result as a freeplay play's, paying
            // nothing, and a story week does not go on on it.
            sumup->paysNothing = true;
            sumup->ShowDetails(ended.result);
            if (ended.result.won) sumup->ShowWin(ended.result.score);
            else sumup->ShowLose();
            sumup->ShowNoFail(ended.result.practice ? "Practice: no best score, no coins" : "");
            return;
        }
        HandOff(ended, *sumup);
    });
}

void LeaveWhenUnplayable(PlaySceneMediator& play) {
    play.onUnplayable.AddListener([](PlaySceneMediator& unplayable) {
        unplayable.StartCoroutine(LeaveUnplayable(unplayable.engine()));
    });
}

const char* PreviousScreen() {
    if (GameConfig::ShowTutorial()) return state::scene_names::kSelectMode;
    return GameConfig::SelectingMode == 0 ? state::scene_names::kStoryMode : state::scene_names::kFreeplay;
}

}  // namespace menus
