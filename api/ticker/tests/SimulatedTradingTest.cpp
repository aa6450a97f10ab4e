// A whole trade without a broker: a ticker fed by a scripted real-time provider trades on the library's own
// simulated broker, which the registry adds for it. A bracket placed through the ticker's order context is
// filled by the ticks, and the position manager books the fills into the position and its profit; a
// replayed file drives the same road on recorded prices and times.
#include "api/common/EnumTexts.h"
#include "api/orders/Executions.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexErrors.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/tests/TickerFixture.h"
#include "api/workspace/WorkSpace.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/ScriptedTickfileProvider.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tickertest {
namespace {

class SimulatedTradingTest : public TickerTest {
protected:
    SimulatedTradingTest() {
        // No role-4 provider: the registry brings in its own simulator.
        root->ServiceProviders()->remove(simulator);
    }

    // Every status report of the plex's three orders, in the order they came, as "entry Filled".
    void watch(const std::shared_ptr<OrderPlex>& plex) {
        const std::pair<const char*, std::shared_ptr<Order>> orders[] = {
            {"entry", plex->entryOrder()}, {"stop", plex->stoporder()}, {"target", plex->targetOrder()}};
        for (const auto& [role, order] : orders) {
            watched.push_back(order->StatusChanged.connect([this, role = std::string(role), o = order.get()] {
                reports.push_back(role + " " + OrderStatusToString(o->status()));
            }));
        }
    }

    // The ticks of a script: 'B' bid, 'A' ask, 'T' trade.
    void push(char kind, double price) {
        switch (kind) {
        case 'B':
            reader().pushBid(t0, price, 10);
            break;
        case 'A':
            reader().pushAsk(t0, price, 10);
            break;
        default:
            reader().pushTrade(t0, price, 1);
            break;
        }
    }
    struct Step {
        char kind;
        double price;
        std::vector<std::string> reports;
        int32_t position;
    };
    void play(std::initializer_list<Step> script, const std::shared_ptr<korvane::PositionManager>& pm) {
        for (const Step& step : script) {
            SCOPED_TRACE(std::string(1, step.kind) + " " + num(step.price));
            reports.clear();
            push(step.kind, step.price);
            EXPECT_EQ(reports, step.reports);
            EXPECT_EQ(pm->positionSize(), step.position);
        }
    }

