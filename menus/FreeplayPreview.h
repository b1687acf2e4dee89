#pragma once
// FreeplayPreview: the highlighted freeplay row's music, a looped stretch of it in place of the
// menu music.
//
//   PreviewMusic       what a row previews: a catalogue clip or a player's music file, and where
//                      its stretch starts (song.json's "previewStart"; else a third of the way in)
//   FreeplayPreview    the behaviour on the freeplay screen, with its own music source: each
//                      frame it finds the row highlighted (the one the keyboard or pad focus
//                      has moved to, or one a mouse or finger presses on); a new row stops
//                      the old stretch and starts its own, the menu music paused; a row without
//                      music that plays (the header's buttons, a broken file) brings the menu
//                      music back. The stretch fades in and out and starts over at its end.
//     Stop             for good on this screen: a play is about to start
//
// The screen's end stops the source with it, and the scene change plays the menu music again.
#include "engine/Audio.h"
#include "engine/Object.h"
#include "menus/FreeplayOrder.h"

namespace menus {

class MenuFocus;

class FreeplayPreview final : public engine::Behaviour {
public:
    static constexpr double kStretchSeconds = 15;
    static constexpr double kFadeSeconds = 0.6;

    engine::Ref<FreeplayOrder> order;
    engine::Ref<MenuFocus> focus;
    engine::Ref<engine::AudioSource> source;   // its own, in the music group
    engine::Ref<engine::Text> txtPreview;      // "Preview: <title>" while one plays

    void Stop();
    // The stretch playing now, for the screen's tests: its start and end in the song's seconds.
    bool Playing() const;
    double From() const { return from_; }
    double To() const { return to_; }
    int Laps() const { return laps_; }   // times the stretch started over
    // The preview on the freeplay screen, if that screen is up.
    static FreeplayPreview* Find(engine::Engine& engine);

protected:
    void Update() override;
    void OnDisable() override;

private:
    bool Begin(const PreviewMusic& music);   // false when its music does not play
    void End();
    void LoopStretch();

    const void* row_ = nullptr;   // the row last highlighted (compared, never read)
    const engine::Button* lastFocused_ = nullptr;   // compared, never read
    bool playing_ = false, stopped_ = false;
    double from_ = 0, to_ = 0;
    int laps_ = 0;
};

// The practice bar under the freeplay list: Practice on or off, the rate (0.5x to 2.0x in
// steps), and where in the song the play starts (a tenth of the way at a time). Its choice is
// the engine's gameplay::Practice, which a play from this list (a catalogue or an own song) takes.
class FreeplayPractice final : public engine::Behaviour {
public:
    static constexpr double kRates[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
    static constexpr int kStartSteps = 10;

    engine::Ref<engine::Text> txtPractice, txtRate, txtFrom;

    void OnPracticeClick();
    void OnRateClick();
    void OnFromClick();
    void ShowLabels();

protected:
    void OnEnable() override { ShowLabels(); }
};

}  // namespace menus
