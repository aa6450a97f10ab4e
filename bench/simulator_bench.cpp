// The simulated exchange: the cost of one quote (bid, ask and trade in turn) in a market with working
// orders that do not trade (half buy limits far below the market, half sell stops far below it, already
// waiting for their trigger), and the cost of one order from placeOrder to the execution at its consumer,
// alone and booked by a real position manager through an order context.
#include "api/orders/AdvancedOrderSimulator.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContextServices.h"
#include "api/orders/OrderSimulatorSP.h"
#include "api/orders/PositionManager.h"
#include "bench/AllocationReport.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "spinterfaces/IContract.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeOrderContext.h"
#include "testing/fakes/FakeOrderTicker.h"
#include "testing/fakes/FakePositionTicker.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Counts what reaches it and keeps nothing.
class CountingConsumer : public korvanesp::IOrderSubmissionSrvcConsumer {
public:
    // Compared before and after the timed loop of the quote benchmark, to show that no working
    // order changed state there.
    int64_t statuses = 0;
    // The fill benchmark expects this to equal its number of orders, summed over all the markets
    // it used.
    int64_t executions = 0;
    void cancelTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>&) override {}
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    void executionDetails(const std::shared_ptr<korvanesp::IContractSpecifier>&,
                          const std::shared_ptr<korvanesp::IExecution>&) override {
        ++executions;
    }
    void notReady() override {}
    void orderStatus(const std::string&, korvanesp::OrderStatuses) override { ++statuses; }
    void preFill(const std::string&, double&, int32_t&) override {}
    void ready() override {}
    void rejectOrder(const std::string&, const std::string&) override {}
    void requestTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>&, bool) override {}
};

// Supports everything and numbers its orders.
class BenchContext : public korvane::OrderContextServices, public std::enable_shared_from_this<BenchContext> {
public:
    // Must be set before newOrder() is called, since each order is given this pointer; Market does
    // so in its constructor.
    std::shared_ptr<korvane::TickerServices> ticker;
    bool isAttributeSupported(int32_t) const override { return true; }
    bool isOrderTypeValueSupported(int32_t) const override { return true; }
    bool isOrderTifValueSupported(int32_t) const override { return true; }
    bool isStopTriggerMethodValueSupported(int32_t) const override { return true; }
    // Ids run "1", "2" and so on, unique within one context only. shared_from_this() requires the
    // context to be owned by a shared_ptr, as it is in Market.
    std::shared_ptr<korvane::Order> newOrder() override {
        auto order = korvane::createOrder();
        order->id(platform::libraryKey, std::to_string(++next_));
        order->OrderContext(platform::libraryKey, shared_from_this());
        order->Ticker(platform::libraryKey, ticker);
        return order;
    }
    void orderPlexCompleted(const std::shared_ptr<korvane::OrderPlex>&) override {}

private:
    int64_t next_ = 0;
};

// Swallows the notifications, so they stop here.
class QuietTicker : public testsupport::FakePositionTicker {
public:
    void notifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
};

// One open market on its own exchange, quoted 99.75 bid and 100.25 ask before any order is placed.
// Replacing the whole object discards the exchange along with the orders it holds.
struct Market {
    std::shared_ptr<testsupport::FakeOrderTicker> ticker = std::make_shared<testsupport::FakeOrderTicker>();
    std::shared_ptr<BenchContext> context = std::make_shared<BenchContext>();
    std::shared_ptr<CountingConsumer> consumer = std::make_shared<CountingConsumer>();
    std::shared_ptr<korvane::AdvancedOrderSimulator> exchange = korvane::createAdvancedOrderSimulator();
    int32_t index = 0;
    // Every quote carries this same time; it does not advance during a run.
    platform::Date now = 46023.4;

    Market() {
        ticker->contract = testsupport::makeOrderContract(0.25, 50);
        context->ticker = ticker;
        // A constant reading, so execution times do not depend on when the benchmark runs.
        exchange->executionClock([] { return korvane::ExecutionClockReading{46023, 36000000}; });
        // The returned index names this market in every later quote, order and the closing call.
        index = exchange->openMarket(consumer, ticker->contract->specifier());
        exchange->processBid(now, index, 99.75);
        exchange->processAsk(now, index, 100.25);
    }
    ~Market() { exchange->closeMarket(index); }

