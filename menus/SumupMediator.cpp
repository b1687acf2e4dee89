/*
 * Runs the pause, lose and win overlays laid over a play. Pausing sets GameConfig::Pause and stops
 * the game clock, and resuming undoes both, after a real-time countdown if the options ask for
 * one. A finished play reaches ShowLose or ShowWin, with ShowDetails called first if the details
 * panel is to appear. Leaving the win overlay goes through StartCountUp, which counts the reward
 * into the balance, stores it and then loads the next scene; leaving the lose overlay pays
 * nothing. The paysNothing flag switches off payment, ads and the logging of wins and losses.
 */
#include "menus/SumupMediator.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ads/DesktopAds.h"
#include "ads/IronSourceManager.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/Tween.h"
#include "gameplay/Replay.h"
#include "menus/Effects.h"
#include "menus/Loader.h"
#include "menus/MenuAudio.h"
#include "menus/Screens.h"
#include "menus/TimingGraph.h"
#include "state/GameConfig.h"
#include "state/Options.h"
#include "state/Signals.h"
#include "state/Utils.h"

using namespace state;

namespace menus {

using BrambleSDK::Advertising::IronSourceManager;

namespace {

bool StoryMode() { return GameConfig::SelectingMode == 0; }

bool Unlocked(const std::string& title) { return engine::PlayerPrefs::GetInt(title, StoredKey::UnlockDefault) == 1; }

}  // namespace

bool SumupMediator::Shown(const engine::Ref<engine::GameObject>& object) { return object && object->activeSelf(); }

void SumupMediator::SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

void SumupMediator::CentreHorizontally(engine::GameObject& object) {
    object.transform.localPosition.x = 0;
    object.transform.localPosition.z = 0;
}

void SumupMediator::PlayOwnAudio() {
    if (auto* source = GetComponent<engine::AudioSource>()) source->Play();
}

void SumupMediator::OnEnable() {
    if (GameConfig::ShowTutorial()) SetShown(btnPause, false);
}

void SumupMediator::Update() {
    // Escape, or a controller's Start, pauses: held or pressed, since a tap that goes down and up
    // inside one frame is never seen held. The Pause flag is what stops the repeats.
    const engine::Input& input = engine().input();
    const bool held = input.GetKey(engine::Key::Escape) || input.GetKey(engine::Key::PadStart);
    const bool pressed = input.GetKeyDown(engine::Key::Escape) || input.GetKeyDown(engine::Key::PadStart);
    // Letting both keys go lifts the block, and only then can a new press pause: Escape pressed on
    // the pause overlay resumes and sets the flag, the further frames of that hold fail the last
    // test of this method, and the press after the release pauses again.
    if (!held) resumedByKey_ = false;
    // The Escape that closes an ad over the play is the ad's, and so is the rest of its hold.
    if (ads::AdHoldsKeys(engine())) {
        resumedByKey_ = held;
        return;
    }
    // On the pause overlay Escape (or the pad's B) goes back into the play, and the key held on
    // from that press does not pause again until it is let go.
    if ((input.GetKeyDown(engine::Key::Escape) || input.GetKeyDown(engine::Key::PadB)) && Shown(pauseCanvas)) {
        OnResumeClick();
        resumedByKey_ = held;
        return;
    }
    // Pause stays true through the options overlay and the resume countdown, so the keys start no
    // second pause there.
    if ((held || pressed) && !resumedByKey_ && !GameConfig::Pause && !Shown(loseCanvas) && !Shown(winCanvas))
        OnPauseClick();
}

void SumupMediator::OnApplicationPause(bool paused) {
    // Only losing the focus counts; coming back resumes nothing.
    if (!paused || !OptionsOf(engine()).settings().pauseOnFocusLoss || Shown(loseCanvas) || Shown(winCanvas)) return;
    if (IsResuming()) {
        // Away during the countdown: back to the pause overlay, the count starts again later.
        StopCoroutine(resumeCountdown_);
        // A stopped routine never reaches its own clean-up, so its handle is emptied and its label
        // hidden here.
        resumeCountdown_ = {};
        if (txtResumeCountdown) txtResumeCountdown->gameObject().SetActive(false);
        SetShown(pauseCanvas, true);
        return;
    }
    if (!GameConfig::Pause) OnPauseClick();
}

void SumupMediator::LoadScene(std::string name) {
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), std::move(name), kLoadDelay));
}

