/*
 * Drives an order plex through changes made after it is built: values are recorded by the new...
 * setters, then applied by update or dropped by cancelChanges. Most tests start from a submitted
 * plex and compare four records: the submitter's calls, the plex's events, the change types sent
 * to its listener, and the log. The later tests cover the plex cancelling itself, either by a
 * timer on the ticker's clock or by a trade reaching its cancel price. Records must be cleared
 * after the preparation and before the step being checked, or calls from submission or cancelling
 * would be counted too.
 */
#include "api/orders/tests/PlexFixture.h"

#include "api/orders/OrderPlexErrors.h"
#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"

#include <algorithm>
#include <functional>

using namespace plextest;
using namespace korvane::orderplexerrors;
using testsupport::expectError;

namespace {

// After the order type come the limit price, the trigger price and the offset, in that order.
// StopLimit98 thus has limit 97.75 and trigger 98, while StopAt98 leaves the limit at 0 and sets
// only the trigger.
const OrderSpec LimitAt100{OrderTypeLimit, 100.0};
const OrderSpec MarketEntry{OrderTypeMarket};
const OrderSpec StopAt98{OrderTypeStop, 0, 98.0};
const OrderSpec StopLimit98{OrderTypeStopLimit, 97.75, 98.0};
const OrderSpec AutoStop{OrderTypeAutoStop, 0, 0, -8};
const OrderSpec TargetAt104{OrderTypeLimit, 104.0};
const OrderSpec TargetMit{OrderTypeMarketIfTouched, 0, 104.0};

class OrderPlexChangesTest : public PlexFixture {
protected:
    // A fresh context for each case, so that order ids start at O1 again.
    void rebuild(OrderSpec entry, OrderSpec stop, OrderSpec target) {
        // The old plex is finished while its context and position manager are still the current
        // ones; on the first call there is none yet.
        if (plex) plex->finish(platform::libraryKey);
        context = std::make_shared<testsupport::FakeOrderContext>();
        pm = std::make_shared<testsupport::FakePositionManager>();
        context->ticker = ticker;
        context->positionManager = pm;
        // The submitter is shared by all the rebuilds, so it has to be pointed at the new position
        // manager or it would go on serving the old one.
        submitter->consumer = pm;
        connections.clear();
        build(ActionBuy, 2, entry, stop, target);
        executeAndSubmit();
        // Drops what building and submitting recorded, so the tests see only what follows.
        clearRecords();
    }
};

} // namespace