    std::vector<std::string> reports;
    std::vector<platform::Connection> watched;
};

TEST_F(SimulatedTradingTest, ABracketIsFilledByTheTicksAndBookedByThePositionManager) {
    auto t = running();
    auto pm = t->PositionManager();
    int readies = 0;
    auto ready = pm->ProviderReady.connect([&] { ++readies; });

    // The simulated market is ready once it has seen a bid and an ask.
    reader().pushBid(t0, 100.00, 10);
    EXPECT_EQ(readies, 0);
    reader().pushAsk(t0, 100.25, 10);
    EXPECT_EQ(readies, 1);
    ASSERT_TRUE(t->defaultOrderContext()->isReady());

    // Buy 2 at market, a sell stop at 99.50 and a sell limit target at 101.00.
    int32_t quantity = 2;
    auto plex = t->defaultOrderContext()->CreateBuyOrderPlex(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop,
                                                             99.50, 0, 0, TargetOrderTypeLimit, 101.00, 0, 0);
    watch(plex);
    ASSERT_TRUE(t->defaultOrderContext()->executeOrderPlex(plex));
    EXPECT_EQ(reports,
              (std::vector<std::string>{"entry Pending Submit", "stop Pending Submit", "target Pending Submit"}));

    // Tick size 0.25 and multiplier 50: a tick is worth 12.5. Long 2 from 100.50, the position is valued
    // at the bid while it is open, and at the end the two fills alone count:
    //   2 x (99.25 - 100.50) / 0.25 ticks x 12.5 = -125.
    struct ValuedStep {
        char kind; // 'B', 'A', 'T'
        double price;
        std::vector<std::string> reports;
        int32_t position;
        double profit;
    };
    const ValuedStep script[] = {
        {'A', 100.50, {"entry Submitted", "entry Filled", "target Submitted"}, 2, -50}, // filled at the ask
        {'B', 100.25, {"stop Presubmitted"}, 2, -25},
        {'T', 99.50, {"stop Submitted"}, 2, -100}, // at the trigger; a long position follows the trade down
        {'B', 99.25, {"stop Filled", "target Cancelling"}, 0, -125}, // the stop sells at the bid
        {'A', 99.50, {"target Cancelled"}, 0, -125},                 // its partner goes on the next tick
    };
    for (const ValuedStep& step : script) {
        SCOPED_TRACE(std::string(1, step.kind) + " " + num(step.price));
        reports.clear();
        switch (step.kind) {
        case 'B':
            reader().pushBid(t0, step.price, 10);
            break;
        case 'A':
            reader().pushAsk(t0, step.price, 10);
            break;
        default:
            reader().pushTrade(t0, step.price, 1);
            break;
        }
        EXPECT_EQ(reports, step.reports);
        EXPECT_EQ(pm->positionSize(), step.position);
        EXPECT_EQ(pm->profit().toDouble(), step.profit);
    }
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
    EXPECT_EQ(plex->entryOrder()->averagePrice(), 100.50);
    EXPECT_EQ(plex->stoporder()->averagePrice(), 99.25);
    EXPECT_EQ(pm->profit().toDouble(), -125);
    EXPECT_EQ(pm->profitLastTrade().toDouble(), -125);
    // Both fills are the ticker's executions and the workspace's; none is the dummy side's.
    EXPECT_EQ(t->Executions()->Count(), 2);
    EXPECT_EQ(root->defaultWorkSpace()->Executions()->Count(), 2);
    EXPECT_EQ(t->dummyExecutions()->Count(), 0);
    EXPECT_EQ(t->dummyPositionManager()->positionSize(), 0);
}

// Every member a client can read of an order, as text.
std::vector<std::string> describe(const Order& o) {
    auto ptr = [](const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); };
    return {"action " + num(o.action()),
            "allOrNone " + num(o.allOrNone()),
            "averagePrice " + num(o.averagePrice()),
            "blockOrder " + num(o.blockOrder()),
            "brokerId " + o.brokerId(),
            "Contract " + ptr(o.Contract().get()),
            "displaySize " + num(o.displaySize()),
            "discretionaryAmount " + num(o.discretionaryAmount()),
            "dummy " + num(o.dummy()),
            "eTradeOnly " + num(o.eTradeOnly()),
            "fillTime " + num(o.fillTime().days),
            "firmQuoteOnly " + num(o.firmQuoteOnly()),
            "goodAfterTime " + num(o.goodAfterTime().days) + " " + o.goodAfterTimeTZ(),
            "goodTillDate " + num(o.goodTillDate().days) + " " + o.goodTillDateTZ(),
            "hidden " + num(o.hidden()),
            "id " + o.id(),
            "ignoreRegularTradingHours " + num(o.ignoreRegularTradingHours()),
            "isDirty " + num(o.isDirty()),
            "isModifiable " + num(o.isModifiable()),
            "lastFillPrice " + num(o.lastFillPrice()),
            "limitPrice " + num(o.limitPrice()),
            "minimumQuantity " + num(o.minimumQuantity()),
            "NbboPriceCap " + num(o.NbboPriceCap()),
            "OrderContext " + ptr(o.OrderContext().get()),
            "orderType " + num(o.orderType()),
            "origin " + num(o.origin()),
            "originatorRef " + o.originatorRef(),
            "overrideConstraints " + num(o.overrideConstraints()),
            "percentOffset " + num(o.percentOffset()),
            "quantity " + num(o.quantity()) + " " + num(o.quantityFilled()) + " " + num(o.quantityRemaining()),
            "regularTradingHoursOnly " + num(o.regularTradingHoursOnly()),
            "settlingFirm " + o.settlingFirm(),
            "simulated " + num(o.simulated()),
            "status " + num(o.status()),
            "StopTriggerMethod " + num(o.StopTriggerMethod()),
            "SweepToFill " + num(o.SweepToFill()),
            "Ticker " + ptr(o.Ticker().get()),
            "timeInForce " + num(o.timeInForce()),
            "triggerPrice " + num(o.triggerPrice())};
}

