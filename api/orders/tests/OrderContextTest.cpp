/*
 * Checks how an order context turns trade parameters into a plex of up to three orders (entry,
 * stop and target), and when it refuses to. Each test drives a real context whose ticker, owner
 * and submitter are fakes, then reads the result from the plex's orders, the ticker's log texts,
 * the owner's counts and the submitter's recorded calls. The path under test runs from argument
 * checks through price calculation and a money management question to the submitter, with the plex
 * joining the active collection when it is executed. What the submitter permits reaches the
 * context through the ready call, so a test that changes the submitter's sets must make the
 * context ready again before it relies on them. Keys are numbered per context, and several tests
 * count those numbers to show how far a refused call got.
 */
#include "api/orders/OrderContext.h"
#include "api/common/EnumTexts.h"
#include "api/common/InfoListener.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeContextOwner.h"
#include "testing/fakes/FakeOrderSubmitter.h"
#include "testing/fakes/FakePositionTicker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using testsupport::expectError;

// The source that errors from building a plex carry, whichever member began the build: the buy and
// sell forms that take a record report it too.
constexpr const char* CreateSource = "Korvane25.OrderContext::CreateOrderPlex";

// GoogleTest builds a new fixture object for each test, so prices, recorded calls and plex numbers
// never carry over from one test to the next. Within one test they do, and expected keys such as
// T1/$default/4 depend on how many plexes that test has asked for before.
class OrderContextTest : public ::testing::Test {
protected:
    // The context is made ready last, once its ticker, owner and submitter are in place, because
    // becoming ready is when it takes over the submitter's permitted sets. The expected prices in
    // the tests all rest on these quotes and on the tick of 0.25: an offset of 2 is worth 0.5.
    void SetUp() override {
        ticker->base->contract = testsupport::makeOrderContract(0.25, 50);
        ticker->base->bid = 99.75;
        ticker->base->ask = 100.25;
        ticker->base->last = 100.0;
        context->name(platform::libraryKey, "$default");
        context->Ticker(platform::libraryKey, ticker);
        context->PositionManager(platform::libraryKey, owner);
        context->OrderSubmitter(platform::libraryKey, submitter);
        context->isReady(platform::libraryKey, true);
    }
    // GoogleTest runs this after a fatal assertion as well, so the context is finished even when a
    // test body stops early.
    void TearDown() override { context->finish(platform::libraryKey); }

    // Goes straight to the builder, without the time in force and money management steps of Buy
    // and Sell, so the plex comes back unexecuted. The defaults stand for "no stop, no target, no
    // price", which lets a test spell out just the arguments it is about.
    std::shared_ptr<OrderPlex> create(OrderActions action, int32_t quantity, EntryOrderTypes entry, double price = 0,
                                      int32_t offset = 0, double trigger = 0, StopOrderTypes stop = StopOrderTypeNone,
                                      double stopPrice = 0, int32_t stopOffset = 0, double stopLimit = 0,
                                      TargetOrderTypes target = TargetOrderTypeNone, double targetPrice = 0,
                                      int32_t targetOffset = 0, double targetTrigger = 0) {
        return context->CreateOrderPlex(platform::libraryKey, action, quantity, entry, price, offset, trigger, stop,
                                        stopPrice, stopOffset, stopLimit, target, targetPrice, targetOffset,
                                        targetTrigger);
    }

    std::shared_ptr<testsupport::FakePositionTicker> ticker = std::make_shared<testsupport::FakePositionTicker>();
    std::shared_ptr<testsupport::FakeContextOwner> owner = std::make_shared<testsupport::FakeContextOwner>();
    std::shared_ptr<testsupport::FakeOrderSubmitter> submitter = std::make_shared<testsupport::FakeOrderSubmitter>();
    std::shared_ptr<OrderContext> context = createOrderContext();
};

