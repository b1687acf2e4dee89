#pragma once
// The store's one thread. Work is queued from the network thread and run in order, many jobs
// to a transaction; each job's completion runs back on the network thread once its
// transaction committed (or failed). A lost database connection keeps the jobs queued and
// retries, so nothing received is dropped while the database comes back.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/any_io_executor.hpp>

#include "server/Store.h"

namespace server {

struct StoreTimings {
    // Milliseconds from queueing to commit, in the buckets of the Prometheus histogram.
    static constexpr double kBuckets[] = {1, 2, 5, 10, 25, 50, 100, 250, 500, 1000, 2500};
    std::atomic<std::uint64_t> counts[std::size(kBuckets) + 1] = {};
    std::atomic<std::uint64_t> totalMicros{0};
    std::atomic<std::uint64_t> jobs{0};
    std::atomic<std::uint64_t> failures{0};
    std::atomic<std::uint64_t> queued{0};
    void Record(std::chrono::steady_clock::duration took);
};

class StoreWorker {
public:
    using Job = std::function<void(Store&)>;
    using Done = std::function<void(bool stored)>;

    StoreWorker(std::unique_ptr<Store> store, boost::asio::any_io_executor completions);
    ~StoreWorker();

    void Submit(Job job, Done done = {});
    // Runs every queued job, then ends the thread.
    void Stop();
    const StoreTimings& timings() const { return timings_; }

private:
    struct Entry {
        Job job;
        Done done;
        std::chrono::steady_clock::time_point queuedAt;
    };
    void Loop();
    bool RunBatch(std::deque<Entry>& batch, std::vector<bool>& results);

    std::unique_ptr<Store> store_;
    boost::asio::any_io_executor completions_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    bool stopping_ = false;
    StoreTimings timings_;
    std::thread thread_;
};

}  // namespace server
