/*
 * Moves jobs from a locked queue to one background thread that alone touches the store once it is
 * running. Submit adds an entry and wakes Loop, which takes a batch, has RunBatch commit it, then
 * records the timings and posts the completions to the executor. The mutex guards the queue and
 * the stop flag, while the timings are atomics, so they can be read without it.
 */
#include "server/StoreWorker.h"

#include <boost/asio/post.hpp>
#include <spdlog/spdlog.h>

#include "server/Log.h"

namespace server {

// Adds one job to exactly one bucket, the first whose bound is not below its time, so the counts
// are not cumulative. 7 ms passes 1, 2 and 5 and lands at index 3 (bound 10); 3000 ms passes every
// bound and lands in the extra last slot.
void StoreTimings::Record(std::chrono::steady_clock::duration took) {
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    std::size_t bucket = 0;
    while (bucket < std::size(kBuckets) && ms > kBuckets[bucket]) ++bucket;
    counts[bucket].fetch_add(1, std::memory_order_relaxed);
    totalMicros.fetch_add(static_cast<std::uint64_t>(ms * 1000), std::memory_order_relaxed);
    jobs.fetch_add(1, std::memory_order_relaxed);
}

// The thread starts inside the initializer list, so thread_ has to stay the last member declared:
// Loop uses the mutex, the queue and the flag at once.
StoreWorker::StoreWorker(std::unique_ptr<Store> store, boost::asio::any_io_executor completions)
    : store_(std::move(store)), completions_(std::move(completions)), thread_([this] { Loop(); }) {}

StoreWorker::~StoreWorker() { Stop(); }

void StoreWorker::Submit(Job job, Done done) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(job), std::move(done), std::chrono::steady_clock::now()});
        timings_.queued.store(queue_.size(), std::memory_order_relaxed);
    }
    wake_.notify_one();
}

void StoreWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

// All of the batch in one transaction; when that fails, each job alone, so one bad job cannot
// take the others down with it. False when the database itself is gone.
bool StoreWorker::RunBatch(std::deque<Entry>& batch, std::vector<bool>& results) {
    results.assign(batch.size(), false);
    try {
        store_->Begin();
        for (auto& entry : batch) entry.job(*store_);
        store_->Commit();
        results.assign(batch.size(), true);
        return true;
    } catch (const std::exception& e) {
        try { store_->Rollback(); } catch (...) {}
        if (!store_->database().Recover()) {
            Log(spdlog::level::err, "store_unavailable", {{"error", e.what()}});
            return false;
        }
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        try {
            store_->Begin();
            batch[i].job(*store_);
            store_->Commit();
            results[i] = true;
        } catch (const std::exception& e) {
            try { store_->Rollback(); } catch (...) {}
            if (!store_->database().Recover()) return false;
            timings_.failures.fetch_add(1, std::memory_order_relaxed);
            Log(spdlog::level::err, "store_job_failed", {{"error", e.what()}});
        }
    }
    return true;
}

void StoreWorker::Loop() {
    constexpr std::size_t kBatch = 2000;
    std::deque<Entry> batch;
    std::vector<bool> results;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Stopping alone does not end the loop: it returns only when the queue is empty too,
            // which is how Stop gets the remaining jobs run.
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and all done
            while (!queue_.empty() && batch.size() < kBatch) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            timings_.queued.store(queue_.size(), std::memory_order_relaxed);
        }
        while (!RunBatch(batch, results)) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            timings_.Record(now - batch[i].queuedAt);
            // bool(...) copies the value out of the vector<bool>; its proxy would still point into
            // results, which the next batch overwrites.
            if (batch[i].done) boost::asio::post(completions_, [done = std::move(batch[i].done), ok = bool(results[i])] { done(ok); });
        }
        batch.clear();
    }
}

}  // namespace server
