#include "api/orders/tests/PlexFixture.h"

#include "api/orders/OrderPlexErrors.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"

using namespace plextest;
using namespace korvane::orderplexerrors;
using testsupport::expectError;

namespace {

class OrderPlexTest : public PlexFixture {};

const OrderSpec LimitAt100{OrderTypeLimit, 100.0};
const OrderSpec StopAt98{OrderTypeStop, 0, 98.0};
const OrderSpec TargetAt104{OrderTypeLimit, 104.0};

} // namespace

TEST_F(OrderPlexTest, OrdersAreListedEntryStopTargetWhateverTheCreationOrder) {
    plex = createOrderPlex();
    plex->OrderContext(platform::libraryKey, context);
    auto entry = plex->createEntryOrder(platform::libraryKey);
    EXPECT_EQ(plex->numberOfOrders(), 1);
    EXPECT_EQ(plex->Order(1), entry);
    auto target = plex->createTargetOrder(platform::libraryKey);
    EXPECT_EQ(plex->Order(2), target);
    auto stop = plex->createStopOrder(platform::libraryKey);
    ASSERT_EQ(plex->numberOfOrders(), 3);
    EXPECT_EQ(plex->Order(1), entry);
    EXPECT_EQ(plex->Order(2), stop);
    EXPECT_EQ(plex->Order(3), target);
    EXPECT_EQ(plex->conditions(platform::libraryKey),
              OrderPlexConditionStopOrderExists | OrderPlexConditionTargetOrderExists);
    // The provider's view lists the same orders.
    auto view = std::dynamic_pointer_cast<korvanesp::IOrderPlex>(plex);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Order(2), std::dynamic_pointer_cast<korvanesp::IOrder>(stop));
    EXPECT_EQ(view->stoporder(), std::dynamic_pointer_cast<korvanesp::IOrder>(stop));
    EXPECT_EQ(view->closeoutOrder(), nullptr);

    expectError([&] { plex->Order(4); }, platform::errors::InvalidArgument);
    expectError([&] { plex->Order(0); }, platform::errors::InvalidArgument);
    expectError([&] { plex->createEntryOrder(platform::libraryKey); }, platform::errors::InvalidState,
                "Korvane25.OrderPlex::createEntryOrder", "Entry order already exists");
    expectError([&] { plex->createStopOrder(platform::libraryKey); }, platform::errors::InvalidState,
                "Korvane25.OrderPlex::createStopOrder", "Stop order already exists");
    expectError([&] { plex->createTargetOrder(platform::libraryKey); }, platform::errors::InvalidState,
                "Korvane25.OrderPlex::createTargetOrder", "Target order already exists");
    EXPECT_EQ(plex->entryOrder(), entry);
}

TEST_F(OrderPlexTest, PlexesAreNumberedOneAfterTheOther) {
    auto a = createOrderPlex();
    auto b = createOrderPlex();
    EXPECT_EQ(b->indexApplication(), a->indexApplication() + 1);
}

TEST_F(OrderPlexTest, AListenerHearsCreatedAtOnceAndOneRemovalTakesEveryRegistration) {
    build(ActionBuy, 1, LimitAt100);
    auto listener = std::make_shared<ChangeRecorder>();
    plex->addChangeListener(listener);
    plex->addChangeListener(listener);
    EXPECT_EQ(listener->types, (Types{OrderPlexCreated, OrderPlexCreated}));
    plex->removeChangeListener(listener);
    plex->execute(platform::libraryKey);
    EXPECT_EQ(listener->types.size(), 2u);
}

TEST_F(OrderPlexTest, CancellingACreatedPlexClosesItAndCancelsItsOrdersLocally) {
    build(ActionBuy, 2, LimitAt100, StopAt98);
    submitter->cancelAnswer = false;
    EXPECT_FALSE(plex->Cancel());
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
    EXPECT_TRUE(plex->closedOut());
    EXPECT_EQ(plex->entryOrder()->status(), OrderStatusCancelled);
    EXPECT_EQ(plex->stoporder()->status(), OrderStatusCancelled);
    EXPECT_EQ(submitter->calls, (Strings{"cancelOrderPlex"}));
    EXPECT_EQ(context->completed, (Strings{"P1"}));
    EXPECT_EQ(events, (Strings{"Completed"}));
    // The orders' own Cancelled reports met the engine in Closed and changed nothing; no cancel line
    // since the submitter sent nothing.
    EXPECT_EQ(logLines(), (Strings{"Entry order cancelled (O1) ", "Stop order cancelled (O2)"}));
    EXPECT_EQ(plex->pendingSize(), 0);
}

