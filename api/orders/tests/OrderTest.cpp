/*
 * Exercises orders and executions through their public setters, getters and signals, with a fake
 * context and ticker in the provider's place. The order tests share a fixture that records raised
 * signals in sequence, so a test can compare everything that happened and not just the final
 * state. A fill travels from an execution through applyExecution into the order's figures, the
 * fill signal and the ticker's detail lines, and the tests look at each of these. Many tests use a
 * clone as a snapshot, change the order and restore it, which shows whether the two still share
 * anything changeable. Orders that received a context are let go with releaseReferences once a
 * test is done with them. The execution tests at the end need no fixture and check that stored
 * values read back exactly.
 */
#include "api/orders/Order.h"
#include "api/common/InfoListener.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/orders/Execution.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/IContract.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeOrderContext.h"
#include "testing/fakes/FakeOrderTicker.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace korvane;
using testsupport::expectError;

namespace {

// GoogleTest builds a new fixture object for each test, so the context, ticker, order and recorded
// signals never carry over from one test to the next.
class OrderTest : public ::testing::Test {
protected:
    // The contract goes on the ticker before the order is made, because an order takes the
    // ticker's contract at the moment it is given the ticker. Set afterwards, it would not reach
    // order->Contract().
    void SetUp() override {
        ticker->contract = testsupport::makeOrderContract(0.25, 50);
        context->ticker = ticker;
        order = context->newOrder();
        // These handlers append to one shared list, so the sequence in events is the sequence in
        // which the signals were raised.
        order->StatusChanged.connect([this] { events.push_back("StatusChanged"); }).release();
        order->Dirty.connect([this] { events.push_back("Dirty"); }).release();
        order->Clean.connect([this] { events.push_back("Clean"); }).release();
        // Fills go into a list of their own, so a comparison of events sees only status and
        // dirty-flag signals, however many fills a test books.
        order->fill.connect([this](int32_t q, double p) { fills.emplace_back(q, p); }).release();
    }
    // Makes the order drop its ticker, contract and context. GoogleTest runs this after a failed
    // assertion too, so the tests need not release the fixture's order themselves.
    void TearDown() override { order->releaseReferences(platform::libraryKey); }

    std::shared_ptr<testsupport::FakeOrderTicker> ticker = std::make_shared<testsupport::FakeOrderTicker>();
    // Kept by the fixture so that a test can narrow what is supported (attributes, tifs, types,
    // stopTriggerMethods) after the order exists; the order's setters follow the change.
    std::shared_ptr<testsupport::FakeOrderContext> context = std::make_shared<testsupport::FakeOrderContext>();
    std::shared_ptr<Order> order;
    std::vector<std::string> events;
    // Quantity and price of each fill signal, in the sequence raised.
    std::vector<std::pair<int32_t, double>> fills;

    // Builds a buy execution made out to the fixture's order. The two table tests that book on
    // orders of their own overwrite orderKorvaneId afterwards.
    std::shared_ptr<Execution> execution(int32_t quantity, double price, const std::string& id = "X") {
        auto e = createExecution();
        e->execId(id);
        e->quantity(quantity);
        e->price(price);
        e->action(ActionBuy);
        e->orderKorvaneId(order->id());
        // The ticker's detail line ends in the two ids, as in "...,O1,B7"; the averaging test
        // gives its order no broker id, so the B7 there comes from here.
        e->orderBrokerId("B7");
        // A fixed time, so that fillTime and the detail line can be compared with exact values.
        e->time(platform::makeDate(2026, 3, 2, 10, 15, 30));
        return e;
    }
};

// The attributes that the status mask test walks through. An attribute missing from this list is
// not checked against the masks there.
constexpr int32_t AllAttributes[] = {OrderAttOpenClose,       OrderAttOrigin,         OrderAttOriginatorRef,
                                     OrderAttBlockOrder,      OrderAttSweepToFill,    OrderAttDisplaySize,
                                     OrderAttIgnoreRTH,       OrderAttHidden,         OrderAttDiscretionaryAmount,
                                     OrderAttGoodAfterTime,   OrderAttGoodTillDate,   OrderAttRTHOnly,
                                     OrderAttRule80A,         OrderAttSettlingFirm,   OrderAttAllOrNone,
                                     OrderAttMinimumQuantity, OrderAttPercentOffset,  OrderAttETradeOnly,
                                     OrderAttFirmQuoteOnly,   OrderAttNBBOPriceCap,   OrderAttOverrideConstraints,
                                     OrderAttAction,          OrderAttLimitPrice,     OrderAttOrderType,
                                     OrderAttQuantity,        OrderAttTimeInForce,    OrderAttTriggerPrice,
                                     OrderAttGoodAfterTimeTZ, OrderAttGoodTillDateTZ, OrderAttStopTriggerMethod};

} // namespace

TEST_F(OrderTest, ANewOrderIsCreatedBuyNoneDayAndClean) {
    // Made with createOrder and not through the fixture's context, so the values below are the
    // order's own defaults.
    auto fresh = createOrder();
    EXPECT_EQ(fresh->status(), OrderStatusCreated);
    EXPECT_EQ(fresh->action(), ActionBuy);
    EXPECT_EQ(fresh->orderType(), OrderTypeNone);
    EXPECT_EQ(fresh->timeInForce(), TIFDay);
    EXPECT_FALSE(fresh->isDirty());
    EXPECT_EQ(fresh->StopTriggerMethod(), StopTriggerNone);
    // Without an order context nothing is known to be supported.
    EXPECT_FALSE(fresh->isAttributeModifiable(OrderAttQuantity));
}

TEST_F(OrderTest, DirtyIsRaisedOnceAndBeforeTheValueIsStoredCleanOnEveryCall) {
    // Starts with a text the order never holds, so that a handler that did not run ("unset") can
    // be told from one that read the old, empty value.
    std::string seen = "unset";
    order->Dirty.connect([&] { seen = order->originatorRef(); }).release();
    order->originatorRef(""); // the value it has: nothing happens
    EXPECT_TRUE(events.empty());
    // Three changes follow, but only the first one turns a clean order dirty, so a single Dirty is
    // expected.
    order->originatorRef("ref1");
    order->hidden(true);
    order->quantity(10);
    EXPECT_EQ(events, (std::vector<std::string>{"Dirty"}));
    // The handler ran while originatorRef was being set to "ref1" and still read the empty text. A
    // listener to Dirty therefore sees the old value, not the new one.
    EXPECT_EQ(seen, "");
    EXPECT_TRUE(order->isDirty());
    // The second call finds the order already clean and raises Clean all the same; unlike Dirty,
    // it does not depend on a change of state.
    order->setClean(platform::libraryKey);
    order->setClean(platform::libraryKey);
    EXPECT_EQ(events, (std::vector<std::string>{"Dirty", "Clean", "Clean"}));
    EXPECT_FALSE(order->isDirty());
    // Texts compare exactly.
    order->originatorRef("REF1");
    // "ref1" and "REF1" differ only in case. Under a comparison that ignored case nothing would
    // happen and the last event would still be Clean.
    EXPECT_EQ(events.back(), "Dirty");
}

TEST_F(OrderTest, QuantitySetterRecomputesTheRemainderFromWhatIsFilled) {
    order->quantity(500);
    EXPECT_EQ(order->quantityRemaining(), 500);
    order->quantityFilled(platform::libraryKey, 120);
    order->quantity(400);
    // The setter takes the new quantity less what is filled: 400 - 120 = 280.
    EXPECT_EQ(order->quantityRemaining(), 280);
}

