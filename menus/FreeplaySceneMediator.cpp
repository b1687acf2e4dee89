/*
 * Runs the freeplay screen's coin display and its song rows, from reading a row's place in the
 * catalogue to unlocking, trying or playing its song. A row parses its object's name into week and
 * song, and UpdateView then draws it from the stored preferences, so an action writes the
 * preference first and calls UpdateView after. Play and a rewarded trial both end in LoadLevel,
 * which passes the choice to the play scene through GameConfig. The clicked flag blocks further
 * actions on a row while one is under way.
 */
#include "menus/FreeplaySceneMediator.h"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <charconv>

#include "ads/IronSourceManager.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "menus/Effects.h"
#include "menus/Loader.h"
#include "menus/FreeplayPreview.h"
#include "menus/MenuAudio.h"
#include "menus/Screens.h"
#include "state/GameConfig.h"
#include "state/Signals.h"
#include "state/Utils.h"

using namespace state;

namespace menus {

using BrambleSDK::Advertising::IronSourceManager;

// ---- the screen -------------------------------------------------------------------------------

void FreeplaySceneMediator::OnEnable() {
    RefreshCoin();
    // Also clears the -1 that a trial leaves behind; LoadLevel would otherwise take the next
    // normal play for a trial and force the first difficulty.
    GameConfig::SelectingMode = 1;
    // The flag keeps the listener from being added twice if the screen is enabled again while
    // still subscribed.
    if (!subscribed_) {
        Signals::Get<RefreshCoinSignal>().AddListener(this, &FreeplaySceneMediator::RefreshCoin);
        subscribed_ = true;
    }
}

void FreeplaySceneMediator::OnDisable() { Unsubscribe(); }

// Reached from both OnBackClick and OnDisable; the flag turns the second call into nothing.
void FreeplaySceneMediator::Unsubscribe() {
    if (!subscribed_) return;
    Signals::Get<RefreshCoinSignal>().RemoveListener(this, &FreeplaySceneMediator::RefreshCoin);
    subscribed_ = false;
}

void FreeplaySceneMediator::RefreshCoin() {
    if (txtCoin) txtCoin->text = Utils::MoneyConvert(GameConfig::Coin);
}

void FreeplaySceneMediator::OnBackClick() {
    Unsubscribe();
    // A row's difficulty is freeplay's own: the story screen still opens at Easy after freeplay
    // plays, as when every freeplay play ran at Easy.
    GameConfig::SelectingDifficult = 0;
    if (auto* fx = SoundFX::instance.Get()) fx->PlayButton();
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), state::scene_names::kSelectMode, 0));
}

// ---- one song ---------------------------------------------------------------------------------

bool ItemMediator::ParseName(const std::string& name, int& weekOut, int& songOut) {
    // The name is two whole numbers with one space between: "2 1" gives week 2, song 1.
    const auto space = name.find(' ');
    if (space == std::string::npos) return false;
    // The number must fill the whole text, so "1a", an empty part or a second space is refused. A
    // negative number does pass here and is turned away by Title.
    auto read = [](std::string_view text, int& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return !text.empty() && error == std::errc() && end == text.data() + text.size();
    };
    int w = 0, s = 0;
    if (!read(std::string_view(name).substr(0, space), w) || !read(std::string_view(name).substr(space + 1), s))
        return false;
    // The results are written only once both numbers have been read, so a failed parse leaves the
    // caller's values as they were.
    weekOut = w;
    songOut = s;
    return true;
}

// Null when week or song lies outside the catalogue. The other methods use this as their check
// before they index by week and song, so it comes first in each of them.
const std::string* ItemMediator::Title() const {
    if (week < 0 || static_cast<std::size_t>(week) >= GameConfig::ListSong.size()) return nullptr;
    const auto& songs = GameConfig::ListSong[static_cast<std::size_t>(week)];
    if (song < 0 || static_cast<std::size_t>(song) >= songs.size()) return nullptr;
    return &songs[static_cast<std::size_t>(song)];
}

// Indexes without a range check, so Title must have returned a song first; ListCost also needs an
// entry for each song in ListSong.
int ItemMediator::Price() const {
    return GameConfig::ListCost[static_cast<std::size_t>(week)][static_cast<std::size_t>(song)];
}