TEST_F(OrderPlexTest, TheCancelLineIsWrittenOnlyWhenTheSubmitterSentACancel) {
    build(ActionBuy, 2, LimitAt100, StopAt98);
    plex->Cancel(true);
    EXPECT_EQ(logLines().back(), "Cancel orders: (100) O1, O2, ");
}

TEST_F(OrderPlexTest, ExecutingSubmitsTheOrdersAndListensToQuotes) {
    build(ActionBuy, 2, LimitAt100, StopAt98, TargetAt104);
    plex->entryOrder()->hidden(true); // a change made before execution
    EXPECT_TRUE(plex->isDirty());
    ticker->now = 45100.25;
    plex->execute(platform::libraryKey);
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
    EXPECT_DOUBLE_EQ(plex->creationTime(), 45100.25);
    EXPECT_EQ(submitter->calls, (Strings{"executeOrderPlex"}));
    EXPECT_EQ(plex->entryOrder()->brokerId(), "B1");
    EXPECT_EQ(ticker->quoteListenerCount(), 1u);
    // The orders were reported Submitted inside the submitter's call; the state change is told after the
    // actions have run.
    EXPECT_EQ(changes->types, (Types{OrderPlexCreated, OrderPlexEntryOrderChanged, OrderPlexStopOrderChanged,
                                     OrderPlexTargetOrderChanged, OrderPlexStateChanged}));
    // The new baseline left every order clean.
    EXPECT_FALSE(plex->entryOrder()->isDirty());
    EXPECT_EQ(plex->pendingSize(), 2);
}

TEST_F(OrderPlexTest, AnInvalidActionIsRefusedAfterTheActionsBeforeIt) {
    build(ActionBuy, 1, LimitAt100);
    const int32_t actions[] = {OrderPlexActionNone, 99};
    expectError([&] { plex->doActions(platform::libraryKey, actions); }, InvalidAction,
                "Korvane25.OrderPlex::doActions", "Invalid action 99");
}

// The fill sequence of a long plex with a priced stop and target, one contract of two filled.
TEST_F(OrderPlexTest, AnEntryFillIsBookedProfiledAndResizesStopAndTarget) {
    build(ActionBuy, 2, LimitAt100, StopAt98, TargetAt104);
    plex->entryReason("breakout");
    plex->stopReason("below support");
    plex->targetReason("resistance");
    plex->Description("test plex");
    executeAndSubmit();
    clearRecords();

    pm->fill("O1", 1, 100.0);

    EXPECT_EQ(plex->size(), 1);
    ASSERT_EQ(pm->profiles.size(), 1u);
    EXPECT_EQ(pm->profiles[0].key, "P1");
    EXPECT_EQ(pm->profiles[0].description, "test plex");
    EXPECT_EQ(pm->profiles[0].action, ActionBuy);
    // The whole entry (one filled, one to fill) counts once: (100 - 98) x 2 x 50.
    EXPECT_DOUBLE_EQ(pm->profiles[0].risk.toDouble(), 200.0);
    ASSERT_EQ(pm->reasons.size(), 3u);
    EXPECT_EQ(pm->reasons[0].type, ReasonEntry);
    EXPECT_EQ(pm->reasons[0].text, "breakout");
    EXPECT_EQ(pm->reasons[1].type, ReasonTarget);
    EXPECT_EQ(pm->reasons[2].type, ReasonStop);
    EXPECT_EQ(pm->reasons[2].index, 2);
    ASSERT_EQ(pm->fills.size(), 1u);
    EXPECT_EQ(pm->fills[0].signedQuantity, 1);
    EXPECT_EQ(pm->fills[0].index, 2);
    EXPECT_FALSE(pm->fills[0].closedOut);

    EXPECT_EQ(logLines(), (Strings{"Entry order fill (O1): Buy 1 at 100", "Adjust stop: (100)  stop 98, quantity 1",
                                   "Adjust target: (100)  target 104, quantity 1"}));
    EXPECT_EQ(submitter->calls, (Strings{"modifyOrderPlex(0,1,0,0)", "modifyOrderPlex(0,0,1,0)"}));
    EXPECT_EQ(plex->stoporder()->quantity(), 1);
    EXPECT_EQ(plex->targetOrder()->quantity(), 1);
    // The trigger and limit prices are unchanged: only the quantities are pending and sent.
    EXPECT_EQ(events, (Strings{"Dirty", "StopAdjusted", "Clean", "Dirty", "TargetAdjusted", "Clean",
                               "EntryOrderPartiallyFilled"}));
    EXPECT_EQ(changes->types, (Types{OrderPlexEntryOrderChanged, OrderPlexSizeChanged, OrderPlexChangesPending,
                                     OrderPlexStopOrderChanged, OrderPlexChangesApplied, OrderPlexChangesPending,
                                     OrderPlexTargetOrderChanged, OrderPlexChangesApplied}));
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);

    // The second fill opens no second profile; stop and target follow the size again.
    clearRecords();
    pm->fill("O1", 1, 100.5);
    EXPECT_EQ(pm->profiles.size(), 1u);
    EXPECT_EQ(pm->fills.size(), 2u);
    EXPECT_EQ(submitter->calls, (Strings{"modifyOrderPlex(0,1,0,0)", "modifyOrderPlex(0,0,1,0)"}));
    EXPECT_EQ(plex->stoporder()->quantity(), 2);
    // A reason given now reaches the profile.
    plex->targetReason("later");
    EXPECT_EQ(pm->reasons.back().text, "later");
    EXPECT_EQ(pm->reasons.back().type, ReasonTarget);
}