// Every member a client can read of a plex and of its orders, the orders' identities included.
std::vector<std::string> describe(const OrderPlex& p) {
    auto ptr = [](const void* x) { return std::to_string(reinterpret_cast<uintptr_t>(x)); };
    std::vector<std::string> lines = {"closedOut " + num(p.closedOut()),
                                      "Contract " + ptr(p.Contract().get()),
                                      "creationTime " + num(p.creationTime().days),
                                      "Description " + p.Description(),
                                      "isDirty " + num(p.isDirty()),
                                      "dummy " + num(p.dummy()),
                                      "entryReason " + p.entryReason(),
                                      "indexApplication " + num(p.indexApplication()),
                                      "key " + p.key(),
                                      "longPosition " + num(p.longPosition()),
                                      "pendingSize " + num(p.pendingSize()),
                                      "risk " + num(p.risk().toDouble()),
                                      "simulated " + num(p.simulated()),
                                      "size " + num(p.size()),
                                      "State " + num(p.State()),
                                      "stopReason " + p.stopReason(),
                                      "targetReason " + p.targetReason(),
                                      "Ticker " + ptr(p.Ticker().get()),
                                      "entry " + ptr(p.entryOrder().get()),
                                      "stop " + ptr(p.stoporder().get()),
                                      "target " + ptr(p.targetOrder().get()),
                                      "closeout " + ptr(p.closeoutOrder().get()),
                                      "numberOfOrders " + num(p.numberOfOrders())};
    for (int32_t i = 1; i <= p.numberOfOrders(); ++i) {
        const auto order = p.Order(i);
        lines.push_back("Order " + num(i) + " " + ptr(order.get()));
        for (const std::string& line : describe(*order))
            lines.push_back("  " + line);
    }
    return lines;
}

// Keeps the plex it hears of, and what the plex answered at the moment it completed.
class CompletionKeeper : public velmora::ChangeListener {
public:
    void Change(const velmora::ChangeEvent& ev) override {
        heard.push_back(ev.changeType);
        if (ev.changeType != OrderPlexCompleted) return;
        plex = std::dynamic_pointer_cast<OrderPlex>(ev.source);
        atCompletion = describe(*plex);
    }
    std::vector<int32_t> heard;
    std::shared_ptr<OrderPlex> plex;
    std::vector<std::string> atCompletion;
};

// A finished bracket lets go of what only a working one needs; whoever holds it, or any of its orders,
// still has the same objects, answering every member as they did when the bracket completed, through
// later ticks and late calls, and after the ticker's stop only lets go of the neighbours.
// A stopped ticker still answers for its position manager, the manager's contexts and their plexes, with
// the figures they ended with, until the ticker itself is let go.
TEST_F(SimulatedTradingTest, AStoppedTickerKeepsItsPositionManagerWithItsFinalFigures) {
    auto t = running();
    push('B', 100.00);
    push('A', 100.25);
    int32_t quantity = 2;
    auto plex = t->defaultOrderContext()->CreateBuyOrderPlex(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop,
                                                             99.50, 0, 0, TargetOrderTypeLimit, 101.00, 0, 0);
    ASSERT_TRUE(t->defaultOrderContext()->executeOrderPlex(plex));
    plex.reset();
    push('A', 100.25); // the entry fills at the ask
    push('B', 101.00); // the target sells at 101: 2 x 3 ticks x 12.5
    push('A', 100.25); // the stop's cancel completes
    ASSERT_EQ(t->PositionManager()->profit().toDouble(), 75);

    t->StopTicker();
    ASSERT_EQ(t->State(), TickerStateStopped);
    const auto pm = t->PositionManager();
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(pm->profit().toDouble(), 75);
    EXPECT_EQ(pm->positionSize(), 0);
    ASSERT_NE(t->dummyPositionManager(), nullptr);
    const auto context = pm->OrderContexts()->item(platform::Variant("$default"));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context, t->defaultOrderContext());
    ASSERT_EQ(context->closedOrderPlexes()->Count(), 1);
    const auto closed = context->closedOrderPlexes()->item(platform::Variant(int32_t{1}));
    EXPECT_EQ(closed->State(), OrderPlexStateClosed);
    EXPECT_EQ(closed->entryOrder()->averagePrice(), 100.25);
    EXPECT_EQ(closed->targetOrder()->averagePrice(), 101.00);
}