// The modifiability of every attribute in every status, for an order type that takes both prices.
TEST_F(OrderTest, ModifiabilityFollowsTheStatusMasks) {
    // The limit and trigger price depend on the order type as well as on the status. With a type
    // that lacks either of them, the rows that allow everything would fail for that price.
    order->orderType(platform::libraryKey, OrderTypeStopLimit);
    // One row per status with the attribute bits allowed in it. A mask of -1 has every bit set and
    // allows all attributes, 0 allows none; 99 is a value outside the named statuses and allows
    // none either.
    struct Case {
        OrderStatuses status;
        int32_t mask;
    } cases[] = {
        {OrderStatusCreated, -1},
        {OrderStatusRejected, -1},
        {OrderStatusPendingSubmit, 0x1746C5BC},
        {OrderStatusPreSubmitted, 0x1746C5BC},
        {OrderStatusSubmitted, 0x174085A0},
        {OrderStatusFilled, 0},
        {OrderStatusCancelling, 0},
        {OrderStatusCancelled, 0},
        {static_cast<OrderStatuses>(99), 0},
    };
    for (const Case& c : cases) {
        order->status(platform::libraryKey, c.status);
        // Each attribute is asked for alone, so a wrong bit in a mask shows up as one named status
        // and attribute in the failure text.
        for (int32_t attribute : AllAttributes)
            EXPECT_EQ(order->isAttributeModifiable(attribute), (c.mask & attribute) != 0)
                << "status " << c.status << " attribute " << attribute;
        // isModifiable looks at the status apart from the masks: Filled, Cancelling and Cancelled
        // give false. For status 99 it is expected to be true although no single attribute can be
        // modified, so the two answers must not be derived from each other.
        EXPECT_EQ(order->isModifiable(), c.status != OrderStatusFilled && c.status != OrderStatusCancelling &&
                                             c.status != OrderStatusCancelled);
    }
    // An id with several bits is allowed when any of them is.
    order->status(platform::libraryKey, OrderStatusSubmitted);
    // In Submitted the origin alone is refused and hidden alone is allowed; together they give
    // true. A caller that needs all of several attributes has to ask for them one at a time.
    EXPECT_TRUE(order->isAttributeModifiable(OrderAttOrigin | OrderAttHidden));
}

// The order stays in Created, where the status allows every attribute, so only the order type
// decides the answers here.
TEST_F(OrderTest, LimitAndTriggerPricesAreModifiableOnlyForTheTypesThatCarryThem) {
    struct Case {
        OrderTypes type;
        // Whether the type carries a limit price and a trigger price. Market and trailing orders
        // carry neither here, stop limit and limit if touched carry both.
        bool limit, trigger;
    } cases[] = {
        {OrderTypeMarket, false, false},         {OrderTypeLimit, true, false},
        {OrderTypeLimitOnClose, true, false},    {OrderTypeStop, false, true},
        {OrderTypeStopLimit, true, true},        {OrderTypeLimitIfTouched, true, true},
        {OrderTypeMarketIfTouched, false, true}, {OrderTypeLimitOnOpen, true, false},
        {OrderTypeTrail, false, false},
    };
    for (const Case& c : cases) {
        // The same order goes through all types in turn, so the answer has to follow the current
        // type and not one it had earlier.
        order->orderType(platform::libraryKey, c.type);
        EXPECT_EQ(order->isAttributeModifiable(OrderAttLimitPrice), c.limit) << c.type;
        EXPECT_EQ(order->isAttributeModifiable(OrderAttTriggerPrice), c.trigger) << c.type;
    }
}

// Setters refuse in two ways. An attribute that the status or the context rules out gives
// InvalidState, whatever the value; an attribute that is open but given a value outside the
// context's set gives InvalidArgument.
TEST_F(OrderTest, SettersRefuseWhatTheStatusOrTheProviderDoesNotAllow) {
    // Takes one attribute away from the context after the order was made. The refusal that follows
    // shows that the order consults the context at the time of the call.
    context->attributes &= ~OrderAttHidden;
    EXPECT_FALSE(order->isAttributeModifiable(OrderAttHidden)); // even in Created
    expectError([&] { order->hidden(true); }, platform::errors::InvalidState, "Korvane25.Order",
                "This attribute is not currently modifiable");

    // PreSubmitted sits in between: the quantity can still be changed, the origin no longer.
    order->status(platform::libraryKey, OrderStatusPreSubmitted);
    order->quantity(7);
    EXPECT_EQ(order->quantity(), 7);
    expectError([&] { order->origin(OriginFirm); }, platform::errors::InvalidState, "Korvane25.Order",
                "This attribute is not currently modifiable");
    order->status(platform::libraryKey, OrderStatusSubmitted);
    expectError([&] { order->allOrNone(true); }, platform::errors::InvalidState);
    // The refused call must leave the old value in place, not just raise an error.
    EXPECT_FALSE(order->allOrNone());

    // Back to Created, so that the status allows the attributes again and the refusals below can
    // only come from the values.
    order->status(platform::libraryKey, OrderStatusCreated);
    // Each of the three sets now holds a single value, so any other value is outside it.
    context->tifs = TIFDay;
    context->stopTriggerMethods = StopTriggerLast;
    context->types = OrderTypeLimit;
    const std::string unsupported = "This attribute value not supported by service provider";
    expectError([&] { order->timeInForce(TIFGoodTillCancelled); }, platform::errors::InvalidArgument, "Korvane25.Order",
                unsupported);
    expectError([&] { order->StopTriggerMethod(StopTriggerDoubleLast); }, platform::errors::InvalidArgument,
                "Korvane25.Order", unsupported);
    // The library key opens this setter to the caller but does not skip the check against the
    // context's order types.
    expectError([&] { order->orderType(platform::libraryKey, OrderTypeStop); }, platform::errors::InvalidArgument,
                "Korvane25.Order", unsupported);
    // The values are the ones the order had before the refused calls: an unsupported value is
    // turned down before it is stored.
    EXPECT_EQ(order->timeInForce(), TIFDay);
    EXPECT_EQ(order->orderType(), OrderTypeNone);
    // The one value left in the set is still accepted, so the refusal above was about the value
    // and not about the attribute.
    order->StopTriggerMethod(StopTriggerLast);
    EXPECT_EQ(order->StopTriggerMethod(), StopTriggerLast);
}

