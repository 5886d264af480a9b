// The replaced global allocation functions of the server tests: malloc and free, counted on the
// thread that measures. Every form is replaced, so that new and delete always pair up.
#include "server/AllocationMeter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_Counting = false;
// Can fall below zero: a block taken before the meter began is subtracted when it is freed during
// the measurement.
thread_local long long t_Held = 0;
thread_local long long t_Peak = 0;

void* Allocate(std::size_t n) {
    // malloc(0) may return null, but operator new must return a real pointer even for size 0.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p) throw std::bad_alloc();
    if (t_Counting) {
        // Counts the block's real size, not `n`, since Release gets only the pointer and must
        // subtract the same amount.
        t_Held += static_cast<long long>(malloc_usable_size(p));
        if (t_Held > t_Peak) t_Peak = t_Held;
    }
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    if (t_Counting) t_Held -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        // The exception must be caught here: leaving a noexcept function would end the program.
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace servertest {

// The counters belong to the thread, not the object, so a second meter on the same thread restarts
// the first one's count.
AllocationMeter::AllocationMeter() {
    t_Held = 0;
    t_Peak = 0;
    t_Counting = true;
}

AllocationMeter::~AllocationMeter() { t_Counting = false; }

// Must be asked on the thread that made the meter.
size_t AllocationMeter::Peak() const { return t_Peak > 0 ? static_cast<size_t>(t_Peak) : 0; }

}  // namespace servertest
