// StudyValueCache: adding a value and reading one by ref, in a ring and in a growing cache, and the
// memory a growing cache of 10 million values takes. The allocs_per_op counter counts heap allocations
// made inside the timed loop.
#include "studies/framework/StudyValueCache.h"

#include "bench/AllocationReport.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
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

// The process's resident memory in bytes: the cache's blocks are mapped or taken from malloc, so the
// growth of what is resident is what a cache costs.
int64_t residentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<int64_t>(resident) * 4096;
}

// A growing cache of 10 million values, one a bar, as a study of a long chart keeps them: the bars
// follow one another, stamped at their start (0) or within the bar (1). bytes_per_value and cache_MB
// are the resident memory the filled cache takes.
void BM_TenMillionValuesOneABar(benchmark::State& state) {
    constexpr int32_t kValues = 10'000'000;
    const bool withinBar = state.range(0) != 0;
    int64_t grown = 0;
    for (auto _ : state) {
        const int64_t before = residentBytes();
        auto cache = indicore::CreateStudyValueCache(0, "MA");
        double close = 150;
        for (int32_t i = 0; i < kValues; ++i) {
            close = close > 200 ? 100 : close + 0.25;
            // One-minute bars of a 6.5-hour session, a day apart.
            const double start = 46024 + i / 390 + 0.395833 + (i % 390) / 1440.0;
            cache->addValue(platform::Variant(close), i + 1, withinBar ? start + (i % 60) / 86400.0 : start, start);
        }
        grown = residentBytes() - before;
        benchmark::DoNotOptimize(cache->getStudyValue(1));
    }
    state.counters["bytes_per_value"] = benchmark::Counter(double(grown) / kValues);
    state.counters["cache_MB"] = benchmark::Counter(double(grown) / (1024.0 * 1024.0));
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_TenMillionValuesOneABar)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
