#pragma once
// Work handed to the main thread. Any thread may Post; the frame loop drains the queue once
// per frame, after input and before the fixed steps. Work posted while draining runs next
// frame, so a task that re-posts itself cannot stall a frame.
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    void Post(std::function<void()> task);
    // Main thread only. Returns how many tasks ran.
    std::size_t Drain();
    std::size_t PendingCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
    std::vector<std::function<void()>> running_;   // kept between frames for its capacity
};

}  // namespace engine