// Shows the order of the checks by breaking several things at once and seeing which one is
// reported. The first call has a bad quantity and a bad entry type, yet the missing readiness
// wins.
TEST_F(OrderContextTest, ChecksComeInOrderAndLeaveNoTrace) {
    context->isReady(platform::libraryKey, false);
    expectError([&] { create(ActionBuy, 0, static_cast<EntryOrderTypes>(999)); }, platform::errors::InvalidState,
                CreateSource, "The service provider is not ready");
    context->isReady(platform::libraryKey, true);
    // The types are plain integers so that values outside the enumerations can be cast in. Each
    // row passes the checks that come before the one it names: the first has both a zero quantity
    // and entry type 999 and must be refused for the quantity, while the last has a good entry and
    // stop and fails at the target.
    struct Case {
        int32_t quantity;
        int32_t entry, stop, target;
        const char* text;
    } cases[] = {
        {0, 999, 2000, 3000, "The quantity must be greater than zero"},
        {-1, 1000, 2000, 3000, "The quantity must be greater than zero"},
        {1, 999, 2000, 3000, "Invalid entry type"},
        {1, 1014, 2000, 3000, "Invalid entry type"},
        {1, 1000, 2007, 3000, "Invalid stop type"},
        {1, 1000, 2000, 2999, "Invalid target type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectError(
            [&] {
                create(ActionBuy, c.quantity, static_cast<EntryOrderTypes>(c.entry), 0, 0, 0,
                       static_cast<StopOrderTypes>(c.stop), 0, 0, 0, static_cast<TargetOrderTypes>(c.target));
            },
            platform::errors::InvalidArgument, CreateSource, c.text);
    }
    // Runs after seven refusals, so a number taken before the checks were done would show here as
    // a key ending in 8.
    auto plex = create(ActionBuy, 1, EntryOrderTypeMarket);
    EXPECT_EQ(plex->key(), "T1/$default/1"); // none of the refusals used up a number
}

TEST_F(OrderContextTest, PricesFollowTheTables) {
    // A Limit entry's offset raises the price in a sell as in a buy.
    auto sell = create(ActionSell, 1, EntryOrderTypeLimit, 100, 2);
    // 100 plus 2 ticks of 0.25. A sell is not mirrored to 99.5.
    EXPECT_DOUBLE_EQ(sell->entryOrder()->limitPrice(), 100.5);
    // A Bid entry and an Ask stop take the current prices plus the offset.
    auto p = create(ActionBuy, 2, EntryOrderTypeBid, 0, -1, 0, StopOrderTypeAsk, 0, 2, 0, TargetOrderTypeLimitIfTouched,
                    100, 2, 99);
    // The price argument is 0 and plays no part: the bid of 99.75 less one tick gives 99.5.
    EXPECT_DOUBLE_EQ(p->entryOrder()->limitPrice(), 99.5);
    EXPECT_EQ(p->stoporder()->orderType(), StopOrderTypeToOrderType(StopOrderTypeAsk));
    EXPECT_EQ(p->stoporder()->action(), ActionSell);
    // The ask of 100.25 plus two ticks. It becomes the trigger price, since this kind of stop is
    // turned into another order type.
    EXPECT_DOUBLE_EQ(p->stoporder()->triggerPrice(), 100.75);
    // The offset moves the target's limit price, 100 + 0.5, and leaves its trigger price at the 99
    // it was given.
    EXPECT_DOUBLE_EQ(p->targetOrder()->limitPrice(), 100.5);
    EXPECT_DOUBLE_EQ(p->targetOrder()->triggerPrice(), 99);
    // A StopLimit stop keeps a fractional limit price, without offset.
    auto s = create(ActionBuy, 1, EntryOrderTypeStopLimit, 0, 1, 101, StopOrderTypeStopLimit, 98, 1, 97.75);
    // The entry price was left at 0 and the offset of one tick is added to it all the same, giving
    // 0.25. For a StopLimit entry a zero price is therefore no ground for refusal, unlike for
    // LimitIfTouched.
    EXPECT_DOUBLE_EQ(s->entryOrder()->limitPrice(), 0.25);
    // 98 plus one tick. The offset belongs to the trigger price alone, which is why the limit
    // price below stays at 97.75.
    EXPECT_DOUBLE_EQ(s->stoporder()->triggerPrice(), 98.25);
    EXPECT_DOUBLE_EQ(s->stoporder()->limitPrice(), 97.75);
    // Auto stop and target carry no prices.
    auto a =
        create(ActionBuy, 1, EntryOrderTypeMarket, 5, 5, 5, StopOrderTypeAuto, 90, -4, 0, TargetOrderTypeAuto, 0, 8);
    EXPECT_EQ(a->stoporder()->orderType(), OrderTypeAutoStop);
    // The stop price of 90 passed in is dropped. What an automatic stop keeps is its offset,
    // checked below in ticks.
    EXPECT_DOUBLE_EQ(a->stoporder()->triggerPrice(), 0);
    EXPECT_EQ(a->targetOrder()->orderType(), OrderTypeAutoLimit);
    EXPECT_EQ(a->stoporder()->offset(platform::libraryKey), -4);
    auto lines = ticker->texts(VTOrder);
    // The log gives automatic offsets as price distances: -4 ticks of 0.25 read as -1, and 8 ticks
    // as 2. The Market entry shows 0 although a price, an offset and a trigger of 5 were passed.
    // The key ends in 4 because this is the fourth plex of the test.
    EXPECT_EQ(lines.back(), "Create order plex: (100) T1/$default/4: Buy 1 at Market 0, stop AUTO(-1), target AUTO(2)");
}

