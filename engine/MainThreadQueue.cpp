/*
 * Passes closures from any thread to the main one: Post appends under the lock, and Drain swaps
 * the batch out and runs it unlocked, so a task may Post without deadlock.
 */
#include "engine/MainThreadQueue.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace engine {

void MainThreadQueue::Post(std::function<void()> task) {
    // Calling an empty function would throw in Drain.
    if (!task) return;
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
}

std::size_t MainThreadQueue::Drain() {
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return 0;
        pending_.swap(running_);   // running_ was empty; its capacity goes to the posters
    }
    const std::size_t count = running_.size();
    for (auto& task : running_) {
        // One failing task does not stop those behind it.
        try {
            task();
        } catch (const std::exception& e) {
            spdlog::error("A task posted to the main thread threw: {}", e.what());
        }
    }
    running_.clear();
    return count;
}

std::size_t MainThreadQueue::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

}  // namespace engine
