// StudyValueCache: adding a value and reading one by ref, in a ring and in a growing cache. The
// allocs_per_op counter counts heap allocations made inside the timed loop.
#include "studies/framework/StudyValueCache.h"

#include "bench/AllocationReport.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

namespace {

void reportAllocations(benchmark::State& state, int64_t before) {
    benchsupport::countAllocations(state, before, "allocs_per_op");
}

void BM_RingAdd(benchmark::State& state) {
    auto cache = indicore::CreateStudyValueCache(static_cast<int32_t>(state.range(0)), "MA");
    double v = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        cache->addValue(platform::Variant(v), 1, 45000.0 + v, 45000.0);
        v += 1;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_RingAdd)->Arg(256)->Arg(4096);

void BM_GrowingAdd(benchmark::State& state) {
    auto cache = indicore::CreateStudyValueCache(0, "MA");
    double v = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        cache->addValue(platform::Variant(v), 1, 45000.0 + v, 45000.0);
        v += 1;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_GrowingAdd);

// getValue over every ref a cache holds: arguments are the ring size (0 for a growing cache) and the
// number of values added.
void BM_GetValue(benchmark::State& state) {
    const auto held = static_cast<int32_t>(state.range(0) > 0 ? state.range(0) : state.range(1));
    auto cache = indicore::CreateStudyValueCache(static_cast<int32_t>(state.range(0)), "MA");
    for (int64_t i = 0; i < state.range(1); ++i)
        cache->addValue(platform::Variant(double(i)));
    int32_t ref = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache->getValue(ref));
        ref = ref == 1 - held ? 0 : ref - 1;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_GetValue)->ArgNames({"ring", "values"})->Args({256, 300})->Args({0, 3000});

void BM_RingGetStudyValue(benchmark::State& state) {
    auto cache = indicore::CreateStudyValueCache(256, "MA");
    for (int i = 0; i < 300; ++i)
        cache->addValue(platform::Variant(double(i)), i, 45000.0 + i, 45000.0);
    int32_t ref = 1;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache->getStudyValue(ref));
        ref = ref == 256 ? 1 : ref + 1;
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_RingGetStudyValue);

} // namespace