TEST_F(SimulatedTradingTest, AFinishedBracketAnswersAsWhenItCompletedWhoeverHoldsIt) {
    auto t = running();
    reader().pushBid(t0, 100.00, 10);
    reader().pushAsk(t0, 100.25, 10);
    auto context = t->defaultOrderContext();
    ASSERT_TRUE(context->isReady());
    int32_t quantity = 2;
    auto plex = context->CreateBuyOrderPlex(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop, 99.50, 0, 0,
                                            TargetOrderTypeLimit, 101.00, 0, 0);
    plex->Description("two lots");
    plex->entryReason("breakout");
    plex->stopReason("below the range");
    auto keeper = std::make_shared<CompletionKeeper>();
    plex->addChangeListener(keeper);
    const OrderPlex* identity = plex.get();
    const std::shared_ptr<Order> orders[] = {plex->entryOrder(), plex->stoporder(), plex->targetOrder()};
    ASSERT_TRUE(context->executeOrderPlex(plex));
    plex.reset(); // from here on only the listener, the collections and the order holders keep it

    push('A', 100.25); // the entry fills
    push('B', 101.00); // the target fills, the stop is cancelling
    push('A', 100.25); // the stop's cancel completes
    ASSERT_TRUE(keeper->plex);
    EXPECT_EQ(keeper->plex.get(), identity);
    const OrderPlex& kept = *keeper->plex;
    ASSERT_EQ(kept.State(), OrderPlexStateClosed);
    EXPECT_EQ(kept.Description(), "two lots");
    EXPECT_EQ(kept.entryOrder(), orders[0]);
    EXPECT_EQ(kept.stoporder(), orders[1]);
    EXPECT_EQ(kept.targetOrder(), orders[2]);
    EXPECT_EQ(kept.Order(3), orders[2]);
    EXPECT_EQ(orders[2]->status(), OrderStatusFilled);
    EXPECT_EQ(orders[1]->status(), OrderStatusCancelled);
    EXPECT_EQ(describe(kept), keeper->atCompletion);

    for (char kind : {'B', 'A', 'T', 'B'})
        push(kind, kind == 'T' ? 99.50 : 99.25);
    EXPECT_EQ(describe(kept), keeper->atCompletion) << "later ticks";

    // Late calls: refused as on any closed plex, or taken without a change to what it answers.
    using orderplexerrors::ActionNotAllowedInState;
    using testsupport::expectError;
    expectError([&] { keeper->plex->newStopPrice(99.0); }, ActionNotAllowedInState, {},
                "Action not allowed in state " + num(OrderPlexStateClosed));
    expectError([&] { keeper->plex->newQuantity(3); }, ActionNotAllowedInState);
    expectError([&] { orders[1]->quantity(5); }, platform::errors::InvalidState, "Korvane25.Order",
                "This attribute is not currently modifiable");
    EXPECT_EQ(describe(kept), keeper->atCompletion) << "late calls refused";
    EXPECT_EQ(describe(*orders[0]), describe(*kept.entryOrder()));
    // Taking back the changes leaves the plex and its orders clean, and nothing else different.
    keeper->plex->cancelChanges();
    std::vector<std::string> clean = keeper->atCompletion;
    for (std::string& line : clean)
        for (const std::string dirty : {"isDirty ", "  isDirty "})
            if (line.rfind(dirty, 0) == 0) line = dirty + "0";
    EXPECT_EQ(describe(kept), clean) << "changes cancelled";

    // The ticker's stop finishes the plex: its neighbours go, nothing else.
    t->StopTicker();
    std::vector<std::string> expected = clean;
    for (std::string& line : expected)
        for (const std::string neighbour : {"Ticker ", "  Ticker ", "  Contract ", "  OrderContext "})
            if (line.rfind(neighbour, 0) == 0) line = neighbour + "0";
    EXPECT_EQ(describe(kept), expected) << "finished";
    const auto heardBefore = keeper->heard.size();
    auto late = std::make_shared<CompletionKeeper>();
    keeper->plex->addChangeListener(late);
    EXPECT_EQ(late->heard, (std::vector<int32_t>{OrderPlexCreated}));
    EXPECT_EQ(keeper->heard.size(), heardBefore);
    // The plex holds its listeners, and this one holds the plex.
    keeper->plex->removeChangeListener(late);
    keeper->plex->removeChangeListener(keeper);
    keeper->plex.reset();
}