void ItemMediator::OnEnable() {
    if (!ParseName(gameObject().name, week, song) || !Title()) {
        spdlog::error("freeplay: item '{}' does not name a song of the catalogue", gameObject().name);
        return;
    }
    UpdateView();
}

// Safe to repeat: it reads the lock, difficulty and scores afresh each time. _lock and difficulty
// are set before the rating is shown, because Rating picks its chart from them.
void ItemMediator::UpdateView() {
    const std::string* title = Title();
    if (!title) return;
    _lock = engine::PlayerPrefs::GetInt(*title, StoredKey::UnlockDefault) == 0;
    if (imgLock) imgLock->gameObject().SetActive(_lock);
    if (btnUnlock) btnUnlock->gameObject().SetActive(_lock);
    if (btnTry) btnTry->gameObject().SetActive(_lock);
    if (btnPlay) btnPlay->gameObject().SetActive(!_lock);
    if (btnDifficulty) btnDifficulty->gameObject().SetActive(!_lock);
    if (txtDifficultyScore) txtDifficultyScore->gameObject().SetActive(!_lock);
    const int modes = static_cast<int>(GameConfig::ListMode.size());
    // A stored choice beyond the list is pulled back to a valid index, for instance 5 to 2 with
    // three modes. ListMode must hold at least one entry, or the clamp's bounds would be reversed.
    difficulty = std::clamp(engine::PlayerPrefs::GetInt(GameConfig::SongDifficultyChoiceKey(*title), 0), 0, modes - 1);
    if (txtDifficulty) txtDifficulty->text = GameConfig::ListMode[static_cast<std::size_t>(difficulty)];
    if (txtDifficultyScore)
        txtDifficultyScore->text =
            "Best: " + std::to_string(engine::PlayerPrefs::GetInt(GameConfig::SongDifficultyScoreKey(*title, difficulty),
                                                                  StoredKey::ScoreDefault));
    if (txtRating) {
        txtRating->text = (_lock ? "Difficulty " : "Lv ") + fmt::format("{:.2f}", Rating());
        txtRating->transform().localPosition = _lock ? engine::Vec3{-50, -44, 0} : engine::Vec3{140, 62, 0};
        txtRating->alignment = _lock ? engine::TextAlign::Left : engine::TextAlign::Center;
    }
    if (!_lock) {
        if (txtScore) {
            txtScore->gameObject().SetActive(true);
            txtScore->text =
                "Score: " + std::to_string(engine::PlayerPrefs::GetInt(*title + "-Score", StoredKey::ScoreDefault));
        }
        return;
    }
    // Reached only by a locked row; an unlocked one has returned above and needs no price.
    const int price = Price();
    const bool affordable = GameConfig::Coin >= price;
    if (btnUnlock) btnUnlock->interactable = affordable;
    if (txtUnlock) txtUnlock->text = (affordable ? "Unlock\n" : "Out of coin\n") + Utils::MoneyConvert(price);
}

float ItemMediator::Rating() {
    const std::string* title = Title();
    if (!title) return 0;
    // A locked song is tried at the first difficulty.
    const int level = _lock ? 0 : difficulty;
    return ChartRatingOf(engine(), GameConfig::ChartResource(*title, GameConfig::ListMode[static_cast<std::size_t>(level)]));
}

// Uses _lock and difficulty as UpdateView last set them, so the rating and the best score belong
// to the same chart. The section stays 0, and a row without a valid song gives blank keys.
FreeplayRowKeys ItemMediator::Keys() {
    FreeplayRowKeys keys;
    const std::string* title = Title();
    if (!title) return keys;
    keys.title = *title;
    keys.artist = GameConfig::ListWeek[static_cast<std::size_t>(week)];
    keys.rating = Rating();
    keys.best = engine::PlayerPrefs::GetInt(GameConfig::SongDifficultyScoreKey(*title, _lock ? 0 : difficulty),
                                            StoredKey::ScoreDefault);
    return keys;
}

void ItemMediator::OnDifficultyClick(int step) {
    const std::string* title = Title();
    if (clicked || !title) return;
    const int modes = static_cast<int>(GameConfig::ListMode.size());
    // The second addition and remainder bring a negative step back into range, since % keeps the
    // sign: with three modes, a step of -1 from 0 gives -1, then 2. UpdateView reads the stored
    // value back into difficulty.
    engine::PlayerPrefs::SetInt(GameConfig::SongDifficultyChoiceKey(*title), ((difficulty + step) % modes + modes) % modes);
    if (auto* fx = SoundFX::instance.Get()) fx->PlayScroll();
    UpdateView();
}

