// Counts heap allocations by replacing the global operator new and delete. Read the count with
// bench::AllocationCount() before and after the work being measured.
//
// The replacements are ordinary (not inline) definitions, as the language requires of them, so
// include this header in exactly one source file of a benchmark program.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {
namespace allocation_counter {
inline std::atomic<std::uint64_t> count{0};

inline void* Allocate(std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
inline void* AllocateAligned(std::size_t size, std::align_val_t align) {
    count.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
}  // namespace allocation_counter

// Allocations made through operator new since the program started.
inline std::uint64_t AllocationCount() { return allocation_counter::count.load(std::memory_order_relaxed); }
}  // namespace bench

void* operator new(std::size_t size) { return bench::allocation_counter::Allocate(size); }
void* operator new[](std::size_t size) { return bench::allocation_counter::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new(std::size_t size, std::align_val_t align) { return bench::allocation_counter::AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return bench::allocation_counter::AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
