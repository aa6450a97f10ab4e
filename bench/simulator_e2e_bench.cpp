// Orders through the whole road on the library's own simulated broker: a plex of a market buy and a
// limit sell target at the bid, placed through a running ticker's "$default" order context. The next ask
// of the scripted reader fills the entry at the ask, which releases the target, and the target fills at
// the bid in the same tick; each execution is booked by the position manager, which goes long and back to
// flat. items_per_second is orders per second (two a plex); allocs_per_order counts heap allocations per
// order.
//
// Every order stays with the session (its plex, its execution, its profile), as in a trading day, so the
// run is bounded: the iterations are fixed rather than timed.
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

namespace {

using namespace korvane;

// Long 1 at market, out at a limit of the bid.
std::shared_ptr<OrderPlex> roundTrip(OrderContext& context, double bid) {
    int32_t quantity = 1;
    return context.CreateBuyOrderPlex(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0,
                                      TargetOrderTypeLimit, bid, 0, 0);
}

void BM_OrdersFilledAndBooked(benchmark::State& state) {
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
        reader.pushBid(t, 4500.00, 10);
        reader.pushAsk(t, 4500.25, 10);
        auto context = ticker->defaultOrderContext();
        auto pm = ticker->PositionManager();
        if (ticker->State() != TickerStateRunning || !context->isReady()) {
            state.SkipWithError("no simulated market");
            return;
        }

        int64_t orders = 0;
        const auto trade = [&] {
            t = t.days + 1e-8;
            context->executeOrderPlex(roundTrip(*context, 4500.00));
            reader.pushAsk(t, 4500.25, 10); // entry filled at the ask, then the target at the bid
            orders += 2;
        };
        for (int i = 0; i < 100; ++i)
            trade(); // warm up
        const int64_t before = testsupport::allocationCount();
        const int64_t first = orders;
        for (auto _ : state)
            trade();
        const double placed = double(orders - first);
        state.counters["allocs_per_order"] =
            benchmark::Counter(double(testsupport::allocationCount() - before) / placed);
        state.SetItemsProcessed(static_cast<int64_t>(placed));
        if (pm->positionSize() != 0 || ticker->Executions()->Count() != orders)
            state.SkipWithError("an order was not filled and booked");
        benchmark::DoNotOptimize(pm->profit());
        ticker->StopTicker();
        realtime->readers.clear();
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_OrdersFilledAndBooked)->Iterations(10000)->Unit(benchmark::kMicrosecond);

} // namespace