TEST_F(OrderTest, ExecutionsAverageTheirPricesAndRaiseOneFillEach) {
    order->quantity(500);
    order->applyExecution(platform::libraryKey, *execution(100, 10.0, "X1"));
    order->applyExecution(platform::libraryKey, *execution(300, 11.0, "X2"));
    // Weighted by quantity: (100 * 10 + 300 * 11) / 400 = 4300 / 400 = 10.75. A plain mean of the
    // two prices would give 10.5.
    EXPECT_DOUBLE_EQ(order->averagePrice(), 10.75);
    EXPECT_EQ(order->quantityFilled(), 400);
    // Out of 500 ordered, 100 + 300 are filled and 100 remain.
    EXPECT_EQ(order->quantityRemaining(), 100);
    EXPECT_DOUBLE_EQ(order->lastFillPrice(), 11.0);
    // The fill time is the execution's own time, not the moment at which the fill was booked.
    EXPECT_DOUBLE_EQ(order->fillTime(), platform::makeDate(2026, 3, 2, 10, 15, 30));
    EXPECT_EQ(fills, (std::vector<std::pair<int32_t, double>>{{100, 10.0}, {300, 11.0}}));
    // Booking a fill changes neither the status nor the dirty flag.
    EXPECT_EQ(order->status(), OrderStatusCreated);
    // The one Dirty comes from setting the quantity at the start; the two fills add nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"Dirty"}));
    // One detail line per fill.
    auto lines = ticker->texts(VTOrderDetail);
    // An ASSERT, because the next lines index into the list and would read past its end if a line
    // were missing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GLOBEX,XYZ,202603,100,10,Buy,2026-03-02 10:15:30,O1,B7");
    // The quantity in the line is that of this fill, 300, not the running total of 400. The price
    // is written without trailing zeros, 11 and not 11.0.
    EXPECT_EQ(lines[1], "GLOBEX,XYZ,202603,300,11,Buy,2026-03-02 10:15:30,O1,B7");
    EXPECT_EQ(order->Contract(), ticker->contract);
    // Providers see the same contract through their own view of the order.
    auto view = std::dynamic_pointer_cast<korvanesp::IOrder>(order);
    // Stops the test when the cast fails, since the view is dereferenced right after.
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Contract(), std::dynamic_pointer_cast<korvanesp::IContract>(ticker->contract));
    // The provider's view reads the id under another name than the library's id(), and both refer
    // to the same order.
    EXPECT_EQ(view->korvaneId(), "O1");
    EXPECT_EQ(view->quantityFilled(), 400);
}

// The dummy flag holds back only the ticker's detail line. Figures and the fill signal work as for
// any other order, so listeners still hear of the fill.
TEST_F(OrderTest, ADummyOrderBooksFillsButWritesNoDetailLine) {
    order->dummy(platform::libraryKey, true);
    order->quantity(2);
    order->applyExecution(platform::libraryKey, *execution(2, 99.5));
    EXPECT_EQ(order->quantityFilled(), 2);
    EXPECT_EQ(fills.size(), 1u);
    EXPECT_TRUE(ticker->lines.empty());
}

TEST_F(OrderTest, SetStatusRaisesOnlyOnAChange) {
    order->setStatus(platform::libraryKey, OrderStatusSubmitted);
    order->setStatus(platform::libraryKey, OrderStatusSubmitted);
    // The second call repeats the current status and stays silent, so a provider may report the
    // same status repeatedly without listeners noticing.
    EXPECT_EQ(events, (std::vector<std::string>{"StatusChanged"}));
    // Any status may follow any other.
    order->setStatus(platform::libraryKey, OrderStatusCreated);
    EXPECT_EQ(order->status(), OrderStatusCreated);
}

// A Filled report that arrives before the last fill is held until nothing remains.
TEST_F(OrderTest, AnOrderIsFilledOnlyWhenNothingRemains) {
    // Leaves a remainder of 3, which is what keeps the Filled report below from taking effect at
    // once.
    order->quantity(3);
    order->setStatus(platform::libraryKey, OrderStatusSubmitted);
    // Drops the Dirty and the StatusChanged from the preparation, so the check at the end sees
    // only what the Filled report and the fills raise.
    events.clear();
    order->setStatus(platform::libraryKey, OrderStatusFilled);
    EXPECT_EQ(order->status(), OrderStatusSubmitted);
    order->applyExecution(platform::libraryKey, *execution(1, 50.0, "X1"));
    EXPECT_EQ(order->status(), OrderStatusSubmitted);
    // Brings the filled quantity to 1 + 2 = 3 and the remainder to 0. The held report takes effect
    // inside this call, with no further setStatus, and raises the single StatusChanged.
    order->applyExecution(platform::libraryKey, *execution(2, 51.0, "X2"));
    EXPECT_EQ(order->status(), OrderStatusFilled);
    EXPECT_EQ(events, (std::vector<std::string>{"StatusChanged"}));
    // A later report of another status drops a held Filled report.
    auto other = context->newOrder();
    other->quantity(2);
    other->setStatus(platform::libraryKey, OrderStatusFilled);
    // Replaces the Filled report still waiting for 2. When those 2 are then filled, the order must
    // stay Cancelled.
    other->setStatus(platform::libraryKey, OrderStatusCancelled);
    other->applyExecution(platform::libraryKey, *execution(2, 1.0));
    EXPECT_EQ(other->status(), OrderStatusCancelled);
    other->releaseReferences(platform::libraryKey);
}

TEST_F(OrderTest, AZeroFillOnNothingFilledKeepsTheAveragePrice) {
    order->quantity(1);
    // With nothing filled before and a fill of 0, a weighted average would divide 0 by 0. The
    // average has to stay 0.0, neither NaN nor the 42 of this execution.
    order->applyExecution(platform::libraryKey, *execution(0, 42.0));
    EXPECT_DOUBLE_EQ(order->averagePrice(), 0.0);
    EXPECT_EQ(order->quantityFilled(), 0);
}

