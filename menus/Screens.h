#pragma once
// The screens of the menus before play.
//
//   StartSceneMediator            the first screen: settings, stored balance and tutorial flag,
//                                 the wait for analytics, the install report, then the mode
//                                 select screen or, on a first run, the tutorial play
//   SelectModeMediator            "SelectModeScene": the balance, story mode and freeplay
//   SelectSongStoryModeMediator   "StoryModeScene": pages weeks and difficulties and starts a
//                                 story run of an unlocked week
//
// Handlers named On...Click are what the scene binds its controls to. Every scene change goes
// through Utils::LoadYourAsyncScene on the screen's own object.
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/Sprite.h"
#include "engine/UI.h"
#include "state/SceneNames.h"

namespace platform::services {
class IAnalyticsSink;
}

namespace menus {

class StartSceneMediator final : public engine::Behaviour {
public:
    static constexpr int kMenuFrameRate = 30;
    static constexpr float kHoldSeconds = 2.0f;   // after the install report
    static constexpr float kLoadDelay = 2.0f;

    engine::Ref<engine::Text> ver;
    platform::services::IAnalyticsSink* analytics = nullptr;   // where "install_custom" goes; not owned

protected:
    void Awake() override;

private:
    engine::Routine StartRoutine();
};

class SelectModeMediator final : public engine::Behaviour {
public:
    static constexpr float kLoadDelay = 2.0f;

    engine::Ref<engine::Text> txtCoin;

    void OnStoryModeClick();
    void OnFreeplayClick();
    void OnOptionsClick();   // the gear: "OptionsScene", no flicker
    // Escape or B: a dialog asks before the game quits.
    engine::Ref<engine::GameObject> quitDialog;
    void OnBackKey();
    void OnQuitClick();
    void OnStayClick();
    bool QuitAsked() const;

protected:
    void OnEnable() override;

private:
    void Choose(const char* sceneName);
};

class SelectSongStoryModeMediator final : public engine::Behaviour {
public:
    static constexpr float kStartDelay = 2.0f;

    engine::Ref<engine::Text> txtWeek;
    engine::Ref<engine::Text> txtMode;
    engine::Ref<engine::Text> txtScore;
    engine::Ref<engine::Text> txtListSong;
    engine::Ref<engine::Text> txtWarning;
    engine::Ref<engine::Image> imgBg;
    engine::Ref<engine::Image> imgDisc;
    std::vector<const engine::Sprite*> listSpriteBg;     // one per week, index = week
    std::vector<const engine::Sprite*> listSpriteDics;   // one per week, index = week
    engine::Ref<engine::Button> btnStart;
    int week = 0;
    int diff = 0;

    // `value` is the step: -1 back, +1 on; the lists wrap around both ways.
    void OnChangeWeekClick(int value);
    void OnChangeModeClick(int value);
    void OnStartClick();
    void OnBackClick();

protected:
    void OnEnable() override;

private:
    void ShowWeek();
    void ShowMode();
};

}  // namespace menus
