// The ticker's order side with its real position managers: orders placed through the ticker's order
// contexts reach the submitter that the registry gave each manager, the fills that submitter reports are
// booked by that manager and kept in the ticker's executions, the ticker's quotes value the position, and
// the workspace gathers the main side's plexes and executions.
#include "api/common/InfoListener.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderContexts.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/tests/TickerFixture.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "platform/LibraryKeyInternal.h"

#include <functional>

namespace tickertest {
namespace {

// The texts of the values the ticker's info listeners hear, by value type; objects show as "[record]".
class TextLog : public InfoListener {
public:
    void notify(const InfoEvent& ev) override {
        lines.emplace_back(ev.valueType, ev.data.isObject() ? "[record]" : platform::CStr(ev.data));
    }
    std::vector<std::string> texts(int32_t valueType) const {
        std::vector<std::string> out;
        for (const auto& [type, text] : lines)
            if (type == valueType) out.push_back(text);
        return out;
    }
    std::vector<std::pair<int32_t, std::string>> lines;
};

class TickerOrdersTest : public TickerTest {
protected:
    // A running ticker quoting 100 / 100.25, both submitters ready.
    std::shared_ptr<Ticker> trading() {
        auto t = running();
        reader().pushBid(t0, 100, 10);
        reader().pushAsk(t0, 100.25, 10);
        EXPECT_EQ(submitters.size(), 2u);
        for (const auto& s : submitters)
            s->reportReady(true);
        return t;
    }
    static std::shared_ptr<OrderPlex> market(const std::shared_ptr<OrderContext>& context, OrderActions action,
                                             int32_t quantity) {
        auto f = action == ActionBuy ? &OrderContext::Buy : &OrderContext::Sell;
        return (*context.*f)(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone,
                             0, 0, 0, 0, TIFDay, TIFGoodTillCancelled, TIFGoodTillCancelled, nullptr, nullptr, nullptr);
    }
    static void fill(TickerSubmitter& s, const std::shared_ptr<OrderPlex>& plex, int32_t quantity, double price) {
        s.reportFill(plex->entryOrder(), quantity, price);
        s.reportStatus(plex->entryOrder()->id(), korvanesp::OrderStatusFilled);
    }
    static bool holds(const OrderPlexes& plexes, const std::shared_ptr<OrderPlex>& plex) {
        return std::find(plexes.begin(), plexes.end(), plex) != plexes.end();
    }
};

TEST_F(TickerOrdersTest, ATradeThroughTheDefaultContextIsBookedByTheMainManagerAndValuedByTheTicker) {
    auto t = trading();
    auto pm = t->PositionManager();
    auto& submitter = *submitters[0];

    auto entry = market(t->defaultOrderContext(), ActionBuy, 2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(submitter.calls.back(), "executeOrderPlex");
    fill(submitter, entry, 2, 100.25);
    EXPECT_EQ(pm->positionSize(), 2);
    ASSERT_EQ(t->Executions()->Count(), 1);
    EXPECT_EQ(t->dummyExecutions()->Count(), 0);

    // Tick value 50 x 0.25 = 12.5. Held long at 100.25, valued at the bid: 100 is one tick down on each.
    EXPECT_EQ(pm->profit().toDouble(), -25);
    reader().pushBid(t0, 101, 5); // three ticks up on each
    EXPECT_EQ(pm->profit().toDouble(), 75);
    reader().pushAsk(t0, 101.5, 5); // the far side of a long position
    EXPECT_EQ(pm->profit().toDouble(), 75);

    auto exit = market(t->defaultOrderContext(), ActionSell, 2);
    fill(submitter, exit, 2, 101.25);
    EXPECT_EQ(pm->positionSize(), 0);
    EXPECT_EQ(pm->profit().toDouble(), 100); // 2 x 4 ticks x 12.5
    EXPECT_EQ(pm->profitLastTrade().toDouble(), 100);
    EXPECT_EQ(t->Executions()->Count(), 2);

    // The workspace saw both plexes become active and both executions arrive.
    auto workSpace = root->defaultWorkSpace();
    EXPECT_TRUE(holds(*workSpace->OrderPlexes(), entry));
    EXPECT_TRUE(holds(*workSpace->OrderPlexes(), exit));
    EXPECT_EQ(workSpace->Executions()->Count(), 2);
}

TEST_F(TickerOrdersTest, TheDummySideIsBookedApartAndTheWorkspaceDoesNotFollowIt) {
    auto t = trading();
    auto dummy = t->dummyPositionManager();
    auto listener = std::make_shared<TextLog>();
    t->addInfoListener(listener);

    auto plex = market(t->defaultDummyOrderContext(), ActionSell, 3);
    ASSERT_NE(plex, nullptr);
    EXPECT_TRUE(plex->entryOrder()->dummy());
    EXPECT_TRUE(submitters[0]->calls.empty());
    fill(*submitters[1], plex, 3, 100);
    EXPECT_EQ(dummy->positionSize(), -3);
    EXPECT_EQ(t->PositionManager()->positionSize(), 0);
    EXPECT_EQ(t->dummyExecutions()->Count(), 1);
    EXPECT_EQ(t->Executions()->Count(), 0);
    EXPECT_EQ(listener->texts(VTDummyPosition), (std::vector<std::string>{"-3"}));
    EXPECT_TRUE(listener->texts(VTPosition).empty());

    // Valued at the ask: 100.25 is one tick against each of three.
    EXPECT_EQ(dummy->profit().toDouble(), -37.5);
    auto workSpace = root->defaultWorkSpace();
    EXPECT_FALSE(holds(*workSpace->OrderPlexes(), plex));
    EXPECT_EQ(workSpace->Executions()->Count(), 0);
}

TEST_F(TickerOrdersTest, ASubmitterTakesTheTicksThroughItsManager) {
    realtime->depthByPosition = true;
    auto t = trading();
    auto pm = submitters[0]->manager();
    auto ticks = recorder("S");
    pm->requestTickData(ticks, false);
    log->clear();
    reader().pushTrade(t0, 100.25, 1);
    EXPECT_EQ(log->front(), "S.Trade 100.25 1");
    pm->cancelTickData(ticks);
    log->clear();
    reader().pushTrade(t0, 100.5, 1);
    EXPECT_EQ(std::count(log->begin(), log->end(), "S.Trade 100.5 1"), 0);

    // With depth the ticker asks its reader for the book, raising both kinds of depth event.
    log->clear();
    pm->requestTickData(ticks, true);
    EXPECT_EQ(t->DOMEventsRequired(), DOMBothEvents);
    EXPECT_EQ(log->back(), "StartMarketDepth 1");
}

TEST_F(TickerOrdersTest, TheWorkspaceFollowsContextsAsTheyComeAndGo) {
    auto t = trading();
    auto contexts = t->PositionManager()->OrderContexts();
    auto mine = contexts->add("mine");
    EXPECT_TRUE(mine->isReady());
    EXPECT_EQ(mine->Ticker(), t->PositionManager()->Ticker());
    auto first = market(mine, ActionBuy, 1);
    auto workSpace = root->defaultWorkSpace();
    EXPECT_TRUE(holds(*workSpace->OrderPlexes(), first));

    // A removed context keeps working, unwatched.
    contexts->remove(mine);
    auto second = market(mine, ActionBuy, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(holds(*workSpace->OrderPlexes(), second));
    fill(*submitters[0], second, 1, 100.25);
    EXPECT_EQ(t->PositionManager()->positionSize(), 1);
    EXPECT_EQ(workSpace->Executions()->Count(), 1); // the ticker's executions are still followed

    // Out of its collection, the context is not finished with the ticker's managers: its plexes keep it
    // and the ticker alive until it is finished itself.
    t->StopTicker();
    EXPECT_EQ(mine->Ticker(), t);
    mine->finish(platform::libraryKey);
}

TEST_F(TickerOrdersTest, AnotherWorkspaceGathersOnlyItsOwnTickers) {
    auto other = root->WorkSpaces()->add("other");
    addRealtime();
    auto theirs = other->Tickers()->add(false);
    theirs->StartTicker(spec());
    auto ours = newTicker();
    ours->StartTicker(spec());
    ASSERT_EQ(submitters.size(), 4u);
    for (const auto& s : submitters)
        s->reportReady(true);
    reader().pushAsk(t0, 100.25, 1);

    auto plex = market(theirs->defaultOrderContext(), ActionBuy, 1);
    fill(*submitters[0], plex, 1, 100.25);
    EXPECT_TRUE(holds(*other->OrderPlexes(), plex));
    EXPECT_EQ(other->Executions()->Count(), 1);
    EXPECT_FALSE(holds(*root->defaultWorkSpace()->OrderPlexes(), plex));
    EXPECT_EQ(root->Executions()->Count(), 0);
    theirs->StopTicker(); // the fixture stops only the default workspace's tickers
}

// A ticker whose main manager trades through a live submitter (role 8); the dummy one keeps the simulator's.
class LiveOrdersTest : public TickerOrdersTest {
protected:
    LiveOrdersTest() {
        live = std::make_shared<testsupport::FakeOrderSubmissionProvider>("live", korvanesp::SPRoleOrderSubmissionLive,
                                                                          log);
        live->makeSubmitter = [this](const auto& consumer, auto&) {
            submitter = makeTickerSubmitter(consumer);
            if (configure) configure(*submitter);
            return submitter;
        };
        root->ServiceProviders()->add(live);
        addRealtime();
    }
    std::shared_ptr<Ticker> liveTrading() {
        auto t = newTicker(true);
        t->StartTicker(spec());
        reader().pushBid(t0, 100, 10);
        reader().pushAsk(t0, 100.25, 10);
        submitter->reportReady(true);
        return t;
    }
    // Buys two with a stop at 95, which a fill of one makes the plex resize.
    std::shared_ptr<OrderPlex> buyWithStop(Ticker& t) {
        int32_t quantity = 2;
        return t.defaultOrderContext()->Buy(quantity, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop, 95, 0, 0,
                                            TargetOrderTypeNone, 0, 0, 0);
    }

    std::shared_ptr<testsupport::FakeOrderSubmissionProvider> live;
    std::shared_ptr<TickerSubmitter> submitter;
    // Runs on the live submitter as it is made, inside CreateOrderSubmitter.
    std::function<void(TickerSubmitter&)> configure;
};

// Runs what it is given on the change it waits for, once.
class ActOnChange : public velmora::ChangeListener {
public:
    ActOnChange(int32_t type, std::function<void()> act) : type_(type), act_(std::move(act)) {}
    void Change(const velmora::ChangeEvent& ev) override {
        if (ev.changeType != type_ || !act_) return;
        auto act = std::move(act_);
        act_ = nullptr;
        act();
    }

private:
    int32_t type_;
    std::function<void()> act_;
};

// Stopping the ticker releases the plex's neighbours while the broker's fill is still being handled: the
// fill stays booked with the manager, and nothing more is sent to the submitter that the stop finished.
TEST_F(LiveOrdersTest, AFillDuringWhichAListenerStopsTheTickerEndsCleanly) {
    struct Case {
        const char* where;
        int32_t changeType;
        bool onManager;
        bool stopFill; // else an entry fill of one of two
    } cases[] = {
        {"entry order changed", OrderPlexEntryOrderChanged, false, false},
        {"plex size changed", OrderPlexSizeChanged, false, false},
        {"position size changed", PositionSizeChanged, true, false},
        {"stop resize pending", OrderPlexChangesPending, false, false},
        {"stop order changed", OrderPlexStopOrderChanged, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto t = liveTrading();
        auto& s = *submitter;
        s.execIdPrefix = std::string(c.where) + " ";
        auto pm = t->PositionManager();
        auto plex = buyWithStop(*t);
        ASSERT_NE(plex, nullptr);
        if (c.stopFill) s.reportFill(plex->entryOrder(), 2, 100.25);
        auto stopper = std::make_shared<ActOnChange>(c.changeType, [t] { t->StopTicker(); });
        if (c.onManager)
            pm->addChangeListener(stopper);
        else
            plex->addChangeListener(stopper);
        const auto filled = c.stopFill ? plex->stoporder() : plex->entryOrder();
        EXPECT_NO_THROW(s.reportFill(filled, 1, c.stopFill ? 95.0 : 100.25));
        EXPECT_EQ(t->State(), TickerStateStopped);
        EXPECT_EQ(pm->positionSize(), 1);
        EXPECT_EQ(plex->size(), 1);
        EXPECT_EQ(filled->quantityFilled(), 1);
        EXPECT_EQ(s.calls.back(), "finish");
        // Later reports for the stopped ticker's orders reach nobody.
        EXPECT_NO_THROW(s.reportStatus(filled->id(), korvanesp::OrderStatusFilled));
        EXPECT_EQ(s.calls.back(), "finish");
    }
}

// A stop that the real-time provider brings (a lost link) leaves the live order side that still has a
// position or working orders bound to its submitter: the broker's later reports are booked, and the side
// finishes once flat with nothing working. With nothing at the broker, it finishes at the stop.
TEST_F(LiveOrdersTest, AStopThatTheProviderBringsKeepsTheOrderSideWhileItHasOrders) {
    for (const bool entryFilled : {true, false}) {
        SCOPED_TRACE(entryFilled ? "a position and a working stop" : "no orders");
        auto t = liveTrading();
        auto& s = *submitter;
        s.execIdPrefix = entryFilled ? "kept " : "done ";
        auto pm = t->PositionManager();
        auto plex = entryFilled ? buyWithStop(*t) : nullptr;
        if (plex) {
            s.reportFill(plex->entryOrder(), 2, 100.25);
            s.reportStatus(plex->entryOrder()->id(), korvanesp::OrderStatusFilled);
        }
        reader().sendEvent(korvanesp::RealtimeDataEventConnectionLostReconnecting, "lost");
        loop.advance(1);
        ASSERT_EQ(t->State(), TickerStateStopped);
        EXPECT_EQ(pm->kept(platform::libraryKey), entryFilled);
        EXPECT_EQ(!s.calls.empty() && s.calls.back() == "finish", !entryFilled);
        if (!entryFilled) continue;
        // The stop is filled while the ticker is stopped: booked, and then the side is done.
        s.reportFill(plex->stoporder(), 2, 95.0);
        EXPECT_TRUE(pm->kept(platform::libraryKey)); // until the broker says the stop is done
        s.reportStatus(plex->stoporder()->id(), korvanesp::OrderStatusFilled);
        EXPECT_EQ(pm->positionSize(), 0);
        EXPECT_EQ(t->Executions()->Count(), 2);
        EXPECT_EQ(plex->stoporder()->quantityFilled(), 2);
        EXPECT_FALSE(pm->kept(platform::libraryKey));
        EXPECT_EQ(s.calls.back(), "finish");
    }
}

// A submitter may say it is ready from inside CreateOrderSubmitter, before the manager holds it. The
// readiness waits for the submitter: the contexts read its sets from it, and a client that trades as soon
// as the manager reports the provider ready can.
TEST_F(LiveOrdersTest, ASubmitterReadyAsItIsMadeIsHeldBeforeItsSetsAreRead) {
    configure = [](TickerSubmitter& s) {
        s.types = OrderTypeMarket | OrderTypeLimit;
        s.tifs = TIFDay;
        s.reportReady(true);
    };
    simulator->makeSubmitter = [this](const auto& consumer, auto&) {
        submitters.push_back(makeTickerSubmitter(consumer));
        submitters.back()->reportReady(true);
        return submitters.back();
    };
    auto t = newTicker(true);
    std::vector<std::string> seen;
    auto ready = t->PositionManager()->ProviderReady.connect([&] {
        try {
            auto plex = market(t->defaultOrderContext(), ActionBuy, 1);
            seen.push_back(plex ? "placed" : "refused");
        } catch (const platform::Error& e) {
            seen.push_back(e.description());
        }
    });
    t->StartTicker(spec());
    EXPECT_EQ(seen, (std::vector<std::string>{"placed"}));
    EXPECT_EQ(submitter->calls, (std::vector<std::string>{"executeOrderPlex"}));
    for (const auto& context : {t->defaultOrderContext(), t->defaultDummyOrderContext()}) {
        SCOPED_TRACE(context->dummy() ? "dummy" : "main");
        EXPECT_TRUE(context->isReady());
        EXPECT_NE(market(context, ActionSell, 1), nullptr);
    }
    EXPECT_EQ(t->defaultOrderContext()->permittedOrderTypes(), OrderTypeMarket | OrderTypeLimit);
    EXPECT_EQ(t->defaultOrderContext()->permittedOrderTifs(), TIFDay);
    EXPECT_EQ(t->defaultDummyOrderContext()->permittedOrderTypes(), submitters[0]->types);
}

// A listener that cancels the plex and lets go of it while the fill is handled, with a broker that
// confirms the cancels at once: the plex completes, and its completed size counts the fill.
TEST_F(LiveOrdersTest, AFillDuringWhichAListenerCancelsAndDropsThePlexEndsCleanly) {
    auto t = liveTrading();
    auto context = t->defaultOrderContext();
    auto plex = buyWithStop(*t);
    ASSERT_NE(plex, nullptr);
    submitter->hook = [this](const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>& p) {
        if (call != "cancelOrderPlex") return;
        for (const auto& o : {p->entryOrder(), p->stoporder()})
            if (o->status() != korvanesp::OrderStatusFilled && o->status() != korvanesp::OrderStatusCancelled)
                submitter->reportStatus(o->korvaneId(), korvanesp::OrderStatusCancelled);
    };
    std::weak_ptr<OrderPlex> watched = plex;
    auto canceller = std::make_shared<ActOnChange>(OrderPlexEntryOrderChanged, [&plex] {
        plex->Cancel(true);
        plex.reset();
    });
    plex->addChangeListener(canceller);
    EXPECT_NO_THROW(submitter->reportFill(plex->entryOrder(), 1, 100.25));
    auto closed = watched.lock();
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->State(), OrderPlexStateClosed);
    EXPECT_EQ(closed->size(), 1);
    EXPECT_EQ(context->activeOrderPlexes()->Count(), 0);
    EXPECT_EQ(context->closedOrderPlexes()->Count(), 1);
    EXPECT_EQ(context->CompletedSize(), 1);
    EXPECT_EQ(t->PositionManager()->positionSize(), 1);
}

} // namespace
} // namespace tickertest