// A fill that would carry the filled or the remaining quantity past 32 bits is refused whole: the order
// keeps its figures and raises no fill, and no detail line reports it as booked.
TEST_F(OrderTest, AFillBeyondThirtyTwoBitsIsRefusedAndChangesNothing) {
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    // Each row books alreadyFilled first and then tries fill. In the last row the filled quantity
    // would fit, but the remainder would be -2 - 2147483647 = -2147483649, one below the smallest
    // 32-bit value, so both figures have to be checked before either is stored.
    struct Case {
        const char* what;
        // For the row with quantity 0 the first fill still goes through, as its remainder of
        // -2147483647 fits; only the second one is refused.
        int32_t quantity, alreadyFilled, fill;
        bool refused;
    } cases[] = {
        {"filled up to the limit", Max, Max - 1, 1, false},  {"filled one past the limit", Max, Max - 1, 2, true},
        {"a full order filled again", Max, Max, 1, true},    {"the whole range at once, twice", 0, Max, Max, true},
        {"the remainder below the limit", -2, 0, Max, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = context->newOrder();
        std::vector<std::pair<int32_t, double>> seen;
        // The handler writes to seen by reference. The connection is kept in watch, which is
        // declared after seen and so is destroyed before it.
        auto watch = o->fill.connect([&](int32_t q, double p) { seen.emplace_back(q, p); });
        o->quantity(c.quantity);
        // Rows that start at 0 skip the first fill, so their average and last price are still the
        // 0.0 of a new order.
        if (c.alreadyFilled != 0) {
            auto first = execution(c.alreadyFilled, 10.0);
            // The helper made the execution out to the fixture's order; this directs it to the
            // order of this row.
            first->orderKorvaneId(o->id());
            o->applyExecution(platform::libraryKey, *first);
        }
        // Clears what the first fill left behind, so that anything found later comes from the fill
        // under test.
        seen.clear();
        ticker->lines.clear();
        // The figures just before the attempt, to compare with after a refusal.
        const int32_t filled = o->quantityFilled(), remaining = o->quantityRemaining();
        const double filledAt = o->fillTime();
        auto next = execution(c.fill, 12.0);
        // Another time than the first fill, and a price of 12 instead of 10, so that even a partly
        // booked fill would change something the checks below can see.
        next->time(platform::makeDate(2026, 3, 2, 11, 0, 0));
        if (c.refused) {
            expectError([&] { o->applyExecution(platform::libraryKey, *next); }, platform::vberr::Overflow,
                        "Korvane25.Order::applyExecution", "Overflow");
            EXPECT_EQ(o->quantityFilled(), filled);
            EXPECT_EQ(o->quantityRemaining(), remaining);
            // A refused fill leaves the average at the 10.0 of the first fill, or at 0.0 where
            // there was none.
            EXPECT_DOUBLE_EQ(o->averagePrice(), c.alreadyFilled != 0 ? 10.0 : 0.0);
            EXPECT_DOUBLE_EQ(o->lastFillPrice(), c.alreadyFilled != 0 ? 10.0 : 0.0);
            EXPECT_DOUBLE_EQ(o->fillTime(), filledAt);
            EXPECT_TRUE(seen.empty());
            EXPECT_TRUE(ticker->lines.empty());
        } else {
            o->applyExecution(platform::libraryKey, *next);
            // Holds for the one accepted row, where 2147483646 + 1 reaches the limit exactly and
            // nothing remains. A further accepted row with other sums would need its own expected
            // figures.
            EXPECT_EQ(o->quantityFilled(), Max);
            EXPECT_EQ(o->quantityRemaining(), 0);
            EXPECT_EQ(seen.size(), 1u);
        }
        o->releaseReferences(platform::libraryKey);
    }
}

// A quantity below what is filled leaves a negative remainder; one whose remainder would pass the 32 bits
// is refused with 6 and changes nothing.
TEST_F(OrderTest, AQuantityWhoseRemainderPassesThirtyTwoBitsIsRefusedAndChangesNothing) {
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    // With 2 already filled the remainder is quantity - 2. Min and Min + 1 would give a value
    // below Min and are refused; Min + 2 lands on Min exactly and is accepted; 1 and 0 give -1 and
    // -2.
    struct Case {
        int32_t quantity;
        bool refused;
        // Read only for accepted rows; refused ones are compared with the remainder from before.
        int32_t remaining;
    } cases[] = {{Min, true, 0}, {Min + 1, true, 0}, {Min + 2, false, Min}, {1, false, -1}, {0, false, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        auto o = context->newOrder();
        o->quantity(5);
        auto first = execution(2, 10.0);
        first->orderKorvaneId(o->id());
        o->applyExecution(platform::libraryKey, *first);
        // Starts from a clean order, so that isDirty can show whether a refused quantity got as
        // far as marking the order changed.
        o->setClean(platform::libraryKey);
        if (c.refused) {
            expectError([&] { o->quantity(c.quantity); }, platform::vberr::Overflow, "Korvane25.Order::quantity",
                        "Overflow");
            EXPECT_EQ(o->quantity(), 5);
            // Still 5 - 2 = 3, the remainder from before the refused call.
            EXPECT_EQ(o->quantityRemaining(), 3);
            EXPECT_FALSE(o->isDirty());
        } else {
            o->quantity(c.quantity);
            EXPECT_EQ(o->quantity(), c.quantity);
            EXPECT_EQ(o->quantityRemaining(), c.remaining);
        }
        // Accepted or refused, changing the quantity never touches what has been filled.
        EXPECT_EQ(o->quantityFilled(), 2);
        o->releaseReferences(platform::libraryKey);
    }
}

TEST_F(OrderTest, ACloneOfASubmittedOrderCopiesTheModifiableAttributesAndTheIdentityAndFills) {
    // Carries both prices, so that the limit and trigger price can be modified and therefore take
    // part in the copy.
    order->orderType(platform::libraryKey, OrderTypeStopLimit);
    order->quantity(5);
    order->origin(OriginFirm); // not modifiable once submitted
    order->allOrNone(true);    // not modifiable once submitted
    order->hidden(true);       // modifiable
    order->timeInForce(TIFGoodTillCancelled);
    order->StopTriggerMethod(StopTriggerLast);
    order->limitPrice(platform::libraryKey, 101.5);
    order->triggerPrice(platform::libraryKey, 101.0);
    order->offset(platform::libraryKey, -4);
    order->brokerId(platform::libraryKey, "B9");
    // Set after the quantity, and without a fill being booked, so the clone's fill figures can
    // only have come from copying.
    order->quantityFilled(platform::libraryKey, 2);
    order->averagePrice(platform::libraryKey, 101.25);
    order->lastFillPrice(platform::libraryKey, 101.5);
    order->fillTime(platform::libraryKey, 45001.25);
    // The status comes last because origin and allOrNone could no longer be set once the order is
    // Submitted. It also decides which attributes the clone receives.
    order->status(platform::libraryKey, OrderStatusSubmitted);

    auto copy = order->clone();
    // The clone answers with the same id: it is a snapshot of this order, not a new order with an
    // identity of its own.
    EXPECT_EQ(copy->id(), order->id());
    EXPECT_EQ(copy->brokerId(), "B9");
    EXPECT_EQ(copy->status(), OrderStatusSubmitted);
    EXPECT_EQ(copy->offset(platform::libraryKey), -4);
    EXPECT_EQ(copy->quantityFilled(), 2);
    EXPECT_DOUBLE_EQ(copy->averagePrice(), 101.25);
    EXPECT_DOUBLE_EQ(copy->lastFillPrice(), 101.5);
    EXPECT_DOUBLE_EQ(copy->fillTime(), 45001.25);
    EXPECT_EQ(copy->OrderContext(), order->OrderContext());
    EXPECT_EQ(copy->Ticker(), order->Ticker());
    // Modifiable in Submitted: copied.
    EXPECT_EQ(copy->quantity(), 5);
    EXPECT_TRUE(copy->hidden());
    EXPECT_EQ(copy->timeInForce(), TIFGoodTillCancelled);
    // Both prices arrive although the copy itself ends up with no order type, as checked below.
    EXPECT_DOUBLE_EQ(copy->limitPrice(), 101.5);
    EXPECT_DOUBLE_EQ(copy->triggerPrice(), 101.0);
    // Not modifiable in Submitted: left at the defaults.
    EXPECT_EQ(copy->origin(), OriginCustomer);
    EXPECT_FALSE(copy->allOrNone());
    EXPECT_EQ(copy->orderType(), OrderTypeNone);
    EXPECT_EQ(copy->StopTriggerMethod(), StopTriggerNone);
    // The copy was changed through its setters, so it is dirty; its remainder came from the quantity
    // setter before the filled quantity was copied.
    EXPECT_TRUE(copy->isDirty());
    // The source has 5 ordered and 2 filled, yet the copy reports 5 and not 3. The remainder of a
    // fresh clone does not account for its fills.
    EXPECT_EQ(copy->quantityRemaining(), 5);
    copy->releaseReferences(platform::libraryKey);
}

// A value that the context no longer supports stops the clone with the setter's error, before the
// attributes that come after it.
TEST_F(OrderTest, ACloneRefusesAValueItsContextDoesNotSupport) {
    // The values are set while the context still supports them; support is withdrawn afterwards,
    // so the source legitimately holds what the target may not take.
    order->timeInForce(TIFGoodTillCancelled);
    order->hidden(true);
    order->StopTriggerMethod(StopTriggerLast);
    // An empty set, so that no stop trigger method at all is supported.
    context->stopTriggerMethods = 0;
    auto target = createOrder();
    expectError([&] { order->copyTo(platform::libraryKey, *target); }, platform::errors::InvalidArgument,
                "Korvane25.Order", "This attribute value not supported by service provider");
    // A failed copy is not rolled back: the target keeps the attributes that came before the
    // refused one. Whoever calls copyTo has to expect a half-filled target after an error.
    EXPECT_TRUE(target->hidden()) << "copied before the stop trigger method";
    EXPECT_EQ(target->timeInForce(), TIFDay) << "copied after it";
    // Supports all stop trigger methods again, so the next attempt gets past them and fails on the
    // time in force instead.
    context->stopTriggerMethods = ~0;
    context->tifs = 0;
    expectError([&] { order->clone(); }, platform::errors::InvalidArgument, "Korvane25.Order",
                "This attribute value not supported by service provider");
    target->releaseReferences(platform::libraryKey);
}

TEST_F(OrderTest, RestoringFromASnapshotKeepsWhatTheSubmitterReportedSince) {
    // A limit order, so that its limit price can still be modified once Submitted and is part of
    // the snapshot.
    order->orderType(platform::libraryKey, OrderTypeLimit);
    order->quantity(5);
    order->limitPrice(platform::libraryKey, 100.0);
    order->status(platform::libraryKey, OrderStatusSubmitted);
    auto snapshot = order->clone();
    order->quantity(8);
    order->limitPrice(platform::libraryKey, 99.0);
    order->brokerId(platform::libraryKey, "B2");
    // Books 3 after the snapshot was taken, which the snapshot therefore knows nothing about.
    order->applyExecution(platform::libraryKey, *execution(3, 99.0));
    order->restoreAttributesFrom(platform::libraryKey, *snapshot);
    EXPECT_EQ(order->quantity(), 5);
    EXPECT_DOUBLE_EQ(order->limitPrice(), 100.0);
    // The broker id and the fills are reports from the submitter and stay as they are; only the
    // attributes a user can change go back to the snapshot.
    EXPECT_EQ(order->brokerId(), "B2");
    EXPECT_EQ(order->quantityFilled(), 3);
    // The restored quantity less the fills made since: 5 - 3 = 2. Taking the snapshot's own
    // remainder would bring back 5.
    EXPECT_EQ(order->quantityRemaining(), 2);
    snapshot->releaseReferences(platform::libraryKey);
}

// The texts few orders set (originator reference, time zones, settling firm) through every road a text
// takes: set, read, cloned, restored, set back to empty, and a long one that no small-string buffer holds.
TEST_F(OrderTest, TheRarelySetTextsKeepTheirValuesThroughCloneAndRestore) {
    using Setter = void (Order::*)(const std::string&);
    using Getter = std::string (Order::*)() const;
    // Getter and setter of a text share one name, so the two member pointer types pick the right
    // overload from the same expression.
    const struct {
        Setter set;
        Getter get;
    } texts[] = {{&Order::originatorRef, &Order::originatorRef},
                 {&Order::goodAfterTimeTZ, &Order::goodAfterTimeTZ},
                 {&Order::goodTillDateTZ, &Order::goodTillDateTZ},
                 {&Order::settlingFirm, &Order::settlingFirm}};
    const std::string longText(100, 'x');
    order->orderType(platform::libraryKey, OrderTypeLimit);
    // Makes sure the first change in the loop raises Dirty; on an order that is already dirty it
    // would be silent.
    order->setClean(platform::libraryKey);
    for (const auto& t : texts) {
        events.clear();
        EXPECT_EQ(((*order).*t.get)(), "");
        ((*order).*t.set)(longText);
        EXPECT_EQ(((*order).*t.get)(), longText);
        auto copy = order->clone();
        // The clone has to hold the long text in full before the source is changed, so the later
        // check proves independence and not a lucky value.
        EXPECT_EQ(((*copy).*t.get)(), longText);
        ((*order).*t.set)("short");
        EXPECT_EQ(((*copy).*t.get)(), longText) << "the clone has its own";
        order->restoreAttributesFrom(platform::libraryKey, *copy);
        // The restore has to replace a short text by the long one; the steps after it go from long
        // back to empty.
        EXPECT_EQ(((*order).*t.get)(), longText);
        ((*order).*t.set)("");
        EXPECT_EQ(((*order).*t.get)(), "");
        ((*order).*t.set)("");
        // Covers several changes, a clone and a restore: the order was clean only at the first of
        // them, so Dirty comes once.
        EXPECT_EQ(events, (std::vector<std::string>{"Dirty"})) << "dirty once, and no change for the same value";
        // Cleans the order for the next text. The Clean this raises is discarded by the clear at
        // the top of the loop.
        order->setClean(platform::libraryKey);
        copy->releaseReferences(platform::libraryKey);
    }
}

// The numbers few orders set, kept apart until one is set: read, cloned, restored both ways (from a
// snapshot that holds them onto an order that holds others, and from one that holds none), and a value
// given again that is no change.
TEST_F(OrderTest, TheRarelySetNumbersKeepTheirValuesThroughCloneAndRestore) {
    // The attributes differ in type (double, date, 32-bit integer), so each is wrapped in
    // functions that speak double. The values used, 7 and 9, survive every one of these
    // conversions exactly.
    const struct {
        const char* name;
        std::function<void(Order&, double)> set;
        std::function<double(const Order&)> get;
    } numbers[] = {
        {"discretionaryAmount", [](Order& o, double v) { o.discretionaryAmount(v); },
         [](const Order& o) { return o.discretionaryAmount(); }},
        {"goodAfterTime", [](Order& o, double v) { o.goodAfterTime(platform::Date(v)); },
         [](const Order& o) { return o.goodAfterTime().days; }},
        {"goodTillDate", [](Order& o, double v) { o.goodTillDate(platform::Date(v)); },
         [](const Order& o) { return o.goodTillDate().days; }},
        {"percentOffset", [](Order& o, double v) { o.percentOffset(v); },
         [](const Order& o) { return o.percentOffset(); }},
        {"NbboPriceCap", [](Order& o, double v) { o.NbboPriceCap(v); },
         [](const Order& o) { return o.NbboPriceCap(); }},
        {"displaySize", [](Order& o, double v) { o.displaySize(static_cast<int32_t>(v)); },
         [](const Order& o) { return double(o.displaySize()); }},
        {"minimumQuantity", [](Order& o, double v) { o.minimumQuantity(static_cast<int32_t>(v)); },
         [](const Order& o) { return double(o.minimumQuantity()); }},
    };
    order->orderType(platform::libraryKey, OrderTypeLimit);
    // Taken before any number is set, so it stands for an order that has only defaults.
    auto plain = order->clone(); // holds none
    order->setClean(platform::libraryKey);
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.name);
        events.clear();
        EXPECT_EQ(n.get(*order), 0.0);
        // Set twice in a row; only the first call is a change and only it may raise Dirty.
        n.set(*order, 7);
        n.set(*order, 7);
        EXPECT_EQ(events, (std::vector<std::string>{"Dirty"}));
        auto copy = order->clone();
        EXPECT_EQ(n.get(*copy), 7.0);
        n.set(*order, 9);
        EXPECT_EQ(n.get(*copy), 7.0) << "the clone has its own";
        // The order holds 9 and the snapshot 7: a value replaces a different value.
        order->restoreAttributesFrom(platform::libraryKey, *copy);
        EXPECT_EQ(n.get(*order), 7.0);
        // The source has nothing set, and this must reset the order to 0. Skipping unset numbers
        // would leave the 7 behind.
        order->restoreAttributesFrom(platform::libraryKey, *plain);
        EXPECT_EQ(n.get(*order), 0.0) << "back to the default of a snapshot that holds none";
        plain->restoreAttributesFrom(platform::libraryKey, *copy);
        EXPECT_EQ(n.get(*plain), 7.0) << "onto an order that held none";
        // The order is back at 0 by now, so this empties plain again and the next number starts
        // from a snapshot without values.
        plain->restoreAttributesFrom(platform::libraryKey, *order);
        EXPECT_EQ(n.get(*plain), 0.0);
        order->setClean(platform::libraryKey);
        copy->releaseReferences(platform::libraryKey);
    }
    plain->releaseReferences(platform::libraryKey);
}

