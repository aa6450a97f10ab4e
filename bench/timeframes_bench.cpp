// A ticker's timeframe on the tick path, and history fed into a timeframe.
// BM_TicksThroughTimeframe: ticks through a Running ticker with one 1-minute timeframe (trade bars) and
// five studies on its bars' closes; items_per_second is ticks per second, allocs_per_tick the heap
// allocations per tick once warm. BM_HistoricalBarsIntoTimeframe: bars a bar provider delivers, fed as
// ticks into a new timeframe's bar study; items_per_second is bars per second.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "bench/AllocationReport.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "runtime/TasksGlobals.h"
#include "runtime/TimerTable.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/StudyTable.h"
#include "studies/framework/tests/TestStudyLibrary.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeBarDataProvider.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Members are destroyed in reverse order, so the ticker goes first and the API root last. The
// benchmarks keep the fake providers here to push ticks and supply bars directly.
struct Setup {
    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<testsupport::FakeRealtimeDataProvider> realtime =
        std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
    std::shared_ptr<testsupport::FakeBarDataProvider> bars = std::make_shared<testsupport::FakeBarDataProvider>("b");
    std::shared_ptr<korvane::Ticker> ticker;
    // The order matters: study libraries and providers are registered before the ticker starts,
    // because the start needs the contract details and the data source. No loop turn follows, so
    // the ticks benchmark checks right after this that the ticker has reached Running.
    Setup() {
        indicore::AddStudyLibrary(indicata::createStudyLib());
        indicore::AddStudyLibrary(std::make_shared<indicore::testing::TestStudyLibrary>());
        root->ServiceProviders()->add(
            std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
        root->ServiceProviders()->add(realtime);
        root->ServiceProviders()->add(bars);
        ticker = root->Tickers()->add(false);
        ticker->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
    }
    // The ticker is stopped while its readers still exist; only then does the fake let go of them.
    ~Setup() {
        ticker->StopTicker();
        realtime->readers.clear();
    }
};

void BM_TicksThroughTimeframe(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        // Setup lives in an inner block, so that it is torn down while the loop still exists and
        // before the thread's services are reset.
        Setup s;
        if (s.ticker->State() != korvane::TickerStateRunning) {
            state.SkipWithError("ticker not running");
            return;
        }
        // The last argument, 0, asks for no historical bars; the other benchmark passes its bar
        // count there.
        auto tf = s.ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0);
        loop.advance(2); // live from here
        auto manager = s.ticker->studyManager();
        auto barStudy = std::dynamic_pointer_cast<indicore::Study>(tf->tradeStudy());
        // All five sums take the Close value of the same bar study, so a trade that changes the
        // bar can reach each of them.
        for (int p : {5, 10, 20, 50, 100}) {
            auto sum = manager->addStudy("Moving Sum", barStudy, {"Close"}, indicore::testing::periods(p), "", 256);
            manager->startStudy(sum, 0);
        }
        // The newest reader is the one the ticker's start created. This is a plain reference,
        // valid until Setup's destructor clears the list.
        auto& reader = *s.realtime->readers.back();
        platform::Date t = 46023.5;
        int32_t volume = 0;
        int64_t i = 0;
        const auto push = [&] {
            // The step is 0.01728 s, so a one-minute bar lasts about 3,472 pushes.
            t = t.days + 2e-7; // about 58 ticks a second of market time: a new bar every few thousand ticks
            // Uses i before the switch increments it. Trades fall where i % 4 is 2, so their
            // prices climb from 4500.50 to 4509.50 in whole points and then start again.
            const double price = 4500 + 0.25 * static_cast<double>(i % 40);
            switch (i++ % 4) {
            case 0:
                reader.pushBid(t, price - 0.25, 10);
                break;
            case 1:
                reader.pushAsk(t, price, 12);
                break;
            case 2:
                reader.pushTrade(t, price, 1);
                break;
            default:
                // The volume pushed is a running total, raised by one a round to match the single
                // trade of size 1.
                reader.pushVolume(t, ++volume);
                break;
            }
        };
        // 200,000 pushes cover 57.6 minutes of market time, so the bar changes over 57 times or
        // more before counting starts.
        for (int k = 0; k < 200000; ++k)
            push(); // warm: caches full, bars turned over
        // Read after the warm-up, so that allocations made while filling up are not charged to the
        // measured ticks.
        const int64_t before = testsupport::allocationCount();
        for (auto _ : state)
            push();
        benchsupport::countAllocations(state, before, "allocs_per_tick");
        state.counters["bars"] = tf->tradeBars()->count();
        state.SetItemsProcessed(state.iterations());
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_TicksThroughTimeframe);

void BM_HistoricalBarsIntoTimeframe(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        Setup s;
        const int32_t n = static_cast<int32_t>(state.range(0));
        // Builds n bars a minute apart, 1/1440 of a day each; 5,000 of them cover about 3.5 days.
        // Opens run from 4500 to 4504, and the close lies 0.5 above or below the open, so it stays
        // within the high and low, which are 1 away.
        for (int32_t k = 0; k < n; ++k) {
            korvanesp::BarData b;
            b.timestamp = platform::Date(46000.0 + k / 1440.0);
            const double o = 4500 + 0.25 * (k % 17);
            b.openValue = o;
            b.highValue = o + 1;
            b.lowValue = o - 1;
            b.closeValue = o + (k % 2 ? 0.5 : -0.5);
            b.volume = 100 + k % 50;
            b.tickVolume = 20;
            s.bars->bars.push_back(b);
        }
        int32_t length = 0;
        for (auto _ : state) {
            // A new length each time: the same arguments would return the timeframe already loaded.
            auto tf = s.ticker->Timeframes()->add(++length, velmora::TimePeriodMinutes, "", n);
            // Delivery needs the virtual clock to move, so the loop is advanced until the
            // timeframe reports its history loaded; nothing else ends this wait.
            while (!tf->historicDataLoaded())
                loop.advance(1);
            benchmark::DoNotOptimize(tf->tradeBars()->count());
            // Removal is not timed. It also keeps finished timeframes from piling up on the ticker
            // and slowing later iterations.
            state.PauseTiming();
            s.ticker->Timeframes()->remove(tf->key());
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * n);
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_HistoricalBarsIntoTimeframe)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