TEST_F(OrderPlexTest, AutomaticStopAndTargetArePricedFromTheEntryFill) {
    build(ActionBuy, 2, {OrderTypeMarket}, {OrderTypeAutoStop, 0, 0, -8}, {OrderTypeAutoLimit, 0, 0, 16});
    executeAndSubmit();
    EXPECT_EQ(plex->stoporder()->brokerId(), ""); // left for later
    EXPECT_EQ(plex->targetOrder()->brokerId(), "");
    clearRecords();
    pm->fill("O1", 2, 100.0);
    // Priced offset x tick + last fill price, the sign used as stored.
    EXPECT_EQ(plex->stoporder()->orderType(), OrderTypeStop);
    EXPECT_DOUBLE_EQ(plex->stoporder()->triggerPrice(), 98.0);
    EXPECT_EQ(plex->targetOrder()->orderType(), OrderTypeLimit);
    EXPECT_DOUBLE_EQ(plex->targetOrder()->limitPrice(), 104.0);
    EXPECT_EQ(plex->stoporder()->quantity(), 2);
    EXPECT_EQ(submitter->calls, (Strings{"modifyOrderPlex(0,1,1,0)"}));
    EXPECT_EQ(plex->stoporder()->brokerId(), "B2");
    // Risk of an automatic stop below a long entry is positive: -(2 x -8) ticks x 12.50.
    EXPECT_DOUBLE_EQ(pm->profiles[0].risk.toDouble(), 200.0);
}

TEST_F(OrderPlexTest, AnAutomaticStopAboveAShortEntryCarriesAPositiveRiskToo) {
    build(ActionSell, 2, {OrderTypeMarket}, {OrderTypeAutoStop, 0, 0, 8});
    executeAndSubmit();
    pm->fill("O1", 2, 100.0);
    EXPECT_EQ(plex->size(), -2);
    EXPECT_DOUBLE_EQ(plex->stoporder()->triggerPrice(), 102.0);
    EXPECT_DOUBLE_EQ(pm->profiles[0].risk.toDouble(), 200.0);
    EXPECT_EQ(pm->fills[0].signedQuantity, -2);
}

TEST_F(OrderPlexTest, TheEntryCompletingAndTheOrdersCompletingClosesThePlex) {
    build(ActionBuy, 1, LimitAt100, StopAt98);
    executeAndSubmit();
    pm->fill("O1", 1, 100.0);
    pm->orderStatus("O1", OrderStatusFilled);
    EXPECT_EQ(logLines().back(), "Entry order completed (O1): Buy 1 at 100");
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
    clearRecords();
    pm->fill("O2", 1, 98.0);
    pm->orderStatus("O2", OrderStatusFilled);
    EXPECT_EQ(plex->size(), 0);
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
    EXPECT_EQ(context->completed, (Strings{"P1"}));
    EXPECT_EQ(events, (Strings{"StopOrderPartiallyFilled", "StopOrderFilled", "Completed"}));
    EXPECT_EQ(logLines(), (Strings{"Stop order fill (O2): Sell 1 at 98", "Stop order completed (O2): Sell 1 at 98"}));
    EXPECT_EQ(pm->fills.back().signedQuantity, -1);
    // Flat on completion: no longer listening to quotes.
    EXPECT_EQ(ticker->quoteListenerCount(), 0u);
}

