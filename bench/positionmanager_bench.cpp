// A position manager holding a long position with several open plex profiles, revalued by the ticker's
// bids: the cost of one bid that moves the session profit (profit events to one listener, the log lines
// to a ticker that drops them) and of one the manager has already seen.
#include "api/orders/PositionManager.h"
#include "bench/AllocationReport.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeOrderSubmitter.h"
#include "testing/fakes/FakePositionTicker.h"

#include <benchmark/benchmark.h>

namespace {

class QuietTicker : public testsupport::FakePositionTicker {
public:
    void notifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
};

class CountingListener : public korvane::ProfitListener {
public:
    int64_t events = 0;
    void profitAmount(const korvane::ProfitEvent&) override { ++events; }
};

struct LongPosition {
    std::shared_ptr<QuietTicker> ticker = std::make_shared<QuietTicker>();
    std::shared_ptr<testsupport::FakeOrderSubmitter> submitter = std::make_shared<testsupport::FakeOrderSubmitter>();
    std::shared_ptr<korvane::PositionManager> pm = korvane::createPositionManager();
    std::shared_ptr<CountingListener> listener = std::make_shared<CountingListener>();

    explicit LongPosition(int profiles) {
        ticker->base->contract = testsupport::makeOrderContract(0.25, 50);
        pm->Ticker(platform::libraryKey, ticker);
        pm->OrderSubmitter(platform::libraryKey, submitter);
        for (int i = 0; i < profiles; ++i) {
            int32_t index =
                pm->addOrderPlexProfile("P" + std::to_string(i), "", korvane::ActionBuy, platform::Currency());
            pm->orderFilled(1, 100.0, index, false);
        }
        pm->addProfitListener(listener);
    }
    ~LongPosition() { pm->finish(platform::libraryKey); }
};

void BM_BidThatMovesTheProfit(benchmark::State& state) {
    LongPosition p(static_cast<int>(state.range(0)));
    korvane::QuoteEvent quotes[2];
    quotes[0].price = 100.25;
    quotes[1].price = 99.75;
    size_t i = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        p.pm->bid(quotes[i]);
        i ^= 1;
    }
    benchsupport::countAllocations(state, before, "allocs/op");
    benchmark::DoNotOptimize(p.listener->events);
}
BENCHMARK(BM_BidThatMovesTheProfit)->Arg(1)->Arg(8);

void BM_BidAlreadySeen(benchmark::State& state) {
    LongPosition p(8);
    korvane::QuoteEvent quote;
    quote.price = 100.5;
    p.pm->bid(quote);
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state)
        p.pm->bid(quote);
    benchsupport::countAllocations(state, before, "allocs/op");
}
BENCHMARK(BM_BidAlreadySeen);

} // namespace