// A protective stop at the bid is a stop order: it waits for the bid to come down to it, where a trade
// through it does not move it, and sells at the bid then.
TEST_F(SimulatedTradingTest, AStopAtTheBidWaitsForTheBidToReachIt) {
    auto t = running();
    auto pm = t->PositionManager();
    reader().pushBid(t0, 100.00, 10);
    reader().pushAsk(t0, 100.25, 10);
    int32_t quantity = 2;
    // Two ticks under the bid: 99.50.
    auto plex = t->defaultOrderContext()->CreateBuyOrderPlex(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeBid,
                                                             0, -2, 0, TargetOrderTypeNone, 0, 0, 0);
    ASSERT_EQ(plex->stoporder()->orderType(), OrderTypeStop);
    ASSERT_EQ(plex->stoporder()->triggerPrice(), 99.50);
    const std::pair<const char*, std::shared_ptr<Order>> orders[] = {{"entry", plex->entryOrder()},
                                                                     {"stop", plex->stoporder()}};
    for (const auto& [role, order] : orders)
        watched.push_back(order->StatusChanged.connect([this, role = std::string(role), o = order.get()] {
            reports.push_back(role + " " + OrderStatusToString(o->status()));
        }));
    ASSERT_TRUE(t->defaultOrderContext()->executeOrderPlex(plex));
    EXPECT_EQ(reports, (std::vector<std::string>{"entry Pending Submit", "stop Pending Submit"}));
    play(
        {
            {'A', 100.50, {"entry Submitted", "entry Filled"}, 2},
            {'B', 100.25, {"stop Presubmitted"}, 2},
            {'T', 99.25, {}, 2}, // a trade through the trigger
            {'B', 99.75, {}, 2},
            {'B', 99.50, {"stop Submitted"}, 2},
            {'A', 99.75, {"stop Filled"}, 0},
        },
        pm);
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
    EXPECT_EQ(plex->stoporder()->averagePrice(), 99.50);
    // 2 x 4 ticks of 12.5 lost.
    EXPECT_EQ(pm->profit().toDouble(), -100);
}

// A bracket whose stop and target are priced from the entry fill: the simulated broker takes the entry
// alone, and the stop and the target as ordinary orders once the entry has filled.
TEST_F(SimulatedTradingTest, AnAutomaticBracketIsPricedAndPlacedWhenTheEntryFills) {
    auto t = running();
    auto pm = t->PositionManager();
    reader().pushBid(t0, 100.00, 10);
    reader().pushAsk(t0, 100.25, 10);
    int32_t quantity = 1;
    // Stop four ticks under the fill, target eight above it.
    auto plex = t->defaultOrderContext()->CreateBuyOrderPlex(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeAuto,
                                                             0, -4, 0, TargetOrderTypeAuto, 0, 8, 0);
    watch(plex);
    ASSERT_TRUE(t->defaultOrderContext()->executeOrderPlex(plex));
    EXPECT_EQ(reports, (std::vector<std::string>{"entry Pending Submit"}));
    EXPECT_TRUE(plex->stoporder()->brokerId().empty());
    EXPECT_TRUE(plex->targetOrder()->brokerId().empty());
    play(
        {
            // The fill itself has the plex price and place the two, before the Filled report comes.
            {'B', 100.00, {"entry Submitted", "stop Pending Submit", "target Pending Submit", "entry Filled"}, 1},
            {'B', 100.25, {"stop Presubmitted", "target Submitted"}, 1},
            {'T', 102.00, {}, 1},
            {'B', 102.25, {"target Filled", "stop Cancelling"}, 0}, // the two are one group
            {'A', 102.50, {"stop Cancelled"}, 0},
        },
        pm);
    EXPECT_EQ(plex->stoporder()->orderType(), OrderTypeStop);
    EXPECT_EQ(plex->stoporder()->triggerPrice(), 99.25);
    EXPECT_EQ(plex->targetOrder()->orderType(), OrderTypeLimit);
    EXPECT_EQ(plex->targetOrder()->limitPrice(), 102.25);
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
    // Eight ticks of 12.5 won.
    EXPECT_EQ(pm->profit().toDouble(), 100);
}

