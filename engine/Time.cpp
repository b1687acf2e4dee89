#include "engine/Time.h"

#include <algorithm>
#include <cmath>

#include "engine/Platform.h"

namespace engine {

Time::Time(IPlatform& platform) : platform_(&platform), startNow_(platform.Now()), lastNow_(startNow_) {}

double Time::realtimeSinceStartup() const { return platform_->Now() - startNow_; }

void Time::SetTimeScale(float scale) { timeScale_ = std::isfinite(scale) ? std::max(scale, 0.0f) : 1.0f; }

void Time::SetFixedDeltaTime(float seconds) {
    if (seconds > 0 && std::isfinite(seconds)) fixedDeltaTime_ = seconds;
}

void Time::SetTargetFrameRate(int framesPerSecond) {
    targetFrameRate_ = framesPerSecond > 0 ? framesPerSecond : -1;
    platform_->SetFramePacing(targetFrameRate_, vSyncCount_ > 0);
}

void Time::SetVSyncCount(int count) {
    vSyncCount_ = std::max(count, 0);
    platform_->SetFramePacing(targetFrameRate_, vSyncCount_ > 0);
}

void Time::BeginFrame() {
    const double now = platform_->Now();
    const double real = frameCount_ == 0 ? 0.0 : std::max(now - lastNow_, 0.0);
    lastNow_ = now;
    ++frameCount_;
    unscaledDeltaTime_ = static_cast<float>(real);
    unscaledTime_ = now - startNow_;
    const double scaled = std::min(real, static_cast<double>(maximumDeltaTime_)) * timeScale_;
    deltaTime_ = static_cast<float>(scaled);
    time_ += scaled;
    accumulator_ += scaled;
    // An exponential average over roughly the last five frames.
    smoothDeltaTime_ = frameCount_ == 1 ? deltaTime_ : smoothDeltaTime_ + 0.2f * (deltaTime_ - smoothDeltaTime_);
}

int Time::TakeFixedSteps() {
    // The slack keeps a sum of frame lengths that lands a rounding error short of a whole
    // step (three 1/60 s frames against 0.05 s, say) from losing that step.
    constexpr double kSlack = 1e-9;
    const double step = fixedDeltaTime_;
    int steps = 0;
    while (accumulator_ + kSlack >= step && steps < maxFixedSteps_) {
        accumulator_ -= step;
        ++steps;
    }
    if (accumulator_ + kSlack >= step) accumulator_ = std::fmod(accumulator_, step);   // dropped, not owed
    if (accumulator_ < 0) accumulator_ = 0;
    return steps;
}

void Time::BeginFixedStep() { inFixedStep_ = true; }

void Time::EndFixedStep() {
    inFixedStep_ = false;
    fixedTime_ += fixedDeltaTime_;
}

}  // namespace engine
