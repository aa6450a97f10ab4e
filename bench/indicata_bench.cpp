// The library's SMA(20), EMA(20) and SD(20) each fed 1,000,000 closes (one per bar) straight through
// Study::notify with a growing cache, as a study of a long chart keeps every value it publishes; beside
// each a hand-written loop doing the same sums and keeping the same output rows in a growing array.
// ns_per_value is the time per close; allocs_per_value the heap allocations per close over the whole
// run (the growing cache takes a block for its rows or its bars' segments now and then, nothing else
// allocates). Each is an outermost call, so each takes the study's keep-alive reference; a study fed
// by another study or by a study manager takes none.
#include "parameters/Parameters.h"
#include "platform/ManualLoop.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"

#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCloses = 1'000'000;
constexpr int kPeriods = 20;

void report(benchmark::State& state, int64_t allocations) {
    state.counters["ns_per_value"] = benchmark::Counter(double(state.iterations()) * kCloses,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_value"] =
        benchmark::Counter(double(allocations) / (double(state.iterations()) * kCloses));
    state.SetItemsProcessed(state.iterations() * kCloses);
}

// A walk that stays between 100 and 200, in quarter steps.
double nextClose(double close, int i) {
    const double step = (static_cast<int>(static_cast<uint32_t>(i) * 7919u % 5u) - 2) * 0.25;
    const double next = close + step;
    return next < 100 || next > 200 ? close - step : next;
}

void runStudy(benchmark::State& state, const char* name, int32_t numberOfValuesToCache = 0) {
    platform::ManualLoop loop;
    auto lib = indicata::createStudyLib();
    int64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto study = lib->createStudy(name);
        auto params = knobbox::createParameters();
        params->setParameterValue("Periods", std::to_string(kPeriods));
        study->initialise("bench", params, numberOfValuesToCache, {"Close"}, nullptr, nullptr);
        indicore::StudyValueEvent ev;
        ev.valueName = "Input";
        double close = 150;
        const int64_t before = testsupport::allocationCount();
        state.ResumeTiming();
        for (int i = 0; i < kCloses; ++i) {
            close = nextClose(close, i);
            ev.value = platform::Variant(close);
            ev.barNumber = i + 1;
            ev.timestamp = 46024.4 + i * 7e-4;
            ev.barStartTime = ev.timestamp;
            study->notify(ev);
        }
        state.PauseTiming();
        allocations += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(study->getStudyValue("$default", 0));
        study.reset();
        state.ResumeTiming();
    }
    report(state, allocations);
}

void BM_SMA20(benchmark::State& state) {
    runStudy(state, "SMA");
}
void BM_EMA20(benchmark::State& state) {
    runStudy(state, "EMA");
}
void BM_SD20(benchmark::State& state) {
    runStudy(state, "SD");
}

// The same with a cache of one value: the study's own work and publishing, without the growing store.
void BM_SMA20OneCachedValue(benchmark::State& state) {
    runStudy(state, "SMA", 1);
}
void BM_EMA20OneCachedValue(benchmark::State& state) {
    runStudy(state, "EMA", 1);
}
void BM_SD20OneCachedValue(benchmark::State& state) {
    runStudy(state, "SD", 1);
}

// What the study's cache keeps per value.
struct Row {
    double value;
    bool empty;
    int32_t barNumber;
    double timestamp;
    double barStartTime;
};

enum class Sums { Mean, Exponential, Deviation };

void runHandLoop(benchmark::State& state, Sums sums) {
    int64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::array<double, kPeriods> window{};
        size_t next = 0;
        int count = 0;
        double total = 0, squares = 0, average = 0;
        const double k = 2.0 / (kPeriods + 1);
        auto rows = std::make_unique<std::vector<Row>>();
        double close = 150;
        const int64_t before = testsupport::allocationCount();
        state.ResumeTiming();
        for (int i = 0; i < kCloses; ++i) {
            close = nextClose(close, i);
            const double t = 46024.4 + i * 7e-4;
            double value = 0;
            bool empty = true;
            switch (sums) {
            case Sums::Mean:
            case Sums::Deviation: {
                const double oldest = window[next];
                window[next] = close;
                next = next + 1 == window.size() ? 0 : next + 1;
                if (count < kPeriods) {
                    ++count;
                    total += close;
                    squares += close * close;
                } else {
                    total = close + (total - oldest);
                    squares = close * close + (squares - oldest * oldest);
                }
                if (count == kPeriods) {
                    empty = false;
                    if (sums == Sums::Mean) {
                        value = total / kPeriods;
                    } else {
                        const double variance = (kPeriods * squares - total * total) / (kPeriods * kPeriods);
                        value = variance > 0 ? std::sqrt(variance) : 0;
                    }
                }
                break;
            }
            case Sums::Exponential:
                average = i == 0 ? close : close * k + (1 - k) * average;
                empty = i + 1 < kPeriods;
                value = average;
                break;
            }
            rows->push_back(Row{value, empty, i + 1, t, t});
        }
        state.PauseTiming();
        allocations += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(rows->back());
        rows.reset();
        state.ResumeTiming();
    }
    report(state, allocations);
}

void BM_SMA20HandWrittenLoop(benchmark::State& state) {
    runHandLoop(state, Sums::Mean);
}
void BM_EMA20HandWrittenLoop(benchmark::State& state) {
    runHandLoop(state, Sums::Exponential);
}
void BM_SD20HandWrittenLoop(benchmark::State& state) {
    runHandLoop(state, Sums::Deviation);
}

// A million trades, each a price, an accumulated volume and a tick volume, through constant time bars of
// one minute (ten trades a second, so 600 a bar); ns_per_value is per trade.
void BM_ConstTimeBarsTrades(benchmark::State& state) {
    platform::ManualLoop loop;
    auto lib = indicata::createStudyLib();
    int64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto builder = periodix::createSessionBuilder();
        builder->sessionStartTime(0);
        builder->sessionEndTime(0);
        auto study = lib->createStudy("Constant time bars");
        study->setInputTicksize("Price", 0.25);
        auto params = knobbox::createParameters();
        params->setParameterValue("Bar length", "1");
        params->setParameterValue("Time units", "Minutes");
        study->initialise("bench", params, 0, {"Trade", "Volume", "Ticks"}, nullptr, builder->Session());
        indicore::StudyValueEvent price, volume, ticks;
        price.valueName = "Price";
        volume.valueName = "Total volume";
        ticks.valueName = "Tick volume";
        ticks.value = platform::Variant(int32_t{1});
        double close = 150;
        int32_t total = 0;
        const double start = 46024.0;
        builder->setSessionCurrentTime(start);
        const int64_t before = testsupport::allocationCount();
        state.ResumeTiming();
        for (int i = 0; i < kCloses; ++i) {
            close = nextClose(close, i);
            const double t = start + i / 864000.0;
            builder->setSessionCurrentTime(t);
            price.value = platform::Variant(close);
            price.timestamp = volume.timestamp = ticks.timestamp = t;
            study->notify(price);
            total += 1 + i % 7;
            volume.value = platform::Variant(total);
            study->notify(volume);
            study->notify(ticks);
        }
        state.PauseTiming();
        allocations += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(study->getStudyValue("Close", 0));
        study.reset();
        state.ResumeTiming();
    }
    report(state, allocations);
}

BENCHMARK(BM_SMA20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SMA20HandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EMA20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EMA20HandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SD20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SD20HandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SMA20OneCachedValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EMA20OneCachedValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SD20OneCachedValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstTimeBarsTrades)->Unit(benchmark::kMillisecond);

} // namespace