    // The quantity is always 1. Callers pass 0 for a price their order type does not use.
    std::shared_ptr<korvane::Order> order(korvane::OrderActions action, korvane::OrderTypes type, double limit,
                                          double trigger) {
        return testsupport::makeOrder(*context, action, type, 1, limit, trigger);
    }
};

void BM_QuoteThroughTheExchange(benchmark::State& state) {
    platform::ManualLoop loop;
    Market m;
    const auto working = static_cast<int>(state.range(0));
    // With 100 orders the buy limits run from 90 down to 65.5 and the sell stops from 79.75 down
    // to 55.25. The quotes below never go under 99.5, so none of them is reached.
    for (int i = 0; i < working; ++i) {
        if (i % 2 == 0)
            m.exchange->placeOrder(m.order(korvane::ActionBuy, korvane::OrderTypeLimit, 90 - i * 0.25, 0), {}, {},
                                   m.index, true);
        else
            m.exchange->placeOrder(m.order(korvane::ActionSell, korvane::OrderTypeStop, 0, 80 - i * 0.25), {}, {},
                                   m.index, true);
    }
    // Two ticks take every order as far as it goes without a trade: Submitted, or PreSubmitted.
    m.exchange->processBid(m.now, m.index, 99.75);
    m.exchange->processBid(m.now, m.index, 99.75);
    // Taken after the settling quotes, so the status changes they cause are not mistaken for
    // trades.
    const int64_t statusesBefore = m.consumer->statuses;
    // The highest bid, 99.75, stays below the lowest ask, 100, so the market is never crossed.
    const double bids[2] = {99.75, 99.5};
    const double asks[2] = {100.25, 100};
    size_t i = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        switch (i % 3) {
        case 0:
            // i / 3 counts whole rounds, so the price alternates from round to round: i = 0 bids
            // 99.75, i = 3 bids 99.5, i = 6 bids 99.75 again. Each bid after the first therefore
            // differs from the one before it.
            m.exchange->processBid(m.now, m.index, bids[(i / 3) & 1]);
            break;
        case 1:
            m.exchange->processAsk(m.now, m.index, asks[(i / 3) & 1]);
            break;
        default:
            m.exchange->processTrade(m.now, m.index, 100);
            break;
        }
        ++i;
    }
    benchsupport::countAllocations(state, before, "allocs/op");
    state.counters["quotes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Stricter than counting executions: any status change during the loop fails the run.
    if (m.consumer->statuses != statusesBefore) state.SkipWithError("an order traded");
}
// The run with no orders is the baseline; the difference from the run with 100 is the cost of the
// working orders.
BENCHMARK(BM_QuoteThroughTheExchange)->Arg(0)->Arg(100);

// The exchange keeps every order it has taken, so a long run starts afresh every so many orders.
constexpr int64_t OrdersPerExchange = 5000;