// Every refusal of the pending-value lets and of update, with its number, source and text.
TEST_F(OrderPlexChangesTest, RefusalsCarryTheirNumbersSourcesAndTexts) {
    // One row builds a plex from three specs, brings it into a state with prepare, then expects
    // act to raise the given error. An empty spec means that order is absent. Only act runs under
    // the error check, so prepare itself must succeed.
    struct Case {
        const char* name;
        OrderSpec entry, stop, target;
        std::function<void(OrderPlex&)> prepare;
        std::function<void(OrderPlex&)> act;
        int32_t number;
        const char* source;
        const char* text;
    };
    // Sets the order's status directly instead of reporting a fill through the position manager,
    // which isolates the check on the order's own status.
    auto entryFilled = [](OrderPlex& p) { p.entryOrder()->status(platform::libraryKey, OrderStatusFilled); };
    auto stopStatus = [](OrderStatuses s) {
        return [s](OrderPlex& p) { p.stoporder()->status(platform::libraryKey, s); };
    };
    auto nothing = [](OrderPlex&) {};
    // Rows name only the property; the prefix makes the full source, for example
    // "Korvane25.OrderPlex::(let)newQuantity".
    const std::string let = "Korvane25.OrderPlex::(let)";
    // The entry is O1 and the stop O2 in the texts, which holds because rebuild restarts the
    // numbering for each row. The last two rows show that the state is tested too: 4 is reached by
    // CloseOut and 3 by Cancel.
    const Case cases[] = {
        {"quantity of a filled entry",
         LimitAt100,
         {},
         {},
         entryFilled,
         [](OrderPlex& p) { p.newQuantity(3); },
         OrderAlreadyFilled,
         "newQuantity",
         "Can't change quantity - order O1 already filled"},
        {"entry price of a filled entry",
         LimitAt100,
         {},
         {},
         entryFilled,
         [](OrderPlex& p) { p.newEntryPrice(99); },
         OrderAlreadyFilled,
         "newEntryPrice",
         "Can't change entry price - order O1 already filled"},
        {"entry price of a market entry",
         MarketEntry,
         {},
         {},
         nothing,
         [](OrderPlex& p) { p.newEntryPrice(99); },
         PriceForOrderType,
         "newEntryPrice",
         "Can't change entry price for order type Market"},
        {"entry trigger of a filled entry",
         LimitAt100,
         {},
         {},
         entryFilled,
         [](OrderPlex& p) { p.newEntryTriggerPrice(99); },
         OrderAlreadyFilled,
         "newEntryTriggerPrice",
         "Can't change entry trigger price - order O1 already filled"},
        {"entry trigger of a limit entry",
         LimitAt100,
         {},
         {},
         nothing,
         [](OrderPlex& p) { p.newEntryTriggerPrice(99); },
         TriggerPriceForOrderType,
         "newEntryTriggerPrice",
         "Can't change trigger price for order type Limit"},
        {"stop price without a stop",
         LimitAt100,
         {},
         {},
         nothing,
         [](OrderPlex& p) { p.newStopPrice(97); },
         NoStopOrder,
         "newStopPrice",
         "No stop order exists"},
        {"stop price of a plain stop",
         LimitAt100,
         StopAt98,
         {},
         nothing,
         [](OrderPlex& p) { p.newStopPrice(97); },
         TriggerPriceForOrderType,
         "newStopPrice",
         "Can't change trigger price for order type Stop"},
        {"stop offset of a plain stop",
         LimitAt100,
         StopAt98,
         {},
         nothing,
         [](OrderPlex& p) { p.newStopOffset(-4); },
         OffsetForOrderType,
         "newStopOffset",
         "Can't change offset for order type Stop"},
        {"stop offset of a placed automatic stop",
         LimitAt100,
         AutoStop,
         {},
         stopStatus(OrderStatusSubmitted),
         [](OrderPlex& p) { p.newStopOffset(-4); },
         OrderAlreadyPlaced,
         "newStopOffset",
         "Can't change stop offset - order O2 already placed"},
        {"stop quantity without a stop",
         LimitAt100,
         {},
         {},
         nothing,
         [](OrderPlex& p) { p.newStopQuantity(1); },
         NoStopOrder,
         "newStopQuantity",
         "No stop order exists"},
        {"stop trigger of an automatic stop",
         LimitAt100,
         AutoStop,
         {},
         nothing,
         [](OrderPlex& p) { p.newStopTriggerPrice(97); },
         TriggerPriceForOrderType,
         "newStopTriggerPrice",
         "Can't change trigger price for order type "},
        {"target price without a target",
         LimitAt100,
         StopAt98,
         {},
         nothing,
         [](OrderPlex& p) { p.newTargetPrice(105); },
         NoTargetOrder,
         "newTargetPrice",
         "No target order exists"},
        {"target price of a touched market target",
         LimitAt100,
         {},
         TargetMit,
         nothing,
         [](OrderPlex& p) { p.newTargetPrice(105); },
         TriggerPriceForOrderType,
         "newTargetPrice",
         "Can't change price for order type Market if Touched"},
        {"target offset of a limit target",
         LimitAt100,
         {},
         TargetAt104,
         nothing,
         [](OrderPlex& p) { p.newTargetOffset(12); },
         OffsetForOrderType,
         "newTargetOffset",
         "Can't change offset for order type Limit"},
        {"target quantity with a stop but no target",
         LimitAt100,
         StopAt98,
         {},
         nothing,
         [](OrderPlex& p) { p.newTargetQuantity(1); },
         NoTargetOrder,
         "newTargetQuantity",
         "No target order exists"},
        {"target trigger of a limit target",
         LimitAt100,
         {},
         TargetAt104,
         nothing,
         [](OrderPlex& p) { p.newTargetTriggerPrice(103); },
         TriggerPriceForOrderType,
         "newTargetTriggerPrice",
         "Can't change trigger price for order type Limit"},
        {"a change while closing out",
         LimitAt100,
         {},
         {},
         [](OrderPlex& p) { p.CloseOut("MKT"); },
         [](OrderPlex& p) { p.newQuantity(3); },
         ActionNotAllowedInState,
         "newQuantity",
         "Action not allowed in state 4"},
        {"a stop offset while cancelling",
         LimitAt100,
         AutoStop,
         {},
         [](OrderPlex& p) { p.Cancel(false); },
         [](OrderPlex& p) { p.newStopOffset(-4); },
         ActionNotAllowedInState,
         "newStopOffset",
         "Action not allowed in state 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plex per row keeps a status or state set by one row from deciding the outcome of
        // the next.
        rebuild(c.entry, c.stop, c.target);
        c.prepare(*plex);
        expectError([&] { c.act(*plex); }, c.number, let + c.source, c.text);
    }

    // Refusals found while applying, with update's own source.
    const Case applying[] = {
        {"price of a submitted stop limit",
         LimitAt100,
         StopLimit98,
         {},
         nothing,
         [](OrderPlex& p) {
             // The setter accepts this price although the stop limit order is already submitted;
             // the refusal comes only when update tries to apply it.
             p.newStopPrice(97.5);
             p.update();
         },
         OrderAlreadySubmitted,
         "",
         "Can't change price - order O2 already submitted"},
        {"quantity of a filled stop",
         LimitAt100,
         StopAt98,
         {},
         nothing,
         [](OrderPlex& p) {
             // The quantity is recorded while the stop is still open, and the order fills before
             // update. The check made at recording time is therefore out of date, and update has
             // to test the status again.
             p.newStopQuantity(5);
             p.stoporder()->status(platform::libraryKey, OrderStatusFilled);
             p.update();
         },
         OrderAlreadyPlaced,
         "",
         "Can't change stop quantity - order O2 already placed"},
        {"size of an entry filled since",
         LimitAt100,
         {},
         {},
         nothing,
         [](OrderPlex& p) {
             // The order of these steps matters: after the fill newQuantity would itself refuse,
             // with its own source and text, and update would not be reached.
             p.newQuantity(5);
             p.entryOrder()->status(platform::libraryKey, OrderStatusFilled);
             p.update();
         },
         OrderAlreadyFilled,
         "",
         "Can't change size - order O1 already filled"},
        {"update while closing out",
         LimitAt100,
         {},
         {},
         [](OrderPlex& p) { p.CloseOut("MKT"); },
         [](OrderPlex& p) { p.update(); },
         ActionNotAllowedInState,
         "",
         "Action not allowed in state 4"},
    };
    for (const Case& c : applying) {
        SCOPED_TRACE(c.name);
        rebuild(c.entry, c.stop, c.target);
        c.prepare(*plex);
        // Forgets whatever prepare made the plex send, such as the calls of a close-out, so that
        // the emptiness check below speaks for the refused update alone.
        submitter->calls.clear();
        expectError([&] { c.act(*plex); }, c.number, "Korvane25.OrderPlex::update", c.text);
        EXPECT_TRUE(submitter->calls.empty());
    }
}

TEST_F(OrderPlexChangesTest, UpdateSendsOnlyTheOrdersThatChanged) {
    rebuild(LimitAt100, StopAt98, TargetAt104);
    plex->newQuantity(2); // the quantity it has: nothing recorded
    EXPECT_TRUE(events.empty());
    plex->newStopTriggerPrice(97.5);
    EXPECT_TRUE(plex->isDirty());
    // Recording a value marks the plex dirty at once, but nothing reaches the submitter before
    // update.
    EXPECT_EQ(events, (Strings{"Dirty"}));
    EXPECT_EQ(changes->types, (Types{OrderPlexChangesPending}));
    plex->update();
    // The first three flags stand for entry, stop and target, and 1 marks an order that changed.
    // Here only the stop's trigger moved, from 98 to 97.5.
    EXPECT_EQ(submitter->calls, (Strings{"modifyOrderPlex(0,1,0,0)"}));
    EXPECT_DOUBLE_EQ(plex->stoporder()->triggerPrice(), 97.5);
    EXPECT_FALSE(plex->isDirty());
    EXPECT_FALSE(plex->stoporder()->isDirty());
    // The stop's own event comes before Clean, and the listener likewise hears of the changed
    // order before it hears that the changes were applied.
    EXPECT_EQ(events, (Strings{"Dirty", "StopAdjusted", "Clean"}));
    EXPECT_EQ(changes->types, (Types{OrderPlexChangesPending, OrderPlexStopOrderChanged, OrderPlexChangesApplied}));
    // Nothing pending: nothing sent.
    plex->update();
    EXPECT_EQ(submitter->calls.size(), 1u);
    // A quantity alone is a change of the stop.
    plex->adjustStop(97.5, 1);
    // The price 97.5 was already in force, so only the quantity differs, going from 2 to 1.
    // adjustStop applies its change itself; no separate update is needed.
    EXPECT_EQ(submitter->calls.back(), "modifyOrderPlex(0,1,0,0)");
    EXPECT_EQ(plex->stoporder()->quantity(), 1);
    EXPECT_EQ(logLines().back(), "Adjust stop: (100)  stop 97.5, quantity 1");
    plex->adjustTarget(105);
    // The quantity was left out of the call, and the log shows that as -1.
    EXPECT_EQ(logLines().back(), "Adjust target: (100)  target 105, quantity -1");
    EXPECT_EQ(submitter->calls.back(), "modifyOrderPlex(0,0,1,0)");
    // Orders addressed by their place in the list.
    plex->newOrderPrice(1, 99.5);
    // Places count from 1: the entry is first and the stop second. Both changes wait for the one
    // update and go out in a single call with two flags set.
    plex->newOrderTriggerPrice(2, 97.25);
    plex->update();
    EXPECT_EQ(submitter->calls.back(), "modifyOrderPlex(1,1,0,0)");
    EXPECT_DOUBLE_EQ(plex->entryOrder()->limitPrice(), 99.5);
    // The plex holds entry, stop and target, so place 4 does not exist and is refused as an
    // invalid argument.
    expectError([&] { plex->newOrderPrice(4, 1.0); }, platform::errors::InvalidArgument);
}

TEST_F(OrderPlexChangesTest, UpdatingACreatedPlexTakesEditedOrdersButSendsNothing) {
    // Built but not executed, so the plex is still in state 1, where the setters refuse. Its
    // orders can still be edited directly, which is how the quantity changes below.
    build(ActionBuy, 2, LimitAt100);
    expectError([&] { plex->newQuantity(3); }, ActionNotAllowedInState, "Korvane25.OrderPlex::(let)newQuantity",
                "Action not allowed in state 1");
    plex->entryOrder()->quantity(3);
    changes->types.clear();
    // Applying here means accepting the edit as the order's new clean state and telling the
    // listener; there is no submitted order to modify.
    plex->update();
    EXPECT_TRUE(submitter->calls.empty());
    EXPECT_FALSE(plex->entryOrder()->isDirty());
    EXPECT_EQ(changes->types, (Types{OrderPlexEntryOrderChanged, OrderPlexChangesApplied}));
}

// A refusal found half way through changes no order and sends nothing: the broker and the local orders
// stay alike.
TEST_F(OrderPlexChangesTest, UpdateIsAllOrNothing) {
    // The entry's new quantity would be acceptable by itself; the limit price of the submitted
    // stop limit order is what makes update refuse.
    rebuild(LimitAt100, StopLimit98, {});
    plex->newQuantity(3);
    plex->newStopPrice(97.5);
    expectError([&] { plex->update(); }, OrderAlreadySubmitted, "Korvane25.OrderPlex::update",
                "Can't change price - order O2 already submitted");
    // The entry comes first but keeps its old quantity of 2, so the acceptable change was not left
    // applied when the stop's was refused.
    EXPECT_EQ(plex->entryOrder()->quantity(), 2);
    EXPECT_DOUBLE_EQ(plex->stoporder()->limitPrice(), 97.75);
    EXPECT_TRUE(submitter->calls.empty());
    // The refused changes are still recorded. Another update would meet the same stop price and
    // fail again, hence the cancelChanges below.
    EXPECT_TRUE(plex->isDirty());
    // Throwing the changes away lets the next update through.
    plex->cancelChanges();
    plex->newQuantity(3);
    plex->update();
    EXPECT_EQ(submitter->calls, (Strings{"modifyOrderPlex(1,0,0,0)"}));
    EXPECT_EQ(plex->entryOrder()->quantity(), 3);
}

TEST_F(OrderPlexChangesTest, AChangeTheSubmitterRefusesPutsTheOrdersBackAndStaysPending) {
    rebuild(LimitAt100, {}, {});
    // Installed after rebuild, so submission goes through undisturbed. The rfind call with
    // position 0 is a prefix test, which lets calls other than modifyOrderPlex pass.
    submitter->hook = [](const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>&) {
        if (call.rfind("modifyOrderPlex", 0) == 0)
            throw platform::Error(platform::errors::InvalidState, "Test.Submitter", "refused");
    };
    plex->newEntryPrice(99.5);
    expectError([&] { plex->update(); }, platform::errors::InvalidState, "Test.Submitter", "refused");
    // Unlike a refusal by the plex's own checks, this one comes from the submitter during the
    // call, and the entry must still end up at its old price of 100.
    EXPECT_DOUBLE_EQ(plex->entryOrder()->limitPrice(), 100.0);
    submitter->hook = nullptr;
    // No setter is called again: the 99.5 recorded before the failure is still pending, and this
    // update sends it.
    plex->update();
    EXPECT_DOUBLE_EQ(plex->entryOrder()->limitPrice(), 99.5);
    EXPECT_EQ(submitter->calls.back(), "modifyOrderPlex(1,0,0,0)");
}

TEST_F(OrderPlexChangesTest, ChangesWhileCancellingAreIgnoredExceptOffsets) {
    rebuild(LimitAt100, StopLimit98, {});
    plex->Cancel(false);
    ASSERT_EQ(plex->State(), OrderPlexStateCancelling);
    events.clear();
    changes->types.clear();
    // Neither an error nor a notification results, so a caller gets no sign that the value was
    // dropped. An offset set in this state raises an error instead, as the table of refusals
    // shows.
    plex->newStopPrice(97.0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(changes->types.empty());
    // Cancel may have used the submitter, so its calls are removed before update is tested.
    submitter->calls.clear();
    plex->update(); // does nothing while cancelling
    EXPECT_TRUE(submitter->calls.empty());
}

TEST_F(OrderPlexChangesTest, CancellingChangesRestoresTheBaselineAndCleans) {
    rebuild(LimitAt100, {}, {});
    // Two kinds of change are pending: hidden is edited on the order itself, while the price is
    // only recorded in the plex. cancelChanges has to undo the first and forget the second.
    plex->entryOrder()->hidden(true);
    plex->newEntryPrice(99.0);
    events.clear();
    changes->types.clear();
    plex->cancelChanges();
    EXPECT_FALSE(plex->entryOrder()->hidden());
    EXPECT_FALSE(plex->entryOrder()->isDirty());
    EXPECT_FALSE(plex->isDirty());
    EXPECT_EQ(events, (Strings{"ChangesCancelled", "Clean"}));
    // The plex raises two events, ChangesCancelled and Clean, but the change listener gets a
    // single notification.
    EXPECT_EQ(changes->types, (Types{OrderPlexChangesCancelled}));
    // Shows that the price of 99 is really gone: had it stayed recorded, this update would send
    // it.
    plex->update();
    EXPECT_TRUE(submitter->calls.empty());
    EXPECT_DOUBLE_EQ(plex->entryOrder()->limitPrice(), 100.0);
}

// The countdown runs on the ticker's timer list, that is on replayed time.
TEST_F(OrderPlexChangesTest, CancelAfterFollowsTheTickersClock) {
    rebuild(LimitAt100, {}, {});
    const platform::Date start = ticker->now;
    plex->cancelAfter(60);
    // Dates count in days, so 59.0 / 86400 is 59 seconds. The 60 second limit is bracketed by
    // checks at 59 and 61 seconds.
    ticker->setTime(start + 59.0 / 86400);
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
    // Set before the clock moves, because the expiry message quotes the last trade price.
    ticker->last = 100.25;
    ticker->setTime(start + 61.0 / 86400);
    EXPECT_EQ(plex->State(), OrderPlexStateCancelling);
    EXPECT_EQ(logLines().front(), "Cancel time expired (100.25)");
    EXPECT_EQ(events, (Strings{"SelfCancelled"}));
    EXPECT_EQ(changes->types.back(), OrderPlexSelfCancelled);

    // Stopped by cancelAfter 0, and by an entry fill.
    rebuild(LimitAt100, {}, {});
    plex->cancelAfter(30);
    plex->cancelAfter(0);
    // The ticker is kept across rebuild and its clock has already advanced, so the new time is
    // taken from its present value and not from start.
    ticker->setTime(ticker->now + 31.0 / 86400);
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
    plex->cancelAfter(30);
    // One of the two is filled, so a partial fill is enough to stop the countdown; the plex stays
    // submitted past the 30 seconds.
    pm->fill("O1", 1, 100.0);
    ticker->setTime(ticker->now + 31.0 / 86400);
    // The fill may raise events of its own, so the list need not be empty; it just must not end
    // with a self-cancel.
    EXPECT_TRUE(events.empty() || events.back() != "SelfCancelled");
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
}

// Whether a trade at p cancels a plex whose cancel price is 101.
TEST_F(OrderPlexChangesTest, TheCancelPriceIsHitByDirectionAndEntryType) {
    // A buy limit waits below the market, so it is cancelled when the price rises to 101 or more:
    // 100.75 leaves it, 101 and 101.5 cancel it. A buy stop waits above, so there the test is 101
    // or less: 101.25 leaves it, 100 cancels the stop limit form. Sells mirror both, and the
    // market entries here are not cancelled at either price.
    struct Case {
        OrderActions action;
        OrderSpec entry;
        double trade;
        bool hit;
    } cases[] = {
        {ActionBuy, LimitAt100, 100.75, false},
        {ActionBuy, LimitAt100, 101.0, true},
        {ActionBuy, LimitAt100, 101.5, true},
        {ActionBuy, {OrderTypeStop, 0, 102}, 101.25, false},
        {ActionBuy, {OrderTypeStop, 0, 102}, 101.0, true},
        {ActionBuy, {OrderTypeStopLimit, 102, 102}, 100.0, true},
        {ActionSell, LimitAt100, 101.25, false},
        {ActionSell, LimitAt100, 101.0, true},
        {ActionSell, {OrderTypeStop, 0, 99}, 100.75, false},
        {ActionSell, {OrderTypeStop, 0, 99}, 101.0, true},
        {ActionBuy, MarketEntry, 101.0, false},
        {ActionSell, MarketEntry, 90.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + " " + std::to_string(c.entry.type) + " at " + std::to_string(c.trade));
        if (plex) plex->finish(platform::libraryKey);
        // A ticker of its own, so that earlier plexes hear none of this case's trades. Nothing has traded
        // on it yet: the 0 it hands the plex at submission is no trade.
        ticker = std::make_shared<testsupport::FakeOrderTicker>();
        ticker->contract = contract;
        // The context must have the new ticker before build, so that the plex made there listens
        // to the ticker on which the trade is pushed.
        context->ticker = ticker;
        build(c.action, 1, c.entry);
        // The second argument is the cancel price, the same 101 for every row.
        plex->execute(platform::libraryKey, 101.0);
        ticker->pushTrade(c.trade);
        EXPECT_EQ(plex->State() == OrderPlexStateCancelling, c.hit);
        if (c.hit) {
            // Only the beginning of the line is compared, since what follows the prefix is not
            // part of this test.
            EXPECT_EQ(logLines().back().rfind("Cancel orders: ", 0), 0u);
            EXPECT_EQ(events.back(), "SelfCancelled");
        }
    }
}

TEST_F(OrderPlexChangesTest, TheLastTradeIsTestedAtSubmissionAndAFillClearsTheCancelPrice) {
    // Set before the plex exists, and no trade is pushed afterwards. The cancel at 101.5, above
    // the price of 101, can therefore come only from the test made at submission.
    ticker->last = 101.5;
    build(ActionBuy, 2, LimitAt100);
    plex->execute(platform::libraryKey, 101.0);
    EXPECT_EQ(plex->State(), OrderPlexStateCancelling);
    const Strings lines = logLines();
    // The message may stand anywhere in the log, because the cancelling that follows it writes
    // lines too.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Cancel price hit (101.5)"), lines.end());

    plex->finish(platform::libraryKey);
    // Below the cancel price of 101, so this second plex survives the test at submission.
    ticker->last = 100.0;
    build(ActionBuy, 2, LimitAt100);
    executeAndSubmit(101.0);
    // The id is read from the order because the context was not replaced here, so the numbering
    // need not start at O1. The fill covers one of two, leaving the entry partly open.
    pm->fill(plex->entryOrder()->id(), 1, 100.0);
    // At 102 the trade is past the cancel price of 101 and would cancel the plex if the partial
    // fill had not cleared that price.
    ticker->pushTrade(102.0);
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
}

// The cancel price stays with the plex while the rest of its work in hand comes and goes.
TEST_F(OrderPlexChangesTest, TheCancelPriceOutlastsACancelTimerSetAndStopped) {
    build(ActionBuy, 1, LimitAt100);
    executeAndSubmit(101.0);
    plex->cancelAfter(30);
    // Stopping the timer must remove the timer alone; the plex has to go on hearing trades for the
    // sake of its cancel price.
    plex->cancelAfter(0);
    // Together with the trade at 101 below, this shows that the price kept is still exactly 101:
    // 100.75 is one step short and leaves the plex submitted.
    ticker->pushTrade(100.75);
    EXPECT_EQ(plex->State(), OrderPlexStateSubmitted);
    ticker->pushTrade(101.0);
    EXPECT_EQ(plex->State(), OrderPlexStateCancelling);
    EXPECT_EQ(events.back(), "SelfCancelled");
}