TEST_F(OrderTest, EachYesOrNoAttributeIsItsOwnThroughSettersCloneAndRestore) {
    // Pairs each flag's setter and getter; the member pointer types select the overload, as both
    // have the same name.
    const struct {
        const char* name;
        void (Order::*set)(bool);
        bool (Order::*get)() const;
    } flags[] = {
        {"allOrNone", &Order::allOrNone, &Order::allOrNone},
        {"blockOrder", &Order::blockOrder, &Order::blockOrder},
        {"eTradeOnly", &Order::eTradeOnly, &Order::eTradeOnly},
        {"firmQuoteOnly", &Order::firmQuoteOnly, &Order::firmQuoteOnly},
        {"hidden", &Order::hidden, &Order::hidden},
        {"ignoreRegularTradingHours", &Order::ignoreRegularTradingHours, &Order::ignoreRegularTradingHours},
        {"overrideConstraints", &Order::overrideConstraints, &Order::overrideConstraints},
        {"regularTradingHoursOnly", &Order::regularTradingHoursOnly, &Order::regularTradingHoursOnly},
        {"SweepToFill", &Order::SweepToFill, &Order::SweepToFill},
    };
    order->orderType(platform::libraryKey, OrderTypeLimit);
    auto plain = order->clone(); // every one false
    order->setClean(platform::libraryKey);
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        events.clear();
        (order.get()->*f.set)(true);
        (order.get()->*f.set)(true);
        EXPECT_EQ(events, (std::vector<std::string>{"Dirty"}));
        // Exactly the flag under test may read true. If two flags shared storage, setting one
        // would turn the other on and be reported by name.
        for (const auto& other : flags)
            EXPECT_EQ((order.get()->*other.get)(), &other == &f) << other.name;
        auto copy = order->clone();
        for (const auto& other : flags)
            EXPECT_EQ((copy.get()->*other.get)(), &other == &f) << "clone: " << other.name;
        // Restoring has to clear a flag as well as set one: plain brings false here, and the copy
        // brings true back.
        order->restoreAttributesFrom(platform::libraryKey, *plain);
        EXPECT_FALSE((order.get()->*f.get)());
        order->restoreAttributesFrom(platform::libraryKey, *copy);
        EXPECT_TRUE((order.get()->*f.get)());
        (order.get()->*f.set)(false);
        EXPECT_TRUE((copy.get()->*f.get)()) << "the clone has its own";
        // The flag was set back to false just before, so the next round begins with a clean order
        // on which no flag is on. The check that all others are false relies on this.
        order->setClean(platform::libraryKey);
        copy->releaseReferences(platform::libraryKey);
    }
    plain->releaseReferences(platform::libraryKey);
}

