#pragma once
// OptionsMediator: the options screen, on its own scene ("OptionsScene", from the gear of the
// mode select screen) and over the pause overlay of a play.
//
//   OnSlotClick(lane, slot)   waits for the next key (key slots) or controller button (pad
//                             slots) and binds it; a key already in use is refused with a
//                             message naming its lane; Escape cancels the wait
//   OnResetKeysClick          every lane back to its default keys and buttons
//   OnMusicVolumeClick / OnEffectsVolumeClick(step)   step tenths of full volume
//   OnFullscreenClick, OnFocusPauseClick, OnCountdownClick   switch the option
//   OnScrollSpeedClick(step), OnDownscrollClick, OnNoFailClick   the play's options (next play on)
//   OnMaxFpsClick, OnShowFpsClick   the frame rate of a play, the frame-rate readout
//   OnOffsetClick(ms)         the audio offset nudged by ms (the screen offers -5, -1, +1, +5)
//   OnCalibrateClick, OnBackClick   `onCalibrate` and `onBack`, set by whoever placed the screen
//
// Every change is stored at once (state/Options.h: settings.json, replaced atomically).
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/UI.h"
#include "state/Options.h"

namespace menus {

class OptionsMediator final : public engine::Behaviour {
public:
    std::array<std::array<engine::Ref<engine::Text>, state::LaneBindings::kSlots>, state::LaneBindings::kLanes> txtSlots;
    engine::Ref<engine::Text> txtMessage;
    engine::Ref<engine::Text> txtMusic;
    engine::Ref<engine::Text> txtEffects;
    engine::Ref<engine::Text> txtFullscreen;
    engine::Ref<engine::Text> txtMaxFps;
    engine::Ref<engine::Text> txtShowFps;
    engine::Ref<engine::Text> txtOffset;
    engine::Ref<engine::Text> txtFocusPause;
    engine::Ref<engine::Text> txtCountdown;
    engine::Ref<engine::Text> txtScrollSpeed;
    engine::Ref<engine::Text> txtDownscroll;
    engine::Ref<engine::Text> txtNoFail;
    std::function<void()> onBack;
    std::function<void()> onCalibrate;   // none: the calibrate button does nothing

    void OnSlotClick(int lane, int slot);
    void OnResetKeysClick();
    void OnMusicVolumeClick(int step);
    void OnEffectsVolumeClick(int step);
    void OnFullscreenClick();
    // The next frame rate of kFrameRates (0: the display's refresh).
    void OnMaxFpsClick();
    void OnShowFpsClick();
    static constexpr int kFrameRates[] = {60, 120, 144, 240, 0, 30};
    void OnOffsetClick(int ms);
    void OnFocusPauseClick();
    void OnCountdownClick();
    void OnScrollSpeedClick(int step);   // step tenths of the chart's own speed, 0.5 to 4
    void OnDownscrollClick();
    void OnNoFailClick();
    void OnCalibrateClick();
    void OnBackClick();

    // Waiting for the key or button of a slot: the menus' focus keys belong to the wait then.
    bool IsWaitingForKey() const { return waitLane_ >= 0; }
    // Waiting, or the wait ended on this frame's key (which must not also act on the menu).
    bool KeysTaken() const { return IsWaitingForKey() || waitEndedThisFrame_; }
    void Refresh();

    // What a slot shows for a key: its name, a controller button by its short name.
    static std::string DisplayName(engine::Key key);

protected:
    void OnEnable() override;
    void Update() override;

private:
    void Change(const std::function<void(state::Settings&)>& change);
    void Say(std::string message);
    void EndWait();

    int waitLane_ = -1;
    int waitSlot_ = -1;
    bool waitArmed_ = false;   // the frame of the click that began the wait is not read
    bool waitEndedThisFrame_ = false;
    std::uint64_t shownRevision_ = 0;   // of the settings the labels show
};

}  // namespace menus
