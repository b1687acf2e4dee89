/*
 * Collects lane key taps against a looping click until they agree well enough to give an audio
 * offset, then stores it in the options. OnAgainClick clears the state and starts the click with
 * the song clock following it; Update hands lane key presses to Tap, which turns a timestamp into
 * an offset and runs Evaluate over the whole list so far. When Evaluate reports done, Tap stops
 * the click, stores the offset and calls onDone. Show rebuilds the texts from offsets_ and
 * result_.
 */
#include "menus/CalibrationMediator.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/SongClock.h"
#include "menus/MenuAudio.h"
#include "menus/Screens.h"
#include "state/Options.h"

using namespace state;

namespace menus {

namespace {

// Needs at least one value, since an empty list would be indexed out of range; Evaluate's size
// checks ensure that. Taken by value, so sorting leaves the caller's tap order alone.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Into -beat/2 .. beat/2: the distance from the nearest click.
double Nearest(double seconds, double beat) {
    // Floor keeps the phase in 0 .. beat even for negative seconds. With a beat of 0.5, 1.02 gives
    // 0.02 (late) and 1.48 gives 0.48, which becomes -0.02 (early).
    const double phase = seconds - beat * std::floor(seconds / beat);
    return phase <= beat / 2 ? phase : phase - beat;
}

}  // namespace

CalibrationResult CalibrationMediator::Evaluate(std::span<const double> offsetsMs) {
    CalibrationResult result;
    if (offsetsMs.size() < static_cast<std::size_t>(kWarmupTaps + kNeededTaps)) return result;
    const std::vector<double> taps(offsetsMs.begin() + kWarmupTaps, offsetsMs.end());
    const double median = Median(taps);
    std::vector<double> deviations;
    // A median deviation of 5 ms gives 22.2, raised to the 30 ms minimum; 10 ms gives a limit of
    // about 44.5.
    for (double t : taps) deviations.push_back(std::fabs(t - median));
    // 1.4826 x the median absolute deviation estimates a normal spread's sigma.
    const double limit = std::max(kMinOutlierMs, 3 * 1.4826 * Median(deviations));
    std::vector<double> kept;
    for (double t : taps)
        if (std::fabs(t - median) <= limit) kept.push_back(t);
    // Rejected taps do not count, so one outlier among the first 20 taps means a further tap is
    // needed.
    if (kept.size() < static_cast<std::size_t>(kNeededTaps)) return result;
    const double centre = Median(kept);
    double mean = 0, squares = 0;
    for (double t : kept) mean += t;
    mean /= static_cast<double>(kept.size());
    for (double t : kept) squares += (t - mean) * (t - mean);
    result.done = true;
    result.audioOffsetMs = static_cast<int>(std::lround(centre));
    result.sdMs = std::sqrt(squares / static_cast<double>(kept.size()));
    result.taps = static_cast<int>(kept.size());
    return result;
}

void CalibrationMediator::OnEnable() {
    // Taps are timed here as in a play, so frames come as a play's do.
    UseTimedFrameRate(engine());
    OnAgainClick();
}

void CalibrationMediator::OnDisable() {
    engine().time().SetVSyncCount(0);
    engine().time().SetTargetFrameRate(StartSceneMediator::kMenuFrameRate);
}

void CalibrationMediator::OnAgainClick() {
    offsets_.clear();
    result_ = {};
    if (click) {
        click->loop = true;
        click->Stop();
        click->Play();
        engine::SongClock& clock = engine().Extension<engine::SongClock>();
        // The clock restarts at 0 along with the click, so taps are not measured against the
        // previous run's position.
        clock.Start(0);
        clock.Follow(click.Get(), 0);
    }
    Show();
}

void CalibrationMediator::OnBackClick() {
    if (auto* fx = SoundFX::instance.Get()) fx->PlayButton();
    if (click) click->Stop();
    engine().Extension<engine::SongClock>().Stop();
    if (onBack) onBack();
}

double CalibrationMediator::Phase() const {
    if (!click || !click->isPlaying()) return 0;
    const double t = click->time();
    return t - kBeatSeconds * std::floor(t / kBeatSeconds);
}

void CalibrationMediator::Update() {
    if (imgBeat) {
        // Bright on the click, fading over the first third of the beat.
        const double phase = Phase();
        // Full at phase 0, half at about 0.083 s, then held at 0.15 so the image stays faintly
        // visible between clicks.
        imgBeat->color.a = static_cast<float>(std::clamp(1 - phase / (kBeatSeconds / 3), 0.15, 1.0));
    }
    if (result_.done || !click || !click->isPlaying()) return;
    const LaneBindings& bindings = OptionsOf(engine()).bindings();
    for (const engine::InputEvent& event : engine().input().Events())
        if (event.kind == engine::InputEvent::Kind::KeyDown && bindings.LaneOf(event.key) >= 0) Tap(event.time);
}

void CalibrationMediator::Tap(double eventTime) {
    // What was heard when the tap happened: the song clock (the click's heard position,
    // smoothed, as a play reads its music) at the tap's own moment.
    const double heard = engine().Extension<engine::SongClock>().At(eventTime) / 1000;
    offsets_.push_back(Nearest(heard, kBeatSeconds) * 1000);
    // Judged afresh each time, because a new tap moves the median and can bring an earlier outlier
    // back within the limit.
    result_ = Evaluate(offsets_);
    if (result_.done) {
        click->Stop();
        const int offset = result_.audioOffsetMs;
        if (!OptionsOf(engine()).Change([offset](state::Settings& s) { s.audioOffsetMs = std::clamp(offset, -1000, 1000); }))
            spdlog::error("calibration: the offset could not be stored");
        spdlog::info("calibration: audio offset {} ms from {} taps (spread {:.1f} ms)", offset, result_.taps, result_.sdMs);
        if (onDone) onDone(result_);
    }
    Show();
}

void CalibrationMediator::Show() {
    // Warm-up taps show as 0, and the display stops at 16 while outliers are being replaced.
    const int counted = std::max(0, static_cast<int>(offsets_.size()) - kWarmupTaps);
    if (txtProgress)
        txtProgress->text = result_.done ? "Done" : fmt::format("Taps: {} / {}", std::min(counted, kNeededTaps), kNeededTaps);
    if (txtResult)
        txtResult->text = result_.done ? fmt::format("Audio offset: {:+} ms\nspread {:.1f} ms over {} taps",
                                                     result_.audioOffsetMs, result_.sdMs, result_.taps)
                                       : "Tap any lane key or button\nwith the click";
}

}  // namespace menus