// The plex's offset and the stop's trigger tick type: plain stores, kept through clone and copy, the
// offset taken back from a snapshot while the order is still Created.
TEST_F(OrderTest, TheOffsetAndTriggerTickTypeKeepTheirValuesThroughCloneAndRestore) {
    // The type is set first, and the order cleaned after the clone, so that any event seen later
    // would come from the offset or the tick type.
    order->orderType(platform::libraryKey, OrderTypeStop);
    EXPECT_EQ(order->offset(platform::libraryKey), 0);
    EXPECT_EQ(order->triggerTickType(platform::libraryKey), TickTypeLast);
    auto plain = order->clone();
    order->setClean(platform::libraryKey);
    events.clear();
    order->offset(platform::libraryKey, -3);
    order->triggerTickType(platform::libraryKey, TickTypeBid);
    // These two setters neither raise Dirty nor mark the order as changed, unlike the attributes a
    // user sets.
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(order->isDirty());
    auto copy = order->clone();
    EXPECT_EQ(copy->offset(platform::libraryKey), -3);
    EXPECT_EQ(copy->triggerTickType(platform::libraryKey), TickTypeBid);
    // Copies onto an order that already exists, where clone makes a new one; both have to carry
    // the two values.
    order->copyTo(platform::libraryKey, *plain);
    EXPECT_EQ(plain->offset(platform::libraryKey), -3);
    EXPECT_EQ(plain->triggerTickType(platform::libraryKey), TickTypeBid);
    auto blank = createOrder();
    // An order with only defaults overwrites the -3 and the bid tick type, so copyTo writes
    // defaults too and does not skip them.
    blank->copyTo(platform::libraryKey, *plain);
    EXPECT_EQ(plain->offset(platform::libraryKey), 0) << "back to the defaults of an order that holds none";
    EXPECT_EQ(plain->triggerTickType(platform::libraryKey), TickTypeLast);
    order->restoreAttributesFrom(platform::libraryKey, *plain);
    EXPECT_EQ(order->offset(platform::libraryKey), 0);
    order->restoreAttributesFrom(platform::libraryKey, *copy);
    EXPECT_EQ(order->offset(platform::libraryKey), -3);
    // From here the order counts as submitted. The snapshot offers 0, and the -3 must survive the
    // restore.
    order->status(platform::libraryKey, OrderStatusSubmitted);
    order->restoreAttributesFrom(platform::libraryKey, *plain);
    EXPECT_EQ(order->offset(platform::libraryKey), -3) << "kept once submitted";
    copy->releaseReferences(platform::libraryKey);
    plain->releaseReferences(platform::libraryKey);
}

