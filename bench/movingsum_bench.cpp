// The tests' moving sum (twenty values) fed 1,000,000 values straight through Study::notify with a
// growing cache, as a study of a long chart keeps every value it publishes; beside it a hand-written
// loop that keeps the same two outputs per value in growing arrays of plain rows. ns_per_value is the
// time per input value; bytes_per_row the memory the caches hold per cached row (the sum and the count
// each keep one row per value), read from the allocator once the million values are in. The values
// change bar every 50 values, as trades within a bar do.
#include "platform/ManualLoop.h"
#include "studies/framework/StudyRecords.h"
#include "studies/framework/tests/TestStudyLibrary.h"

#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int kValues = 1'000'000;
constexpr int kValuesPerBar = 50;

// The blocks in use in the heap's arenas, and everything mapped outside the arenas (the heap's large
// blocks and a cache's huge-page blocks): the process's mapped size less the arenas' size.
size_t memoryInUse() {
    const auto info = mallinfo2();
    size_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const size_t mapped = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return info.uordblks + mapped - info.arena;
}

void report(benchmark::State& state, double bytes, double rows) {
    state.counters["ns_per_value"] = benchmark::Counter(double(state.iterations()) * kValues,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_row"] = benchmark::Counter(bytes / rows);
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_MovingSumGrowingCache(benchmark::State& state) {
    platform::ManualLoop loop;
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t heapBefore = memoryInUse();
        auto study = std::make_shared<indicore::testing::MovingSum>();
        study->initialise("bench", indicore::testing::periods(20), 0, {"Trade"}, nullptr, nullptr);
        indicore::StudyValueEvent ev;
        ev.valueName = "Value";
        double price = 100;
        state.ResumeTiming();
        for (int i = 0; i < kValues; ++i) {
            price = price > 200 ? 100 : price + 0.25;
            ev.value = platform::Variant(price);
            const int bar = i / kValuesPerBar;
            ev.barNumber = 1 + bar;
            ev.barStartTime = 46024.4 + bar * 1e-3;
            ev.timestamp = 46024.4 + i * 2e-5;
            study->notify(ev);
        }
        state.PauseTiming();
        bytes = double(memoryInUse() - heapBefore);
        benchmark::DoNotOptimize(study->getStudyValue("Sum", 0));
        study.reset();
        state.ResumeTiming();
    }
    report(state, bytes, 2.0 * kValues);
}
BENCHMARK(BM_MovingSumGrowingCache)->Unit(benchmark::kMillisecond);

struct HandRow {
    double value;
    int32_t barNumber;
    double timestamp;
    double barStartTime;
};

void BM_MovingSumHandWrittenLoop(benchmark::State& state) {
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t heapBefore = memoryInUse();
        std::array<double, 20> window{};
        size_t next = 0;
        double sum = 0;
        int32_t count = 0;
        auto sums = std::make_unique<std::vector<HandRow>>();
        auto counts = std::make_unique<std::vector<HandRow>>();
        double price = 100;
        state.ResumeTiming();
        for (int i = 0; i < kValues; ++i) {
            price = price > 200 ? 100 : price + 0.25;
            const int32_t barIndex = i / kValuesPerBar;
            const int32_t bar = 1 + barIndex;
            const double barStart = 46024.4 + barIndex * 1e-3;
            const double t = 46024.4 + i * 2e-5;
            sum += price - window[next];
            window[next] = price;
            next = next + 1 == window.size() ? 0 : next + 1;
            if (count < 20) ++count;
            sums->push_back(HandRow{sum, bar, t, barStart});
            counts->push_back(HandRow{double(count), bar, t, barStart});
        }
        state.PauseTiming();
        bytes = double(memoryInUse() - heapBefore);
        benchmark::DoNotOptimize(sums->back());
        benchmark::DoNotOptimize(counts->back());
        sums.reset();
        counts.reset();
        state.ResumeTiming();
    }
    report(state, bytes, 2.0 * kValues);
}
BENCHMARK(BM_MovingSumHandWrittenLoop)->Unit(benchmark::kMillisecond);

} // namespace
