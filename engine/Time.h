#pragma once
// Frame time, the fixed step and the global time scale.
//
//   deltaTime             scaled seconds of this frame (fixedDeltaTime inside a fixed step)
//   unscaledDeltaTime     real seconds of this frame
//   smoothDeltaTime       deltaTime smoothed over recent frames
//   time / fixedTime      scaled seconds since start (fixedTime inside a fixed step)
//   unscaledTime          real seconds since start, at the start of this frame
//   realtimeSinceStartup  real seconds since start, read now
//   timeScale             0 freezes scaled time, scaled waits, tweens and fixed steps
//   fixedDeltaTime        0.02 s; fixed steps catch up on scaled time through an accumulator
//   frameCount            frames begun so far
//   targetFrameRate, vSyncCount   handed to the platform's frame pacing
//
// A long hitch is clamped to maximumDeltaTime of scaled time, and at most
// maxFixedStepsPerFrame fixed steps run in one frame; whole steps beyond that are dropped
// rather than piled onto the next frames.
#include <cstdint>

namespace engine {

class IPlatform;

class Time {
public:
    static constexpr float kDefaultFixedDeltaTime = 0.02f;

    explicit Time(IPlatform& platform);

    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float smoothDeltaTime() const { return smoothDeltaTime_; }
    double time() const { return inFixedStep_ ? fixedTime_ : time_; }
    double fixedTime() const { return fixedTime_; }
    double unscaledTime() const { return unscaledTime_; }
    double realtimeSinceStartup() const;
    std::uint64_t frameCount() const { return frameCount_; }
    bool inFixedStep() const { return inFixedStep_; }

    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale);   // negative is taken as 0

    float fixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(float seconds);   // > 0

    float maximumDeltaTime() const { return maximumDeltaTime_; }
    void SetMaximumDeltaTime(float seconds) { maximumDeltaTime_ = seconds > 0 ? seconds : maximumDeltaTime_; }
    int maxFixedStepsPerFrame() const { return maxFixedSteps_; }
    void SetMaxFixedStepsPerFrame(int steps) { maxFixedSteps_ = steps > 0 ? steps : 1; }

    int targetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int framesPerSecond);   // <= 0: as fast as the platform goes
    int vSyncCount() const { return vSyncCount_; }
    void SetVSyncCount(int count);

    // Driven by the frame loop.
    void BeginFrame();
    int TakeFixedSteps();   // how many fixed steps this frame runs; consumes the accumulator
    void BeginFixedStep();
    void EndFixedStep();

private:
    IPlatform* platform_;
    double startNow_;
    double lastNow_;
    float deltaTime_ = 0, unscaledDeltaTime_ = 0, smoothDeltaTime_ = 0;
    double time_ = 0, fixedTime_ = 0, unscaledTime_ = 0;
    double accumulator_ = 0;
    std::uint64_t frameCount_ = 0;
    float timeScale_ = 1;
    float fixedDeltaTime_ = kDefaultFixedDeltaTime;
    float maximumDeltaTime_ = 1.0f / 3.0f;
    int maxFixedSteps_ = 8;
    int targetFrameRate_ = -1;
    int vSyncCount_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace engine
