// What a long back-test keeps: brackets (a market buy entry with a sell stop and a sell limit target, as
// one order plex) through a running ticker's "$default" order context on the library's own simulated
// broker, each driven to its end by quotes: the ask fills the entry, then either the bid reaches the
// target or a trade triggers the stop and the bid fills it, one of each in turn; the next tick completes
// the partner's cancellation. What stays is what the session keeps of a finished bracket: its plex, its
// three orders, its two executions and the position manager's records of them.
//
// bytes_per_bracket is what the heap holds more after the brackets than before, per bracket: bytes in
// the blocks from the global operator new not yet freed (as the allocator sized them), so it is exact and
// the same from run to run. rss_per_bracket is the growth of the resident set, per bracket, which also
// counts what the allocator keeps around those blocks. One iteration: each argument is a number of
// brackets.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/Executions.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>

namespace {

using namespace korvane;

int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0;
    int64_t resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

void BM_FinishedBracketsRetained(benchmark::State& state) {
    const int64_t brackets = state.range(0);
    platform::ManualLoop loop;
    {
        auto root = createKorvaneAPI();
        root->ServiceProviders()->add(
            std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
        auto realtime = std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
        root->ServiceProviders()->add(realtime);
        auto ticker = root->Tickers()->add(false); // simulated orders: the registry adds its simulator
        ticker->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
        auto& reader = *realtime->readers.back();
        platform::Date t = 46023.5;
        constexpr double Bid = 4500.00, Ask = 4500.25, Stop = 4499.00, Target = 4501.00;
        reader.pushBid(t, Bid, 10);
        reader.pushAsk(t, Ask, 10);
        auto context = ticker->defaultOrderContext();
        auto pm = ticker->PositionManager();
        if (ticker->State() != TickerStateRunning || !context->isReady()) {
            state.SkipWithError("no simulated market");
            return;
        }

        int64_t done = 0;
        int64_t closed = 0;
        const auto tick = [&](char kind, double price) {
            t = t.days + 1e-8;
            if (kind == 'B')
                reader.pushBid(t, price, 10);
            else if (kind == 'A')
                reader.pushAsk(t, price, 10);
            else
                reader.pushTrade(t, price, 1);
        };
        const auto bracket = [&] {
            int32_t quantity = 1;
            auto plex = context->CreateBuyOrderPlex(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop, Stop, 0,
                                                    0, TargetOrderTypeLimit, Target, 0, 0);
            context->executeOrderPlex(plex);
            tick('A', Ask); // the entry fills at the ask
            if (done % 2 == 0) {
                tick('B', Target); // the target sells at the bid; the stop is cancelling
            } else {
                tick('B', Bid);         // the stop is presubmitted
                tick('T', Stop);        // and triggered
                tick('B', Stop - 0.25); // the stop sells at the bid; the target is cancelling
            }
            tick('A', Ask); // the partner's cancellation completes
            tick('B', Bid);
            if (plex->State() == OrderPlexStateClosed) ++closed;
            ++done;
        };
        for (int i = 0; i < 100; ++i)
            bracket(); // warm up: every collection has grown past its first steps
        ::malloc_trim(0);
        const int64_t bytesBefore = testsupport::bytesAllocated();
        const int64_t rssBefore = residentBytes();
        for (auto _ : state)
            for (int64_t i = 0; i < brackets; ++i)
                bracket();
        ::malloc_trim(0);
        const double n = double(brackets) * double(state.iterations());
        state.counters["bytes_per_bracket"] =
            benchmark::Counter(double(testsupport::bytesAllocated() - bytesBefore) / n);
        state.counters["rss_per_bracket"] = benchmark::Counter(double(residentBytes() - rssBefore) / n);
        state.SetItemsProcessed(static_cast<int64_t>(n));
        if (closed != done || pm->positionSize() != 0 || ticker->Executions()->Count() != 2 * done)
            state.SkipWithError("a bracket did not finish");
        ticker->StopTicker();
        realtime->readers.clear();
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_FinishedBracketsRetained)->Arg(3000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