// A submitter that fills the entry inside executeOrderPlex, as a simulated exchange may at a market price.
TEST_F(OrderPlexTest, AFillReportedInsideTheSubmittersCallIsBooked) {
    build(ActionBuy, 1, {OrderTypeMarket}, {OrderTypeAutoStop, 0, 0, -4});
    submitter->hook = [this](const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>& p) {
        if (call != "executeOrderPlex") return;
        submitter->reportStatus(p->entryOrder()->korvaneId(), OrderStatusSubmitted);
        submitter->reportFill(p->entryOrder(), 1, 100.25);
        submitter->reportStatus(p->entryOrder()->korvaneId(), OrderStatusFilled);
    };
    plex->execute(platform::libraryKey);
    EXPECT_EQ(plex->size(), 1);
    EXPECT_EQ(plex->entryOrder()->status(), OrderStatusFilled);
    EXPECT_DOUBLE_EQ(plex->stoporder()->triggerPrice(), 99.25);
    EXPECT_EQ(submitter->calls, (Strings{"executeOrderPlex", "modifyOrderPlex(0,1,0,0)"}));
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
}

TEST_F(OrderPlexTest, APlexCompletingWithAnOpenPositionKeepsListeningToQuotes) {
    build(ActionBuy, 1, LimitAt100);
    executeAndSubmit();
    pm->fill("O1", 1, 100.0);
    const int32_t complete[] = {OrderPlexActionComplete};
    plex->doActions(platform::libraryKey, complete);
    EXPECT_EQ(ticker->quoteListenerCount(), 1u);
}

TEST_F(OrderPlexTest, APlainCancelIsIgnoredOnceFilledAndACancelEvenIfFilledIsNot) {
    build(ActionBuy, 2, LimitAt100, StopAt98);
    executeAndSubmit();
    pm->fill("O1", 1, 100.0);
    clearRecords();
    EXPECT_FALSE(plex->Cancel(false));
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
    EXPECT_TRUE(submitter->calls.empty());
    EXPECT_TRUE(plex->Cancel(true));
    EXPECT_EQ(plex->State(), OrderPlexStateCancelling);
    EXPECT_EQ(submitter->calls, (Strings{"cancelOrderPlex"}));
    // Cancel goes straight to the engine: no state-change notification.
    EXPECT_TRUE(changes->types.empty());
}

// Row 7's CancelOrders cancels the stop that had not been placed; its Cancelled report meets the engine
// already in Cancelling, where it changes nothing, instead of closing the plex out.
TEST_F(OrderPlexTest, ReportsCausedByAnActionMeetTheNewState) {
    build(ActionBuy, 2, LimitAt100, {OrderTypeAutoStop, 0, 0, -8});
    executeAndSubmit();
    EXPECT_TRUE(plex->Cancel(false));
    EXPECT_EQ(plex->stoporder()->status(), OrderStatusCancelled);
    EXPECT_EQ(plex->State(), OrderPlexStateCancelling);
}

// A fill during a plain cancel abandons the cancel and places again what the cancel had taken away.
TEST_F(OrderPlexTest, AnEntryFillDuringAPlainCancelResubmitsTheCancelledStop) {
    build(ActionBuy, 2, LimitAt100, StopAt98);
    executeAndSubmit();
    plex->Cancel(false);
    pm->orderStatus("O2", OrderStatusCancelled); // the broker cancelled the stop
    EXPECT_EQ(plex->State(), OrderPlexStateCancelling);
    clearRecords();
    pm->fill("O1", 2, 100.0);
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
    EXPECT_EQ(submitter->calls, (Strings{"resubmitStopOrder"}));
    EXPECT_EQ(logLines().back(), "Resubmit stop order: (100) id O2 new broker id B3");
    EXPECT_EQ(plex->conditions(platform::libraryKey) & OrderPlexConditionStopOrderCancelled, 0);
    // A fill while cancelling books the position but sends no change from inside the broker's report.
    EXPECT_EQ(plex->size(), 2);
    EXPECT_EQ(pm->fills.size(), 1u);
}