// ---- pause ------------------------------------------------------------------------------------

void SumupMediator::OnPauseClick() {
    // The signal goes out last, so that its listeners find the flag set, the clock stopped and the
    // overlay up.
    GameConfig::Pause = true;
    engine().time().SetTimeScale(0);
    SetShown(pauseCanvas, true);
    Signals::Get<PauseGamePlaySiganel>().Dispatch();
}

void SumupMediator::OnResumeClick() {
    if (IsResuming()) return;
    if (OptionsOf(engine()).settings().resumeCountdown && txtResumeCountdown) {
        SetShown(pauseCanvas, false);
        resumeCountdown_ = StartCoroutine(ResumeCountdown());
        return;
    }
    Resume();
}

// Real time: the game's clock stands still until the play resumes.
engine::Routine SumupMediator::ResumeCountdown() {
    engine::GameObject& label = txtResumeCountdown->gameObject();
    label.SetActive(true);
    // Shows 3, 2 and 1 for a real second each, so the play goes on about three seconds after the
    // press.
    for (int count = 3; count >= 1; --count) {
        if (txtResumeCountdown) txtResumeCountdown->text = std::to_string(count);
        co_await engine::WaitForSecondsRealtime{1};
    }
    label.SetActive(false);
    // Emptied before Resume, so the countdown no longer counts as running when the resume signal
    // goes out.
    resumeCountdown_ = {};
    Resume();
}

void SumupMediator::OnOptionsClick() {
    if (!optionsCanvas) return;
    if (auto* fx = SoundFX::instance.Get()) fx->PlayButton();
    // The overlays only change places; the play remains paused underneath, and OnOptionsBack
    // brings the pause overlay back.
    SetShown(pauseCanvas, false);
    SetShown(optionsCanvas, true);
}

void SumupMediator::OnOptionsBack() {
    SetShown(optionsCanvas, false);
    SetShown(pauseCanvas, true);
}

void SumupMediator::Resume() {
    GameConfig::Pause = false;
    engine().time().SetTimeScale(1);
    SetShown(pauseCanvas, false);
    Signals::Get<ResumeGamePlaySignal>().Dispatch();
}

void SumupMediator::OnRestartClick() {
    // The scene load waits kLoadDelay on the game clock, which OnPauseClick stopped; at a time
    // scale of 0 that wait would never end.
    engine().time().SetTimeScale(1);
    if (auto* fx = SoundFX::instance.Get()) fx->Play();
    if (auto* loader = Loader::instance.Get()) loader->Load();
    LoadScene(engine().scenes().ActiveSceneName());
}

void SumupMediator::OnMenuPauseClick() {
    engine().time().SetTimeScale(1);
    if (auto* fx = SoundFX::instance.Get()) fx->Play();
    if (auto* loader = Loader::instance.Get()) loader->Load();
    LoadScene(StoryMode() ? state::scene_names::kStoryMode : state::scene_names::kFreeplay);
}

// ---- shared pieces ----------------------------------------------------------------------------

void SumupMediator::Click() {
    if (auto* fx = SoundFX::instance.Get()) fx->PlayGOConfirm();
    if (auto* flicker = Flicker::FindInScene(engine())) flicker->Flick();
    else if (auto* loader = Loader::instance.Get()) loader->Load();   // no flicker: straight to the overlay
}

void SumupMediator::ShowInterstitialAds(const std::string& s) {
    if (paysNothing) return;
    // The place of the ad is built from the mode and the caller's word: "retry" in story mode
    // gives "story_retry_".
    const std::string where = (StoryMode() ? "story_" : "freeplay_") + s + "_";
    IronSourceManager::Instance(engine()).ShowInterstitialAd(nullptr, nullptr, where, GameConfig::GetCurrentSongId());
    GameConfig::LogAdsInterstitial();
}

void SumupMediator::LoadPlayScene() {
    Click();
    LoadScene(state::scene_names::kPlay);
}

// ---- lose -------------------------------------------------------------------------------------