// These rows pass the checks on quantity and type, and fail later, when the prices are held
// against what each order kind needs. The automatic target is the reverse case: it is refused for
// having a price.
TEST_F(OrderContextTest, KindChecksRefuseMissingPrices) {
    // Offsets are left out, as the calls below pass 0 for them, so a refusal can come from nothing
    // but the prices and triggers listed here.
    struct Case {
        EntryOrderTypes entry;
        double price, trigger;
        StopOrderTypes stop;
        double stopPrice, stopLimit;
        TargetOrderTypes target;
        double targetPrice, targetTrigger;
        const char* text;
    } cases[] = {
        {EntryOrderTypeLimitIfTouched, 0, 99, StopOrderTypeNone, 0, 0, TargetOrderTypeNone, 0, 0,
         "The entry price must not be zero for this order type"},
        {EntryOrderTypeMarketIfTouched, 0, 0, StopOrderTypeNone, 0, 0, TargetOrderTypeNone, 0, 0,
         "The trigger price must not be zero for this order type"},
        {EntryOrderTypeMarket, 0, 0, StopOrderTypeStopLimit, 98, 0, TargetOrderTypeNone, 0, 0,
         "The stopLimit price must not be zero for this order type"},
        {EntryOrderTypeMarket, 0, 0, StopOrderTypeNone, 0, 0, TargetOrderTypeAuto, 101, 0,
         "The target price must be zero for this order type"},
        {EntryOrderTypeMarket, 0, 0, StopOrderTypeNone, 0, 0, TargetOrderTypeMarketIfTouched, 0, 0,
         "The target trigger price must not be zero for this order type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectError(
            [&] {
                create(ActionBuy, 1, c.entry, c.price, 0, c.trigger, c.stop, c.stopPrice, 0, c.stopLimit, c.target,
                       c.targetPrice, 0, c.targetTrigger);
            },
            platform::errors::InvalidArgument, CreateSource, c.text);
    }
    // A failed build leaves no orphan order behind with the owner.
    EXPECT_EQ(owner->orders->Count(), 0);
    auto p = create(ActionBuy, 1, EntryOrderTypeMarket);
    // Five failed builds took the numbers 1 to 5, so gaps in the numbering are normal. Refusals by
    // the earlier checks leave no such gap.
    EXPECT_EQ(p->key(), "T1/$default/6"); // each failure after the checks used a number
    EXPECT_EQ(owner->orders->Count(), 1);
}

