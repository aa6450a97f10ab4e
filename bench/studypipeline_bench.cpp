// Raw values through the study manager: notifyInput -> input study -> one dependent study (the tests'
// moving sum, ten values) -> one value listener, beside a hand-written loop doing the same work (a ring
// window, a ring store of the outputs and a virtual listener call). items_per_second is raw values per
// second; allocs_per_value counts heap allocations per value once the caches are warm.
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "runtime/TasksGlobals.h"
#include "runtime/TimerTable.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/StudyTable.h"
#include "studies/framework/StudyValueListener.h"
#include "studies/framework/tests/TestStudyLibrary.h"

#include "bench/StudyBenchSupport.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace {

using benchsupport::CountingListener;
using benchsupport::reportAllocations;

// linked: the study is started through the manager, so its session follows the source's (the usual
// case); unlinked: the study is attached to the source directly, leaving the session layer out.
void run(benchmark::State& state, bool linked) {
    platform::ManualLoop loop;
    {
        indicore::AddStudyLibrary(std::make_shared<indicore::testing::TestStudyLibrary>());
        auto manager = indicore::createStudyManager();
        auto source = manager->addSource("ES");
        const int32_t trade = manager->addInput(source, "Trade", "", indicore::InputTypeReal, true, 0.25);
        // A ring cache, as a chart's studies keep: no allocation per value once it is full.
        auto sum = manager->addStudy("Moving Sum", source, {"Trade"}, indicore::testing::periods(10), "", 256);
        if (linked)
            manager->startStudy(sum, 0);
        else
            source->addStudy(sum, {"Trade"}, 0);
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
void BM_NotifyInputThroughOneStudy(benchmark::State& state) {
    run(state, true);
}
void BM_NotifyInputThroughOneStudyUnlinked(benchmark::State& state) {
    run(state, false);
}
BENCHMARK(BM_NotifyInputThroughOneStudy);
BENCHMARK(BM_NotifyInputThroughOneStudyUnlinked);

// The same arithmetic by hand: what the framework's overhead is measured against.
class HandListener {
public:
    virtual ~HandListener() = default;
    virtual void onValue(double value, double timestamp) = 0;
};
class HandCountingListener : public HandListener {
public:
    double last = 0;
    long count = 0;
    void onValue(double value, double) override {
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

void BM_HandWrittenLoop(benchmark::State& state) {
    std::array<double, 10> window{};
    size_t next = 0;
    double sum = 0;
    std::array<HandRow, 256> store{};
    size_t row = 0;
    auto owned = std::make_unique<HandCountingListener>();
    HandListener* listener = owned.get();
    benchmark::DoNotOptimize(listener);
    double price = 100;
    double t = 46024.4;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        price = price > 200 ? 100 : price + 0.25;
        t += 1e-7;
        sum += price - window[next];
        window[next] = price;
        next = next + 1 == window.size() ? 0 : next + 1;
        store[row] = HandRow{sum, 0, t, 0};
        row = (row + 1) & 255;
        listener->onValue(sum, t);
    }
    reportAllocations(state, before);
    benchmark::DoNotOptimize(store);
    benchmark::DoNotOptimize(owned->last);
}
BENCHMARK(BM_HandWrittenLoop);

} // namespace
