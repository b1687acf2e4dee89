// What the window benchmarks report of a run of paced frames: processor time per frame (the
// whole process's, every thread included) and how evenly the frames came.
#pragma once
#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

inline double ProcessSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Frame intervals (seconds between the ends of consecutive frames) and the processor time
// they took, as counters in milliseconds: cpu_ms_per_frame, core_share_pct, frame_ms_mean,
// frame_ms_stddev and frame_ms_worst_off (the interval furthest from the mean).
class FrameStats {
public:
    explicit FrameStats(double now, std::size_t frames) : last_(now), wallStart_(now), cpuStart_(ProcessSeconds()) {
        intervals_.reserve(frames);
    }
    void FrameEnded(double now) {
        intervals_.push_back(now - last_);
        last_ = now;
    }
    std::size_t Frames() const { return intervals_.size(); }

    void Report(benchmark::State& state) const {
        const auto frames = static_cast<double>(intervals_.size());
        if (frames == 0) return;
        const double cpu = ProcessSeconds() - cpuStart_, wall = last_ - wallStart_;
        double mean = 0;
        for (double t : intervals_) mean += t;
        mean /= frames;
        double variance = 0, worst = 0;
        for (double t : intervals_) {
            variance += (t - mean) * (t - mean);
            worst = std::max(worst, std::fabs(t - mean));
        }
        state.counters["cpu_ms_per_frame"] = 1000 * cpu / frames;
        state.counters["core_share_pct"] = wall > 0 ? 100 * cpu / wall : 0;
        state.counters["frame_ms_mean"] = 1000 * mean;
        state.counters["frame_ms_stddev"] = 1000 * std::sqrt(variance / frames);
        state.counters["frame_ms_worst_off"] = 1000 * worst;
    }

private:
    std::vector<double> intervals_;
    double last_, wallStart_, cpuStart_;
};

}  // namespace bench