// Each stop kind as its submitter receives it (the ticker stands at bid 99.75, ask 100.25, last 100, with
// tick 0.25): its order type, its trigger price, the trigger method a broker is asked for where it takes
// one, and the price that triggers it on the simulated exchange. The simulated broker's sets name no
// trigger method and neither of the library's automatic types, and still take all of them.
TEST_F(OrderContextTest, StopKindsBecomeStopOrdersTriggeredByThePriceTheyName) {
    // The trigger column is the base price plus offset times 0.25. A Bid stop with offset -2 gives
    // 99.75 - 0.5 = 99.25, a Last stop with offset -1 gives 100 - 0.25 = 99.75, and an automatic
    // stop has no trigger price, so 0.
    struct Case {
        StopOrderTypes kind;
        double stopPrice;
        int32_t offset;
        OrderTypes type;
        double trigger;
        StopTriggerMethods method; // where the submitter takes every method
        TickTypes triggeredBy;
    } cases[] = {
        {StopOrderTypeStop, 99, -1, OrderTypeStop, 98.75, StopTriggerNone, TickTypeLast},
        {StopOrderTypeStopLimit, 99, 1, OrderTypeStopLimit, 99.25, StopTriggerNone, TickTypeLast},
        {StopOrderTypeBid, 0, -2, OrderTypeStop, 99.25, StopTriggerDoubleBidAsk, TickTypeBid},
        {StopOrderTypeAsk, 0, 2, OrderTypeStop, 100.75, StopTriggerDoubleBidAsk, TickTypeAsk},
        {StopOrderTypeLast, 0, -1, OrderTypeStop, 99.75, StopTriggerLast, TickTypeLast},
        {StopOrderTypeAuto, 0, -4, OrderTypeAutoStop, 0, StopTriggerNone, TickTypeLast},
    };
    // What the submitter claims to take, as bit sets. The last field is not given to the
    // submitter: it tells the test which trigger method to expect.
    const struct Submitter {
        const char* name;
        int32_t attributes, types, methods;
        bool takesMethods;
    } submitters[] = {
        {"broker", 0x7FFFFFFF, 0x7FFFFFFF, 0xF, true},
        {"simulator", 0x7E00004, 101, StopTriggerLast, false},
    };
    for (const Submitter& s : submitters) {
        submitter->attributes = s.attributes;
        submitter->types = s.types;
        submitter->stopTriggerMethods = s.methods;
        // Without this call the context would go on using the sets of the submitter before, and
        // the second round would test the first one again.
        context->isReady(platform::libraryKey, true);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(c.kind));
            // A StopLimit stop without a limit price is refused, so that kind alone is given one
            // here.
            const double stopLimit = c.kind == StopOrderTypeStopLimit ? 98.5 : 0;
            auto plex = create(ActionBuy, 1, EntryOrderTypeMarket, 0, 0, 0, c.kind, c.stopPrice, c.offset, stopLimit,
                               TargetOrderTypeAuto, 0, 8);
            auto stop = plex->stoporder();
            EXPECT_EQ(stop->orderType(), c.type);
            EXPECT_EQ(stop->action(), ActionSell);
            EXPECT_DOUBLE_EQ(stop->triggerPrice(), c.trigger);
            EXPECT_DOUBLE_EQ(stop->limitPrice(), stopLimit);
            // Where the submitter does not take the methods, the order is left without one instead
            // of being refused.
            EXPECT_EQ(stop->StopTriggerMethod(), s.takesMethods ? c.method : StopTriggerNone);
            // Expected to be the same for both submitters. A Bid stop must still trigger on the
            // bid where no trigger method could be set, or it would behave as a plain stop on the
            // last price.
            EXPECT_EQ(stop->triggerTickType(platform::libraryKey), c.triggeredBy);
            EXPECT_EQ(plex->targetOrder()->orderType(), OrderTypeAutoLimit);
        }
    }
    // An automatic type is taken exactly where the order it becomes is.
    submitter->types = OrderTypeMarket | OrderTypeLimit;
    // The set now has Limit but not Stop, so the automatic limit is supported and the automatic
    // stop is not.
    context->isReady(platform::libraryKey, true);
    EXPECT_TRUE(context->isOrderTypeValueSupported(OrderTypeAutoLimit));
    EXPECT_FALSE(context->isOrderTypeValueSupported(OrderTypeAutoStop));
    // The source names the order, not the builder: the type passes the builder's check of stop
    // types and is refused when it is put on the order.
    expectError([&] { create(ActionBuy, 1, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeAuto, 0, -4); },
                platform::errors::InvalidArgument, "Korvane25.Order",
                "This attribute value not supported by service provider");
}