std::string SumupMediator::GradesLine(const PlayDetails& d) {
    return fmt::format("Dazzling {}   Nice {}   Shaky {}   Whiff {}   Miss {}", d.grades[0], d.grades[1], d.grades[2],
                       d.grades[3], d.miss);
}

std::string SumupMediator::StatsLine(const PlayDetails& d) {
    return fmt::format("Max combo {}   Accuracy {:.1f}%   Early {}   Late {}", d.maxCombo, d.Accuracy(), d.early, d.late);
}

void SumupMediator::ShowDetails(const PlayDetails& details) {
    // ShowWin and ShowLose look at this once, when they open, so details that arrive later do not
    // bring up the panel.
    haveDetails_ = true;
    if (txtGrades) txtGrades->text = GradesLine(details);
    if (txtStats) txtStats->text = StatsLine(details);
    if (timingGraph) timingGraph->details = details;
    const char* letter = PlayDetails::GradeLetter(details.Accuracy());
    for (engine::Text* label : {txtGradeLetter.Get(), txtGradeLetterLose.Get()})
        if (label) label->text = letter;
}

void SumupMediator::ShowNoFail(const std::string& saying) {
    if (!txtNoFail) return;
    if (!saying.empty()) txtNoFail->text = saying;
    txtNoFail->gameObject().SetActive(true);
}

void SumupMediator::ShowLose() {
    if (!paysNothing) GameConfig::LogLose();
    SetShown(loseCanvas, true);
    SetShown(btnWatchReplay, gameplay::ReplayShelfOf(engine()).last.has_value());
    SetShown(detailsPanel, haveDetails_);
    if (GameConfig::ShowTutorial()) {
        // The tutorial offers no way to the menu after a loss, and the retry button takes the
        // middle.
        SetShown(btnMenuLose, false);
        if (btnRetry) CentreHorizontally(*btnRetry);
    }
}

void SumupMediator::OnRetryClick() {
    ShowInterstitialAds("retry");
    GameConfig::CurrentReward = 0;
    if (character) character->Play("confirm");
    Click();
    LoadScene(engine().scenes().ActiveSceneName());
}

// ---- win --------------------------------------------------------------------------------------

void SumupMediator::ShowWin(int score) {
    if (!paysNothing) GameConfig::LogWin();
    SetShown(winCanvas, true);
    SetShown(btnWatchReplay, gameplay::ReplayShelfOf(engine()).last.has_value());
    SetShown(detailsPanel, haveDetails_);
    if (txtCoin) txtCoin->text = Utils::MoneyConvert(GameConfig::Coin);
    // Copied once: from here on coinReward is the sum to be paid, so CurrentReward can be cleared
    // before the count ends, and a rewarded ad raises only this copy.
    coinReward = paysNothing ? 0 : GameConfig::CurrentReward;
    if (paysNothing) SetShown(btnReward, false);
    if (txtScore) txtScore->text = "Score: " + std::to_string(GameConfig::SelectingMode != 0 ? score : GameConfig::CurrentWeekScore);
    if (txtCoinReward) txtCoinReward->text = "+" + Utils::MoneyConvert(coinReward);
    StartCoroutine(ShowNextAndMenuButton());
}

engine::Routine SumupMediator::ShowNextAndMenuButton() {
    co_await engine::WaitForSeconds{kRevealSeconds};
    // The trial play (mode -1) never offers a next song, and HaveNextSong is not asked for it.
    const bool nextWeekShown = !paysNothing && GameConfig::SelectingMode == 0 && HaveNextSong();
    // At most one of the two can hold, since they ask for different modes; HaveNextSong, which
    // also fills in nextWeek and nextSong, therefore runs once at most.
    const bool nextSongShown = !paysNothing && GameConfig::SelectingMode == 1 && HaveNextSong();
    SetShown(btnNextWeek, nextWeekShown);
    SetShown(btnNextSong, nextSongShown);
    SetShown(btnMenu, true);
    SetShown(btnRetryWin, true);
    if (!nextWeekShown && !nextSongShown && btnMenu) CentreHorizontally(*btnMenu);
}