TEST_F(OrderPlexTest, BothCancelledStopAndTargetAreResubmittedInOneCall) {
    build(ActionBuy, 2, LimitAt100, StopAt98, TargetAt104);
    executeAndSubmit();
    plex->Cancel(false);
    pm->orderStatus("O2", OrderStatusCancelled);
    pm->orderStatus("O3", OrderStatusCancelled);
    clearRecords();
    pm->fill("O1", 1, 100.0);
    EXPECT_EQ(submitter->calls, (Strings{"resubmitStopAndTargetOrders"}));
    EXPECT_EQ(logLines(),
              (Strings{"Entry order fill (O1): Buy 1 at 100", "Resubmit stop order: (100) id O2 new broker id B4",
                       "Resubmit target order: (100) id O3 new broker id B5"}));
}

TEST_F(OrderPlexTest, ACancelledEntryWithNothingFilledCancelsStopAndTargetAndCompletes) {
    build(ActionBuy, 2, LimitAt100, StopAt98, TargetAt104);
    executeAndSubmit();
    clearRecords();
    pm->orderStatus("O1", OrderStatusCancelled);
    EXPECT_EQ(plex->State(), OrderPlexStateCancelling);
    EXPECT_EQ(submitter->calls, (Strings{"cancelStopOrder", "cancelTargetOrder"}));
    EXPECT_EQ(logLines(), (Strings{"Entry order cancelled (O1) ", "Cancel order: (100) O2", "Cancel order: (100) O3"}));
    pm->orderStatus("O2", OrderStatusCancelled);
    pm->orderStatus("O3", OrderStatusCancelled);
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
}

// Closing out a position: stop and target are cancelled, then a market order flattens what is open.
class CloseOutTest : public OrderPlexTest {
protected:
    void openPosition(int32_t filled, int32_t quantity = 2) {
        build(ActionBuy, quantity, LimitAt100, StopAt98, TargetAt104);
        executeAndSubmit();
        pm->fill("O1", filled, 100.0);
        if (filled == quantity) pm->orderStatus("O1", OrderStatusFilled);
        clearRecords();
    }
    void stopAndTargetCancelled() {
        pm->orderStatus("O2", OrderStatusCancelled);
        pm->orderStatus("O3", OrderStatusCancelled);
    }
};

TEST_F(CloseOutTest, AMarketCloseOutFlattensThePositionAndCompletes) {
    openPosition(2);
    ticker->last = 100.5;
    plex->CloseOut("mkt");
    EXPECT_EQ(plex->State(), OrderPlexStateClosingOut);
    EXPECT_EQ(logLines().front(), "Closing out: (100.5) size 2, pending size 2");
    EXPECT_EQ(submitter->calls, (Strings{"cancelOrderPlex"}));
    stopAndTargetCancelled();
    auto closeout = plex->closeoutOrder();
    ASSERT_NE(closeout, nullptr);
    EXPECT_EQ(closeout->action(), ActionSell);
    EXPECT_EQ(closeout->quantity(), 2);
    EXPECT_EQ(closeout->orderType(), OrderTypeMarket);
    EXPECT_EQ(closeout->timeInForce(), TIFGoodTillCancelled);
    EXPECT_EQ(plex->Order(4), closeout);
    EXPECT_EQ(submitter->calls.back(), "modifyOrderPlex(0,0,0,1)");
    pm->fill(closeout->id(), 2, 100.5);
    pm->orderStatus(closeout->id(), OrderStatusFilled);
    EXPECT_EQ(plex->size(), 0);
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
    EXPECT_TRUE(pm->fills.back().closedOut);
    EXPECT_EQ(pm->fills.back().signedQuantity, -2);
    EXPECT_EQ(logLines().back(), "Closeout order completed (O4): Sell 2 at 100.5");
    EXPECT_EQ(events.back(), "Completed");
}

TEST_F(CloseOutTest, OnlyMarketCloseOutsExist) {
    openPosition(2);
    expectError([&] { plex->CloseOut("LMT"); }, CloseoutNotImplemented, "Korvane25.OrderPlex::closeout",
                "method LMT not implemented");
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
}

// A submitter that takes day orders only (the simulated broker) gets a day close-out order.
TEST_F(CloseOutTest, TheCloseOutIsADayOrderWhereTheSubmitterTakesNoGtc) {
    submitter->tifs = TIFDay;
    openPosition(2);
    plex->CloseOut("MKT");
    stopAndTargetCancelled();
    EXPECT_EQ(plex->closeoutOrder()->timeInForce(), TIFDay);
}