// The enumerations are kept in a byte while their values are small, as every value the library names
// is; any other value a caller gives reads back exactly too, through clone and restore.
TEST_F(OrderTest, AnEnumerationsValueOfAnySizeReadsBackExactlyThroughCloneAndRestore) {
    order->orderType(platform::libraryKey, OrderTypeLimit);
    // The first four values lie around the edges of a signed byte, -128 to 127; the others need
    // more than one byte, up to both ends of 32 bits.
    for (const int32_t v : {127, -127, -128, 128, 1000, -70000, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(v);
        const int32_t tif = v | TIFDay; // still one the context supports
        const int32_t trigger = v | StopTriggerLast;
        order->origin(static_cast<OrderOrigins>(v));
        order->timeInForce(static_cast<OrderTifs>(tif));
        order->StopTriggerMethod(static_cast<StopTriggerMethods>(trigger));
        // The action is set with the library key, while the three enumerations above go through
        // the ordinary setters and their checks.
        order->action(platform::libraryKey, static_cast<OrderActions>(v));
        EXPECT_EQ(order->origin(), v);
        EXPECT_EQ(order->timeInForce(), tif);
        EXPECT_EQ(order->StopTriggerMethod(), trigger);
        // The order answers under two spellings, here and for the action below, and both must give
        // the same value.
        EXPECT_EQ(order->stopTriggerMethod(), trigger);
        EXPECT_EQ(order->action(), v);
        EXPECT_EQ(order->Action(), v);
        auto copy = order->clone();
        EXPECT_EQ(copy->origin(), v);
        EXPECT_EQ(copy->timeInForce(), tif);
        EXPECT_EQ(copy->StopTriggerMethod(), trigger);
        EXPECT_EQ(copy->action(), v);
        // Small values follow the wide ones, so going back from a wide value to a narrow one is
        // covered as well.
        order->origin(OriginFirm);
        order->timeInForce(TIFDay);
        order->action(platform::libraryKey, ActionSell);
        EXPECT_EQ(order->origin(), OriginFirm);
        EXPECT_EQ(copy->origin(), v) << "the clone has its own";
        order->restoreAttributesFrom(platform::libraryKey, *copy);
        EXPECT_EQ(order->origin(), v);
        EXPECT_EQ(order->timeInForce(), tif);
        // Done on the copy because the order itself has to stay in Created: an arbitrary status
        // would block its setters in the next round.
        copy->status(platform::libraryKey, static_cast<OrderStatuses>(v));
        EXPECT_EQ(copy->status(), v);
        // A named status after an arbitrary one, to show that nothing of the wide value is left
        // over.
        copy->status(platform::libraryKey, OrderStatusSubmitted);
        EXPECT_EQ(copy->status(), OrderStatusSubmitted);
        copy->releaseReferences(platform::libraryKey);
    }
}

TEST_F(OrderTest, ABrokerIdOfAnyLengthReadsBackExactlyThroughClone) {
    order->orderType(platform::libraryKey, OrderTypeLimit);
    // The lengths step from 7 to 8 and from 15 to 16 characters, where short texts may be stored
    // differently from long ones. One id has bytes above 127, and one contains a zero byte, given
    // with its length because a plain literal would end there. The final "x" checks a short id
    // after long ones.
    for (const std::string& id :
         std::vector<std::string>{"", "7", "1234567", "12345678", "\xff\x80z", "123456789012345", "1234567890123456",
                                  "B-0123456789abcdef0123456789ABCDEF", std::string("a\0b", 3), "x"}) {
        SCOPED_TRACE(id);
        order->brokerId(platform::libraryKey, id);
        EXPECT_EQ(order->brokerId(), id);
        auto copy = order->clone();
        EXPECT_EQ(copy->brokerId(), id);
        order->brokerId(platform::libraryKey, "99");
        EXPECT_EQ(copy->brokerId(), id) << "the clone has its own";
        copy->releaseReferences(platform::libraryKey);
    }
}

// Orders hold their ticker, contract and context together with other orders that hold the same; each
// still answers and lets go of its own.
TEST_F(OrderTest, OrdersHoldingTheSameNeighboursEachAnswerAndLetGoOfTheirOwn) {
    // Holds on to the first contract, since the ticker is given another one further down.
    const auto contract = ticker->contract;
    order->orderType(platform::libraryKey, OrderTypeLimit);
    auto copy = order->clone();
    auto second = context->newOrder();
    for (const auto& o : {order, copy, second}) {
        EXPECT_EQ(o->Ticker(), ticker);
        EXPECT_EQ(o->Contract(), contract);
        EXPECT_EQ(o->OrderContext(), context);
    }
    // The ticker's contract changes: an order takes it only when given the ticker again.
    ticker->contract = testsupport::makeOrderContract(0.5, 10);
    // The same ticker is passed again, and that is enough to make the order read its contract
    // anew. The other two orders were not given it and keep the first contract.
    second->Ticker(platform::libraryKey, ticker);
    EXPECT_EQ(second->Contract(), ticker->contract);
    EXPECT_EQ(order->Contract(), contract);
    EXPECT_EQ(copy->Contract(), contract);
    auto later = order->clone(); // the ticker's contract of this moment
    // A clone can thus differ from its source in the contract: later has the ticker's new one,
    // while order keeps the one it took at the start.
    EXPECT_EQ(later->Contract(), ticker->contract);
    EXPECT_EQ(order->Contract(), contract);

    // Clears all three neighbours of this order only. If the orders shared one changeable record,
    // the order's own ticker, contract and context would vanish here too.
    copy->releaseReferences(platform::libraryKey);
    EXPECT_EQ(copy->Ticker(), nullptr);
    EXPECT_EQ(copy->Contract(), nullptr);
    EXPECT_EQ(copy->OrderContext(), nullptr);
    EXPECT_EQ(order->Ticker(), ticker);
    EXPECT_EQ(order->Contract(), contract);
    EXPECT_EQ(order->OrderContext(), context);
    // Dropping just the context must leave the ticker in place, and must not reach the orders that
    // hold the same context.
    second->OrderContext(platform::libraryKey, nullptr);
    EXPECT_EQ(second->OrderContext(), nullptr);
    EXPECT_EQ(second->Ticker(), ticker);
    EXPECT_EQ(order->OrderContext(), context);
    second->releaseReferences(platform::libraryKey);
    later->releaseReferences(platform::libraryKey);
}

// A specifier made by the library is accepted and handed back as the same object. The cast is
// asserted first, because a null pointer would compare equal to the null that a new execution
// already holds.
TEST(Execution, TheSpecifierMustBeTheLibrarysOwn) {
    auto e = createExecution();
    auto own = std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(createContractSpecifier());
    ASSERT_NE(own, nullptr);
    e->ContractSpecifier(own);
    EXPECT_EQ(e->ContractSpecifier(), own);
}

// Executions share the text of an exchange named one after another; each still answers its own, whatever
// is given to the others before or after it.
TEST(Execution, EachKeepsTheExchangeItWasGiven) {
    // Mixes direct repeats, returns to an earlier name, empty names and one that differs only in
    // case, so a shared text must not be taken for a merely similar one.
    const std::vector<std::string> exchanges = {"GLOBEX", "GLOBEX", "ECBOT", "", "GLOBEX", "globex", ""};
    std::vector<std::shared_ptr<Execution>> executions;
    for (const std::string& exchange : exchanges) {
        executions.push_back(createExecution());
        executions.back()->fillingExchange(exchange);
    }
    // Changes one execution that follows another with the same name, then changes it back. Its
    // neighbours must not notice either step.
    executions[1]->fillingExchange("NYMEX");
    executions[1]->fillingExchange("GLOBEX");
    // Gives the name it already has, at a time when another execution was the last to be set.
    executions[2]->fillingExchange("ECBOT");
    for (size_t i = 0; i < exchanges.size(); ++i)
        EXPECT_EQ(executions[i]->fillingExchange(), exchanges[i]) << i;
}

// Executions naming the same contract and exchange one after another hold them together; each still
// answers the pair it was given, in whichever order the two were set and whatever the others are given.
TEST(Execution, EachKeepsTheContractAndExchangeItWasGiven) {
    const auto specifier = [] {
        return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(createContractSpecifier());
    };
    // Two separate specifiers; the checks below compare them by pointer, so equal content would
    // not hide a mix-up.
    const auto es = specifier(), nq = specifier();
    struct Case {
        std::shared_ptr<korvanesp::IContractSpecifier> specifier;
        std::string exchange;
        // The order of the two setters. With either one first, the execution passes through a
        // state in which only half of the pair is known.
        bool exchangeFirst;
    };
    // Neighbouring rows repeat a pair, change only the specifier, change only the exchange, or
    // leave one or both of them blank.
    const std::vector<Case> cases = {{es, "GLOBEX", false},      {es, "GLOBEX", true}, {nq, "GLOBEX", false},
                                     {nq, "ECBOT", true},        {nullptr, "", false}, {es, "", true},
                                     {nullptr, "GLOBEX", false}, {es, "GLOBEX", false}};
    std::vector<std::shared_ptr<Execution>> executions;
    for (const auto& c : cases) {
        auto e = createExecution();
        if (c.exchangeFirst) e->fillingExchange(c.exchange);
        e->ContractSpecifier(c.specifier);
        if (!c.exchangeFirst) e->fillingExchange(c.exchange);
        executions.push_back(std::move(e));
    }
    // Three executions now change one half of their pair and change it back, after all the others
    // have been set, so that a pair held together would show changes leaking to its other holders.
    executions[1]->ContractSpecifier(nq);
    executions[1]->ContractSpecifier(es);
    executions[2]->fillingExchange("NYMEX");
    executions[2]->fillingExchange("GLOBEX");
    executions[3]->ContractSpecifier(es);
    executions[3]->ContractSpecifier(nq);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(executions[i]->ContractSpecifier(), cases[i].specifier) << i;
        EXPECT_EQ(executions[i]->fillingExchange(), cases[i].exchange) << i;
    }
    // Drops every execution that held a pair. One made afterwards must still take and answer a new
    // pair correctly, without leaning on a pair whose holders are gone.
    executions.clear();
    auto next = createExecution();
    next->ContractSpecifier(es);
    next->fillingExchange("CME");
    EXPECT_EQ(next->ContractSpecifier(), es);
    EXPECT_EQ(next->fillingExchange(), "CME");
}