// Buy creates and executes in one call, which is why the plex is already active afterwards. The
// three times in force all differ, so one applied to the wrong order would show.
TEST_F(OrderContextTest, BuyAppliesEachTimeInForceToItsOrder) {
    int32_t n = 1;
    auto plex = context->Buy(n, EntryOrderTypeLimit, 100, 0, 0, StopOrderTypeStop, 98, 0, 0, TargetOrderTypeLimit, 103,
                             0, 0, 0, TIFDay, TIFGoodTillCancelled, TIFImmediateOrCancel);
    ASSERT_TRUE(plex);
    EXPECT_EQ(plex->entryOrder()->timeInForce(), TIFDay);
    EXPECT_EQ(plex->stoporder()->timeInForce(), TIFGoodTillCancelled);
    EXPECT_EQ(plex->targetOrder()->timeInForce(), TIFImmediateOrCancel);
    EXPECT_EQ(context->activeOrderPlexes()->Count(), 1);

    // The call asks for no stop order at all, yet its stop time in force is still checked. The
    // entry's is valid, so the error can only be about the stop.
    expectError(
        [&] {
            context->Sell(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0, 0,
                          TIFDay, static_cast<OrderTifs>(8));
        },
        platform::errors::InvalidArgument, "Korvane25.OrderContext::sell", "Invalid stop TIF");
    // A bad TIF is reported before readiness.
    context->isReady(platform::libraryKey, false);
    // The context is not ready here, so an InvalidArgument error instead of InvalidState shows
    // which check comes first.
    expectError(
        [&] {
            context->Buy(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0, 0,
                         static_cast<OrderTifs>(0));
        },
        platform::errors::InvalidArgument, "Korvane25.OrderContext::buy", "Invalid entry TIF");
    // A TIF the submitter does not take is refused before anything is built.
    submitter->tifs = TIFDay;
    // Takes over the narrowed set. The call below leaves its times in force to the defaults, and
    // not all of those are in a set of TIFDay alone.
    context->isReady(platform::libraryKey, true);
    expectError(
        [&] {
            context->Buy(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop, 98, 0, 0, TargetOrderTypeNone, 0, 0, 0);
        },
        platform::errors::InvalidArgument, "Korvane25.OrderContext::buy",
        "This attribute value not supported by service provider");
}

