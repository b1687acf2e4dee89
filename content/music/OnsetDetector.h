#pragma once
// A plain onset detector. The content tests run it on the decoded music to check that every
// note sits on a sound; the chart maker runs it on the mix, more strictly, to keep drum hits that
// the mix hides out of the charts.
//
// A dense mix hides an attack in any single measure of loudness: a ringing cymbal fills the top
// octaves, a pad the middle ones. So the signal is split into octave bands (400 Hz to 12.8 kHz,
// second-order band-passes), each band's energy is taken over 1.5 ms windows every 0.5 ms, and in
// each band the energy of the next 3 ms is compared with that of the 20 ms before. The onset
// strength of a frame is the sum over bands of the positive log ratios, so a new note counts where
// it adds energy, whatever the loudest part is doing elsewhere. An onset is a frame whose strength
// passes `minStrength` and is the largest within 4 ms; its time is where that rise began: the
// earliest frame just before it whose strength is still at least half the peak's.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace content::music {

struct OnsetSettings {
    double minStrength = 2.0;      // summed natural-log rise over the bands
    double floorBelowMean = 1e-3;  // a band's rises below this fraction of its mean energy count as silence
};

namespace detail {

// Robert Bristow-Johnson's constant-peak band-pass biquad.
class BandPass {
public:
    BandPass(double centreHz, double q, double rate) {
        const double w = 2.0 * std::numbers::pi * centreHz / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0_ = alpha / a0;
        b2_ = -alpha / a0;
        a1_ = -2.0 * std::cos(w) / a0;
        a2_ = (1.0 - alpha) / a0;
    }
    double process(double x) {
        const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b0_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace detail

inline std::vector<double> detectOnsetsMs(const std::vector<float>& mono, long rate,
                                          OnsetSettings settings = {}) {
    const std::size_t hop = static_cast<std::size_t>(rate / 2000);            // 0.5 ms
    const std::size_t window = static_cast<std::size_t>(rate * 15 / 10000);   // 1.5 ms
    if (mono.size() < window * 4 || hop == 0) return {};
    const std::size_t frames = (mono.size() - window) / hop;
    constexpr std::size_t kAfter = 6;    // 3 ms
    constexpr std::size_t kBefore = 40;  // 20 ms
    constexpr std::array<double, 6> kCentres{400, 800, 1600, 3200, 6400, 12800};

    std::vector<double> strength(frames, 0.0);
    std::vector<double> squared(mono.size());
    std::vector<double> prefix(frames + 1);
    for (double centre : kCentres) {
        detail::BandPass filter(centre, 1.4, static_cast<double>(rate));
        for (std::size_t i = 0; i < mono.size(); ++i) {
            const double y = filter.process(mono[i]);
            squared[i] = y * y;
        }
        // Energy per frame, then prefix sums over frames.
        prefix[0] = 0.0;
        for (std::size_t f = 0; f < frames; ++f) {
            double e = 0.0;
            for (std::size_t i = f * hop; i < f * hop + window; ++i) e += squared[i];
            prefix[f + 1] = prefix[f] + e;
        }
        const double floor = prefix[frames] / static_cast<double>(frames) * settings.floorBelowMean + 1e-15;
        for (std::size_t f = kBefore; f + kAfter < frames; ++f) {
            const double after = (prefix[f + kAfter] - prefix[f]) / kAfter;
            const double before = (prefix[f] - prefix[f - kBefore]) / kBefore;
            const double rise = std::log((after + floor) / (before + floor));
            if (rise > 0.0) strength[f] += rise;
        }
    }

    std::vector<double> onsets;
    constexpr std::size_t kNeighbourhood = 8;   // 4 ms either side
    for (std::size_t f = kBefore; f + kAfter < frames; ++f) {
        if (strength[f] < settings.minStrength) continue;
        bool peak = true;
        for (std::size_t g = f > kNeighbourhood ? f - kNeighbourhood : 0; g <= f + kNeighbourhood && g < frames; ++g)
            if (g != f && (strength[g] > strength[f] || (strength[g] == strength[f] && g < f))) peak = false;
        if (!peak) continue;
        // The onset is where the rise begins: walk back while the strength stays above half the
        // peak's, at most 4 ms, so a note whose brightness keeps growing is timed at its start.
        std::size_t start = f;
        while (start > f - kNeighbourhood && strength[start - 1] >= 0.5 * strength[f]) --start;
        onsets.push_back(static_cast<double>(start * hop) * 1000.0 / static_cast<double>(rate));
    }
    return onsets;
}

// Distance from `t` to the nearest onset in the sorted list, in ms.
inline double nearestOnsetMs(const std::vector<double>& onsets, double t) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), t);
    double best = 1e18;
    if (it != onsets.end()) best = std::min(best, *it - t);
    if (it != onsets.begin()) best = std::min(best, t - *(it - 1));
    return best;
}

}  // namespace content::music