// A cancelled or rejected close-out order leaves an open position: the plex says so and CloseOut
// places a new one.
TEST_F(CloseOutTest, AFailedCloseOutIsReportedAndCanBePlacedAgain) {
    openPosition(2);
    plex->CloseOut("MKT");
    stopAndTargetCancelled();
    auto first = plex->closeoutOrder();
    events.clear();
    pm->rejectOrder(first->id(), "no");
    EXPECT_EQ(events, (Strings{"CloseoutOrderFailed"}));
    EXPECT_EQ(logLines().back(), "Closeout order rejected (O4)");
    EXPECT_EQ(plex->State(), OrderPlexStateClosingOut);
    plex->CloseOut("MKT");
    auto second = plex->closeoutOrder();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->quantity(), 2);
    EXPECT_EQ(plex->numberOfOrders(), 4);
    pm->orderStatus(second->id(), OrderStatusCancelled);
    EXPECT_EQ(logLines().back(), "Closeout order cancelled (O5)");
    plex->CloseOut("MKT");
    pm->fill(plex->closeoutOrder()->id(), 2, 99.0);
    pm->orderStatus(plex->closeoutOrder()->id(), OrderStatusFilled);
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
    // The failed orders no longer reach the plex.
    pm->orderStatus(first->id(), OrderStatusFilled);
    EXPECT_EQ(plex->State(), OrderPlexStateClosed);
}

// An entry fill that arrives while the plex closes out is booked, and nothing is sent from inside the
// submitter's report.
TEST_F(CloseOutTest, AnEntryFillWhileClosingOutIsBookedQuietly) {
    openPosition(1, 3);
    plex->CloseOut("MKT");
    submitter->calls.clear();
    EXPECT_NO_THROW(pm->fill("O1", 1, 100.25));
    EXPECT_EQ(plex->size(), 2);
    EXPECT_EQ(pm->fills.back().signedQuantity, 1);
    EXPECT_TRUE(submitter->calls.empty());
    EXPECT_EQ(plex->State(), OrderPlexStateClosingOut);
    pm->orderStatus("O1", OrderStatusCancelled);
    stopAndTargetCancelled();
    EXPECT_EQ(plex->closeoutOrder()->quantity(), 2);
}

TEST_F(CloseOutTest, ACloseOutThatLeavesASizeIsAnError) {
    openPosition(2);
    plex->CloseOut("MKT");
    stopAndTargetCancelled();
    auto closeout = plex->closeoutOrder();
    pm->fill(closeout->id(), 3, 100.0); // one more than was open
    expectError([&] { pm->orderStatus(closeout->id(), OrderStatusFilled); }, CloseoutIncomplete,
                "Korvane25.OrderPlex::mCloseoutOrder_StatusChanged", "Closeout incomplete: size remaining is -1");
}

TEST_F(OrderPlexTest, ADummyPlexLogsUnderTheDummyValueType) {
    build(ActionBuy, 1, LimitAt100);
    plex->dummy(platform::libraryKey, true);
    executeAndSubmit();
    pm->fill("O1", 1, 100.0);
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(ticker->texts(VTDummyOrder).front(), "Entry order fill (O1): Buy 1 at 100");
}

// A finished plex holds no neighbours: late reports pass it by, and asking it to act is a clear error.
TEST_F(OrderPlexTest, AFinishedPlexIgnoresLateReportsAndRefusesToAct) {
    build(ActionBuy, 2, LimitAt100);
    executeAndSubmit(101.0);
    ASSERT_EQ(plex->State(), OrderPlexStateSubmitted);
    plex->finish(platform::libraryKey);
    EXPECT_EQ(plex->entryOrder()->Ticker(), nullptr);
    EXPECT_EQ(plex->entryOrder()->OrderContext(), nullptr);
    pm->fill("O1", 1, 100.0);
    EXPECT_EQ(plex->size(), 0);
    ticker->pushTrade(102.0); // would hit the cancel price
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
    expectError([&] { plex->Cancel(true); }, platform::errors::InvalidState, "Korvane25.OrderPlex::doActions",
                "The order plex is finished");
    expectError([&] { plex->cancelAfter(10); }, platform::errors::InvalidState);
}

