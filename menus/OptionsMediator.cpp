/*
 * Shows the player's options as labels and writes each click back through PlayerOptions. A handler
 * works out the new value from the settings in force, stores it, and Refresh redraws the labels
 * from what is then in force, so the screen keeps no copy that could go stale. Binding a key takes
 * several frames: OnSlotClick starts a wait, and Update reads key presses until one is bound or
 * Escape ends it.
 */
#include "menus/OptionsMediator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Keys.h"
#include "menus/MenuAudio.h"

using namespace state;

namespace menus {

namespace {

using engine::Key;

// Short names for the controller's buttons; the keyboard's keys show their own names.
constexpr std::pair<Key, const char*> kPadNames[] = {
    {Key::PadA, "A"},           {Key::PadB, "B"},           {Key::PadX, "X"},
    {Key::PadY, "Y"},           {Key::PadBack, "Back"},     {Key::PadStart, "Start"},
    {Key::PadLeftStick, "LS"},  {Key::PadRightStick, "RS"}, {Key::PadLeftShoulder, "LB"},
    {Key::PadRightShoulder, "RB"}, {Key::PadLeftTrigger, "LT"}, {Key::PadRightTrigger, "RT"},
    {Key::PadUp, "D-Up"},       {Key::PadDown, "D-Down"},   {Key::PadLeft, "D-Left"},
    {Key::PadRight, "D-Right"},
};

std::string OnOff(bool on) { return on ? "On" : "Off"; }

// Rounded because a plain cast would cut off floating-point error: 0.29 * 100 comes out just under
// 29 and would show as 28%.
std::string Percent(double volume) { return fmt::format("{}%", static_cast<int>(std::lround(volume * 100))); }

// Works in whole tenths, so repeated clicks gather no error and an odd value snaps to the grid:
// 0.34 with step 1 gives 4.4, then 0.4. At 1.0 another step up stays at 1.0.
double Stepped(double volume, int step) { return std::clamp(std::round(volume * 10 + step) / 10, 0.0, 1.0); }

void PlayScroll() {
    if (auto* fx = SoundFX::instance.Get()) fx->PlayScroll();
}

}  // namespace

// Controller buttons are looked up first so that their short names win; a key without a name shows
// as a dash.
std::string OptionsMediator::DisplayName(Key key) {
    for (const auto& [pad, name] : kPadNames)
        if (pad == key) return name;
    const std::string_view name = engine::KeyName(key);
    return name.empty() ? "-" : std::string(name);
}

// A wait left over from the last time the screen was open is dropped, so it cannot catch a key
// now.
void OptionsMediator::OnEnable() {
    EndWait();
    Say("");
    Refresh();
}

void OptionsMediator::Refresh() {
    const PlayerOptions& options = OptionsOf(engine());
    // Recorded on each redraw, so Update does not redraw again for a change already shown.
    shownRevision_ = options.revision();
    const state::Settings& s = options.settings();
    for (int lane = 0; lane < LaneBindings::kLanes; ++lane)
        for (int slot = 0; slot < LaneBindings::kSlots; ++slot)
            if (auto& label = txtSlots[static_cast<std::size_t>(lane)][static_cast<std::size_t>(slot)]) {
                // With no wait both indices are -1, which matches no slot.
                const bool waiting = lane == waitLane_ && slot == waitSlot_;
                label->text = waiting ? "..." : DisplayName(options.bindings().slots[static_cast<std::size_t>(lane)]
                                                                                    [static_cast<std::size_t>(slot)]);
            }
    if (txtMusic) txtMusic->text = Percent(s.musicVolume);
    if (txtEffects) txtEffects->text = Percent(s.effectsVolume);
    if (txtFullscreen) txtFullscreen->text = "Fullscreen: " + OnOff(s.fullscreen);
    if (txtMaxFps) txtMaxFps->text = s.maxFps == 0 ? std::string("FPS: display") : fmt::format("FPS: {}", s.maxFps);
    if (txtShowFps) txtShowFps->text = "Show FPS: " + OnOff(s.showFps);
    if (txtOffset) txtOffset->text = fmt::format("{:+} ms", s.audioOffsetMs);
    if (txtFocusPause) txtFocusPause->text = "Pause when unfocused: " + OnOff(s.pauseOnFocusLoss);
    if (txtCountdown) txtCountdown->text = "Countdown on resume: " + OnOff(s.resumeCountdown);
    if (txtScrollSpeed) txtScrollSpeed->text = fmt::format("x{:.1f}", s.scrollSpeed);
    if (txtDownscroll) txtDownscroll->text = "Downscroll: " + OnOff(s.downscroll);
    if (txtNoFail) txtNoFail->text = "No-fail: " + OnOff(s.noFail);
}

// The message stays until the next Say; Refresh does not touch it, so an error survives the redraw
// that follows it.
void OptionsMediator::Say(std::string message) {
    if (txtMessage) txtMessage->text = std::move(message);
}

// Each change sets the value the screen computed from the settings in force, so the file takes
// the value the player sees even where the run's --set differs from it.
void OptionsMediator::Change(const std::function<void(state::Settings&)>& change) {
    // The labels are redrawn even after a failure, so they show what is in force and not what was
    // asked for.
    if (!OptionsOf(engine()).Change(change)) Say("The options could not be saved");
    Refresh();
}

void OptionsMediator::EndWait() {
    waitLane_ = waitSlot_ = -1;
    waitArmed_ = false;
}

// ---- keys -------------------------------------------------------------------------------------

void OptionsMediator::OnSlotClick(int lane, int slot) {
    // waitLane_ doubles as the flag for a running wait, so a bad index must not reach it. A click
    // on another slot during a wait moves the wait there.
    if (lane < 0 || lane >= LaneBindings::kLanes || slot < 0 || slot >= LaneBindings::kSlots) return;
    PlayScroll();
    waitLane_ = lane;
    waitSlot_ = slot;
    waitArmed_ = false;
    Say(fmt::format("Press a {} for the {} lane (Escape cancels)",
                    LaneBindings::IsKeySlot(slot) ? "key" : "controller button", LaneName(lane)));
    Refresh();
}

void OptionsMediator::Update() {
    // The flag holds from the Update that ended the wait until the next one. A focus handler that
    // asks KeysTaken later in that frame still finds the key taken.
    waitEndedThisFrame_ = false;
    // A change made elsewhere (F11 anywhere) shows here at once.
    if (OptionsOf(engine()).revision() != shownRevision_) Refresh();
    if (!IsWaitingForKey()) return;
    // The Enter that pressed the slot button may still be among this frame's events and would be
    // bound at once, so reading starts on the next Update.
    if (!waitArmed_) {
        waitArmed_ = true;
        return;
    }
    for (const engine::InputEvent& event : engine().input().Events()) {
        if (event.kind != engine::InputEvent::Kind::KeyDown || event.key == Key::None) continue;
        const int lane = waitLane_, slot = waitSlot_;
        // Tested ahead of Bind, so Escape cancels for both kinds of slot and is not offered as a
        // binding.
        if (event.key == Key::Escape) {
            EndWait();
            waitEndedThisFrame_ = true;
            Say("");
            Refresh();
            return;
        }
        // Bind works on a copy; the bindings in force change only through SetBindings, after a key
        // was accepted.
        LaneBindings bindings = OptionsOf(engine()).bindings();
        LaneBindings::Holder holder;
        // A refusal is explained by the first case that fits. A pad button pressed for a key slot
        // that no lane holds makes both kind tests true, so they are equal and the wrong-kind
        // message is shown; a keyboard key there makes them differ, so it is reported as reserved.
        if (bindings.Bind(lane, slot, event.key, &holder)) {
            EndWait();
            waitEndedThisFrame_ = true;
            Say("");
            if (!OptionsOf(engine()).SetBindings(bindings)) Say("The options could not be saved");
            Refresh();
            return;
        }
        // Refused: the wait goes on for another key.
        if (holder.lane >= 0)
            Say(fmt::format("{} is already used by the {} lane", DisplayName(event.key), LaneName(holder.lane)));
        else if (LaneBindings::IsKeySlot(slot) != engine::IsPadKey(event.key))   // the right kind: a reserved one
            Say(fmt::format("{} is kept by the game; choose another", DisplayName(event.key)));
        else
            Say(LaneBindings::IsKeySlot(slot) ? "This slot takes a key; use a pad slot for buttons"
                                              : "This slot takes a controller button");
        // One press is judged per frame, so a later event cannot replace the message just shown.
        return;
    }
}

void OptionsMediator::OnResetKeysClick() {
    PlayScroll();
    // Ended first, or the next key pressed would still be bound over the defaults.
    EndWait();
    if (!OptionsOf(engine()).SetBindings(LaneBindings::Defaults())) Say("The options could not be saved");
    else Say("Keys and buttons reset");
    Refresh();
}

// ---- the rest -----------------------------------------------------------------------------------

void OptionsMediator::OnMusicVolumeClick(int step) {
    PlayScroll();
    const double volume = Stepped(OptionsOf(engine()).settings().musicVolume, step);
    Change([volume](state::Settings& s) { s.musicVolume = volume; });
}

void OptionsMediator::OnEffectsVolumeClick(int step) {
    const double volume = Stepped(OptionsOf(engine()).settings().effectsVolume, step);
    Change([volume](state::Settings& s) { s.effectsVolume = volume; });
    PlayScroll();   // after the change: the player hears the new level
}

void OptionsMediator::OnFullscreenClick() {
    PlayScroll();
    // Goes through its own call instead of Change, so the failure message and the redraw are
    // repeated here.
    if (!OptionsOf(engine()).SwitchFullscreen()) Say("The options could not be saved");
    Refresh();
}

void OptionsMediator::OnOffsetClick(int ms) {
    PlayScroll();
    // The limit applies to the sum: 998 and a nudge of 5 give 1000.
    const int offset = std::clamp(OptionsOf(engine()).settings().audioOffsetMs + ms, -1000, 1000);
    Change([offset](state::Settings& s) { s.audioOffsetMs = offset; });
}

void OptionsMediator::OnMaxFpsClick() {
    PlayScroll();
    const int now = OptionsOf(engine()).settings().maxFps;
    const auto* at = std::find(std::begin(kFrameRates), std::end(kFrameRates), now);
    // The end is tested before at + 1 is formed. 240 leads to 0, the last entry 30 wraps to 60,
    // and a rate missing from the list, such as 75, also goes to 60.
    const int next = at == std::end(kFrameRates) || at + 1 == std::end(kFrameRates) ? kFrameRates[0] : *(at + 1);
    Change([next](state::Settings& s) { s.maxFps = next; });
}

void OptionsMediator::OnShowFpsClick() {
    PlayScroll();
    // Flipped here and not inside the lambda: if the screen shows Off while the file holds On,
    // both must end On, and a flip of the file's own value would turn it Off.
    const bool on = !OptionsOf(engine()).settings().showFps;
    Change([on](state::Settings& s) { s.showFps = on; });
}

void OptionsMediator::OnFocusPauseClick() {
    PlayScroll();
    const bool on = !OptionsOf(engine()).settings().pauseOnFocusLoss;
    Change([on](state::Settings& s) { s.pauseOnFocusLoss = on; });
}

void OptionsMediator::OnCountdownClick() {
    PlayScroll();
    const bool on = !OptionsOf(engine()).settings().resumeCountdown;
    Change([on](state::Settings& s) { s.resumeCountdown = on; });
}

void OptionsMediator::OnScrollSpeedClick(int step) {
    PlayScroll();
    // Snaps to tenths as the volumes do, with other limits: 1.0 with step 1 gives 1.1, and 0.5
    // with step -1 stays 0.5.
    const double speed = std::clamp(std::round(OptionsOf(engine()).settings().scrollSpeed * 10 + step) / 10, 0.5, 4.0);
    Change([speed](state::Settings& s) { s.scrollSpeed = speed; });
}

void OptionsMediator::OnDownscrollClick() {
    PlayScroll();
    const bool on = !OptionsOf(engine()).settings().downscroll;
    Change([on](state::Settings& s) { s.downscroll = on; });
}

void OptionsMediator::OnNoFailClick() {
    PlayScroll();
    const bool on = !OptionsOf(engine()).settings().noFail;
    Change([on](state::Settings& s) { s.noFail = on; });
}

void OptionsMediator::OnCalibrateClick() {
    // Ended before the callback, so a key meant for what it opens is not bound to a slot.
    EndWait();
    if (onCalibrate) onCalibrate();
    else Say("Calibrate from the options of the main menu");
}

void OptionsMediator::OnBackClick() {
    if (auto* fx = SoundFX::instance.Get()) fx->PlayButton();
    EndWait();
    // The last step, so nothing here runs after the callback has closed the screen.
    if (onBack) onBack();
}

}  // namespace menus