// A refusal by money management is an ordinary outcome: Buy returns an empty pointer and raises
// nothing, and the reason can be read in the log. Callers have to test the pointer before they use
// it.
TEST_F(OrderContextTest, MoneyManagementRefusalReturnsNoPlex) {
    owner->allow = false;
    owner->refusal = "too big";
    int32_t n = 3;
    auto plex =
        context->Buy(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    EXPECT_FALSE(plex);
    EXPECT_EQ(context->activeOrderPlexes()->Count(), 0);
    EXPECT_EQ(ticker->texts(VTOrder).back(), "Rejected: too big");
    EXPECT_TRUE(submitter->calls.empty());

    // A dummy context never asks.
    context->dummy(platform::libraryKey, true);
    auto dummyPlex = create(ActionBuy, 1, EntryOrderTypeMarket);
    EXPECT_TRUE(context->executeOrderPlex(dummyPlex, true));
    // The one call counted is from the refused Buy above. The owner still refuses at this point,
    // so the dummy plex could not have been executed if it had been asked.
    EXPECT_EQ(owner->allowCalls, 1);
    EXPECT_TRUE(context->Complete()); // a dummy context's plexes never hold it back
    expectError([&] { context->executeOrderPlex(nullptr); }, platform::errors::InvalidArgument,
                "Korvane25.OrderContext::executeOrderPlex", "No order plex supplied");
}

// The size the owner allows replaces the one asked for, here 5 for 3. It has to reach the stop as
// well as the entry, or the stop would close only part of the position.
TEST_F(OrderContextTest, MoneyManagementMayChangeTheSize) {
    owner->allowedSize = 5;
    int32_t n = 3;
    auto plex =
        context->Buy(n, EntryOrderTypeLimit, 100, 0, 0, StopOrderTypeStop, 98, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    ASSERT_TRUE(plex);
    EXPECT_EQ(n, 3); // read, never changed
    EXPECT_EQ(plex->entryOrder()->quantity(), 5);
    EXPECT_EQ(plex->stoporder()->quantity(), 5);
    EXPECT_EQ(context->activeOrderPlexes()->Count(), 1);
}

// Creating a plex does not make the context responsible for it; executing does. Complete is
// therefore true before the execution and false after it.
TEST_F(OrderContextTest, ExecutedPlexIsActiveAndHoldsBackComplete) {
    auto plex = create(ActionBuy, 2, EntryOrderTypeMarket);
    EXPECT_TRUE(context->Complete());
    EXPECT_TRUE(context->executeOrderPlex(plex));
    EXPECT_FALSE(context->Complete());
    EXPECT_EQ(ticker->texts(VTOrder).back(), "Execute order plex: (100) T1/$default/1");
    EXPECT_EQ(submitter->calls.size(), 1u);
    // The plex is already held under its key, so a second execution ends in the duplicate key
    // error.
    expectError([&] { context->executeOrderPlex(plex); }, platform::vberr::DuplicateKey);
}

// Two separate checks stand behind each default: whether the submitter takes the attribute at all,
// and whether it takes this value. Hidden fails the first, while OrderTypeNone fails the second
// under a permitted attribute, and the messages differ accordingly.
TEST_F(OrderContextTest, DefaultsNeedThePermittedAttributeAndValue) {
    submitter->attributes = OrderAttOrderType | OrderAttTimeInForce;
    submitter->tifs = TIFGoodTillCancelled;
    context->isReady(platform::libraryKey, true);
    expectError([&] { context->hidden(true); }, platform::errors::InvalidArgument, "Korvane25.OrderContext",
                "This attribute not supported by service provider");
    expectError([&] { context->orderType(OrderTypeNone); }, platform::errors::InvalidArgument, "Korvane25.OrderContext",
                "This attribute value not supported by service provider");
    context->timeInForce(TIFGoodTillCancelled);
    EXPECT_EQ(context->timeInForce(), TIFGoodTillCancelled);
    // Zero has no bit in the set and must not count as contained in it.
    EXPECT_FALSE(context->isOrderTifValueSupported(0));
    // Not ready again: the sets keep their last values.
    context->isReady(platform::libraryKey, false);
    EXPECT_EQ(context->permittedOrderTifs(), TIFGoodTillCancelled);
    // Unlike the permitted sets, the account balance is refused while the context is not ready.
    expectError([&] { context->getAccountBalance(); }, platform::errors::InvalidState);
}

// The event follows each call, not each change of state, so handlers must cope with Ready coming
// twice in a row. The ready call in SetUp came before the handlers were connected and is not in
// the list.
TEST_F(OrderContextTest, ReadinessRaisesItsEventEveryTime) {
    std::vector<std::string> seen;
    auto a = context->Ready.connect([&] { seen.push_back("Ready"); });
    auto b = context->NotReady.connect([&] { seen.push_back("NotReady"); });
    context->isReady(platform::libraryKey, true);
    context->isReady(platform::libraryKey, true);
    context->isReady(platform::libraryKey, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"Ready", "Ready", "NotReady"}));
}

