// Measures what the current thread holds from operator new while a meter lives, and its peak:
// this test program replaces the global operator new and delete to count.
#pragma once

#include <cstddef>

namespace servertest {

class AllocationMeter {
public:
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    // The most this thread held at once since the meter was made, in bytes.
    size_t Peak() const;
};

}  // namespace servertest