TEST(Execution, AnIdOfAnyLengthReadsBackExactlyAndCopiesShareIt) {
    for (const std::string& id :
         std::vector<std::string>{"", "1", "00000000.00000000.01.01", std::string("a\0b", 3), std::string(300, 'x')}) {
        SCOPED_TRACE(id.size());
        auto e = createExecution();
        e->execId(id);
        EXPECT_EQ(e->execId(), id);
        EXPECT_EQ(e->ExecId(), id);
        // Taken before the id is replaced. The holder keeps the old text, so replacing an id has
        // to leave the shared characters alone and point the execution at others.
        const korvane::SharedChars shared = e->sharedExecId(platform::libraryKey);
        e->execId("other");
        EXPECT_EQ(shared.str(), id) << "a holder keeps the text it had";
        EXPECT_EQ(shared.empty(), id.empty());
        EXPECT_EQ(e->execId(), "other");
    }
}

// The simulated exchange's ids are kept as two numbers; they and every near miss, kept as text, read
// back exactly, through copies, moves and assignments, and a holder keeps the id it had.
TEST(Execution, IdsInTheExchangesFormAndNearMissesReadBackExactly) {
    // The first two and the 7FFFFFFF and 80000000 ids have the regular shape, the latter two on
    // either side of the top bit of a 32-bit number. The rest miss it by one detail: lower case,
    // another ending, a dash, a trailing space, a G among the digits, a shifted dot. Kept as a
    // number, "0000b3c7" would come back as "0000B3C7", so such ids must stay text.
    const std::vector<std::string> ids{"0000B3C7.02A1F3C0.01.01", "00000000.00000000.01.01",  "7FFFFFFF.FFFFFFFF.01.01",
                                       "80000000.00000000.01.01", "0000b3c7.02A1F3C0.01.01",  "0000B3C7.02A1F3C0.01.02",
                                       "0000B3C7-02A1F3C0.01.01", "0000B3C7.02A1F3C0.01.01 ", "0000B3C7.02A1F3G0.01.01",
                                       "0000B3C.702A1F3C0.01.01"};
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        auto e = createExecution();
        e->execId(id);
        EXPECT_EQ(e->execId(), id);
        EXPECT_EQ(e->sharedExecId(platform::libraryKey).str(), id);
        // Takes the id through a copy, a move and an assignment onto a default one; the text has
        // to survive each step.
        korvane::ExecutionId held = e->storeId(platform::libraryKey);
        korvane::ExecutionId moved = std::move(held);
        korvane::ExecutionId assigned;
        assigned = moved;
        // Compared before the execution gets another id, while both still name the same one.
        EXPECT_TRUE(assigned.sameAs(e->storeId(platform::libraryKey)));
        e->execId("other");
        EXPECT_EQ(moved.str(), id);
        EXPECT_EQ(assigned.str(), id);
        // Assigns over an id that may be held as text, so for the near misses this also switches
        // from one way of keeping an id to the other.
        assigned = korvane::ExecutionId("0000B3C7.02A1F3C0.01.01");
        EXPECT_EQ(assigned.str(), "0000B3C7.02A1F3C0.01.01");
        EXPECT_EQ(e->execId(), "other");
    }
}

// An execution's action is kept in a byte and its account apart; any action and account read back
// exactly, each whatever the other holds.
TEST(Execution, AnyActionAndAccountReadBackExactly) {
    // Covers both edges of a signed byte and values far outside it, each combined with an empty, a
    // short and a long account.
    for (const int32_t action : {0, 1, 2, 127, -127, -128, 128, 100000, INT32_MIN}) {
        for (const std::string account : {"", "ACC12345", "an account name longer than a string keeps inside"}) {
            SCOPED_TRACE(std::to_string(action) + " " + account);
            auto e = createExecution();
            e->accountIdentifier(account);
            // Set after the account, so the account check below also shows that storing a wide
            // action does not disturb it.
            e->action(static_cast<OrderActions>(action));
            EXPECT_EQ(e->action(), action);
            EXPECT_EQ(e->accountIdentifier(), account);
            e->accountIdentifier("");
            EXPECT_EQ(e->accountIdentifier(), "");
            // Emptying the account must not take the action with it, even where the action does
            // not fit in a byte.
            EXPECT_EQ(e->action(), action);
            // Returns from a possibly wide action to a small, named one.
            e->action(ActionSell);
            EXPECT_EQ(e->action(), ActionSell);
            // Runs the same texts through the broker's order id while the account is empty, so
            // neither field may answer for the other.
            e->orderBrokerId(account);
            EXPECT_EQ(e->orderBrokerId(), account);
        }
    }
}

TEST(Execution, ANewExecutionIsBlank) {
    auto e = createExecution();
    EXPECT_EQ(e->execId(), "");
    EXPECT_EQ(e->accountIdentifier(), "");
    EXPECT_EQ(e->fillingExchange(), "");
    EXPECT_EQ(e->orderBrokerId(), "");
    EXPECT_EQ(e->orderKorvaneId(), "");
    EXPECT_EQ(e->quantity(), 0);
    EXPECT_EQ(e->price(), 0.0);
    EXPECT_EQ(e->time(), 0.0);
    // A new execution has no action, unlike a new order, which starts as a buy.
    EXPECT_EQ(e->action(), ActionNone);
    EXPECT_EQ(e->ContractSpecifier(), nullptr);
    EXPECT_FALSE(e->isLiquidation());
}
