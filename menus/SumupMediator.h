#pragma once
// SumupMediator: the pause, lose and win overlays of the play screen, and the way out of a play.
//
//   ShowLose / ShowWin(score)       called by the play controller when a play ends
//   On...Click                      the overlays' buttons (the scene binds them)
//   HaveNextSong                    the next play the win overlay may offer (nextWeek/nextSong)
//   ShowNextAndMenuButton           the win overlay's buttons, 4 s after it opens
//   RewardedVideoAdRewardedEvent    the reward: the payment counts up to five times
//   OnOptionsClick                  the options screen over the pause overlay, back to it after
//   ShowDetails                     how the play went (grades, misses, combo, accuracy, early
//                                   and late, the timing graph), shown under the win or lose
//                                   overlay; the week's figures after a story week
//   OnRetryWinClick                 Retry on the win overlay: pays like Menu, then plays the song
//                                   (the week, in story mode) again
//   OnWatchReplayClick              "Watch replay" over either overlay: the play just made,
//                                   played back on the play screen from its replay (paying a
//                                   win's coins first, as Retry does); its end shows its result
//                                   as a play that pays nothing (ShowWatched)
//
// Pausing also happens when the window loses focus (the "pauseOnFocusLoss" option), and a
// resume counts 3, 2, 1 on real time before the play goes on (the "resumeCountdown" option).
//
// Coins. The win overlay pays `coinReward` through Menu or Next: the balance counts up over one
// second and "Coin" is stored the moment the count completes. A second press of Menu or Next
// while a count runs is ignored, so a payment can never be made twice. A reward video makes the
// payment five times as large and suppresses the interstitials of Menu and Next.
//
// Interstitials: Retry ("retry"), Menu after a loss ("menulose"), Menu after a win ("menuwin",
// not after a reward nor in the tutorial) and Next ("next", not after a reward), each placed as
// "story_<s>_" or "freeplay_<s>_" and followed by the analytics event.
#include <string>

#include "engine/Animator.h"
#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/UI.h"
#include "state/PlayDetails.h"

namespace menus {

class TimingGraph;

class SumupMediator final : public engine::Behaviour {
public:
    static constexpr float kLoadDelay = 2.0f;
    static constexpr float kRevealSeconds = 4.0f;
    static constexpr float kCountSeconds = 1.0f;
    static constexpr int kRewardFactor = 5;

    engine::Ref<engine::GameObject> pauseCanvas;
    engine::Ref<engine::GameObject> loseCanvas;
    engine::Ref<engine::GameObject> winCanvas;
    engine::Ref<engine::GameObject> btnPause;
    engine::Ref<engine::Animator> character;
    engine::Ref<engine::GameObject> btnRetry;
    engine::Ref<engine::GameObject> btnMenuLose;
    engine::Ref<engine::GameObject> btnReward;
    engine::Ref<engine::GameObject> btnNextWeek;
    engine::Ref<engine::GameObject> btnNextSong;
    engine::Ref<engine::GameObject> btnMenu;
    engine::Ref<engine::Text> txtScore;
    engine::Ref<engine::Text> txtCoinReward;
    engine::Ref<engine::Text> txtCoin;
    engine::Ref<engine::Text> txtResumeCountdown;     // shown during the countdown on resume
    engine::Ref<engine::GameObject> optionsCanvas;    // the options screen, over the pause overlay
    engine::Ref<engine::GameObject> detailsPanel;     // under the win and lose overlays
    engine::Ref<engine::Text> txtGrades;
    engine::Ref<engine::Text> txtStats;
    engine::Ref<TimingGraph> timingGraph;
    engine::Ref<engine::Text> txtGradeLetter;       // the accuracy's letter on the win overlay
    engine::Ref<engine::Text> txtGradeLetterLose;   // and on the lose overlay
    engine::Ref<engine::Text> txtNoFail;            // "No-fail: no best score, no coins", over both
    engine::Ref<engine::GameObject> btnRetryWin;
    engine::Ref<engine::GameObject> btnWatchReplay;   // over both result overlays, with a replay to watch
    engine::Ref<engine::Text> txtWatched;             // "Replay: nothing paid, nothing kept"
    int coinReward = 0;
    bool getReward = false;
    // A play that earns nothing and reports nothing (a player's own song): no coins, no reward
    // video, no interstitials, no win or lose event, no next song; Menu goes to freeplay.
    bool paysNothing = false;
    int nextWeek = -1;
    int nextSong = -1;

    void ShowLose();
    void ShowWin(int score);

    void OnPauseClick();
    void OnResumeClick();
    void OnRestartClick();
    void OnMenuPauseClick();
    void OnRetryClick();
    void OnMenuClick();
    void OnRewardClick();
    void OnNextClick();
    void OnOptionsClick();
    void OnRetryWinClick();
    void OnWatchReplayClick();
    // Says on the overlay shown that it is a replay's end.
    void ShowWatched();
    void ShowDetails(const state::PlayDetails& details);
    // Says on the overlay shown that the play was made with no-fail.
    // The line that says this play kept and paid nothing ("No-fail: ..." unless `saying` differs).
    void ShowNoFail(const std::string& saying = "");
    // The lines the details panel shows.
    static std::string GradesLine(const state::PlayDetails& details);
    static std::string StatsLine(const state::PlayDetails& details);
    void OnOptionsBack();

    bool HaveNextSong();
    engine::Routine ShowNextAndMenuButton();
    void RewardedVideoAdRewardedEvent();
    void ShowInterstitialAds(const std::string& s);
    void Click();
    void LoadPlayScene();

    // True from a Menu or Next press on the win overlay until its count-up has paid.
    bool IsCounting() const { return counting_; }
    // True while the countdown before a resumed play runs.
    bool IsResuming() const { return static_cast<bool>(resumeCountdown_); }

protected:
    void OnEnable() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;

private:
    void LoadScene(std::string name);
    void StartCountUp(std::function<void()> afterPayment);
    void PayReward();
    static void CentreHorizontally(engine::GameObject& object);
    static bool Shown(const engine::Ref<engine::GameObject>& object);
    static void SetShown(const engine::Ref<engine::GameObject>& object, bool shown);
    void PlayOwnAudio();
    void Resume();
    engine::Routine ResumeCountdown();

    bool counting_ = false;
    bool haveDetails_ = false;
    engine::RoutineHandle resumeCountdown_;
    bool resumedByKey_ = false;   // Escape resumed the play and is still held
};

}  // namespace menus