void BM_OrderPlacedFilledAndReported(benchmark::State& state) {
    platform::ManualLoop loop;
    auto m = std::make_unique<Market>();
    int64_t n = 0;
    int64_t executions = 0;
    for (auto _ : state) {
        // n is raised first, so the switch comes just before order 5000: the first market takes
        // 4999 orders and later ones up to 5000.
        if (++n % OrdersPerExchange == 0) {
            state.PauseTiming();
            // The count belongs to the old market's consumer and would be lost when the market is
            // replaced.
            executions += m->consumer->executions;
            m = std::make_unique<Market>();
            state.ResumeTiming();
        }
        // n starts at 1, so odd passes buy and even passes sell.
        auto o = m->order(n % 2 ? korvane::ActionBuy : korvane::ActionSell, korvane::OrderTypeMarket, 0, 0);
        m->exchange->placeOrder(o, {}, {}, m->index, true);
        // A single ask after placement has to bring buys and sells alike to execution; the check
        // at the end relies on exactly one execution per order.
        m->exchange->processAsk(m->now, m->index, 100.25);
    }
    // Adds the last market, which the replacement branch never reached.
    executions += m->consumer->executions;
    state.counters["orders/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (executions != state.iterations()) state.SkipWithError("not every order filled");
}
BENCHMARK(BM_OrderPlacedFilledAndReported);

// One order context trading through the built-in simulated broker, its fills booked by the position
// manager: one market order a plex, alternately buying and selling.
struct BookedMarket {
    std::shared_ptr<QuietTicker> ticker = std::make_shared<QuietTicker>();
    std::shared_ptr<korvane::PositionManager> pm = korvane::createPositionManager();
    std::shared_ptr<korvane::OrderSimulatorSP> provider = korvane::createOrderSimulatorSP();
    std::shared_ptr<korvanesp::IOrderSubmitter> submitter;
    std::shared_ptr<korvane::OrderContext> context;
    platform::Date now = 46023.4;

    // The order of the steps matters: the contract is set before the submitter is created from it,
    // and "$default" is added before it is looked up.
    BookedMarket() {
        ticker->base->contract = testsupport::makeOrderContract(0.25, 50);
        pm->OrderContexts()->add("$default");
        pm->Ticker(platform::libraryKey, ticker);
        pm->simulated(platform::libraryKey, true);
        provider->simulator(platform::libraryKey)->executionClock([] {
            return korvane::ExecutionClockReading{46023, 36000000};
        });
        submitter =
            provider->CreateOrderSubmitter(pm, std::dynamic_pointer_cast<korvanesp::IContract>(ticker->base->contract));
        pm->OrderSubmitter(platform::libraryKey, submitter);
        quote(99.75, 100.25);
        context = pm->OrderContexts()->item(platform::Variant("$default"));
    }
    ~BookedMarket() { pm->finish(platform::libraryKey); }

    // Sends the bid and then the ask to each consumer registered on the ticker. With none
    // registered it does nothing.
    void quote(double bid, double ask) {
        for (const auto& c : ticker->tickConsumers) {
            c->Bid(now, bid, 1);
            c->Ask(now, ask, 1);
        }
    }
};

void BM_OrderBookedByAPositionManager(benchmark::State& state) {
    platform::ManualLoop loop;
    auto m = std::make_unique<BookedMarket>();
    // Checked once before timing. Returning here leaves the run marked as failed without entering
    // the loop.
    if (!m->context->isReady()) {
        state.SkipWithError("the simulated broker never became ready");
        return;
    }
    int64_t n = 0;
    for (auto _ : state) {
        if (++n % OrdersPerExchange == 0) {
            state.PauseTiming();
            // The new market is built before the old one is destroyed, and both happen while the
            // clock is paused. The new position starts flat.
            m = std::make_unique<BookedMarket>();
            state.ResumeTiming();
        }
        // Declared inside the loop, so each order starts from 1 again.
        int32_t quantity = 1;
        if (n % 2)
            m->context->Buy(quantity, korvane::EntryOrderTypeMarket, 0, 0, 0, korvane::StopOrderTypeNone, 0, 0, 0,
                            korvane::TargetOrderTypeNone, 0, 0, 0, 0, korvane::TIFDay, korvane::TIFDay,
                            korvane::TIFDay);
        else
            m->context->Sell(quantity, korvane::EntryOrderTypeMarket, 0, 0, 0, korvane::StopOrderTypeNone, 0, 0, 0,
                             korvane::TargetOrderTypeNone, 0, 0, 0, 0, korvane::TIFDay, korvane::TIFDay,
                             korvane::TIFDay);
        // Quotes the unchanged prices after the order, giving the simulator a tick to fill it on.
        m->quote(99.75, 100.25);
    }
    state.counters["orders/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Alternating single orders keep the position within one of flat: a first market goes 1, 0, 1,
    // 0, while a replacement starts on an even n with a sell and goes -1, 0, -1, 0. A missed
    // booking can push it outside. Only the last market is checked.
    if (m->pm->positionSize() < -1 || m->pm->positionSize() > 1) state.SkipWithError("an order was not booked");
}
BENCHMARK(BM_OrderBookedByAPositionManager);

} // namespace
