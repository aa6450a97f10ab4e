// A moving sum of ten, as a study library written outside the toolkit has it, fed raw values through
// the study manager: notifyInput -> input study -> the sum -> one listener, with a ring of 256 cached
// values per output. OnFoundation is the sum on Study and StudyFoundation alone, each value a Variant
// and each published value a record of its own through NotifyValue; OnStudyBase is the same sum written
// the way the framework's header describes (StudyBase, numbers taken as they are, values published from
// their caches). Beside them a hand-written loop of the same arithmetic, rings and listener call.
// items_per_second is raw values per second; allocs_per_value counts heap allocations per value once warm.
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/tests/FoundationStudyLibrary.h"
#include "studies/framework/tests/TestStudyLibrary.h"

#include "bench/StudyBenchSupport.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

namespace {

using benchsupport::CountingListener;
using benchsupport::reportAllocations;

constexpr int kCache = 256;

void run(benchmark::State& state, const std::string& studyName) {
    platform::ManualLoop loop;
    {
        indicore::AddStudyLibrary(std::make_shared<indicore::testing::TestStudyLibrary>());
        indicore::AddStudyLibrary(std::make_shared<indicore::testing::FoundationStudyLibrary>());
        auto manager = indicore::createStudyManager();
        auto source = manager->addSource("ES");
        const int32_t trade = manager->addInput(source, "Trade", "", indicore::InputTypeReal, true, 0.25);
        auto sum = manager->addStudy(studyName, source, {"Trade"}, indicore::testing::periods(10), "", kCache);
        manager->startStudy(sum, 0);
        auto listener = std::make_shared<CountingListener>();
        sum->addStudyValueListener(listener, "Sum", 0);

        double price = 100;
        platform::Date t = 46024.4;
        for (int i = 0; i < 1000; ++i)
            manager->notifyInput(trade, platform::Variant(price), t); // warm up
        const int64_t before = testsupport::allocationCount();
        for (auto _ : state) {
            price = price > 200 ? 100 : price + 0.25;
            t += 1e-7;
            manager->notifyInput(trade, platform::Variant(price), t);
        }
        reportAllocations(state, before);
        benchmark::DoNotOptimize(listener->last);
    }
    platform::resetThreadServices();
}

void BM_OutsideSumOnFoundation(benchmark::State& state) {
    run(state, "Foundation Sum");
}
BENCHMARK(BM_OutsideSumOnFoundation);

void BM_OutsideSumOnStudyBase(benchmark::State& state) {
    run(state, "Moving Sum");
}
BENCHMARK(BM_OutsideSumOnStudyBase);

} // namespace

// Outside the unnamed namespace, so that the compiler cannot see every listener type and make the call
// a direct one.
namespace handsum {

class HandListener {
public:
    virtual ~HandListener() = default;
    virtual void onValue(double value, double timestamp) = 0;
};
class HandCountingListener : public HandListener {
public:
    double last = 0;
    long count = 0;
    // Not inlined, as a listener's call never is.
    [[gnu::noinline]] void onValue(double value, double) override {
        last = value;
        ++count;
    }
};
struct HandRow {
    double value;
    int32_t barNumber;
    double timestamp;
    double barStartTime;
};

} // namespace handsum

namespace {

void BM_OutsideSumHandWrittenLoop(benchmark::State& state) {
    using handsum::HandRow;
    handsum::HandCountingListener owned;
    handsum::HandListener* listener = &owned;
    benchmark::DoNotOptimize(listener);
    std::array<double, 10> window{};
    size_t next = 0;
    double sum = 0;
    int32_t count = 0;
    auto sums = std::make_unique<std::array<HandRow, kCache>>();
    auto counts = std::make_unique<std::array<HandRow, kCache>>();
    size_t row = 0;
    double price = 100;
    double t = 46024.4;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        price = price > 200 ? 100 : price + 0.25;
        t += 1e-7;
        sum += price - window[next];
        window[next] = price;
        next = next + 1 == window.size() ? 0 : next + 1;
        if (count < 10) ++count;
        (*sums)[row] = HandRow{sum, 0, t, 0};
        (*counts)[row] = HandRow{double(count), 0, t, 0};
        row = (row + 1) % kCache;
        listener->onValue(sum, t);
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(owned.last);
}
BENCHMARK(BM_OutsideSumHandWrittenLoop);

} // namespace
