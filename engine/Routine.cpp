// Routine scheduling.
//
// A running routine is one entry in the runner's table: the outermost coroutine and its owner.
// A routine awaiting another forms a chain through promise_type::child; only the innermost
// ("leaf") coroutine has a wait of its own, so a step looks down the chain, tests the leaf's
// wait and resumes the leaf. When a child ends, its final suspend transfers straight back to
// the awaiting parent. Stopping a routine destroys the outermost frame, which destroys the
// awaited children with it (the parent's frame owns the child's Routine object).
#include "engine/Routine.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <new>

#include "engine/Object.h"
#include "engine/Time.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Frames are recycled by size class so that routines started again and again during play
// (an animation reset per hit) stop costing heap allocations once warmed up.
namespace detail {
namespace {
// A frame's size is rounded up to a multiple of this, so frames of slightly different sizes can
// share one free list.
constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kClasses = 64;   // frames up to 4 KiB are recycled

// A free block keeps the list link in its own first bytes, so the lists need no memory of their
// own.
struct FreeBlock {
    FreeBlock* next;
};

struct FramePool {
    FreeBlock* free[kClasses] = {};
    ~FramePool() {
        for (FreeBlock*& head : free)
            while (head) {
                FreeBlock* next = head->next;
                ::operator delete(head);
                head = next;
            }
    }
};

// One pool per thread, so the lists need no lock. A frame joins the list of whichever thread frees
// it.
thread_local FramePool pool;

// Rounds up: a 200-byte frame gives 263 / 64 = class 4, a 256-byte block kept in free[3]. 4096
// bytes is class 64, the last one pooled; 4097 gives 65 and goes to the plain heap.
std::size_t ClassOf(std::size_t size) { return (size + kClassBytes - 1) / kClassBytes; }
}  // namespace

void* AllocateRoutineFrame(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (c == 0 || c > kClasses) return ::operator new(size);
    if (FreeBlock* block = pool.free[c - 1]) {
        pool.free[c - 1] = block->next;
        return block;
    }
    // Allocates the whole class size rather than `size`, because the block may later be reused for
    // a larger frame of the same class.
    return ::operator new(c * kClassBytes);
}

void FreeRoutineFrame(void* frame, std::size_t size) noexcept {
    // The size must lead to the same class as at allocation, since it alone decides between the
    // heap and a list.
    const std::size_t c = ClassOf(size);
    if (c == 0 || c > kClasses) {
        ::operator delete(frame);
        return;
    }
    auto* block = static_cast<FreeBlock*>(frame);
    block->next = pool.free[c - 1];
    pool.free[c - 1] = block;
}

void WaitOnTest(Routine::Handle h, bool (*test)(void*), void* object) noexcept {
    auto& p = h.promise();
    // The test is not called here. Recording the current frame makes Due hold off its first call
    // until a later frame.
    p.wait = {RoutineWait::Kind::Until, p.runner ? p.runner->time().frameCount() : 0, 0, test, object};
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
void Routine::promise_type::unhandled_exception() noexcept {
    // Rethrowing the exception in flight is how its type is found. Because it is swallowed here,
    // the coroutine goes on to its final suspend, and an awaiting parent continues as after a
    // normal end.
    try {
        throw;
    } catch (const std::exception& e) {
        spdlog::error("A routine ended with an exception: {}", e.what());
    } catch (...) {
        spdlog::error("A routine ended with an unknown exception");
    }
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = other.handle_;
        other.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle awaiting) noexcept {
    auto& parentPromise = awaiting.promise();
    auto& childPromise = child.promise();
    // The child needs the runner before it runs, since its own waits read the clock through it.
    childPromise.runner = parentPromise.runner;
    childPromise.continuation = awaiting;
    parentPromise.wait = {detail::RoutineWait::Kind::Child};
    parentPromise.child = &childPromise;
    parent = awaiting;
    // Returning the child's handle starts it at once, in the same step, from its initial suspend.
    return child;
}

void Routine::ChildAwaiter::await_resume() noexcept {
    // The parent is unset when await_ready was true: no suspension took place, so no link was
    // made.
    if (!parent) return;
    // Unlink before the child's frame can be destroyed, or the next walk to the leaf would follow
    // a dangling pointer.
    parent.promise().child = nullptr;
    parent.promise().wait = {};
}

namespace {
std::uint64_t FrameOf(const Routine::promise_type& p) { return p.runner ? p.runner->time().frameCount() : 0; }
}  // namespace

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    const double now = p.runner ? p.runner->time().time() : 0;
    // The deadline is absolute: 0.5 seconds asked for at time 10.0 gives until = 10.5.
    p.wait = {detail::RoutineWait::Kind::ScaledTime, FrameOf(p), now + seconds};
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    const double now = p.runner ? p.runner->time().unscaledTime() : 0;
    p.wait = {detail::RoutineWait::Kind::RealTime, FrameOf(p), now + seconds};
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.wait = {detail::RoutineWait::Kind::NextFrame, FrameOf(p)};
}

// ---------------------------------------------------------------------------------------------
RoutineRunner::~RoutineRunner() {
    for (Entry& e : entries_)
        if (e.handle) e.handle.destroy();
}

// Takes over the frame and runs it at once up to its first wait. A routine that ends in that
// stretch is already gone when its id is returned, so IsRunning is false for it.
RoutineHandle RoutineRunner::Start(Routine routine, Behaviour* owner) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (h.done()) {
        // Release gave up ownership, so the frame has to be destroyed here.
        h.destroy();
        return {};
    }
    h.promise().runner = this;
    const RoutineHandle id{nextId_++};
    entries_.push_back({h, owner, id.id});
    if (owner) ++owner->routineCount_;
    Resume(entries_.size() - 1);
    return id;
}

