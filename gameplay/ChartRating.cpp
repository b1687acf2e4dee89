#include "gameplay/ChartRating.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace gameplay {

using namespace chart_rating;

namespace {

// A window holds what starts less than this after its own start. Arrows on a beat grid often
// fall exactly one window apart; half a millisecond short of it keeps such a pair out of one
// window whatever rounding the chart's times went through.
constexpr double kWindowReachMs = kWindowMs - 0.5;

struct Arrow {
    double time;
    int lane;
    double length;
};

struct Moment {
    double time;
    double effort;
};

bool InLanes(int lane) { return lane >= 0 && lane < 4; }

// The sum of `weight` in the window of kWindowMs that starts at each item, over items sorted by
// time; a busiest window can always be found starting at an item.
template <typename Item, typename Weight>
std::vector<double> WindowSums(const std::vector<Item>& items, Weight weight) {
    std::vector<double> sums;
    sums.reserve(items.size());
    double inWindow = 0;
    std::size_t end = 0;
    for (std::size_t start = 0; start < items.size(); ++start) {
        while (end < items.size() && items[end].time < items[start].time + kWindowReachMs) inWindow += weight(items[end++]);
        sums.push_back(inWindow);
        inWindow -= weight(items[start]);
    }
    return sums;
}

// The mean effort of the busiest kBusyShare of windows laid every kBusyStepMs over the chart: a
// sparse chart has few moments, and windows at its moments alone would rate it in coarse steps.
double BusyEffort(const std::vector<Moment>& moments) {
    const double span = moments.back().time - moments.front().time;
    const double step = std::max(kBusyStepMs, span / kMostBusyWindows);
    std::vector<double> sums;
    double inWindow = 0;
    std::size_t begin = 0, end = 0;
    for (double start = moments.front().time; start <= moments.back().time; start += step) {
        while (end < moments.size() && moments[end].time < start + kWindowReachMs) inWindow += moments[end++].effort;
        while (begin < end && moments[begin].time < start) inWindow -= moments[begin++].effort;
        sums.push_back(std::max(0.0, inWindow));
    }
    const std::size_t busiest = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(sums.size()) * kBusyShare));
    std::nth_element(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(busiest - 1), sums.end(), std::greater<>());
    double total = 0;
    for (std::size_t i = 0; i < busiest; ++i) total += sums[i];
    return total / static_cast<double>(busiest);
}

}  // namespace

ChartMeasures MeasureChart(const std::vector<Note>& notes) {
    std::vector<Arrow> arrows;
    for (const Note& n : notes)
        if (n.mustClick && std::isfinite(n.time))
            arrows.push_back({n.time, n.direct, std::isfinite(n.length) && n.length > 0 ? double(n.length) : 0.0});
    // Lane as the second key keeps the result independent of the order the notes came in.
    std::sort(arrows.begin(), arrows.end(), [](const Arrow& a, const Arrow& b) {
        return a.time != b.time ? a.time < b.time : a.lane != b.lane ? a.lane < b.lane : a.length < b.length;
    });

    ChartMeasures m;
    m.notes = static_cast<int>(arrows.size());
    if (arrows.empty()) return m;

    constexpr double kNever = -std::numeric_limits<double>::infinity();
    std::array<double, 4> lastEnd{kNever, kNever, kNever, kNever};   // a lane's last press or release
    std::array<double, 4> holdEnd{kNever, kNever, kNever, kNever};
    std::array<int, 4> perLane{};
    std::vector<Moment> moments;
    for (std::size_t first = 0; first < arrows.size();) {
        const double time = arrows[first].time;
        std::size_t last = first;
        while (last < arrows.size() && arrows[last].time - time <= kSameMomentMs) ++last;
        const int size = static_cast<int>(last - first);
        bool held = false;
        for (std::size_t k = first; k < last; ++k)
            for (int lane = 0; lane < 4; ++lane)
                if (lane != arrows[k].lane && holdEnd[lane] > arrows[k].time) held = true;

        double effort = 1.0 + (size - 1) * kChordArrowEffort;
        for (std::size_t k = first; k < last; ++k) {
            const Arrow& a = arrows[k];
            if (held) effort += kHeldEffort;
            if (a.length > 0) {
                effort += kHoldEffort;
                ++m.holds;
            }
            if (!InLanes(a.lane)) continue;
            ++perLane[a.lane];
            const double gap = a.time - lastEnd[a.lane];
            if (lastEnd[a.lane] != kNever) {
                m.shortestJackMs = std::min(m.shortestJackMs, gap);
                if (gap < kJackWindowMs) effort += kJackEffort * (1.0 - std::max(0.0, gap) / kJackWindowMs);
            }
        }
        for (std::size_t k = first; k < last; ++k) {
            const Arrow& a = arrows[k];
            if (!InLanes(a.lane)) continue;
            lastEnd[a.lane] = std::max(lastEnd[a.lane], a.time + a.length);
            if (a.length > 0) holdEnd[a.lane] = std::max(holdEnd[a.lane], a.time + a.length);
        }
        ++m.moments;
        if (size >= 2) ++m.jumps;
        m.widestMoment = std::max(m.widestMoment, size);
        moments.push_back({time, effort});
        first = last;
    }

    const double windowSeconds = kWindowMs / 1000.0;
    const std::vector<double> arrowSums = WindowSums(arrows, [](const Arrow&) { return 1.0; });
    m.peakNotesPerSecond = *std::max_element(arrowSums.begin(), arrowSums.end()) / windowSeconds;
    const std::vector<double> effortSums = WindowSums(moments, [](const Moment& moment) { return moment.effort; });
    m.peakEffort = *std::max_element(effortSums.begin(), effortSums.end()) / windowSeconds;
    m.busyEffort = BusyEffort(moments) / windowSeconds;
    double total = 0;
    for (const Moment& moment : moments) total += moment.effort;
    const double spanSeconds = std::max(kWindowMs, arrows.back().time - arrows.front().time) / 1000.0;
    m.sustainedEffort = total / spanSeconds;
    for (int lane = 0; lane < 4; ++lane) m.laneShare[lane] = double(perLane[lane]) / m.notes;
    const double blended = kPeakWeight * m.peakEffort + kBusyWeight * m.busyEffort +
                           (1.0 - kPeakWeight - kBusyWeight) * m.sustainedEffort;
    m.rating = static_cast<float>(std::round(blended * 100.0) / 100.0);
    return m;
}

float DifficultyRating(const std::vector<Note>& notes) { return MeasureChart(notes).rating; }

}  // namespace gameplay
