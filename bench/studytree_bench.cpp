// A tree of studies over one raw input, as a ticker with a few studies has: one input study, five moving
// sums (three on the raw values, one on each of two sums' outputs), each with one listener, all started
// through the manager so every study's session follows the source's. Beside it a hand-written loop of
// the same arithmetic. items_per_second is raw values per second; allocs_per_value counts heap
// allocations per value once warm.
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
#include <memory>
#include <vector>

namespace {

using benchsupport::CountingListener;
using benchsupport::reportAllocations;

constexpr int kCache = 256;

void BM_TreeOfFiveStudies(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        indicore::AddStudyLibrary(std::make_shared<indicore::testing::TestStudyLibrary>());
        auto manager = indicore::createStudyManager();
        manager->setSessionTimes(platform::TimeSerial(9, 30, 0), platform::TimeSerial(16, 0, 0));
        auto source = manager->addSource("ES");
        const int32_t trade = manager->addInput(source, "Trade", "", indicore::InputTypeReal, true, 0.25);
        using indicore::testing::periods;
        auto a = manager->addStudy("Moving Sum", source, {"Trade"}, periods(10), "", kCache);
        auto b = manager->addStudy("Moving Sum", source, {"Trade"}, periods(20), "", kCache);
        auto c = manager->addStudy("Moving Sum", source, {"Trade"}, periods(5), "", kCache);
        auto d = manager->addStudy("Moving Sum", a, {"Sum"}, periods(3), "", kCache);
        auto e = manager->addStudy("Moving Sum", b, {"Sum"}, periods(4), "", kCache);
        std::vector<std::shared_ptr<CountingListener>> listeners;
        for (const auto& study : {a, b, c, d, e}) {
            manager->startStudy(study, 0);
            listeners.push_back(std::make_shared<CountingListener>());
            study->addStudyValueListener(listeners.back(), "Sum", 0);
        }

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
        for (const auto& listener : listeners)
            benchmark::DoNotOptimize(listener->last);
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_TreeOfFiveStudies);

} // namespace

// Outside the unnamed namespace, so that the compiler cannot know every listener type there is and turn
// the listener calls into direct ones, which a study's listener calls never are.
namespace handtree {

class HandListener {
public:
    virtual ~HandListener() = default;
    virtual void onValue(double value, double timestamp) = 0;
};
class HandCountingListener : public HandListener {
public:
    double last = 0;
    long count = 0;
    // Not inlined, so that the compiler does not guess the listener's type and inline it behind a check.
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

// A moving sum with its ring of outputs (sum and count) and its listener, by hand.
template <size_t Periods> struct HandSum {
    std::array<double, Periods> window{};
    size_t next = 0;
    double sum = 0;
    int32_t count = 0;
    std::array<HandRow, kCache> sums{};
    std::array<HandRow, kCache> counts{};
    size_t row = 0;
    HandListener* listener = nullptr;

    double add(double value, double t) {
        sum += value - window[next];
        window[next] = value;
        next = next + 1 == Periods ? 0 : next + 1;
        if (count < static_cast<int32_t>(Periods)) ++count;
        sums[row] = HandRow{sum, 0, t, 0};
        counts[row] = HandRow{double(count), 0, t, 0};
        row = (row + 1) % kCache;
        listener->onValue(sum, t);
        return sum;
    }
};

} // namespace handtree

namespace {

using handtree::HandCountingListener;
using handtree::HandSum;

void BM_TreeHandWrittenLoop(benchmark::State& state) {
    std::array<HandCountingListener, 5> owned{};
    auto a = std::make_unique<HandSum<10>>();
    auto b = std::make_unique<HandSum<20>>();
    auto c = std::make_unique<HandSum<5>>();
    auto d = std::make_unique<HandSum<3>>();
    auto e = std::make_unique<HandSum<4>>();
    a->listener = &owned[0];
    b->listener = &owned[1];
    c->listener = &owned[2];
    d->listener = &owned[3];
    e->listener = &owned[4];
    // The loop calls each listener through the member it reads, as a study calls its listener: the
    // compiler must not know what the members point to, or it would inline the calls.
    benchmark::DoNotOptimize(a->listener);
    benchmark::DoNotOptimize(b->listener);
    benchmark::DoNotOptimize(c->listener);
    benchmark::DoNotOptimize(d->listener);
    benchmark::DoNotOptimize(e->listener);
    double price = 100;
    double t = 46024.4;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        price = price > 200 ? 100 : price + 0.25;
        t += 1e-7;
        d->add(a->add(price, t), t);
        e->add(b->add(price, t), t);
        c->add(price, t);
    }
    reportAllocations(state, before);
    for (auto& l : owned)
        benchmark::DoNotOptimize(l.last);
}
BENCHMARK(BM_TreeHandWrittenLoop);

} // namespace
