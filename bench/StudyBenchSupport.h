// What the study benchmarks share: a listener that keeps the last value and a count, and the report of
// heap allocations per value.
#pragma once
#include "bench/AllocationReport.h"
#include "platform/Variant.h"
#include "studies/framework/StudyValueListener.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace benchsupport {

class CountingListener : public indicore::StudyValueListener {
public:
    double last = 0;
    long count = 0;
    void notify(indicore::StudyValueEvent& ev) override {
        last = platform::CDbl(ev.value);
        ++count;
    }
};

// Allocations since `before`, per iteration, and one item processed per iteration.
inline void reportAllocations(benchmark::State& state, int64_t before) {
    benchsupport::countAllocations(state, before, "allocs_per_value");
    state.SetItemsProcessed(state.iterations());
}

} // namespace benchsupport
