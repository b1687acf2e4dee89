#pragma once
// A thread for work that must not hold up the frame, where the build has threads. The browser
// build has none (everything there runs on the page's one thread), so the work runs at once,
// on the caller's thread; whatever it hands to the main-thread queue still arrives through
// the frame loop, as it would from a real worker.
#include <functional>
#include <thread>
#include <utility>

namespace engine {

class WorkerThread {
public:
    explicit WorkerThread(std::function<void()> work) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
        work();
#else
        thread_ = std::thread(std::move(work));
#endif
    }
    WorkerThread(WorkerThread&&) = default;
    WorkerThread& operator=(WorkerThread&&) = default;
    ~WorkerThread() { Join(); }

    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

}  // namespace engine