bool SumupMediator::HaveNextSong() {
    // Finding a song also stores it in nextWeek and nextSong, which OnNextClick takes over; a
    // false result leaves both as they were.
    const auto& weeks = GameConfig::ListWeek;
    const auto& songs = GameConfig::ListSong;
    const int weekCount = static_cast<int>(weeks.size());
    if (StoryMode()) {
        if (GameConfig::SelectingWeek >= weekCount - 1) return false;
        // Locked weeks are passed over and the search does not wrap around: with four weeks, from
        // week 1 with week 2 locked and week 3 unlocked, nextWeek becomes 3 and nextSong 0.
        for (int w = GameConfig::SelectingWeek + 1; w < weekCount; ++w) {
            if (Unlocked(weeks[static_cast<std::size_t>(w)])) {
                nextWeek = w;
                nextSong = 0;
                return true;
            }
        }
        return false;
    }
    // The week is used as an index below, so one outside the catalogue has to end the search here.
    if (GameConfig::SelectingWeek < 0 || GameConfig::SelectingWeek >= weekCount) return false;
    const auto& thisWeek = songs[static_cast<std::size_t>(GameConfig::SelectingWeek)];
    for (int s = GameConfig::SelectingSong + 1; s < static_cast<int>(thisWeek.size()); ++s) {
        if (Unlocked(thisWeek[static_cast<std::size_t>(s)])) {
            nextWeek = GameConfig::SelectingWeek;
            nextSong = s;
            return true;
        }
    }
    // With this week used up, the later weeks are searched from song 0: after the last of three
    // songs in week 0, the loop above starts at 3 and finds nothing, and the search goes on at
    // week 1, song 0.
    for (int w = GameConfig::SelectingWeek + 1; w < weekCount; ++w) {
        const auto& list = songs[static_cast<std::size_t>(w)];
        for (int s = 0; s < static_cast<int>(list.size()); ++s) {
            if (Unlocked(list[static_cast<std::size_t>(s)])) {
                nextWeek = w;
                nextSong = s;
                return true;
            }
        }
    }
    return false;
}

void SumupMediator::PayReward() {
    if (paysNothing) return;   // not even the balance written back
    // Memory and store are changed together, so the new balance holds for the next scene and for a
    // later start.
    GameConfig::Coin = Utils::AddCoins(GameConfig::Coin, coinReward);
    engine::PlayerPrefs::SetInt(StoredKey::Coin, GameConfig::Coin);
    spdlog::info("sumup: paid {} coins, balance {} stored", coinReward, GameConfig::Coin);
}

void SumupMediator::StartCountUp(std::function<void()> afterPayment) {
    // Blocks the buttons that leave the win overlay, so the reward cannot be paid twice; it stays
    // set because every caller goes on to another scene.
    counting_ = true;
    PlayOwnAudio();
    const int target = coinReward;   // the end of the count; the payment reads coinReward later
    engine::TweenOptions options;
    options.onComplete = [this, afterPayment = std::move(afterPayment)] {
        PayReward();
        afterPayment();
    };
    engine().Extension<engine::Tweens>().Integer(
        this, 0, target, kCountSeconds,
        [this, target](int c) {
            // Coin itself does not change until PayReward, so each step adds to the old balance:
            // with 500 coins and a reward of 40, step 10 shows 510 and +30.
            if (txtCoin) txtCoin->text = Utils::MoneyConvert(Utils::AddCoins(GameConfig::Coin, c));
            if (txtCoinReward) txtCoinReward->text = "+" + Utils::MoneyConvert(target - c);
        },
        std::move(options));
}

void SumupMediator::OnMenuClick() {
    if (Shown(loseCanvas)) {
        ShowInterstitialAds("menulose");
        if (character) character->Play("confirm");
        Click();
        LoadScene(StoryMode() ? state::scene_names::kStoryMode : state::scene_names::kFreeplay);
        return;
    }
    if (!Shown(winCanvas) || counting_) return;
    // No interstitial after a rewarded ad has been watched, nor in the tutorial.
    if (!getReward && !GameConfig::ShowTutorial()) ShowInterstitialAds("menuwin");
    StartCountUp([this] {
        Click();
        if (GameConfig::ShowTutorial()) {
            // Cleared in memory and in the store, so the flag is off both for this session and for
            // later starts.
            GameConfig::_showTutorial = 0;
            engine::PlayerPrefs::SetInt(StoredKey::ShowTutorial, 0);
            LoadScene(state::scene_names::kSelectMode);
        } else {
            LoadScene(StoryMode() ? state::scene_names::kStoryMode : state::scene_names::kFreeplay);
        }
    });
}