void ItemMediator::OnPlayClick() {
    if (clicked) return;
    // Stays set after a play begins, so a second click cannot start another scene load.
    clicked = true;
    LoadLevel();
}

void ItemMediator::LoadLevel() {
    if (auto* preview = FreeplayPreview::Find(engine())) preview->Stop();
    if (auto* fx = SoundFX::instance.Get()) fx->Play();
    // Flick brings up the loading overlay itself when its pictures are done, so the overlay is
    // called directly only when the screen has no Flicker.
    if (auto* flicker = Flicker::FindInScene(engine())) flicker->Flick();
    else if (auto* loader = Loader::instance.Get()) loader->Load();
    // The selection is written before the scene load is started, so it is in place for whatever
    // the play scene reads.
    GameConfig::SelectingWeek = week;
    GameConfig::SelectingSong = song;
    // The row's choice; a trial plays the first difficulty, as every freeplay play once did.
    GameConfig::SelectingDifficult = GameConfig::SelectingMode == -1 ? 0 : difficulty;
    GameConfig::CurrentReward = 0;
    StartCoroutine(Utils::LoadYourAsyncScene(engine(), state::scene_names::kPlay, kLoadDelay));
}

void ItemMediator::OnTryClick() {
    if (clicked) return;
    clicked = true;
    // The callback holds a Ref rather than this, because the row may be gone by the time the ad
    // finishes.
    engine::Ref<ItemMediator> self(this);
    // Marked before the ad is asked for: if the callback ran within that call, marking afterwards
    // would overwrite its None.
    trialVideo_ = TrialVideo::Asked;
    IronSourceManager::Instance(engine()).ShowRewardedAds(
        [self] {
            auto* item = self.Get();
            if (!item) return;   // the screen closed while the ad was up
            // Clearing the mark first keeps Update from taking the closed video for an abandoned
            // one and releasing clicked while the level loads.
            item->trialVideo_ = TrialVideo::None;
            // Must come before LoadLevel, which reads the mode to choose the difficulty.
            GameConfig::SelectingMode = -1;
            item->LoadLevel();
        },
        nullptr, "", 0, true);
}

// Follows a trial video from Asked to Showing and back to None. The separate Asked state matters
// because the video may not be up on the first frames, which would otherwise look like one that
// had already closed. When a video closes with the mark still set, clicked is released so the row
// can be used again.
void ItemMediator::Update() {
    if (trialVideo_ == TrialVideo::None) return;
    // The ad manager runs the trial callback as the video closes, if it earned its reward; a
    // video still marked as ours once it has closed was closed early.
    const bool showing = IronSourceManager::Instance(engine())._isShowingAds;
    if (trialVideo_ == TrialVideo::Asked && showing) trialVideo_ = TrialVideo::Showing;
    if (trialVideo_ == TrialVideo::Showing && !showing) {
        trialVideo_ = TrialVideo::None;
        clicked = false;
    }
}

void ItemMediator::OnUnlockClick() {
    const std::string* title = Title();
    if (clicked || !title) return;
    const int price = Price();
    if (GameConfig::Coin < price) return;
    clicked = true;
    // The unlock is stored before the views are refreshed, since UpdateView and the week check
    // below both read it back. With 500 coins and a price of 300, 200 remain, and the signal makes
    // the screen's coin text show them.
    engine::PlayerPrefs::SetInt(*title, 1);
    GameConfig::Coin -= price;
    engine::PlayerPrefs::SetInt(StoredKey::Coin, GameConfig::Coin);
    Signals::Get<RefreshCoinSignal>().Dispatch();
    UpdateView();
    // The song just unlocked already counts as open here, so buying the last locked song of a week
    // completes it; the week is then marked under its own name.
    bool weekComplete = true;
    for (const auto& other : GameConfig::ListSong[static_cast<std::size_t>(week)])
        if (engine::PlayerPrefs::GetInt(other, StoredKey::UnlockDefault) == 0) weekComplete = false;
    if (weekComplete) engine::PlayerPrefs::SetInt(GameConfig::ListWeek[static_cast<std::size_t>(week)], 1);
    // Released here, unlike after a play, because the row stays on screen and its play button must
    // now work.
    clicked = false;
}

}  // namespace menus
