#pragma once
// Work handed to the main thread. Any thread may Post; the frame loop drains the queue once
// per frame, after input and before the fixed steps. Work posted while draining runs next
// frame, so a task that re-posts itself cannot stall a frame.
//
// A drain may be given a time budget: a sender that posts faster than its tasks run (a server
// flooding small messages) then slows the queue down, never the frames or the quit. What the
// budget leaves waits, in order, ahead of anything posted later.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    static constexpr std::chrono::nanoseconds kNoBudget = std::chrono::nanoseconds::max();

    void Post(std::function<void()> task);
    // Main thread only. Runs the tasks posted before the call, oldest first, until `budget` is
    // spent; at least one runs, so a backlog always shrinks. Returns how many ran.
    std::size_t Drain(std::chrono::nanoseconds budget = kNoBudget);
    // Posted and not run yet, the budget's leftovers included.
    std::size_t PendingCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    std::vector<std::function<void()>> taken_;      // kept between frames for its capacity
    std::deque<std::function<void()>> backlog_;     // main thread only
    std::atomic<std::size_t> backlogSize_{0};
};

}  // namespace engine
