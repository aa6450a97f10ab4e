// Counts heap allocations made through the global operator new, for the tests and benchmarks that must
// show a path allocates nothing, and the bytes they hold, for those that show what a path keeps. AllocationCounter.cpp
// replaces every form of the global allocation functions, so it is linked only into the executables that count (the
// allocationcounter target).
#pragma once
#include <cstdint>

namespace testsupport {

// Allocations made so far by this process.
int64_t allocationCount() noexcept;
// Bytes in the blocks allocated through the global operator new and not yet freed.
int64_t bytesAllocated() noexcept;

} // namespace testsupport