void RoutineRunner::Resume(std::size_t index) {
    Routine::Handle top = entries_[index].handle;
    entries_[index].running = true;
    Routine::promise_type* leaf = &top.promise();
    while (leaf->child) leaf = leaf->child;
    // Cleared before resuming, so an awaiter that records no wait leaves Kind::None, which Due
    // accepts at the next Step.
    leaf->wait = {};
    // While depth_ is above zero nothing is compacted, which keeps `index` valid even if the
    // resumed code stops other routines.
    ++depth_;
    Routine::Handle::from_promise(*leaf).resume();
    --depth_;
    Entry& e = entries_[index];   // the table may have grown meanwhile
    e.running = false;
    // Only the end of the outermost coroutine ends the entry; a finished child has already passed
    // control to its parent. A stop requested during the resume is carried out here.
    if (top.done() || e.cancelled) Finish(index);
}

void RoutineRunner::Finish(std::size_t index) {
    Entry& e = entries_[index];
    Routine::Handle h = e.handle;
    if (e.owner && e.owner->routineCount_ > 0) --e.owner->routineCount_;
    // The entry is emptied before the frame is destroyed, so a destructor that calls Stop or
    // StopAll skips it and cannot destroy the frame twice.
    e.handle = {};
    e.owner = nullptr;
    dirty_ = true;
    if (h) h.destroy();   // may run destructors that start or stop routines
    if (depth_ == 0) Compact();
}

bool RoutineRunner::Due(const Routine::promise_type& leaf) const {
    using Kind = detail::RoutineWait::Kind;
    constexpr double kSlack = 1e-6;   // sums of frame lengths land a hair short of round values
    const detail::RoutineWait& w = leaf.wait;
    // Even a wait whose deadline has passed needs a later frame: WaitForSeconds{0} begun in frame
    // 600 is due in 601 at the earliest.
    if (time_->frameCount() <= w.frame && w.kind != Kind::None) return false;
    switch (w.kind) {
        case Kind::None: return true;
        case Kind::NextFrame: return true;
        // With until = 10.5, a clock at 10.4999995 already counts as due.
        case Kind::ScaledTime: return time_->time() + kSlack >= w.until;
        case Kind::RealTime: return time_->unscaledTime() + kSlack >= w.until;
        case Kind::Until: return w.test(w.testObject);
        case Kind::Child: return false;
    }
    return false;
}

void RoutineRunner::Step() {
    ++depth_;
    // The count is taken once; entries added during the loop lie beyond it and are left for the
    // next Step.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // This reference must not be used after Resume, which can grow the table and move its
        // entries.
        const Entry& e = entries_[i];
        if (!e.handle || e.running || e.cancelled) continue;
        const Routine::promise_type* leaf = &e.handle.promise();
        while (leaf->child) leaf = leaf->child;
        if (Due(*leaf)) Resume(i);
    }
    --depth_;
    if (depth_ == 0 && dirty_) Compact();
}

