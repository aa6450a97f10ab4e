// The heap allocations a benchmark made per iteration, as one of its counters.
#pragma once
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace benchsupport {

// Allocations since before (an allocationCount() taken when the measured loop began), per iteration.
inline void countAllocations(benchmark::State& state, int64_t before, const char* counter) {
    state.counters[counter] =
        benchmark::Counter(double(testsupport::allocationCount() - before) / double(state.iterations()));
}

} // namespace benchsupport
