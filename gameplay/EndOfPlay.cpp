/*
 * Settles a stopped play along one of two paths. A player's own song is scored and sent back to
 * the list by itself; a catalogue song is first recorded and then handed to the overlays or to the
 * next song of its week. Recording has to come first, because the hand-off may move SelectingSong
 * on while the score and the level log belong to the song just played. Both paths judge the result
 * by the same health reading and share the selection kept in GameConfig.
 */
#include "gameplay/EndOfPlay.h"

#include <spdlog/spdlog.h>

#include "ads/IronSourceManager.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/UI.h"
#include "gameplay/PlaySceneMediator.h"
#include "gameplay/SongChoice.h"
#include "menus/Loader.h"
#include "menus/Screens.h"
#include "menus/SumupMediator.h"
#include "state/GameConfig.h"
#include "state/Utils.h"
#include "telemetry/LogManager.h"

namespace {

constexpr float kOwnSongReturnDelay = 2;

// Without a health bar the play reads as 0 and so counts as lost.
float HealthOf(const PlaySceneMediator& play) { return play.sldScore ? play.sldScore->value() : 0.0f; }

// An equal score writes nothing, and a song with no stored score is compared with ScoreDefault.
void KeepIfBeaten(const std::string& key, int value) {
    if (value > engine::PlayerPrefs::GetInt(key, StoredKey::ScoreDefault)) engine::PlayerPrefs::SetInt(key, value);
}

// A player's own song keeps its best score under its own key and goes back to the list: no
// level log, no result overlay, no ad and no coins, none of which has a place for such a song.
void EndPlayerSongPlay(PlaySceneMediator& play, const play::PlayerSongChoice& own) {
    KeepIfBeaten(own.scoreKey, play.score);
    const bool won = HealthOf(play) > 0;
    play::PlayerSongsOf(play.engine()).lastPlay = play::PlayerSongPlay{own.title, own.difficulty, won, play.score};
    spdlog::info("end of play: own song {} ({}) {} with {}", own.title, own.difficulty, won ? "won" : "lost", play.score);
    if (!play.sumupMediator) return;   // a play run alone ends here
    if (auto* loader = Loader::instance.Get()) loader->Load();
    play.StartCoroutine(Utils::LoadYourAsyncScene(play.engine(), scene_names::kFreeplay, kOwnSongReturnDelay));
}

}  // namespace

void RecordEndOfPlay(PlaySceneMediator& play) {
    KeepIfBeaten(play.songName + "-Score", play.score);
    if (GameConfig::SelectingDifficult >= 0 && GameConfig::SelectingDifficult < static_cast<int>(GameConfig::ListMode.size()))
        KeepIfBeaten(GameConfig::SongDifficultyScoreKey(play.songName, GameConfig::SelectingDifficult), play.score);
    const float health = HealthOf(play);
    // Until here playTime holds the moment LoadData ran; the subtraction turns it into a length in
    // seconds. A second call for the same play would subtract that length from the clock and log
    // nonsense.
    play.playTime = static_cast<float>(play.engine().time().realtimeSinceStartup()) - play.playTime;
    spdlog::info("end of play: song id {}", GameConfig::GetCurrentSongId());
    const auto log = BrambleSDK::LogManager::LevelLogFor(play.playTime, health);
    BrambleSDK::LogManager::LogLevel(log.level, log.difficulty, log.duration, log.status, log.where);
}

void HandOffEndOfPlay(PlaySceneMediator& play) {
    SumupMediator* sumup = play.sumupMediator.Get();
    if (HealthOf(play) <= 0) {
        if (sumup) {
            sumup->ShowDetails(play.details);
            sumup->ShowLose();
        }
        return;
    }
    if (GameConfig::SelectingMode != 0) {
        if (sumup) {
            sumup->ShowDetails(play.details);
            sumup->ShowWin(play.score);
        }
        return;
    }
    // Only a won story song gets this far, so a lost attempt adds nothing to the week's score and
    // leaves SelectingSong in place for a retry.
    GameConfig::CurrentWeekScore += play.score;
    // The week's result shows the whole week; a song lost and retried counts its won attempt.
    if (GameConfig::SelectingSong == 0) PlayDetails::Week() = {};
    PlayDetails::Week().Add(play.details);
    const auto week = static_cast<std::size_t>(GameConfig::SelectingWeek);
    // A week outside the list counts 0 songs, so the play is treated as the week's last. In a week
    // of 3 songs, indexes 0 and 1 lead on to another song and index 2 goes to the result.
    const int songsOfWeek = week < GameConfig::ListSong.size() ? static_cast<int>(GameConfig::ListSong[week].size()) : 0;
    if (GameConfig::SelectingSong + 1 < songsOfWeek) {
        // Moved before the scene is loaded, since the next play's LoadData picks its song by this
        // index.
        GameConfig::SelectingSong += 1;
        BrambleSDK::Advertising::IronSourceManager::Instance(play.engine())
            .ShowInterstitialAd(nullptr, nullptr, "story_win", GameConfig::GetCurrentSongId());
        if (auto* loader = Loader::instance.Get()) loader->Load();
        play.StartCoroutine(Utils::LoadYourAsyncScene(play.engine(), "PlayScene", 2));
        return;
    }
    if (week < GameConfig::ListWeek.size()) KeepIfBeaten(GameConfig::ListWeek[week] + "-Score", GameConfig::CurrentWeekScore);
    if (sumup) {
        sumup->ShowDetails(PlayDetails::Week());
        sumup->ShowWin(0);
    }
}

void EndOfPlay(PlaySceneMediator& play) {
    if (const play::PlayerSongChoice* own = play::PlayerSongOf(play.engine())) {
        EndPlayerSongPlay(play, *own);
        return;
    }
    RecordEndOfPlay(play);
    if (!play.sumupMediator) {
        spdlog::info("end of play: no result overlays on this play screen; the play ends here");
        return;
    }
    HandOffEndOfPlay(play);
}
