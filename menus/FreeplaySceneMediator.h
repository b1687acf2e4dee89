#pragma once
// "FreeplayScene": every song of the catalogue, one item each.
//
//   FreeplaySceneMediator   the balance label (kept current through RefreshCoinSignal while the
//                           screen is up), freeplay mode, the back button
//   ItemMediator            one song, named by its object "<week> <song>": locked (lock, Unlock
//                           with the price, Try after a rewarded video) or unlocked (best score,
//                           Play)
//
// Buying the last locked song of a week also unlocks the week for story mode. A trial play runs
// with SelectingMode -1 and unlocks nothing. Freeplay and trial plays run at difficulty 0. A
// trial video closed before its end earns nothing and leaves the item ready for another press.
#include <string>

#include "engine/Object.h"
#include "engine/UI.h"
#include "menus/FreeplayOrder.h"

namespace menus {

class FreeplaySceneMediator final : public engine::Behaviour {
public:
    engine::Ref<engine::Text> txtCoin;

    void RefreshCoin();
    void OnBackClick();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Unsubscribe();
    bool subscribed_ = false;
};

class ItemMediator final : public engine::Behaviour {
public:
    static constexpr float kLoadDelay = 2.0f;

    engine::Ref<engine::Image> imgLock;
    engine::Ref<engine::Text> txtScore;
    engine::Ref<engine::Text> txtUnlock;
    engine::Ref<engine::Button> btnUnlock;
    engine::Ref<engine::Button> btnTry;
    engine::Ref<engine::Button> btnPlay;
    // The row's difficulty (beside the Parts' fields): a button that steps through the four,
    // the label on it, and the best score at that difficulty. Shown once the song is unlocked.
    engine::Ref<engine::Button> btnDifficulty;
    engine::Ref<engine::Text> txtDifficulty;
    engine::Ref<engine::Text> txtDifficultyScore;
    // The rating of the chart the row plays (gameplay/ChartRating.h): in the score's place while
    // the song is locked, above the difficulty once it is not.
    engine::Ref<engine::Text> txtRating;
    int difficulty = 0;   // remembered per song in the store (GameConfig::SongDifficultyChoiceKey)
    bool clicked = false;
    bool _lock = true;
    int week = 0;
    int song = 0;

    void OnPlayClick();
    void OnTryClick();
    void OnUnlockClick();
    void UpdateView();
    void OnDifficultyClick(int step);   // +1 on, -1 back, wrapping
    void LoadLevel();

    // "<week> <song>" -> the indices; false for a name of another form.
    static bool ParseName(const std::string& name, int& week, int& song);
    // What the list sorts and searches this row by.
    FreeplayRowKeys Keys();
    // The rating of the chart a play of the row would play now.
    float Rating();

protected:
    void OnEnable() override;
    void Update() override;   // watches a trial's video until it closes

private:
    int Price() const;
    const std::string* Title() const;

    // A trial's video: asked for, then on screen; it ends with the trial callback or, closed
    // early, with nothing, and then the item takes presses again.
    enum class TrialVideo { None, Asked, Showing };
    TrialVideo trialVideo_ = TrialVideo::None;
};

}  // namespace menus