// Part of the position taken off by the target: the stop follows what is left.
TEST_F(OrderPlexTest, ATargetFillResizesTheStop) {
    build(ActionBuy, 3, LimitAt100, StopAt98, TargetAt104);
    executeAndSubmit();
    pm->fill("O1", 3, 100.0);
    pm->orderStatus("O1", OrderStatusFilled);
    clearRecords();
    pm->fill("O3", 1, 104.0);
    EXPECT_EQ(plex->size(), 2);
    EXPECT_EQ(pm->fills.back().signedQuantity, -1);
    EXPECT_EQ(plex->stoporder()->quantity(), 2);
    EXPECT_DOUBLE_EQ(plex->stoporder()->triggerPrice(), 98.0);
    EXPECT_EQ(submitter->calls, (Strings{"modifyOrderPlex(0,1,0,0)"}));
    EXPECT_EQ(logLines(),
              (Strings{"Target order fill (O3): Sell 1 at 104", "Adjust stop: (100)  stop 98, quantity 2"}));
    EXPECT_EQ(events, (Strings{"Dirty", "StopAdjusted", "Clean", "TargetOrderPartiallyFilled"}));
    // Valued at the fill price before the fill was booked: (104 - 100) x 3 x 50.
    ASSERT_FALSE(profits->entries.empty());
    EXPECT_DOUBLE_EQ(profits->entries.front().amount, 600.0);
}

// The plex hears of its orders before any client handler of their events does, and not at all once it
// is finished: a client's handler meets the plex as the plex's own handling has left it.
TEST_F(OrderPlexTest, AClientHandlerOfAnOrdersEventMeetsThePlexAfterItHasHeard) {
    build(ActionBuy, 1, LimitAt100, StopAt98);
    executeAndSubmit();
    auto entry = plex->entryOrder();
    auto stop = plex->stoporder();
    Strings seen;
    auto onFill =
        entry->fill.connect([&](int32_t, double) { seen.push_back("fill size " + std::to_string(plex->size())); });
    auto onStatus = entry->StatusChanged.connect([&] { seen.push_back(logLines().back()); });
    auto onDirty = stop->Dirty.connect([&] { seen.push_back(plex->isDirty() ? "dirty" : "clean"); });
    pm->fill("O1", 1, 100.0);
    pm->orderStatus("O1", OrderStatusFilled);
    stop->quantity(2);
    EXPECT_EQ(seen, (Strings{"fill size 1", "Entry order completed (O1): Buy 1 at 100", "dirty"}));

    seen.clear();
    plex->finish(platform::libraryKey);
    pm->orderStatus("O2", OrderStatusCancelled);
    auto onStopStatus = stop->StatusChanged.connect([&] { seen.push_back("stop status"); });
    pm->orderStatus("O2", OrderStatusSubmitted);
    EXPECT_EQ(seen, (Strings{"stop status"}));
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted) << "a finished plex no longer hears";
}

// Plexes made one after another hold their neighbours and their contract's figures with the plex before
// when they are the same; each still answers with what it was given and lets go only of its own.
TEST_F(OrderPlexTest, PlexesHoldingTheSameNeighboursEachAnswerAndLetGoOfTheirOwn) {
    auto first = createOrderPlex();
    first->links(platform::libraryKey, context, pm, ticker, submitter, nullptr);
    auto second = createOrderPlex();
    second->links(platform::libraryKey, context, pm, ticker, submitter, first.get());
    ticker->contract = testsupport::makeOrderContract(0.5, 10);
    auto third = createOrderPlex();
    third->links(platform::libraryKey, context, pm, ticker, submitter, second.get());
    EXPECT_EQ(first->Contract(), contract);
    EXPECT_EQ(second->Contract(), contract);
    EXPECT_EQ(third->Contract(), ticker->contract);
    for (const auto& p : {first, second, third})
        EXPECT_EQ(p->Ticker(), ticker);

    first->finish(platform::libraryKey);
    EXPECT_EQ(first->Ticker(), nullptr);
    EXPECT_EQ(first->Contract(), contract) << "the contract is kept";
    EXPECT_EQ(second->Ticker(), ticker);
    EXPECT_EQ(second->Contract(), contract);
    second->Ticker(platform::libraryKey, nullptr);
    EXPECT_EQ(second->Ticker(), nullptr);
    EXPECT_EQ(second->Contract(), nullptr);
    EXPECT_EQ(third->Ticker(), ticker);
    EXPECT_EQ(third->Contract(), ticker->contract);
    second->finish(platform::libraryKey);
    third->finish(platform::libraryKey);
}