// What a plex's three orders were made with, in one line.
std::string describe(const OrderPlex& plex) {
    std::string s;
    for (const auto& order : {plex.entryOrder(), plex.stoporder(), plex.targetOrder()}) {
        // A missing order still takes its place in the text, so a plex with a stop alone cannot
        // read like one with a target alone.
        if (!order) {
            s += "none; ";
            continue;
        }
        // Offsets are included because automatic orders have no prices to tell them apart.
        // std::to_string writes six decimals, which is ample for the quarter and half points used
        // here.
        s += std::to_string(order->action()) + " " + std::to_string(order->quantity()) + " " +
             std::to_string(order->orderType()) + " " + std::to_string(order->limitPrice()) + " " +
             std::to_string(order->triggerPrice()) + " " + std::to_string(order->offset(platform::libraryKey)) + "; ";
    }
    return s;
}

// Builds the same plex in three ways, from the builder, the argument list and the record, and
// compares both the orders and the log lines.
TEST_F(OrderContextTest, TheRecordMakesThePlexTheArgumentListMakes) {
    // Each field a value of its own, so that two fields swapped on the way would show.
    const OrderPlexSpecifier cases[] = {
        {.quantity = 2,
         .entryType = EntryOrderTypeLimitIfTouched,
         .entryPrice = 100,
         .entryOffset = 1,
         .triggerPrice = 101,
         .stopType = StopOrderTypeStopLimit,
         .stopPrice = 98,
         .stopOffset = -2,
         .stopLimitPrice = 97.5,
         .targetType = TargetOrderTypeLimitIfTouched,
         .targetPrice = 104,
         .targetOffset = 3,
         .targetTriggerPrice = 103.5},
        {.quantity = 3,
         .entryType = EntryOrderTypeAsk,
         .entryOffset = -1,
         .stopType = StopOrderTypeAuto,
         .stopOffset = -4,
         .targetType = TargetOrderTypeAuto,
         .targetOffset = 6},
        {.quantity = 1, .entryType = EntryOrderTypeMarket, .stopType = StopOrderTypeStop, .stopPrice = 97},
    };
    for (const auto& c : cases) {
        // Both sides are run because each has members of its own, where a mistake in passing the
        // fields on could sit in one and not in the other.
        for (bool buy : {true, false}) {
            SCOPED_TRACE(std::to_string(c.entryType) + (buy ? " buy" : " sell"));
            // The builder itself is the reference: the argument-list members go through the record.
            const auto action = buy ? ActionBuy : ActionSell;
            auto built = create(action, c.quantity, c.entryType, c.entryPrice, c.entryOffset, c.triggerPrice,
                                c.stopType, c.stopPrice, c.stopOffset, c.stopLimitPrice, c.targetType, c.targetPrice,
                                c.targetOffset, c.targetTriggerPrice);
            // A copy, since the table is const; it is checked below to be unchanged by the call.
            int32_t number = c.quantity;
            auto listed =
                buy ? context->CreateBuyOrderPlex(number, c.entryType, c.entryPrice, c.entryOffset, c.triggerPrice,
                                                  c.stopType, c.stopPrice, c.stopOffset, c.stopLimitPrice, c.targetType,
                                                  c.targetPrice, c.targetOffset, c.targetTriggerPrice)
                    : context->CreateSellOrderPlex(number, c.entryType, c.entryPrice, c.entryOffset, c.triggerPrice,
                                                   c.stopType, c.stopPrice, c.stopOffset, c.stopLimitPrice,
                                                   c.targetType, c.targetPrice, c.targetOffset, c.targetTriggerPrice);
            auto recorded = buy ? context->CreateBuyOrderPlex(c) : context->CreateSellOrderPlex(c);
            EXPECT_EQ(describe(*recorded), describe(*built));
            EXPECT_EQ(describe(*listed), describe(*built));
            EXPECT_EQ(number, c.quantity);
            EXPECT_EQ(recorded->entryOrder()->action(), buy ? ActionBuy : ActionSell);
            // The log tells the same plex each time, under the next key.
            const auto lines = ticker->texts(VTOrder);
            // Guards the indexing below: size() is unsigned, so with fewer than three lines the
            // subtraction would wrap round.
            ASSERT_GE(lines.size(), 3u);
            // Cuts the line at the ": " after the key. The search starts at 20 to pass over the ":
            // " that ends "Create order plex" at position 17. A fixed cut would not do, as the
            // keys grow from one digit to two during the loops.
            auto withoutKey = [](const std::string& line) { return line.substr(line.find(": ", 20)); };
            // The last three lines are, in order, those of the builder, the argument list and the
            // record.
            EXPECT_EQ(withoutKey(lines.back()), withoutKey(lines[lines.size() - 3]));
            EXPECT_EQ(withoutKey(lines[lines.size() - 2]), withoutKey(lines[lines.size() - 3]));
        }
    }
}