// A replayed file drives the same road: a strategy reacting to the replay ticker's quotes trades on the
// simulator, which fills at the recorded prices and stamps the executions with the recorded times.
TEST_F(SimulatedTradingTest, AReplayedFileFillsAStrategysOrdersAtTheRecordedPrices) {
    korvanesp::TickfileFormatSpecifier format;
    format.capabilities = 36;
    format.FormalID = "R";
    format.name = "R";
    testsupport::ScriptedFile file;
    file.filename = "morning";
    file.specifier = std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(spec());
    const auto at = [&](int tenths) { return platform::Date(t0.days + tenths * 0.1 / 86400.0); };
    const std::pair<korvanesp::TickTypes, double> ticks[] = {
        {korvanesp::TickTypeBid, 100.00},  {korvanesp::TickTypeAsk, 100.25}, // the market is ready
        {korvanesp::TickTypeLast, 100.25},                                   // the strategy buys
        {korvanesp::TickTypeAsk, 100.50},                                    // filled at the ask
        {korvanesp::TickTypeBid, 101.00},                                    // the strategy sells
        {korvanesp::TickTypeBid, 101.25},                                    // filled at the bid
        {korvanesp::TickTypeLast, 101.25},
    };
    for (size_t i = 0; i < std::size(ticks); ++i)
        file.ticks.push_back({at(static_cast<int>(i)), ticks[i].second, 1, ticks[i].first});
    auto provider = std::make_shared<testsupport::ScriptedTickfileProvider>(
        "replay", std::vector<korvanesp::TickfileFormatSpecifier>{format}, std::vector<testsupport::ScriptedFile>{file},
        log);
    root->ServiceProviders()->add(provider);
    auto mill = root->Tickers()->createTapemill();

    // The strategy: long one on the first trade, out once the bid reaches 101.
    std::shared_ptr<Ticker> ticker;
    std::shared_ptr<korvane::PositionManager> pm;
    std::vector<platform::Connection> strategy;
    const auto market = [&](OrderActions action) {
        int32_t one = 1;
        auto plex =
            action == ActionBuy
                ? ticker->defaultOrderContext()->CreateBuyOrderPlex(
                      one, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0)
                : ticker->defaultOrderContext()->CreateSellOrderPlex(
                      one, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0);
        ticker->defaultOrderContext()->executeOrderPlex(plex);
    };
    bool bought = false, sold = false;
    auto allocated = mill->TickerAllocated.connect([&](const std::shared_ptr<Ticker>& t) {
        ticker = t;
        strategy.push_back(t->trade.connect([&](const QuoteEvent&) {
            pm = ticker->PositionManager();
            if (!bought && ticker->defaultOrderContext()->isReady()) {
                bought = true;
                market(ActionBuy);
            }
        }));
        strategy.push_back(t->bid.connect([&](const QuoteEvent& ev) {
            if (bought && !sold && pm->positionSize() > 0 && ev.price >= 101) {
                sold = true;
                market(ActionSell);
            }
        }));
    });
    TickfileSpecifier replayed;
    replayed.tickfileFormatID = "R";
    replayed.filename = "morning";
    mill->TickfileSpecifiers({replayed});
    mill->StartReplay();
    loop.advance(2000);

    ASSERT_TRUE(sold);
    EXPECT_EQ(ticker->State(), TickerStateStopped); // the end of the file stopped it
    // The manager keeps its figures after the stop: 3 ticks of 12.5 from 100.50 to 101.25.
    EXPECT_EQ(pm->positionSize(), 0);
    EXPECT_EQ(pm->profit().toDouble(), 37.5);
    ASSERT_EQ(ticker->Executions()->Count(), 2);
    const auto buy = *ticker->Executions()->begin();
    const auto sell = *(ticker->Executions()->begin() + 1);
    EXPECT_EQ(buy->price(), 100.50);
    EXPECT_EQ(sell->price(), 101.25);
    EXPECT_NEAR(buy->time().days, at(3).days, 1e-9);
    EXPECT_NEAR(sell->time().days, at(5).days, 1e-9);
    mill->stopReplay();
}

} // namespace
} // namespace tickertest
