// Heap allocations counted by a replaced global operator new, for the benchmarks that report
// allocations per frame. Include it in exactly one file of a benchmark program: it defines the
// program's operators new and delete.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace bench {

inline std::atomic<bool> g_CountAllocations{false};
inline std::atomic<uint64_t> g_Allocations{0};

// Called for each counted allocation: `break bench::OnCountedAllocation` in gdb shows where the
// allocations of a measured frame come from.
[[gnu::noinline]] inline void OnCountedAllocation() { asm volatile(""); }

inline void* CountedAllocate(std::size_t size) {
    if (g_CountAllocations.load(std::memory_order_relaxed)) {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        OnCountedAllocation();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

inline void* CountedAllocateAligned(std::size_t size, std::align_val_t align) {
    if (g_CountAllocations.load(std::memory_order_relaxed)) {
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
        OnCountedAllocation();
    }
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

// Per-frame figures: the time of each measured call and the allocations it made.
struct Samples {
    std::vector<double> micros;
    std::vector<uint64_t> allocations;
};

template <typename F>
void Measure(Samples& into, F&& f) {
    const uint64_t before = g_Allocations.load();
    g_CountAllocations.store(true);
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    g_CountAllocations.store(false);
    into.micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    into.allocations.push_back(g_Allocations.load() - before);
}

}  // namespace bench

void* operator new(std::size_t size) { return bench::CountedAllocate(size); }
void* operator new[](std::size_t size) { return bench::CountedAllocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return bench::CountedAllocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return bench::CountedAllocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
