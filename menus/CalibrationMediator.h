#pragma once
// CalibrationMediator: the calibration screen ("CalibrationScene"). A steady click plays (the
// generated "Sounds/click", half a second long, looped: 120 clicks a minute) and the player
// taps any lane key or controller button with it.
//
// Each tap is placed against the click it belongs to by where the click was in the listener's
// ears at the tap's own timestamp: the engine's song clock, following the click as a play's
// clock follows its music (the device's heard position, smoothed), read at the tap's moment. Its offset is the distance to the nearest click, so the method
// measures within half a beat (+-250 ms). The first taps are dropped (the player finds the
// beat), then taps further from the median than three robust deviations (at least 30 ms);
// once 16 taps are kept the median of the kept ones becomes "audioOffsetMs" and is stored,
// with their spread shown: a late tap means a late ear, so the music must start that much
// earlier.
//
//   Evaluate            the rule above on a list of offsets, for tests and the command line
//   result()            the outcome once done (done false until then)
//   OnAgainClick        starts over; OnBackClick calls `onBack`
#include <functional>
#include <span>
#include <vector>

#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/UI.h"

namespace menus {

struct CalibrationResult {
    bool done = false;
    int audioOffsetMs = 0;
    double sdMs = 0;
    int taps = 0;   // kept
};

class CalibrationMediator final : public engine::Behaviour {
public:
    static constexpr double kBeatSeconds = 0.5;
    static constexpr int kWarmupTaps = 4;
    static constexpr int kNeededTaps = 16;
    static constexpr double kMinOutlierMs = 30;

    engine::Ref<engine::AudioSource> click;   // loops the click clip
    engine::Ref<engine::Image> imgBeat;       // flashes on every click
    engine::Ref<engine::Text> txtProgress;
    engine::Ref<engine::Text> txtResult;
    std::function<void()> onBack;
    std::function<void(const CalibrationResult&)> onDone;   // after the result is stored

    static CalibrationResult Evaluate(std::span<const double> offsetsMs);

    const CalibrationResult& result() const { return result_; }
    const std::vector<double>& offsets() const { return offsets_; }
    // Where the click is heard now, in seconds since the last click (0 .. kBeatSeconds).
    double Phase() const;

    void OnAgainClick();
    void OnBackClick();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Tap(double eventTime);
    void Show();

    std::vector<double> offsets_;
    CalibrationResult result_;
};

}  // namespace menus