// A record has no quantity of its own that would pass, so forgetting to set it is refused instead
// of trading some default size. Its other fields start as a Market entry with neither stop nor
// target.
TEST_F(OrderContextTest, ARecordLeftAsItStartsIsRefusedForItsQuantityAndOneOfOneIsAPlainMarketEntry) {
    expectError([&] { context->CreateBuyOrderPlex(OrderPlexSpecifier{}); }, platform::errors::InvalidArgument,
                CreateSource, "The quantity must be greater than zero");
    auto plex = context->CreateSellOrderPlex({.quantity = 1});
    EXPECT_EQ(plex->entryOrder()->orderType(), OrderTypeMarket);
    EXPECT_EQ(plex->entryOrder()->action(), ActionSell);
    EXPECT_EQ(plex->stoporder(), nullptr);
    EXPECT_EQ(plex->targetOrder(), nullptr);
}

} // namespace

// A plex created but never executed is not the context's: cancelled in either form it closes with its
// orders cancelled, and the context neither lists it nor counts it nor reports itself complete.
TEST_F(OrderContextTest, CancellingAPlexThatWasNeverExecutedLeavesTheContextAsItWas) {
    // The plex is not filled in either round, so both forms of Cancel must end the same way.
    for (bool evenIfFilled : {false, true}) {
        SCOPED_TRACE(evenIfFilled ? "even if filled" : "unless filled");
        auto plex = create(ActionBuy, 2, EntryOrderTypeLimit, 100, 0, 0, StopOrderTypeStop, 98);
        // Clears the record so that the list compared below holds nothing but the calls of this
        // cancel; the second round would otherwise still see those of the first.
        submitter->calls.clear();
        bool completed = false;
        auto c = plex->Completed.connect([&] { completed = true; });
        EXPECT_FALSE(plex->Cancel(evenIfFilled)); // completing was the last thing it did
        EXPECT_EQ(plex->State(), OrderPlexStateClosed);
        EXPECT_EQ(plex->entryOrder()->status(), OrderStatusCancelled);
        EXPECT_EQ(plex->stoporder()->status(), OrderStatusCancelled);
        EXPECT_TRUE(completed);
        EXPECT_EQ(context->activeOrderPlexes()->Count(), 0);
        EXPECT_EQ(context->closedOrderPlexes()->Count(), 0);
        EXPECT_EQ(context->CompletedSize(), 0);
        // The owner is not told of a completed context, because a plex that never became active
        // cannot be the last one to close.
        EXPECT_TRUE(owner->completedContexts.empty());
        // One call covers the whole plex, though it has an entry and a stop to cancel.
        EXPECT_EQ(submitter->calls, (std::vector<std::string>{"cancelOrderPlex"}));
        // The plex is in neither of the context's collections, so the test finishes it itself.
        plex->finish(platform::libraryKey);
    }
}
