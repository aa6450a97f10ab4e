// Counts heap allocations made through the global operator new, for the tests and benchmarks that must
// show a path allocates nothing, and the bytes they hold, for those that show what a path keeps. AllocationCounter.cpp
// replaces every form of the global allocation functions, so it is linked only into the executables that count (the
// allocationcounter target).
#pragma once
#include <cstdint>

namespace testsupport {

// Allocations made so far by this process.
int64_t allocationCount() noexcept;
// Bytes held now by blocks of the global operator new (as the allocator sized them), and the most held at
// once since the process began or since the last resetPeakBytesAllocated().
int64_t bytesAllocated() noexcept;
int64_t peakBytesAllocated() noexcept;
void resetPeakBytesAllocated() noexcept;

} // namespace testsupport
