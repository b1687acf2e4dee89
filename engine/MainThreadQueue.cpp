/*
 * Posted tasks gather under a mutex, move in one swap to a backlog only the draining thread
 * touches, and run from there with the mutex free, so a running task can itself call Post without
 * deadlock.
 */
#include "engine/MainThreadQueue.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace engine {

void MainThreadQueue::Post(std::function<void()> task) {
    if (!task) return;
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(task));
}

std::size_t MainThreadQueue::Drain(std::chrono::nanoseconds budget) {
    {
        std::lock_guard lock(mutex_);
        pending_.swap(taken_);   // taken_ was empty; its capacity goes to the posters
    }
    for (auto& task : taken_) backlog_.push_back(std::move(task));
    taken_.clear();
    // Only what is here now: a task's own posts wait for the next drain.
    const std::size_t available = backlog_.size();
    const auto start = std::chrono::steady_clock::now();
    std::size_t ran = 0;
    while (ran < available) {
        // Taken off the backlog before it runs, so a task that throws is not run again.
        std::function<void()> task = std::move(backlog_.front());
        backlog_.pop_front();
        backlogSize_ = backlog_.size();
        ++ran;
        try {
            task();
        } catch (const std::exception& e) {
            spdlog::error("A task posted to the main thread threw: {}", e.what());
        }
        // Checked after each task: with 4 ms and tasks of 3 ms, two run (3, then 6) and the rest
        // wait.
        if (budget != kNoBudget && std::chrono::steady_clock::now() - start >= budget) break;
    }
    backlogSize_ = backlog_.size();
    return ran;
}

std::size_t MainThreadQueue::PendingCount() const {
    std::lock_guard lock(mutex_);
    // The mutex does not cover the backlog, hence its separate atomic size.
    return pending_.size() + backlogSize_;
}

}  // namespace engine
