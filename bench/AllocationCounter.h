// Counts heap allocations made through the global operator new, which AllocationCounter.cpp replaces in
// every benchmark executable, so that a benchmark can report allocations per operation.
#pragma once
#include <cstdint>

namespace benchsupport {

// Allocations made so far by this process.
int64_t allocationCount() noexcept;

} // namespace benchsupport
