// Ticks through a Running ticker: a scripted reader pushes bids, asks, trades and volumes into the ticker,
// which passes each to its quote listeners (4 or 16) and its input study, where one study (a moving sum
// of trades) listens. Every ticker also has its two position managers among its quote listeners and, as
// tick consumers, their submitters on the built-in simulator, trading or not; they are measured too.
// items_per_second is ticks per second; allocs_per_tick counts heap allocations per tick once warm.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "bench/AllocationReport.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "runtime/TasksGlobals.h"
#include "runtime/TimerTable.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/StudyTable.h"
#include "studies/framework/StudyValueListener.h"
#include "studies/framework/tests/TestStudyLibrary.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

class CountingQuoteListener : public korvane::QuoteListener {
public:
    void ask(const korvane::QuoteEvent& ev) override { sum += ev.price; }
    void bid(const korvane::QuoteEvent& ev) override { sum += ev.price; }
    void trade(const korvane::QuoteEvent& ev) override { sum += ev.price; }
    void volume(const korvane::QuoteEvent& ev) override { sum += ev.size; }
    double sum = 0;
};

class CountingValueListener : public indicore::StudyValueListener {
public:
    void notify(indicore::StudyValueEvent& ev) override {
        last = platform::CDbl(ev.value);
        ++count;
    }
    double last = 0;
    long count = 0;
};

// The provider's side of one tick.
struct ScriptedTick {
    char kind; // 'B', 'A', 'T', 'V'
    double price;
    int32_t size;
};

std::vector<ScriptedTick> script() {
    std::vector<ScriptedTick> ticks;
    int32_t volume = 0;
    for (int i = 0; i < 1024; ++i) {
        const double mid = 4500 + 0.25 * (i % 40);
        ticks.push_back({'B', mid - 0.25, 10 + i % 7});
        ticks.push_back({'A', mid, 12 + i % 5});
        const int32_t size = 1 + i % 3;
        ticks.push_back({'T', i % 2 ? mid : mid - 0.25, size});
        volume += size;
        ticks.push_back({'V', 0, volume});
    }
    return ticks;
}

void BM_TicksThroughRunningTicker(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        indicore::AddStudyLibrary(std::make_shared<indicore::testing::TestStudyLibrary>());
        auto root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(
            std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
        auto realtime = std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
        root->ServiceProviders()->add(realtime);
        auto ticker = root->Tickers()->add(false);
        ticker->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
        if (ticker->State() != korvane::TickerStateRunning) {
            state.SkipWithError("ticker not running");
            return;
        }
        auto& reader = *realtime->readers.back();

        std::vector<std::shared_ptr<CountingQuoteListener>> listeners;
        for (int64_t i = 0; i < state.range(0); ++i) {
            listeners.push_back(std::make_shared<CountingQuoteListener>());
            ticker->addQuoteListener(listeners.back());
        }
        auto manager = ticker->studyManager();
        auto sum =
            manager->addStudy("Moving Sum", ticker->inputStudy(), {"Trade"}, indicore::testing::periods(10), "", 256);
        manager->startStudy(sum, 0);
        auto valueListener = std::make_shared<CountingValueListener>();
        sum->addStudyValueListener(valueListener, "Sum", 0);

        const auto ticks = script();
        platform::Date t = 46023.5;
        size_t next = 0;
        const auto push = [&] {
            const ScriptedTick& k = ticks[next];
            next = next + 1 == ticks.size() ? 0 : next + 1;
            t = t.days + 1e-8;
            switch (k.kind) {
            case 'B':
                reader.pushBid(t, k.price, k.size);
                break;
            case 'A':
                reader.pushAsk(t, k.price, k.size);
                break;
            case 'T':
                reader.pushTrade(t, k.price, k.size);
                break;
            default:
                reader.pushVolume(t, k.size);
                break;
            }
        };
        for (size_t i = 0; i < 2 * ticks.size(); ++i)
            push(); // warm up: caches full, strings at their size
        const int64_t before = testsupport::allocationCount();
        for (auto _ : state)
            push();
        benchsupport::countAllocations(state, before, "allocs_per_tick");
        state.SetItemsProcessed(state.iterations());
        benchmark::DoNotOptimize(listeners.front()->sum);
        benchmark::DoNotOptimize(valueListener->last);
        ticker->StopTicker();
        realtime->readers.clear();
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_TicksThroughRunningTicker)->Arg(4)->Arg(16);

} // namespace
