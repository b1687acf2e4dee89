#pragma once
// Routines: C++20 coroutines owned by a behaviour, resumed once per frame after Update.
//
//   Routine                   the return type of a routine:  Routine Blink(int n) { ... }
//   co_await WaitForSeconds{s}          s seconds of scaled time (frozen at time scale 0)
//   co_await WaitForSecondsRealtime{s}  s seconds of real time (goes on at time scale 0)
//   co_await NextFrame{}                the next frame
//   co_await WaitUntil{pred}            the first frame on which pred() is true
//   co_await OtherRoutine(...)          runs it to its end inside this one
//   RoutineHandle             what StartCoroutine returns, for StopCoroutine
//   RoutineRunner, InvokeScheduler      the engine's schedulers (driven by the frame loop)
//
// Every wait lasts at least until a later frame: `WaitForSeconds{0}` resumes next frame.
//
// Memory: a routine's frame is allocated once, when the routine is called, from a recycling
// pool of size classes; waiting and resuming never allocate (a wait is a few fields in the
// coroutine's own promise, and the runner's table keeps its capacity).
#include "engine/Coroutine.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Behaviour;
class Time;
class RoutineRunner;

struct RoutineHandle {
    std::uint64_t id = 0;   // 0 = none
    constexpr explicit operator bool() const { return id != 0; }
    constexpr bool operator==(const RoutineHandle&) const = default;
};

namespace detail {
struct RoutineWait {
    enum class Kind : std::uint8_t { None, NextFrame, ScaledTime, RealTime, Until, Child };
    Kind kind = Kind::None;
    std::uint64_t frame = 0;           // the frame the wait began in
    double until = 0;                  // ScaledTime / RealTime
    bool (*test)(void*) = nullptr;     // Until
    void* testObject = nullptr;
};
void* AllocateRoutineFrame(std::size_t size);
void FreeRoutineFrame(void* frame, std::size_t size) noexcept;
}  // namespace detail

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        RoutineRunner* runner = nullptr;
        detail::RoutineWait wait;
        promise_type* child = nullptr;          // the routine this one awaits
        std::coroutine_handle<> continuation;   // the routine awaiting this one

        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                auto next = h.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;   // logged; the routine ends

        static void* operator new(std::size_t size) { return detail::AllocateRoutineFrame(size); }
        static void operator delete(void* frame, std::size_t size) noexcept { detail::FreeRoutineFrame(frame, size); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

    struct ChildAwaiter {
        Handle child;
        Handle parent{};
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle awaiting) noexcept;
        void await_resume() noexcept;
    };
    ChildAwaiter operator co_await() & noexcept { return {handle_}; }
    ChildAwaiter operator co_await() && noexcept { return {handle_}; }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

struct WaitForSeconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

namespace detail {
void WaitOnTest(Routine::Handle h, bool (*test)(void*), void* object) noexcept;
}

// The predicate lives in the awaiting routine's frame for the length of the wait.
template <class F> struct WaitUntil {
    F predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        detail::WaitOnTest(h, [](void* p) { return static_cast<bool>((*static_cast<F*>(p))()); }, &predicate);
    }
    void await_resume() const noexcept {}
};
template <class F> WaitUntil(F) -> WaitUntil<F>;

// ---------------------------------------------------------------------------------------------
class RoutineRunner {
public:
    RoutineRunner(const Time& time) : time_(&time) { entries_.reserve(64); }
    ~RoutineRunner();
    RoutineRunner(const RoutineRunner&) = delete;
    RoutineRunner& operator=(const RoutineRunner&) = delete;

    RoutineHandle Start(Routine routine, Behaviour* owner);
    void Stop(RoutineHandle routine);
    void StopAll(const Behaviour* owner);
    bool IsRunning(RoutineHandle routine) const;
    // Resumes every routine whose wait is over; routines started during the step wait for
    // the next one.
    void Step();
    std::size_t RunningCount() const;
    const Time& time() const { return *time_; }

private:
    struct Entry {
        Routine::Handle handle;
        Behaviour* owner = nullptr;
        std::uint64_t id = 0;
        bool running = false;     // inside resume(): destruction waits until it suspends
        bool cancelled = false;
    };
    bool Due(const Routine::promise_type& leaf) const;
    void Resume(std::size_t index);
    void Finish(std::size_t index);
    void Compact();

    const Time* time_;
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
    int depth_ = 0;
    bool dirty_ = false;
};

// ---------------------------------------------------------------------------------------------
// Delayed member calls (Behaviour::Invoke). Due calls run in the routine pass, before routines.
class InvokeScheduler {
public:
    using Thunk = void (*)(Behaviour& target, const void* method);
    static constexpr std::size_t kMethodStorage = 2 * sizeof(void*);

    InvokeScheduler(const Time& time) : time_(&time) { entries_.reserve(32); }
    void Schedule(Behaviour& owner, std::string_view name, Thunk thunk, const void* method,
                  std::size_t methodSize, float delay, float repeat);
    void Cancel(const Behaviour& owner);
    void Cancel(const Behaviour& owner, std::string_view name);
    bool IsInvoking(const Behaviour& owner) const;
    bool IsInvoking(const Behaviour& owner, std::string_view name) const;
    void Step();
    std::size_t PendingCount() const;

private:
    struct Entry {
        Behaviour* owner = nullptr;   // null once done or cancelled
        std::string name;
        Thunk thunk = nullptr;
        alignas(void*) unsigned char method[kMethodStorage] = {};
        double due = 0;
        double repeat = -1;           // < 0: once
        std::uint64_t frame = 0;
    };
    const Time* time_;
    std::vector<Entry> entries_;
};

}  // namespace engine