void SumupMediator::OnNextClick() {
    if (counting_) return;
    // Asked for while the selection still names the song just finished, as the ad call passes on
    // GetCurrentSongId().
    if (!getReward) ShowInterstitialAds("next");
    GameConfig::SelectingWeek = nextWeek;
    GameConfig::SelectingSong = nextSong;
    GameConfig::CurrentWeekScore = 0;
    // Clearing this before the payment loses nothing, because PayReward uses coinReward.
    GameConfig::CurrentReward = 0;
    StartCountUp([this] { LoadPlayScene(); });
}

void SumupMediator::OnRetryWinClick() {
    if (counting_ || !Shown(winCanvas)) return;
    if (!getReward) ShowInterstitialAds("retry");
    // A story week is played again from its first song.
    if (StoryMode()) GameConfig::SelectingSong = 0;
    GameConfig::CurrentWeekScore = 0;
    StartCountUp([this] {
        GameConfig::CurrentReward = 0;
        LoadPlayScene();
    });
}

void SumupMediator::OnWatchReplayClick() {
    if (counting_) return;
    const auto& last = gameplay::ReplayShelfOf(engine()).last;
    if (!last) return;
    const bool fromWin = Shown(winCanvas);
    if (!fromWin && !Shown(loseCanvas)) return;
    // A copy of its own, since from the win overlay watch runs only when the count has ended,
    // after this method has returned.
    gameplay::ReplayFile replay = *last;
    auto watch = [this, replay = std::move(replay)] {
        // The replay's own song, should the selection have moved on since (a story week's).
        if (replay.songDir.empty()) {
            GameConfig::SelectingWeek = replay.week;
            GameConfig::SelectingSong = replay.song;
            GameConfig::SelectingDifficult = replay.difficulty;
        }
        GameConfig::CurrentReward = 0;
        // Set just before the load, so the replay is on the shelf by the time the scene opens.
        gameplay::ReplayShelfOf(engine()).playback = replay;
        LoadPlayScene();
    };
    if (fromWin) StartCountUp(std::move(watch));   // the win's coins are paid before it is left
    else watch();
}

void SumupMediator::ShowWatched() {
    if (txtWatched) txtWatched->gameObject().SetActive(true);
}

// ---- reward -----------------------------------------------------------------------------------

void SumupMediator::OnRewardClick() {
    if (paysNothing) return;
    engine::Ref<SumupMediator> self(this);
    IronSourceManager::Instance(engine()).ShowRewardedAds(
        [self] {
            // The ad closes on a later frame; the screen may be gone by then.
            if (auto* sumup = self.Get()) sumup->RewardedVideoAdRewardedEvent();
        },
        nullptr, StoryMode() ? "storymode" : "freeplay", GameConfig::GetCurrentSongId(), true);
}

void SumupMediator::RewardedVideoAdRewardedEvent() {
    GameConfig::LogAdsReward();
    // From now on the win buttons skip their interstitial.
    getReward = true;
    PlayOwnAudio();
    engine::TweenOptions options;
    options.onComplete = [this] {
        if (txtCoinReward)
            if (auto* source = txtCoinReward->GetComponent<engine::AudioSource>()) source->Play();
    };
    // Both ends are fixed when the count starts; the steps then write coinReward itself, so a
    // payment takes whatever value has been reached.
    engine().Extension<engine::Tweens>().Integer(
        this, coinReward, coinReward * kRewardFactor, kCountSeconds,
        [this](int value) {
            coinReward = value;
            if (txtCoinReward) txtCoinReward->text = "+" + Utils::MoneyConvert(coinReward);
        },
        std::move(options));
    // Hidden as soon as the count starts, so the button cannot ask for a second multiplication.
    SetShown(btnReward, false);
    for (const auto* button : {&btnNextSong, &btnNextWeek})
        if (*button)
            if (auto* animator = (*button)->GetComponent<engine::Animator>()) animator->SetEnabled(true);
}

}  // namespace menus
