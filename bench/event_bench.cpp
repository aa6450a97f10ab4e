// Raising an event with 4 handlers and notifying a list of 4 listeners: the cost per raise, and the
// allocations per raise (expected 0).
#include "platform/Event.h"
#include "platform/ListenerList.h"

#include "bench/AllocationReport.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Measures one raise of a four-handler event against one notify over a list of four listeners.
// Everything is connected or added before the allocation counter is read, so that set-up stays out
// of the per-raise count, and a new value is passed on each iteration. DoNotOptimize on a total
// keeps the handlers' sums from being optimised away.
struct Listener {
    virtual ~Listener() = default;
    virtual void valueChanged(int value) = 0;
};

struct Summer : Listener {
    void valueChanged(int value) override { total += value; }
    long total = 0;
};

void EventRaise4Handlers(benchmark::State& state) {
    platform::Event<int> e;
    long total = 0;
    // Declared after e and total, so the connections are destroyed before the event and the sum
    // that their handlers capture by reference.
    platform::Connection c[4] = {e.connect([&](int v) { total += v; }), e.connect([&](int v) { total -= v; }),
                                 e.connect([&](int v) { total += 2 * v; }), e.connect([&](int v) { total ^= v; })};
    int value = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        e(++value);
        benchmark::DoNotOptimize(total);
    }
    benchsupport::countAllocations(state, before, "allocs/raise");
}
BENCHMARK(EventRaise4Handlers);

void ListenerListNotify4Listeners(benchmark::State& state) {
    platform::ListenerList<Listener> list;
    // Owned here as well as handed to the list, so that a listener's total can be read after each
    // notify.
    std::shared_ptr<Summer> listeners[4];
    for (auto& l : listeners) {
        l = std::make_shared<Summer>();
        list.add(l);
    }
    int value = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        ++value;
        list.notify([value](Listener& l) { l.valueChanged(value); });
        benchmark::DoNotOptimize(listeners[0]->total);
    }
    benchsupport::countAllocations(state, before, "allocs/raise");
}
BENCHMARK(ListenerListNotify4Listeners);

} // namespace
