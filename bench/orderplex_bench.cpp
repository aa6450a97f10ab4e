// An order plex holding a position, revalued by the ticker's bids: the cost inside the plex of one quote
// that moves the profit (profit and maximum or drawdown events to one listener) and of one that leaves it
// where it was.
#include "api/orders/OrderPlex.h"
#include "bench/AllocationReport.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeOrderContext.h"
#include "testing/fakes/FakeOrderSubmitter.h"
#include "testing/fakes/FakeOrderTicker.h"
#include "testing/fakes/FakePositionManager.h"

#include <benchmark/benchmark.h>

namespace {

// Does nothing but count, so the listener adds next to nothing to the cost of a bid.
class CountingListener : public korvane::ProfitListener {
public:
    int64_t events = 0;
    void profitAmount(const korvane::ProfitEvent&) override { ++events; }
};

// Builds a plex holding two at 100.0, with fakes around it. The benchmarks construct it before
// they read the allocation count, so none of this setup is measured.
struct LongPlex {
    std::shared_ptr<testsupport::FakeOrderTicker> ticker = std::make_shared<testsupport::FakeOrderTicker>();
    std::shared_ptr<testsupport::FakePositionManager> pm = std::make_shared<testsupport::FakePositionManager>();
    std::shared_ptr<testsupport::FakeOrderContext> context = std::make_shared<testsupport::FakeOrderContext>();
    std::shared_ptr<testsupport::FakeOrderSubmitter> submitter = std::make_shared<testsupport::FakeOrderSubmitter>();
    std::shared_ptr<CountingListener> listener = std::make_shared<CountingListener>();
    std::shared_ptr<korvane::OrderPlex> plex = korvane::createOrderPlex();

    // The order matters: the plex gets its context, position manager, ticker and submitter before
    // the entry order is created, the entry has its type, quantity and price before execute, and
    // the fill names the entry by its id. The fill is for the full quantity at the limit price.
    LongPlex() {
        ticker->contract = testsupport::makeOrderContract(0.25, 50);
        context->ticker = ticker;
        context->positionManager = pm;
        plex->OrderContext(platform::libraryKey, context);
        plex->key(platform::libraryKey, "P1");
        plex->PositionManager(platform::libraryKey, pm);
        plex->Ticker(platform::libraryKey, ticker);
        plex->OrderSubmitter(platform::libraryKey, submitter);
        auto entry = plex->createEntryOrder(platform::libraryKey);
        entry->orderType(platform::libraryKey, korvane::OrderTypeLimit);
        entry->quantity(2);
        entry->limitPrice(platform::libraryKey, 100.0);
        plex->setBaseline(platform::libraryKey);
        plex->execute(platform::libraryKey);
        pm->fill(entry->id(), 2, 100.0);
        // Added after the fill, so events raised while the position is being set up do not reach
        // the count.
        plex->addProfitListener(listener);
    }
    // The body runs before the members are released, so the plex is finished while its ticker,
    // position manager and submitter still exist.
    ~LongPlex() { plex->finish(platform::libraryKey); }
};

void BM_BidThatMovesTheProfit(benchmark::State& state) {
    LongPlex p;
    korvane::QuoteEvent quotes[2];
    // One price lies a quarter above the 100.0 fill and the other a quarter below, so each bid
    // differs from the one before it and the profit swings between gain and loss.
    quotes[0].price = 100.25;
    quotes[1].price = 99.75;
    size_t i = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        p.plex->bid(quotes[i]);
        // Turns 0 into 1 and 1 into 0, so the two prices alternate without a branch.
        i ^= 1;
    }
    benchsupport::countAllocations(state, before, "allocs/op");
    benchmark::DoNotOptimize(p.listener->events);
}
BENCHMARK(BM_BidThatMovesTheProfit);

void BM_BidThatLeavesTheProfit(benchmark::State& state) {
    LongPlex p;
    korvane::QuoteEvent quote;
    quote.price = 100.5;
    // This bid takes the price from the fill to 100.5 ahead of the count, so the loop measures
    // only repeats of a price the plex has already been given.
    p.plex->bid(quote);
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state)
        p.plex->bid(quote);
    benchsupport::countAllocations(state, before, "allocs/op");
}
BENCHMARK(BM_BidThatLeavesTheProfit);

} // namespace