void RoutineRunner::Stop(RoutineHandle routine) {
    if (!routine) return;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.id != routine.id || !e.handle) continue;
        // A coroutine may only be destroyed while suspended, so a running one is just marked and
        // Resume finishes it once it suspends.
        if (e.running)
            e.cancelled = true;
        else
            Finish(i);
        return;
    }
}

void RoutineRunner::StopAll(const Behaviour* owner) {
    if (!owner) return;
    ++depth_;   // no compaction while this loop walks the table
    // The size is read again on each pass, so routines that destructors start for the same owner
    // are stopped too.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.owner != owner || !e.handle) continue;
        if (e.running)
            e.cancelled = true;
        else
            Finish(i);
    }
    --depth_;
    if (depth_ == 0 && dirty_) Compact();
}

bool RoutineRunner::IsRunning(RoutineHandle routine) const {
    if (!routine) return false;
    // Ids are not reused, so the first match decides. A finished entry awaiting compaction has no
    // handle and reads as not running.
    for (const Entry& e : entries_)
        if (e.id == routine.id) return e.handle && !e.cancelled;
    return false;
}

std::size_t RoutineRunner::RunningCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.handle && !e.cancelled; }));
}

void RoutineRunner::Compact() {
    // Shifts later entries down, so it must run only when no loop or Resume holds an index, that
    // is at depth_ 0.
    std::erase_if(entries_, [](const Entry& e) { return !e.handle; });
    dirty_ = false;
}

// ---------------------------------------------------------------------------------------------
void InvokeScheduler::Schedule(Behaviour& owner, std::string_view name, Thunk thunk, const void* method,
                               std::size_t methodSize, float delay, float repeat) {
    // Slots of finished or cancelled calls are reused, so calls run in slot order, not necessarily
    // in the order scheduled.
    Entry* slot = nullptr;
    for (Entry& e : entries_)
        if (!e.owner) {
            slot = &e;
            break;
        }
    if (!slot) slot = &entries_.emplace_back();
    slot->owner = &owner;
    slot->name.assign(name);
    slot->thunk = thunk;
    std::memcpy(slot->method, method, std::min(methodSize, kMethodStorage));
    slot->due = time_->time() + std::max(delay, 0.0f);
    // -1 marks a single call. A repeat of 0 becomes 0.001, so the due time still moves forward
    // after each call.
    slot->repeat = repeat < 0 ? -1.0 : std::max(repeat, 0.001f);
    slot->frame = time_->frameCount();
}

void InvokeScheduler::Cancel(const Behaviour& owner) {
    // Only the owner is cleared; the slot stays in place, so cancelling from inside a call does
    // not disturb Step's index.
    for (Entry& e : entries_)
        if (e.owner == &owner) e.owner = nullptr;
}

void InvokeScheduler::Cancel(const Behaviour& owner, std::string_view name) {
    for (Entry& e : entries_)
        if (e.owner == &owner && e.name == name) e.owner = nullptr;
}

bool InvokeScheduler::IsInvoking(const Behaviour& owner) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.owner == &owner; });
}

bool InvokeScheduler::IsInvoking(const Behaviour& owner, std::string_view name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.owner == &owner && e.name == name; });
}

std::size_t InvokeScheduler::PendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.owner != nullptr; }));
}

void InvokeScheduler::Step() {
    constexpr double kSlack = 1e-6;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        // The frame test limits an entry to one call per frame and holds back calls scheduled
        // during this same pass.
        if (!e.owner || time_->frameCount() <= e.frame || time_->time() + kSlack < e.due) continue;
        Behaviour* target = e.owner;
        const Thunk thunk = e.thunk;
        // The call gets a local copy, because it may schedule something that moves the table or
        // reuses this slot.
        alignas(void*) unsigned char method[kMethodStorage];
        std::memcpy(method, e.method, kMethodStorage);
        if (e.repeat >= 0) {
            // Counts from the old due time, so lateness does not add up. Due at 1.0 with repeat
            // 0.5 but reached at 2.2, it runs in three successive frames (1.5, 2.0, then 2.5 as
            // next due).
            e.due += e.repeat;
            e.frame = time_->frameCount();
        } else {
            // Freed before the call, so the called method can schedule itself again and IsInvoking
            // no longer counts this call.
            e.owner = nullptr;
        }
        thunk(*target, method);   // may schedule or cancel: entries_ is re-read by index
    }
}

}  // namespace engine
