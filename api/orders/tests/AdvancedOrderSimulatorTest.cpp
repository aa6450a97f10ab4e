/*
 * Drives the simulated exchange from outside, with orders placed and cancelled and ticks fed in
 * one at a time, and checks the exact sequence of reports that comes back. The fixture opens one
 * market whose recording consumer turns each report into a line such as "fill O1 1 @ 100"; taking
 * the lines also clears them, so each comparison covers just the steps since the last one. Tests
 * with a clock rate also advance the event loop, since acceptance and cancellation delays end
 * there and not on ticks. Later tests look at what the exchange still answers about orders that
 * have finished, under ids, groups and values of many forms.
 */
#include "api/orders/AdvancedOrderSimulator.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/Order.h"
#include "api/orders/SimulatorOrder.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeOrderContext.h"
#include "testing/fakes/FakeOrderTicker.h"
#include "testing/fakes/RecordingSubmissionConsumer.h"
#include "velmora/UtilityGlobals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using testsupport::expectError;
using Lines = std::vector<std::string>;

// The prefix of the error source that the exchange's methods report; a test appends the method
// name, as in "placeOrder", to check where an error was raised.
constexpr const char* Source = "Korvane25.AdvancedOrderSimulator::";

// The helpers below work on the member `market`, so a test that assigns another index to it
// redirects its placings and ticks to that market.
class ExchangeTest : public testsupport::ThreadStateTest {
protected:
    // The contract must be in place before the market is opened, because the market is opened for
    // that contract's specifier and placeOrder refuses an order of another contract. The execution
    // clock reads the member on each call, so a test moves the clock by assigning `clockReading`.
    void SetUp() override {
        ticker->contract = testsupport::makeOrderContract(0.25, 50);
        context->ticker = ticker;
        exchange->executionClock([this] { return clockReading; });
        exchange->seedRandom(7);
        market = exchange->openMarket(consumer, ticker->contract->specifier());
    }

    // Orders are named O1, O2 and so on in the order a test makes them, and the expected lines
    // rely on that. A price left at 0 is one the order type does not use.
    std::shared_ptr<Order> order(OrderActions action, OrderTypes type, int32_t quantity = 1, double limit = 0,
                                 double trigger = 0) {
        return testsupport::makeOrder(*context, action, type, quantity, limit, trigger);
    }
    // With `transmit` false the order is held: it gets its broker id but reports nothing until a
    // later member of its family is placed with `transmit` true.
    void place(const std::shared_ptr<Order>& o, const std::string& parent = {}, const std::string& group = {},
               bool transmit = true) {
        exchange->placeOrder(o, parent, group, market, transmit);
    }
    // Every tick from these three helpers carries the same time. A test that cares about time
    // calls the exchange directly with a time of its own.
    void bid(double price) { exchange->processBid(tickTime, market, price); }
    void ask(double price) { exchange->processAsk(tickTime, market, price); }
    void trade(double price) { exchange->processTrade(tickTime, market, price); }
    // A market that has seen both sides, with the record started afresh.
    void quotes(double bidPrice, double askPrice) {
        bid(bidPrice);
        ask(askPrice);
        consumer->take();
    }
    // The exchange writes the broker id on the caller's order as decimal digits. An order that was
    // refused has an empty id, on which stoi throws, so this is for orders that were taken.
    int32_t brokerId(const std::shared_ptr<Order>& o) { return std::stoi(o->brokerId()); }

    std::shared_ptr<testsupport::FakeOrderTicker> ticker = std::make_shared<testsupport::FakeOrderTicker>();
    std::shared_ptr<testsupport::FakeOrderContext> context = std::make_shared<testsupport::FakeOrderContext>();
    std::shared_ptr<testsupport::RecordingSubmissionConsumer> consumer =
        std::make_shared<testsupport::RecordingSubmissionConsumer>();
    std::shared_ptr<AdvancedOrderSimulator> exchange = createAdvancedOrderSimulator();
    // 14 March 2008 09:30:00.000
    ExecutionClockReading clockReading{39521, 34200000};
    // The same moment as the clock reading above, whose second number is 9.5 hours in
    // milliseconds: 9.5 * 3600 * 1000 = 34200000.
    platform::Date tickTime = platform::makeDate(2008, 3, 14, 9, 30, 0);
    // Not a valid index until SetUp has opened the market.
    int32_t market = -1;
};

// The full life of a bracket with no delays: the entry fills, the stop and the target become
// active, the stop fills and its group cancels the target. Each tick is checked on its own because
// the order of the statuses across ticks matters as much as the statuses.
TEST_F(ExchangeTest, BracketAtRateZeroWalksTheBrokerStatusesInOrder) {
    quotes(99.75, 100);
    auto entry = order(ActionBuy, OrderTypeMarket);
    auto stop = order(ActionSell, OrderTypeStop, 1, 0, 99);
    auto target = order(ActionSell, OrderTypeLimit, 1, 101);
    place(entry, {}, {}, false);
    place(stop, entry->id(), "G", false);
    EXPECT_TRUE(consumer->calls.empty()) << "held until the last child is placed";
    place(target, entry->id(), "G", true);
    // The last child, placed with `transmit` true, releases the held family in the order it was
    // placed.
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit", "O2 PendingSubmit", "O3 PendingSubmit"}));
    EXPECT_EQ(entry->brokerId(), "1");
    EXPECT_EQ(stop->brokerId(), "2");
    EXPECT_EQ(target->brokerId(), "3");

    // One tick does three things in turn: it submits the entry, fills it at the ask of 100, and
    // lets that fill send the target to the exchange. The target's limit of 101 is above the bid,
    // so it rests, and the stop is still pending.
    bid(99.75);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted", "fill O1 1 @ 100", "O1 Filled", "O3 Submitted"}));
    // A stop passes through PreSubmitted before it can be triggered, and it takes that step on the
    // tick after its parent's fill.
    bid(99.75);
    EXPECT_EQ(consumer->take(), (Lines{"O2 PreSubmitted"}));
    bid(99.25); // a bid through the trigger triggers nothing
    EXPECT_TRUE(consumer->take().empty());
    // The trade reaches the trigger of 99, but the stop does not trade on the tick that triggers
    // it; it fills on the next one.
    trade(99);
    EXPECT_EQ(consumer->take(), (Lines{"O2 Submitted"}));
    // The stop sells at the bid of 98.75, not at its trigger of 99. Its fill cancels the target
    // through group "G"; the target is already Submitted, so it becomes Cancelling first and is
    // Cancelled on the following tick.
    bid(98.75);
    EXPECT_EQ(consumer->take(), (Lines{"fill O2 1 @ 98.75", "O2 Filled", "O3 Cancelling"}));
    ask(99);
    EXPECT_EQ(consumer->take(), (Lines{"O3 Cancelled"}));
    ask(99);
    EXPECT_TRUE(consumer->take().empty());
}

// With the target's limit at the bid, entry and target fill on the same tick. The stop is still
// PendingSubmit then, a status from which a cancel goes straight to Cancelled with no Cancelling
// in between.
TEST_F(ExchangeTest, TheTargetFilledOnTheEntrysTickCancelsTheStopThroughItsGroup) {
    quotes(100, 100.25);
    auto entry = order(ActionBuy, OrderTypeMarket);
    auto stop = order(ActionSell, OrderTypeStop, 1, 0, 99);
    auto target = order(ActionSell, OrderTypeLimit, 1, 100);
    place(entry, {}, {}, false);
    place(stop, entry->id(), "G", false);
    place(target, entry->id(), "G", true);
    consumer->take();
    bid(100);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted", "fill O1 1 @ 100.25", "O1 Filled", "O3 Submitted",
                                       "fill O3 1 @ 100", "O3 Filled", "O2 Cancelled"}));
}

// A trade counts for neither side, and one side alone is not enough. Once ready has been reported,
// further quotes do not repeat it, not even an ask of 0.25 far below the bid.
TEST_F(ExchangeTest, ReadyIsReportedOnceAtTheFirstMomentWithBothSides) {
    trade(100);
    bid(99.75);
    EXPECT_TRUE(consumer->calls.empty());
    ask(100);
    bid(99.5);
    ask(0.25);
    EXPECT_EQ(consumer->take(), (Lines{"ready"}));
}

struct MatchCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within the suite.
    const char* name;
    OrderActions action;
    OrderTypes type;
    double limit, trigger;
    // Both zero means that the order is placed in a market that has had no quotes yet.
    double bid, ask;
    // Ticks after the quotes: 'b' bid, 'a' ask, 't' trade, at the prices given.
    std::vector<std::pair<char, double>> ticks;
    // Compared with the reports of the listed ticks alone; what the placing itself reported has
    // been taken off the record before them.
    Lines expected;                       // after the order's own PendingSubmit and Submitted
    // Has an effect only for the stop types. It defaults to the last trade, so just the cases
    // about bid or ask triggers name it.
    TickTypes triggeredBy = TickTypeLast; // what triggers a stop
};

class Matching : public ExchangeTest, public ::testing::WithParamInterface<MatchCase> {};

// The quantity of 2 shows that a fill takes the whole order in one go. A market placed without
// quotes becomes ready somewhere among the ticks, so that line is erased before comparing; it says
// nothing about matching.
TEST_P(Matching, FillsOnlyWhereTheRulesSay) {
    const MatchCase& c = GetParam();
    if (c.bid != 0 || c.ask != 0) quotes(c.bid, c.ask);
    auto o = order(c.action, c.type, 2, c.limit, c.trigger);
    o->triggerTickType(platform::libraryKey, c.triggeredBy);
    place(o);
    consumer->take();
    for (const auto& [kind, price] : c.ticks) {
        if (kind == 'b')
            bid(price);
        else if (kind == 'a')
            ask(price);
        else
            trade(price);
    }
    Lines seen = consumer->take();
    std::erase(seen, "ready");
    EXPECT_EQ(seen, c.expected);
}

// In the first case a buy limit of 100.25 faces an ask of 100.5: the first tick submits it, a
// trade at 100.5 is too high, and a trade at 100.25 fills it at its limit. In the sell stop on the
// bid at 99, the trade at 98 and the ask at 98.75 are ignored, the bid of 99.25 is still above the
// trigger, the bid of 99 triggers it, and the next tick, an ask, fills it at that bid. The
// triggered stop limit ignores a trade at 99 although its limit is 100.5, and waits for an ask.
INSTANTIATE_TEST_SUITE_P(
    Exchange, Matching,
    ::testing::Values(MatchCase{"LimitBelowTheAskWaitsForATradeAtItsPrice",
                                ActionBuy,
                                OrderTypeLimit,
                                100.25,
                                0,
                                100,
                                100.5,
                                {{'a', 100.5}, {'t', 100.5}, {'t', 100.25}},
                                {"O1 Submitted", "fill O1 2 @ 100.25", "O1 Filled"}},
                      MatchCase{"LimitAtOrAboveTheAskFillsAtTheAsk",
                                ActionBuy,
                                OrderTypeLimit,
                                100.25,
                                0,
                                99.75,
                                100,
                                {{'b', 99.75}},
                                {"O1 Submitted", "fill O1 2 @ 100", "O1 Filled"}},
                      MatchCase{"SellLimitFillsAtTheBidAtOrAboveIt",
                                ActionSell,
                                OrderTypeLimit,
                                100,
                                0,
                                99.75,
                                100.25,
                                {{'a', 100.25}, {'b', 100.25}},
                                {"O1 Submitted", "fill O1 2 @ 100.25", "O1 Filled"}},
                      MatchCase{"MarketBeforeAnyAskFillsAtTheFirstAsk",
                                ActionBuy,
                                OrderTypeMarket,
                                0,
                                0,
                                0,
                                0,
                                {{'b', 99.75}, {'t', 100}, {'a', 100.25}},
                                {"O1 Submitted", "fill O1 2 @ 100.25", "O1 Filled"}},
                      MatchCase{"MarketOnATradeFillsAtTheQuoteNotTheTrade",
                                ActionSell,
                                OrderTypeMarket,
                                0,
                                0,
                                99.5,
                                100,
                                {{'t', 99.75}},
                                {"O1 Submitted", "fill O1 2 @ 99.5", "O1 Filled"}},
                      MatchCase{"SellStopIsTriggeredByATradeAtTheTriggerNotByABid",
                                ActionSell,
                                OrderTypeStop,
                                0,
                                99,
                                99.5,
                                99.75,
                                {{'b', 99.5}, {'b', 98}, {'t', 99.25}, {'t', 99}, {'b', 98.5}},
                                {"O1 PreSubmitted", "O1 Submitted", "fill O1 2 @ 98.5", "O1 Filled"}},
                      MatchCase{"BuyStopTriggeredTradesFromTheNextTick",
                                ActionBuy,
                                OrderTypeStop,
                                0,
                                101,
                                100,
                                100.25,
                                {{'b', 100}, {'t', 101}, {'t', 101}},
                                {"O1 PreSubmitted", "O1 Submitted", "fill O1 2 @ 100.25", "O1 Filled"}},
                      // A stop on a quote is triggered by that quote alone, whichever side it trades.
                      MatchCase{"SellStopOnTheBidIsTriggeredByABidNotByATradeOrTheAsk",
                                ActionSell,
                                OrderTypeStop,
                                0,
                                99,
                                99.5,
                                99.75,
                                {{'b', 99.5}, {'t', 98}, {'a', 98.75}, {'b', 99.25}, {'b', 99}, {'a', 99.25}},
                                {"O1 PreSubmitted", "O1 Submitted", "fill O1 2 @ 99", "O1 Filled"},
                                TickTypeBid},
                      MatchCase{"BuyStopOnTheAskIsTriggeredByAnAskNotByATradeOrTheBid",
                                ActionBuy,
                                OrderTypeStop,
                                0,
                                101,
                                100,
                                100.25,
                                {{'b', 100}, {'t', 101.5}, {'b', 101}, {'a', 100.75}, {'a', 101}, {'b', 100.75}},
                                {"O1 PreSubmitted", "O1 Submitted", "fill O1 2 @ 101", "O1 Filled"},
                                TickTypeAsk},
                      MatchCase{"BuyStopOnTheBidIsTriggeredByTheBid",
                                ActionBuy,
                                OrderTypeStop,
                                0,
                                100.5,
                                100,
                                100.25,
                                {{'b', 100}, {'t', 100.75}, {'a', 100.75}, {'b', 100.5}, {'a', 101}},
                                {"O1 PreSubmitted", "O1 Submitted", "fill O1 2 @ 101", "O1 Filled"},
                                TickTypeBid},
                      MatchCase{"StopLimitOnceTriggeredFillsOnQuotesNeverOnTrades",
                                ActionBuy,
                                OrderTypeStopLimit,
                                100.5,
                                100,
                                99.75,
                                100.75,
                                {{'b', 99.75}, {'t', 100}, {'t', 100.25}, {'t', 99}, {'a', 100.5}},
                                {"O1 PreSubmitted", "O1 Submitted", "fill O1 2 @ 100.5", "O1 Filled"}}),
    [](const ::testing::TestParamInfo<MatchCase>& caseInfo) { return std::string(caseInfo.param.name); });

// The caller's order and the exchange's copy are compared separately: the copy moves with each
// tick, while the caller's order still reads Created because this recording consumer does not
// update it.
TEST_F(ExchangeTest, PlacingReportsPendingThenSubmitsAndMatchesOnTheNextTick) {
    quotes(99.75, 100);
    auto o = order(ActionBuy, OrderTypeMarket, 3);
    place(o);
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit"}));
    EXPECT_EQ(o->status(), OrderStatusCreated) << "the caller's order changes only through its consumer";
    // A trade is enough to submit and match a market order, but the fill takes the ask of 100
    // known from earlier and not the traded 99.75.
    trade(99.75);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted", "fill O1 3 @ 100", "O1 Filled"}));
    // The order is finished by now, yet getOrder still answers for it, with a copy that has let go
    // of its ticker and its order context.
    const auto copy = exchange->getOrder(o->id())->order();
    EXPECT_EQ(copy->quantityRemaining(), 0);
    EXPECT_FALSE(copy->Ticker()) << "a finished order keeps no ticker alive";
    EXPECT_FALSE(copy->OrderContext());
}

// An execution id is the day number and a millisecond count, each as eight hex digits: 39521 is
// 9A61 and 34200000 is 0209D9C0. The count must keep rising, so a reading that is not above the
// last one used is replaced by the last one plus 1.
TEST_F(ExchangeTest, ExecutionsCarryTheMarketTheOrderAndIdsFromTheClock) {
    quotes(99.75, 100);
    auto a = order(ActionBuy, OrderTypeMarket);
    auto b = order(ActionSell, OrderTypeMarket, 2);
    place(a);
    place(b);
    bid(99.75);
    // This reading leaves no trace in the ids: both orders filled on the bid before it, so the
    // trade finds nothing to fill and the third id goes on from the second.
    clockReading.millisecondsSinceMidnight = 34200500; // half a second on
    trade(99.75);
    auto c = order(ActionBuy, OrderTypeMarket);
    place(c);
    // The reading of 10 is below the last count used, so the id takes the new day 9A62 but goes on
    // with the count 0209D9C2.
    clockReading = {39522, 10}; // next day, just after midnight: still increasing
    bid(99.75);
    place(order(ActionBuy, OrderTypeMarket));
    // Both numbers lie above everything used before, so they appear unchanged. Together they show
    // that each digit from 0 to F is written in upper case.
    clockReading = {0x76543219, 0x08FEDCBA}; // every hex digit
    bid(99.75);
    // An assertion and not an expectation, because the lines below index into the executions and
    // would read past the end if a fill were missing.
    ASSERT_EQ(consumer->executions.size(), 4u);
    EXPECT_EQ(consumer->executions[3]->execId(), "76543219.08FEDCBA.01.01");
    const auto& first = consumer->executions[0];
    EXPECT_EQ(first->execId(), "00009A61.0209D9C0.01.01");
    EXPECT_EQ(consumer->executions[1]->execId(), "00009A61.0209D9C1.01.01") << "same millisecond: +1";
    EXPECT_EQ(consumer->executions[2]->execId(), "00009A62.0209D9C2.01.01");
    EXPECT_EQ(first->orderKorvaneId(), a->id());
    EXPECT_EQ(first->orderBrokerId(), a->brokerId());
    EXPECT_EQ(first->action(), ActionBuy);
    EXPECT_EQ(consumer->executions[1]->action(), ActionSell);
    EXPECT_EQ(consumer->executions[1]->quantity(), 2);
    EXPECT_EQ(first->fillingExchange(), "GLOBEX");
    EXPECT_EQ(first->accountIdentifier(), "");
    EXPECT_FALSE(first->isLiquidation());
    EXPECT_DOUBLE_EQ(first->time(), tickTime);
    // The specifier is compared by value through Equals, so the test does not depend on whether
    // the execution shares the market's object.
    auto specifier = std::dynamic_pointer_cast<ContractSpecifier>(first->ContractSpecifier());
    ASSERT_TRUE(specifier);
    EXPECT_TRUE(specifier->Equals(ticker->contract->specifier()));
}

// Setting the clock to null brings back the default, which reads the event loop's time. With the
// loop set to the same moment as the fixture's reading, the first id must come out the same.
TEST_F(ExchangeTest, TheExecutionIdsDefaultToTheLoopsWallClock) {
    exchange->executionClock(nullptr);
    loop.setNow(platform::makeDate(2008, 3, 14, 9, 30, 0));
    quotes(99.75, 100);
    place(order(ActionBuy, OrderTypeMarket));
    bid(99.75);
    ASSERT_EQ(consumer->executions.size(), 1u);
    EXPECT_EQ(consumer->executions[0]->execId(), "00009A61.0209D9C0.01.01");
}

// The consumer's hook may change price and size by reference before a fill, and the exchange
// corrects what makes no sense. A price of 0 goes back to the asked price of 100, and after 2 of 5
// are filled the order reports Submitted again with 3 left.
TEST_F(ExchangeTest, PreFillMayLowerTheSizeButNeverOverfillOrEmptyTheFill) {
    quotes(99.75, 100);
    auto o = order(ActionBuy, OrderTypeMarket, 5);
    place(o);
    consumer->take();
    consumer->onPreFill = [](const std::string&, double& price, int32_t& size) {
        size = 2;
        price = 0; // goes back to the price asked for
    };
    bid(99.75);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted", "fill O1 2 @ 100", "O1 Submitted"}));
    // The hook asks for 50 where 3 are left, so the fill is cut to 3 and the order is finished.
    consumer->onPreFill = [](const std::string&, double&, int32_t& size) { size = 50; };
    ask(100.25);
    EXPECT_EQ(consumer->take(), (Lines{"fill O1 3 @ 100.25", "O1 Filled"}));

    // A size taken to nothing goes back to what is left, not to the order's whole quantity.
    auto p = order(ActionSell, OrderTypeMarket, 4);
    // Placing fills nothing, so the hook can still be exchanged before the first tick: 1 of 4
    // fills on the first bid, and on the next a size of 0 becomes the remaining 3.
    place(p);
    consumer->onPreFill = [](const std::string&, double&, int32_t& size) { size = 1; };
    bid(99.75);
    consumer->onPreFill = [](const std::string&, double&, int32_t& size) { size = 0; };
    bid(99.5);
    EXPECT_EQ(consumer->take(), (Lines{"O2 PendingSubmit", "O2 Submitted", "fill O2 1 @ 99.75", "O2 Submitted",
                                       "fill O2 3 @ 99.5", "O2 Filled"}));
}

// The exchange starts with 101 places, 0 to 100, and the fixture holds place 0. Opening 101 more
// goes one past the end, so the last one gets index 101 and the count grows to 101 + 20 = 121.
TEST_F(ExchangeTest, MarketsGrowByTwentyWhenAllAreInUseAndAreReusedWhenClosed) {
    EXPECT_EQ(exchange->marketCount(), 101);
    EXPECT_EQ(market, 0);
    std::vector<int32_t> indexes;
    for (int32_t i = 1; i <= 101; ++i)
        indexes.push_back(exchange->openMarket(consumer, ticker->contract->specifier()));
    EXPECT_EQ(indexes.back(), 101) << "the 102nd market";
    EXPECT_EQ(exchange->marketCount(), 121);
    // Places 102 to 120 are free as well at this point, and still the next market opened gets the
    // closed index 57 back.
    exchange->closeMarket(57);
    auto other = std::make_shared<testsupport::RecordingSubmissionConsumer>();
    EXPECT_EQ(exchange->openMarket(other, ticker->contract->specifier()), 57);
    // A market opened again reports ready to its new consumer, once it has both sides.
    exchange->processBid(tickTime, 57, 99);
    exchange->processAsk(tickTime, 57, 99.25);
    EXPECT_EQ(other->calls, (Lines{"ready"}));
}

// Closing a market drops its orders without a report. The ids stay known, so a late cancel is
// ignored where an id that was never given out would raise an error.
TEST_F(ExchangeTest, ClosingAMarketForgetsItsOrdersButNotTheirIds) {
    quotes(99.75, 100);
    auto o = order(ActionBuy, OrderTypeLimit, 1, 99);
    place(o);
    exchange->closeMarket(market);
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit"})) << "closing reports nothing";
    EXPECT_FALSE(exchange->getOrder(o->id())->order()->Ticker());
    exchange->cancelOrder(brokerId(o)); // known, no longer working: nothing happens
    EXPECT_TRUE(consumer->calls.empty());
    exchange->processBid(tickTime, market, 99); // a tick for a free market is dropped
    EXPECT_TRUE(consumer->calls.empty());
}

// The market index is checked against the number of places, so 101 is the first one too high.
// Index and contract are both checked before the order gets a broker id, so a refused order leaves
// nothing behind.
TEST_F(ExchangeTest, ErrorsNameTheExchangeAndWhatWasWrong) {
    auto o = order(ActionBuy, OrderTypeMarket);
    expectError([&] { exchange->placeOrder(o, {}, {}, 101, true); }, platform::errors::InvalidArgument,
                std::string(Source) + "placeOrder", "Invalid marketIndex 101 in order O1");
    expectError([&] { exchange->placeOrder(o, {}, {}, -1, true); }, platform::errors::InvalidArgument,
                std::string(Source) + "placeOrder", "Invalid marketIndex -1 in order O1");

    auto otherTicker = std::make_shared<testsupport::FakeOrderTicker>();
    otherTicker->contract = testsupport::makeOrderContract(0.25, 50);
    // Changing the symbol is enough to make the specifier differ from the market's; the rest of
    // the contract is built the same way.
    otherTicker->contract->specifier()->localSymbol(platform::libraryKey, "XYZM6");
    auto wrong = order(ActionBuy, OrderTypeMarket);
    wrong->Ticker(platform::libraryKey, otherTicker);
    expectError([&] { place(wrong); }, platform::errors::InvalidState, std::string(Source) + "placeOrder",
                "Incorrect contract in order O2: " + otherTicker->contract->specifier()->ToString());
    EXPECT_TRUE(wrong->brokerId().empty()) << "a refused order is not taken";

    expectError([&] { exchange->cancelOrder(42); }, platform::errors::InvalidArgument,
                std::string(Source) + "cancelOrder", "Unknown order id 42");

    // An order that comes already past the first step has no step to take (and its copy, made in that
    // status, has kept only what the status lets a copy take: not its type).
    auto late = order(ActionBuy, OrderTypeMarket);
    // The status is set directly on the caller's order, to imitate one that arrives already under
    // way.
    late->status(platform::libraryKey, OrderStatusSubmitted);
    expectError([&] { place(late); }, platform::errors::InvalidArgument, std::string(Source) + "setSubmitOrder",
                "Order type 0 invalid for submission");

    // getOrder raises an error for an unknown id, whereas findOrder returns null, as the rejection
    // test below uses it.
    expectError([&] { exchange->getOrder("nobody"); }, platform::vberr::InvalidProcedureCall,
                std::string(Source) + "getOrder");
    expectError([&] { exchange->processBid(tickTime, 121, 1); }, platform::errors::InvalidArgument,
                std::string(Source) + "processBid", "Invalid marketIndex 121");
}

// An unsupported type is not raised as an error: the consumer gets a reject line holding the
// type's number, and the order gets neither a broker id nor an entry.
TEST_F(ExchangeTest, AnOrderOfAnotherTypeIsRejectedAndNotTaken) {
    auto o = order(ActionBuy, OrderTypeMarketOnClose);
    place(o);
    EXPECT_EQ(consumer->take(), (Lines{"reject O1 Order rejected - reason: Order type 2 not supported by simulator"}));
    EXPECT_TRUE(o->brokerId().empty());
    EXPECT_FALSE(exchange->findOrder(o->id()));
}

struct CancelCase {
    const char* name;
    OrderTypes type;
    // Decides how far the order has come: with 0 ticks it is still PendingSubmit; after 1 tick a
    // limit is Submitted and a stop PreSubmitted.
    int32_t ticksBefore; // bid ticks before the cancel
    Lines atCancel;
    // The ask that follows the cancel. It is chosen per case to show whether the order can still
    // trade; the limit in use is 99.75.
    double nextAsk;
    Lines atNextTick;
};

class Cancelling : public ExchangeTest, public ::testing::WithParamInterface<CancelCase> {};

// Each order is made with both a limit of 99.75 and a trigger of 101, and its type decides which
// of them counts, so that one body serves limits and stops alike.
TEST_P(Cancelling, DependsOnHowFarTheOrderHasGone) {
    const CancelCase& c = GetParam();
    quotes(99.5, 100);
    auto o = order(ActionBuy, c.type, 1, 99.75, 101);
    place(o);
    for (int32_t i = 0; i < c.ticksBefore; ++i)
        bid(99.5);
    consumer->take();
    exchange->cancelOrder(brokerId(o));
    EXPECT_EQ(consumer->take(), c.atCancel);
    ask(c.nextAsk);
    EXPECT_EQ(consumer->take(), c.atNextTick);
}

// A pending order is gone at once, so even an ask of 99.5, below its limit, fills nothing. One
// that is Cancelling is still matched on the next tick before its cancel completes: an ask of
// 99.75 meets the limit and the result is Filled, while an ask of 100.25 misses it and the result
// is Cancelled.
INSTANTIATE_TEST_SUITE_P(
    Exchange, Cancelling,
    ::testing::Values(
        CancelCase{"PendingIsCancelledAtOnce", OrderTypeLimit, 0, {"O1 Cancelled"}, 99.5, {}},
        CancelCase{
            "SubmittedIsCancellingThenCancelled", OrderTypeLimit, 1, {"O1 Cancelling"}, 100.25, {"O1 Cancelled"}},
        CancelCase{"CancellingMayStillFillOnTheNextTick",
                   OrderTypeLimit,
                   1,
                   {"O1 Cancelling"},
                   99.75,
                   {"fill O1 1 @ 99.75", "O1 Filled"}},
        CancelCase{
            "PreSubmittedStopIsCancelledAtTheNextTick", OrderTypeStop, 1, {"O1 Cancelling"}, 100, {"O1 Cancelled"}}),
    [](const ::testing::TestParamInfo<CancelCase>& caseInfo) { return std::string(caseInfo.param.name); });

// Cancelling one member takes in parent and siblings, and the member that was asked for reports
// last.
TEST_F(ExchangeTest, CancellingAFamilyMemberCancelsTheFamily) {
    quotes(99.5, 100);
    auto entry = order(ActionBuy, OrderTypeLimit, 1, 99);
    auto stop = order(ActionSell, OrderTypeStop, 1, 0, 98);
    auto target = order(ActionSell, OrderTypeLimit, 1, 101);
    place(entry, {}, {}, false);
    place(stop, entry->id(), "G", false);
    place(target, entry->id(), "G", true);
    bid(99.5); // the entry is Submitted, its children wait
    consumer->take();
    // The entry has been Submitted by the tick, so it becomes Cancelling and needs another tick.
    // The children still wait for their parent, so they are Cancelled at once.
    exchange->cancelOrder(brokerId(stop));
    EXPECT_EQ(consumer->take(), (Lines{"O1 Cancelling", "O3 Cancelled", "O2 Cancelled"}));
    bid(99.5);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Cancelled"}));

    // Cancelling the entry takes its children with it.
    auto entry2 = order(ActionBuy, OrderTypeLimit, 1, 99);
    auto stop2 = order(ActionSell, OrderTypeStop, 1, 0, 98);
    place(entry2, {}, {}, false);
    place(stop2, entry2->id(), "H", true);
    consumer->take();
    // No tick has come since this family was placed, so entry and child are both pending and both
    // go straight to Cancelled.
    exchange->cancelOrder(brokerId(entry2));
    EXPECT_EQ(consumer->take(), (Lines{"O5 Cancelled", "O4 Cancelled"}));
}

// A held order already has its broker id, so it can be cancelled before its family is released.
TEST_F(ExchangeTest, AHeldOrderIsCancelledWithItsHeldFamilyAndNeverReleased) {
    quotes(99.5, 100);
    auto entry = order(ActionBuy, OrderTypeMarket);
    auto stop = order(ActionSell, OrderTypeStop, 1, 0, 98);
    place(entry, {}, {}, false);
    place(stop, entry->id(), "G", false);
    exchange->cancelOrder(brokerId(entry));
    EXPECT_EQ(consumer->take(), (Lines{"O2 Cancelled", "O1 Cancelled"}));
    auto target = order(ActionSell, OrderTypeLimit, 1, 101);
    // This placing would normally release the held family. With entry and stop cancelled, just the
    // target itself enters the market, and the tick after it brings no report from either of them.
    place(target, entry->id(), "G", true);
    bid(99.5);
    EXPECT_EQ(consumer->take(), (Lines{"O3 PendingSubmit"})) << "nothing of the cancelled family comes back";
}

// Placing an order again with its broker id still on it is a change of the working order. The
// remaining quantity is worked out from the new total: 6 wanted, 1 already filled, so 5 are left
// to fill.
TEST_F(ExchangeTest, AChangeTakesTheNewPriceAndKeepsWhatWasFilled) {
    quotes(99.5, 100);
    auto o = order(ActionBuy, OrderTypeLimit, 4, 99);
    place(o);
    consumer->onPreFill = [](const std::string&, double&, int32_t& size) { size = 1; };
    bid(99.5);
    ask(99); // one of four fills
    consumer->onPreFill = nullptr;
    consumer->take();
    // The caller's order as its consumer would have it by now, then its new quantity and price.
    o->status(platform::libraryKey, OrderStatusSubmitted);
    // The caller's order must know of the one already filled before it is placed again, just as a
    // real consumer would have told it.
    o->quantityFilled(platform::libraryKey, 1);
    o->quantity(6);
    o->limitPrice(platform::libraryKey, 99.5);
    place(o);
    EXPECT_EQ(o->brokerId(), "1") << "a change keeps the broker id";
    EXPECT_TRUE(consumer->take().empty()) << "a change is not reported";
    // The ask meets the new limit of 99.5; under the old limit of 99 this tick would have filled
    // nothing.
    ask(99.5);
    EXPECT_EQ(consumer->take(), (Lines{"fill O1 5 @ 99.5", "O1 Filled"}));
}

// The empty broker id is what separates a new placing from a change. The earlier entry is
// superseded: its broker id 1 becomes unknown, and the caller's order is set back to Created under
// id 2.
TEST_F(ExchangeTest, AnOrderPlacedAgainWithoutItsBrokerIdIsTakenAnew) {
    quotes(99.5, 100);
    auto o = order(ActionBuy, OrderTypeLimit, 1, 99);
    place(o);
    bid(99.5);
    o->status(platform::libraryKey, OrderStatusSubmitted);
    o->brokerId(platform::libraryKey, "");
    place(o);
    EXPECT_EQ(o->brokerId(), "2");
    EXPECT_EQ(o->status(), OrderStatusCreated);
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit", "O1 Submitted", "O1 PendingSubmit"}));
    expectError([&] { exchange->cancelOrder(1); }, platform::errors::InvalidArgument, {}, "Unknown order id 1");
    // Only the new entry trades: one fill.
    bid(99.5);
    // Two asks at the same price, both below the limit of 99: if the superseded entry still traded
    // there would be a second fill.
    ask(98.75);
    ask(98.75);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted", "fill O1 1 @ 98.75", "O1 Filled"}));
}

// A random number r in [0, 1) is spread over 300 whole values starting at 201, so 0 gives 201 and
// 0.99999999 gives 500. The 50 seeds with 20 draws each make 1000 draws, enough for well over 250
// different values if they are spread evenly.
TEST_F(ExchangeTest, DelaysAreDrawnFrom201To500Milliseconds) {
    std::set<int32_t> seen;
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        exchange->seedRandom(seed);
        for (int32_t i = 0; i < 20; ++i) {
            const int32_t d = exchange->drawDelay();
            ASSERT_GE(d, 201);
            ASSERT_LE(d, 500);
            seen.insert(d);
        }
    }
    EXPECT_GT(seen.size(), 250u) << "spread over the range";
    // The same seed must repeat the same draws, or a run with delays could not be reproduced.
    exchange->seedRandom(11);
    const int32_t a = exchange->drawDelay(), b = exchange->drawDelay();
    exchange->seedRandom(11);
    EXPECT_EQ(exchange->drawDelay(), a);
    EXPECT_EQ(exchange->drawDelay(), b);
    double next = 0;
    // The generator reads `next` by reference, so the test sets the two ends of the range without
    // installing another one.
    exchange->randomNumbers([&] { return next; });
    EXPECT_EQ(exchange->drawDelay(), 201);
    next = 0.99999999;
    EXPECT_EQ(exchange->drawDelay(), 500);
}

// With a clock rate above 0 a parentless market order goes straight to Submitted but may not trade
// until its delay is over. After 200 ms of the 351 a bid finds it still waiting.
TEST_F(ExchangeTest, WithARateOrdersWaitTheirDelayBeforeTheyTrade) {
    exchange->setClockRate(market, 1);
    exchange->randomNumbers([] { return 0.5; }); // 351 ms
    quotes(99.5, 100);
    auto o = order(ActionBuy, OrderTypeMarket);
    place(o);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted"})) << "no PendingSubmit with delays";
    loop.advance(200);
    bid(99.5);
    EXPECT_TRUE(consumer->take().empty()) << "still in its delay";
    EXPECT_FALSE(exchange->getOrder(o->id())->atExchange());
    // No tick comes here: the end of the delay itself matches the order against the known quotes
    // and fills it at the ask of 100.
    loop.advance(200); // the list's tick after the delay ran out: matched at once
    EXPECT_EQ(consumer->take(), (Lines{"fill O1 1 @ 100", "O1 Filled"}));
}

// A stop is not delayed when it is placed but when it is triggered, so it passes through its first
// statuses on the placing and the ticks as it does without a rate.
TEST_F(ExchangeTest, WithARateAStopWaitsAfterItsTriggerAndACancelCompletesWhenTheDelayEnds) {
    exchange->setClockRate(market, 2);
    exchange->randomNumbers([] { return 0; }); // 201 ms
    quotes(99.5, 100);
    auto stop = order(ActionSell, OrderTypeStop, 1, 0, 99);
    place(stop);
    bid(99.5);
    trade(99);
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit", "O1 PreSubmitted", "O1 Submitted"}));
    // The stop is already Submitted, but a bid inside the delay does not fill it. The bid is
    // remembered, and the fill comes at 98.5 once the delay ends.
    bid(98.5);
    EXPECT_TRUE(consumer->take().empty());
    loop.advance(400);
    EXPECT_EQ(consumer->take(), (Lines{"fill O1 1 @ 98.5", "O1 Filled"}));

    auto limit = order(ActionBuy, OrderTypeLimit, 1, 90);
    place(limit);
    // With delays the limit is Submitted as soon as it is placed, so the cancel makes it
    // Cancelling and starts a delay of its own. The tick that follows, which would complete the
    // cancel without a rate, changes nothing.
    exchange->cancelOrder(brokerId(limit));
    bid(98.5);
    EXPECT_EQ(consumer->take(), (Lines{"O2 Submitted", "O2 Cancelling"})) << "a waiting cancel waits";
    loop.advance(400);
    EXPECT_EQ(consumer->take(), (Lines{"O2 Cancelled"}));
}

// A fill's time is the market clock's: at rate 0 the time of the tick that fills, however many ticks came
// while nothing was working; with a rate, the last tick's time run on at the rate since that tick, or since
// the rate was set when it was set after the last tick.
TEST_F(ExchangeTest, AFillIsTimedByTheMarketClock) {
    // Dates count in days, so a second is the 86400th part of one.
    const double second = 1.0 / 86400;
    const platform::Date t1 = tickTime + 10 * second, t2 = tickTime + 20 * second, t3 = tickTime + 30 * second;

    exchange->processBid(tickTime, market, 99.5);
    exchange->processAsk(t1, market, 100);
    exchange->processTrade(t2, market, 99.75);
    place(order(ActionBuy, OrderTypeMarket));
    // Five seconds pass on the event loop. At rate 0 they must not show in the fill's time, which
    // is that of the filling tick, t3.
    loop.advance(5000);
    exchange->processBid(t3, market, 99.5);
    ASSERT_EQ(consumer->executions.size(), 1u);
    EXPECT_EQ(consumer->executions[0]->time(), t3) << "rate 0: the filling tick's time";

    struct Case {
        const char* name;
        bool rateBeforeTick;
        double expectedSeconds; // after t2
    };
    // At rate 2 each second on the loop counts as two on the market's clock. With the rate set
    // before the last tick, the 1000 ms and the 400 ms both count, giving 2 * 1.4 = 2.8 seconds
    // after t2; with the rate set after the first wait just the 400 ms count, giving 0.8.
    for (const Case& c : {Case{"rate set before the tick", true, 2 * 1.4}, Case{"rate set after it", false, 2 * 0.4}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a market of its own, so that neither the rate nor the tick times of the
        // one before carry over.
        auto m = exchange->openMarket(consumer, ticker->contract->specifier());
        exchange->randomNumbers([] { return 0; }); // 201 ms
        if (c.rateBeforeTick) exchange->setClockRate(m, 2);
        exchange->processBid(t1, m, 99.5);
        exchange->processAsk(t2, m, 100);
        loop.advance(1000);
        if (!c.rateBeforeTick) exchange->setClockRate(m, 2);
        auto o = order(ActionBuy, OrderTypeMarket);
        exchange->placeOrder(o, {}, {}, m, true);
        // The consumer is shared with the earlier market, whose execution would otherwise be
        // counted here.
        consumer->executions.clear();
        loop.advance(400); // the list's second tick after the placing ends the delay: filled then
        ASSERT_EQ(consumer->executions.size(), 1u);
        // Compared to within a millisecond, since the time is worked out in fractions of a day and
        // need not come out to the last bit.
        EXPECT_NEAR(consumer->executions[0]->time(), t2 + c.expectedSeconds * second, 1e-3 * second);
        exchange->closeMarket(m);
    }
}

TEST_F(ExchangeTest, AConsumerMayCloseTheMarketFromInsideAReport) {
    quotes(99.5, 100);
    for (int32_t i = 0; i < 3; ++i)
        place(order(ActionBuy, OrderTypeMarket));
    consumer->take();
    // Closes the market in the middle of the tick that is filling its orders. The walk has to
    // notice this and stop: three orders were submitted, yet the second and third must not fill.
    consumer->onStatus = [this](const std::string&, OrderStatuses status) {
        if (status == OrderStatusFilled) exchange->closeMarket(market);
    };
    bid(99.5);
    EXPECT_EQ(consumer->take(),
              (Lines{"O1 Submitted", "O2 Submitted", "O3 Submitted", "fill O1 1 @ 100", "O1 Filled"}));
    // The new market gets the same index, so anything left from the old one would show up on its
    // next tick. That tick is a bid alone, so ready is not reported either.
    const int32_t reopened = exchange->openMarket(consumer, ticker->contract->specifier());
    EXPECT_EQ(reopened, market);
    exchange->processBid(tickTime, reopened, 99.5);
    EXPECT_TRUE(consumer->take().empty()) << "the old market's orders are gone";
}

// The consumer calls back into the exchange while a tick is still being worked through. The cancel
// and the placing take effect at once, but the new order and the completion of the cancel wait for
// the next tick.
TEST_F(ExchangeTest, AConsumerMayPlaceAndCancelFromInsideAReport) {
    quotes(99.5, 100);
    auto first = order(ActionBuy, OrderTypeMarket);
    auto second = order(ActionBuy, OrderTypeLimit, 1, 99);
    place(first);
    place(second);
    std::shared_ptr<Order> third;
    consumer->onStatus = [&](const std::string& id, OrderStatuses status) {
        // The calls made below bring reports of their own, which arrive here nested. Acting on the
        // first order's fill alone keeps the block from running a second time.
        if (id != first->id() || status != OrderStatusFilled) return;
        exchange->cancelOrder(brokerId(second));
        third = order(ActionSell, OrderTypeMarket);
        place(third);
    };
    consumer->take();
    bid(99.5);
    // A cancellation made during a tick completes from the next tick on.
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted", "O2 Submitted", "fill O1 1 @ 100", "O1 Filled", "O2 Cancelling",
                                       "O3 PendingSubmit"}));
    // The new order is submitted first, then the pending cancel completes, and then the new order
    // is matched, at the bid of 99.5.
    bid(99.5);
    EXPECT_EQ(consumer->take(), (Lines{"O3 Submitted", "O2 Cancelled", "fill O3 1 @ 99.5", "O3 Filled"}));
}

} // namespace

namespace {

// Orders of every kind resting at once, away from the market, then reached one tick at a time; ticks that
// reach none of them report nothing.
TEST_F(ExchangeTest, RestingOrdersTradeExactlyOnTheTicksThatReachThem) {
    // The prices are spread so that no order is reached at first: buy limits lie below the ask,
    // the sell limit above the bid, and the triggers of the stops away from the last trade.
    quotes(99.5, 100);
    auto buyLimit = order(ActionBuy, OrderTypeLimit, 1, 99);
    auto sellLimit = order(ActionSell, OrderTypeLimit, 1, 101);
    auto buyStop = order(ActionBuy, OrderTypeStop, 1, 0, 101);
    auto sellStop = order(ActionSell, OrderTypeStop, 1, 0, 98.5);
    auto stopLimit = order(ActionBuy, OrderTypeStopLimit, 1, 100.5, 100.75);
    auto changed = order(ActionBuy, OrderTypeLimit, 1, 98);
    for (const auto& o : {buyLimit, sellLimit, buyStop, sellStop, stopLimit, changed})
        place(o);
    // By the end of these ticks the limits are Submitted and the stops PreSubmitted, so each later
    // report comes from a price being reached and not from an order still on its way.
    bid(99.5);
    bid(99.5);
    consumer->take();

    struct Step {
        char kind; // 'b' bid, 'a' ask, 't' trade, 'c' the change of the last order's limit to the price
        double price;
        Lines expected;
    };
    // The change moves O6 from 98 to 99.75 and reports nothing; the next ask at 99.75 fills it.
    // The trade at 101 fills the sell limit and triggers two buy orders, the stop at 101 and the
    // stop limit at 100.75, and the bid after it fills both at the standing ask of 99.75. A trade
    // at 98.75 stays above the sell stop's trigger of 98.5, so nothing happens until a trade at
    // 98.5. The last trade, far from everything, shows that no order is left.
    const std::vector<Step> steps{
        {'a', 99.75, {}},
        {'t', 99.25, {}},
        {'b', 99.25, {}},
        {'c', 99.75, {}},
        {'a', 99.75, {"fill O6 1 @ 99.75", "O6 Filled"}},
        {'t', 99, {"fill O1 1 @ 99", "O1 Filled"}},
        {'t', 100.5, {}},
        {'t', 101, {"fill O2 1 @ 101", "O2 Filled", "O3 Submitted", "O5 Submitted"}},
        {'b', 99.5, {"fill O3 1 @ 99.75", "O3 Filled", "fill O5 1 @ 99.75", "O5 Filled"}},
        {'t', 98.75, {}},
        {'t', 98.5, {"O4 Submitted"}},
        {'b', 98.25, {"fill O4 1 @ 98.25", "O4 Filled"}},
        {'t', 50, {}},
    };
    for (const auto& s : steps) {
        switch (s.kind) {
        case 'b':
            bid(s.price);
            break;
        case 'a':
            ask(s.price);
            break;
        case 't':
            trade(s.price);
            break;
        default:
            // The consumer does not update the caller's order, so its status is set by hand to
            // what the exchange has reached. Its broker id is still there, which makes the placing
            // a change and not a new order.
            changed->status(platform::libraryKey, OrderStatusSubmitted);
            changed->limitPrice(platform::libraryKey, s.price);
            place(changed);
            break;
        }
        EXPECT_EQ(consumer->take(), s.expected) << s.kind << " " << s.price;
    }
}

// A tick raised from inside a report of another tick's walk finds the orders as that walk left them: here
// a stop that the walk has just triggered.
TEST_F(ExchangeTest, ATickFromInsideAReportSeesWhatTheWalkChanged) {
    quotes(99.5, 100);
    auto stop = order(ActionSell, OrderTypeStop, 1, 0, 99);
    place(stop);
    bid(99.5);
    bid(99.5);
    consumer->take();
    // Raises a bid from inside the report that the stop has been triggered. The stop is for one
    // contract, so this bid fills it completely, no second Submitted follows, and the nesting ends
    // there.
    consumer->onStatus = [&](const std::string&, OrderStatuses status) {
        if (status == OrderStatusSubmitted) bid(98.75);
    };
    trade(99);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted", "fill O1 1 @ 98.75", "O1 Filled"}));
}

} // namespace

namespace {

// Once an order is filled or cancelled the exchange holds no entry for it, and whatever still names the
// order answers as it did while the exchange kept the entry.
TEST_F(ExchangeTest, AFinishedBracketLeavesNoEntryAndLateCallsAnswerAsBefore) {
    // Counts the entries as the orders finish: three after placing, two once the entry is filled,
    // and none after the stop's cancel completes.
    quotes(99.75, 100);
    auto entry = order(ActionBuy, OrderTypeMarket);
    auto stop = order(ActionSell, OrderTypeStop, 1, 0, 99);
    auto target = order(ActionSell, OrderTypeLimit, 1, 101);
    place(entry, {}, {}, false);
    place(stop, entry->id(), "G", false);
    place(target, entry->id(), "G", true);
    EXPECT_EQ(exchange->entryCount(), 3u);
    bid(99.75); // the entry fills
    EXPECT_EQ(exchange->entryCount(), 2u);
    // On this one tick the stop takes its step to PreSubmitted first, and then the target's fill
    // at 101 cancels it. Having just reached PreSubmitted it becomes Cancelling, and so it needs
    // the ask below to end.
    bid(101); // the target fills, the stop is cancelling
    ask(101.25);
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit", "O2 PendingSubmit", "O3 PendingSubmit", "O1 Submitted",
                                       "fill O1 1 @ 100", "O1 Filled", "O3 Submitted", "O2 PreSubmitted",
                                       "fill O3 1 @ 101", "O3 Filled", "O2 Cancelling", "O2 Cancelled"}));
    EXPECT_EQ(exchange->entryCount(), 0u);

    // A late cancel of any of them does nothing; an id never given out is still unknown.
    for (const auto& o : {entry, stop, target})
        exchange->cancelOrder(brokerId(o));
    EXPECT_TRUE(consumer->calls.empty());
    // Broker ids 1 to 3 were given out, so 4 is the next and still unknown. A finished order's id
    // stays known, which is why the three cancels above raise no error.
    expectError([&] { exchange->cancelOrder(4); }, platform::errors::InvalidArgument,
                std::string(Source) + "cancelOrder", "Unknown order id 4");
    expectError([&] { exchange->cancelOrder(0); }, platform::errors::InvalidArgument, {}, "Unknown order id 0");

    // A late change is taken and changes nothing: no report, no new entry, no trade.
    stop->status(platform::libraryKey, OrderStatusCancelled);
    // A live sell stop with this trigger would be triggered by the trade at 101.5 below and filled
    // by the bid after it, so the silence that follows shows that the change had no effect.
    stop->triggerPrice(platform::libraryKey, 101.5);
    place(stop);
    EXPECT_EQ(stop->brokerId(), "2");
    EXPECT_EQ(stop->status(), OrderStatusCancelled);
    trade(101.5);
    bid(101.5);
    EXPECT_TRUE(consumer->calls.empty());
    EXPECT_EQ(exchange->entryCount(), 0u);

    // What the exchange still tells of each: its copy's status, prices and remaining quantity, its group.
    struct Told {
        std::shared_ptr<Order> order;
        OrderStatuses status;
        int32_t remaining;
        double limit, trigger;
        const char* group;
    };
    // The stop still tells a trigger of 99, not the 101.5 of the late change, and one contract
    // remaining because it never filled.
    for (const Told& t : {Told{entry, OrderStatusFilled, 0, 0, 0, ""}, Told{stop, OrderStatusCancelled, 1, 0, 99, "G"},
                          Told{target, OrderStatusFilled, 0, 101, 0, "G"}}) {
        SCOPED_TRACE(t.order->id());
        const auto held = exchange->getOrder(t.order->id());
        const auto& copy = held->order();
        EXPECT_EQ(copy->id(), t.order->id());
        EXPECT_EQ(copy->brokerId(), t.order->brokerId());
        EXPECT_EQ(copy->status(), t.status);
        EXPECT_EQ(copy->action(), t.order->action());
        EXPECT_EQ(copy->quantityRemaining(), t.remaining);
        EXPECT_EQ(copy->limitPrice(), t.limit);
        EXPECT_EQ(copy->triggerPrice(), t.trigger);
        EXPECT_FALSE(copy->Ticker());
        EXPECT_EQ(held->ocaGroup(), t.group);
        // The two children no longer name a parent, since a parent's id is kept only while it has
        // not filled.
        EXPECT_TRUE(held->parentId().empty());
        EXPECT_EQ(held->marketIndex(), market);
    }
}

// What the exchange keeps of a finished order is found under its id exactly as it was given, whatever
// the id's form: the library's own (upper-case hex and dashes) or any other.
TEST_F(ExchangeTest, AFinishedOrderIsFoundUnderItsExactId) {
    quotes(99.5, 100);
    // The first id has the library's own form, the second the same digits in lower case, the third
    // underscores for dashes, and the last a form of its own. A lookup that normalised case or
    // separators would mix the first three up.
    const std::string ids[] = {"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3",
                               "0A1B2C3D_4E5F_4A6B_8C7D_8E9FA0B1C2D3", "O-any"};
    for (const std::string& id : ids) {
        auto o = order(ActionBuy, OrderTypeMarket);
        // The id must be replaced before placing, because the exchange files the order under the
        // id it has then.
        o->id(platform::libraryKey, id);
        place(o);
    }
    bid(99.5);
    EXPECT_EQ(exchange->entryCount(), 0u);
    int32_t broker = 0;
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const auto held = exchange->findOrder(id);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->order()->id(), id);
        EXPECT_EQ(held->order()->brokerId(), std::to_string(++broker));
        EXPECT_EQ(held->order()->status(), OrderStatusFilled);
    }
    // Near misses that were never placed: another last digit, mixed case, and the free-form id in
    // lower case.
    EXPECT_FALSE(exchange->findOrder("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D4"));
    EXPECT_FALSE(exchange->findOrder("0A1b2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"));
    EXPECT_FALSE(exchange->findOrder("o-any"));
}

// Ids of the library's form but for the version digit or the variant bits (whose places a compact
// record uses) are kept as they stand: each is found exactly, apart from the library's id that differs
// from it only there.
TEST_F(ExchangeTest, IdsDifferingOnlyInTheVersionOrVariantAreEachFoundAsTheirOwn) {
    quotes(99.5, 100);
    // The version is the first digit of the third group, here 4, 1 or F, and the variant lies in
    // the top two bits of the fourth group's first digit: 8 is 1000 in binary, C is 1100 and 0 is
    // 0000. A record that dropped these places would take all five ids for the same one.
    const std::string ids[] = {"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", "0A1B2C3D-4E5F-1A6B-8C7D-8E9FA0B1C2D3",
                               "0A1B2C3D-4E5F-FA6B-8C7D-8E9FA0B1C2D3", "0A1B2C3D-4E5F-4A6B-CC7D-8E9FA0B1C2D3",
                               "0A1B2C3D-4E5F-4A6B-0C7D-8E9FA0B1C2D3"};
    // Action, quantity and group differ between the orders, so an answer taken from the wrong
    // record is noticed.
    const OrderActions actions[] = {ActionBuy, ActionSell, ActionBuy, ActionSell, ActionBuy};
    for (size_t i = 0; i < std::size(ids); ++i) {
        auto o = order(actions[i], OrderTypeMarket, static_cast<int32_t>(i + 1));
        o->id(platform::libraryKey, ids[i]);
        place(o, {}, "G" + std::to_string(i));
    }
    bid(99.5);
    ask(100);
    ASSERT_EQ(exchange->entryCount(), 0u);
    for (size_t i = 0; i < std::size(ids); ++i) {
        SCOPED_TRACE(ids[i]);
        const auto held = exchange->getOrder(ids[i]);
        EXPECT_EQ(held->order()->id(), ids[i]);
        EXPECT_EQ(held->order()->brokerId(), std::to_string(i + 1));
        EXPECT_EQ(held->order()->action(), actions[i]);
        EXPECT_EQ(held->order()->status(), OrderStatusFilled);
        EXPECT_EQ(held->ocaGroup(), "G" + std::to_string(i));
    }
    // Version 5 and variant digit 4 were not placed by this test; finding either would mean that
    // the lookup ignores those digits.
    EXPECT_FALSE(exchange->findOrder("0A1B2C3D-4E5F-5A6B-8C7D-8E9FA0B1C2D3"));
    EXPECT_FALSE(exchange->findOrder("0A1B2C3D-4E5F-4A6B-4C7D-8E9FA0B1C2D3"));
}

// A finished order's one-cancels-all group comes back exactly, whatever it is (one in the submitter's form
// is kept in the exchange's record as its number, any other apart), and follows the order when it is placed
// anew under another group and finished again.
TEST_F(ExchangeTest, AFinishedOrdersGroupComesBackExactlyWhateverItsLength) {
    quotes(99.5, 100);
    // The lengths 8 and 9 lie on either side of a likely limit for a compact form. The text with a
    // zero character inside needs its length spelled out, or the string would end after the "A".
    const std::vector<std::string> groups = {
        "", "G", "12345678", "123456789", std::string("A\0B", 3), "a group name longer than any the submitter makes"};
    std::vector<std::shared_ptr<Order>> orders;
    for (const std::string& group : groups) {
        orders.push_back(order(ActionBuy, OrderTypeMarket));
        place(orders.back(), {}, group);
    }
    bid(99.5);
    ASSERT_EQ(exchange->entryCount(), 0u);
    for (size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(exchange->getOrder(orders[i]->id())->ocaGroup(), groups[i]) << i;

    // Each order moves on to the next group in the list and the last one to the empty group, so
    // every group changes and is still used by one order at a time; a shared group would cancel
    // orders instead of filling them. The broker ids go on from the first round, 7 to 12 for the
    // six orders.
    for (size_t i = 0; i < groups.size(); ++i) {
        orders[i]->status(platform::libraryKey, OrderStatusFilled);
        orders[i]->brokerId(platform::libraryKey, "");
        place(orders[i], {}, groups[(i + 1) % groups.size()]);
    }
    bid(99.5);
    ASSERT_EQ(exchange->entryCount(), 0u);
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto held = exchange->getOrder(orders[i]->id());
        EXPECT_EQ(held->ocaGroup(), groups[(i + 1) % groups.size()]) << i;
        EXPECT_EQ(held->order()->brokerId(), std::to_string(groups.size() + i + 1)) << i;
        EXPECT_EQ(held->order()->status(), OrderStatusFilled) << i;
    }
}

// Many finished orders under the library's own ids, some of them placed anew and finished again: each
// is found with what its last entry finished with, however the exchange's records have grown, and the
// places of the records it let go are taken by later ones without mixing them up.
TEST_F(ExchangeTest, ManyFinishedOrdersOfTheLibrarysOwnIdsAreEachFoundThroughGrowthAndPlacingsAnew) {
    quotes(99.5, 100);
    constexpr int Count = 300;
    std::vector<std::shared_ptr<Order>> orders;
    std::vector<int> broker(Count);
    int32_t next = 0;
    // Writes i * 7919 + 1 in hex into the first eight digits, lowest digit last: 0 gives 00000001
    // and 1 gives 00001EF0. The version digit 4 and the variant digit 8 stay as the library makes
    // them.
    auto idOf = [](int i) {
        char text[] = "00000000-0000-4000-8000-000000000000";
        for (int k = 0, v = i * 7919 + 1; k < 8; ++k, v /= 16)
            text[7 - k] = "0123456789ABCDEF"[v % 16];
        return std::string(text);
    };
    for (int i = 0; i < Count; ++i) {
        orders.push_back(order(i % 2 ? ActionSell : ActionBuy, OrderTypeMarket, 1 + i % 5));
        orders.back()->id(platform::libraryKey, idOf(i));
        place(orders.back());
        // The test predicts the broker ids by counting placings, so it can tell an order's latest
        // entry from an earlier one.
        broker[static_cast<size_t>(i)] = ++next;
    }
    bid(99.5);
    ask(100);
    ASSERT_EQ(exchange->entryCount(), 0u);
    for (int round = 0; round < 2; ++round) {
        // The first round places orders 0, 3, 6 and so on anew, the second 1, 4, 7 and so on.
        // Every third order, starting at 2, keeps its first record, so old and new records must
        // live side by side.
        for (int i = round; i < Count; i += 3) {
            orders[static_cast<size_t>(i)]->status(platform::libraryKey, OrderStatusFilled);
            orders[static_cast<size_t>(i)]->brokerId(platform::libraryKey, "");
            place(orders[static_cast<size_t>(i)]);
            broker[static_cast<size_t>(i)] = ++next;
        }
        bid(99.5);
        ask(100);
        ASSERT_EQ(exchange->entryCount(), 0u);
    }
    for (int i = 0; i < Count; ++i) {
        SCOPED_TRACE(i);
        const auto held = exchange->findOrder(idOf(i));
        ASSERT_TRUE(held);
        EXPECT_EQ(held->order()->id(), idOf(i));
        EXPECT_EQ(held->order()->brokerId(), std::to_string(broker[static_cast<size_t>(i)]));
        EXPECT_EQ(held->order()->status(), OrderStatusFilled);
        EXPECT_EQ(held->order()->action(), i % 2 ? ActionSell : ActionBuy);
        EXPECT_EQ(held->order()->quantityRemaining(), 0);
    }
    // The id that would come next in the series was never placed.
    EXPECT_FALSE(exchange->findOrder(idOf(Count)));
}

// A finished order under an id of the library's own form answers every figure it finished with exactly,
// whether the exchange's compact record holds it (small numbers, one price, a group of the submitter's
// form) or not: wide actions and quantities, both prices, a negative zero, a market past the first 256,
// groups that only look like the submitter's.
TEST_F(ExchangeTest, AFinishedOrderOfALibraryIdAnswersEveryFigureExactlyWhateverItsValues) {
    struct Case {
        OrderActions action;
        OrderTypes type;
        int32_t quantity;
        double limit, trigger;
        std::string group;
        bool cancelled; // else filled
        bool transmit = true;
        bool farMarket = false;
    };
    // 1048576; the cases use this quantity and the one just below it, to cover both sides of a
    // power of two.
    constexpr int32_t Wide = 1 << 20;
    const std::vector<Case> cases = {
        {ActionBuy, OrderTypeMarket, 1, 0, 0, "", false},
        {ActionSell, OrderTypeMarket, 3, 0, 0, "1F", false},
        {ActionSell, OrderTypeStop, 2, 0, 80, "FFFFFFFF", true},
        {ActionBuy, OrderTypeLimit, Wide - 1, 90.25, 0, "0", true},
        {ActionBuy, OrderTypeLimit, Wide, 90.25, 0, "A", true},
        {ActionBuy, OrderTypeLimit, 7, 90, 0, "G1", true, false},
        {ActionBuy, OrderTypeLimit, 1, -0.0, 0, "00", true},
        {ActionSell, OrderTypeStop, 1, 0, -0.0, "01", true},
        {ActionSell, OrderTypeStopLimit, 1, 101.5, 80.125, "a", true},
        {ActionNone, OrderTypeMarket, 1, 0, 0, "100000000", false},
        {static_cast<OrderActions>(3), OrderTypeMarket, 1, 0, 0, "", false},
        {static_cast<OrderActions>(4), OrderTypeMarket, 1, 0, 0, "", false},
        {static_cast<OrderActions>(-1), OrderTypeMarket, 1, 0, 0, "", false},
        {static_cast<OrderActions>(200), OrderTypeMarket, 1, 0, 0, "", false},
        {ActionSell, OrderTypeStop, 1, 0, 80, "B", true, false},
        {ActionSell, OrderTypeMarket, 1, 0, 0, "C", false, true, true},
    };
    // Opens markets until one has an index of at least 300, which takes the market number beyond
    // what one byte can hold.
    int32_t far = market;
    while (far < 300)
        far = exchange->openMarket(consumer, ticker->contract->specifier());
    const int32_t near = market;
    // The tick helpers work on `market`, so it is switched over for each round of ticks, and the
    // placings below switch it as well.
    for (const int32_t m : {near, far}) {
        market = m;
        quotes(99.5, 100);
    }
    std::vector<std::shared_ptr<Order>> orders;
    for (const Case& c : cases) {
        orders.push_back(order(c.action, c.type, c.quantity, c.limit, c.trigger));
        orders.back()->id(platform::libraryKey, velmora::generateGUIDString());
        market = c.farMarket ? far : near;
        // The two cases with `transmit` false are held, and they are cancelled below without ever
        // having been released.
        place(orders.back(), {}, c.group, c.transmit);
    }
    // Done before the first tick, so these orders are pending or held and go straight to
    // Cancelled, with their whole quantity remaining.
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].cancelled) exchange->cancelOrder(brokerId(orders[i]));
    // Both markets get ticks on both sides, so the market orders in each of them fill whichever
    // quote they need.
    for (const int32_t m : {near, far}) {
        market = m;
        for (int k = 0; k < 3; ++k) {
            bid(99.5);
            ask(100);
        }
    }
    ASSERT_EQ(exchange->entryCount(), 0u);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const auto held = exchange->getOrder(orders[i]->id());
        const auto& copy = held->order();
        EXPECT_EQ(copy->id(), orders[i]->id());
        EXPECT_EQ(copy->brokerId(), std::to_string(i + 1));
        EXPECT_EQ(copy->status(), c.cancelled ? OrderStatusCancelled : OrderStatusFilled);
        EXPECT_EQ(copy->action(), c.action);
        EXPECT_EQ(copy->quantityRemaining(), c.cancelled ? c.quantity : 0);
        // Compared bit by bit, because -0.0 == 0.0 holds and an ordinary comparison would not
        // notice a lost sign.
        EXPECT_EQ(std::bit_cast<uint64_t>(copy->limitPrice()), std::bit_cast<uint64_t>(c.limit));
        EXPECT_EQ(std::bit_cast<uint64_t>(copy->triggerPrice()), std::bit_cast<uint64_t>(c.trigger));
        EXPECT_EQ(held->ocaGroup(), c.group);
        EXPECT_EQ(held->marketIndex(), c.farMarket ? far : near);
        EXPECT_EQ(held->atExchange(), !c.cancelled); // each cancelled before its first tick
    }
    // A late cancel of each does nothing, and each placed anew is taken anew under the next broker id.
    for (const auto& o : orders)
        exchange->cancelOrder(brokerId(o));
    for (size_t i = 0; i < cases.size(); ++i) {
        market = cases[i].farMarket ? far : near;
        // Clearing the broker id is enough for the order to be taken anew; the 16 orders get the
        // ids 17 to 32.
        orders[i]->brokerId(platform::libraryKey, "");
        place(orders[i]);
        EXPECT_EQ(orders[i]->brokerId(), std::to_string(cases.size() + i + 1)) << i;
        // This holds for the two formerly held orders as well, since they are now placed with the
        // default `transmit` of true.
        EXPECT_EQ(exchange->getOrder(orders[i]->id())->order()->status(), OrderStatusPendingSubmit) << i;
    }
}

// The same rule for an order that has already finished: without its broker id it starts again as a
// new order, and it can fill a second time.
TEST_F(ExchangeTest, AFinishedOrderPlacedAgainWithoutItsBrokerIdIsTakenAnew) {
    quotes(99.5, 100);
    auto o = order(ActionBuy, OrderTypeLimit, 1, 99.5);
    place(o);
    bid(99.5);
    ask(99.5);
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit", "O1 Submitted", "fill O1 1 @ 99.5", "O1 Filled"}));
    EXPECT_EQ(exchange->entryCount(), 0u);
    o->status(platform::libraryKey, OrderStatusFilled);
    o->brokerId(platform::libraryKey, "");
    place(o);
    EXPECT_EQ(o->brokerId(), "2");
    EXPECT_EQ(o->status(), OrderStatusCreated);
    EXPECT_EQ(consumer->take(), (Lines{"O1 PendingSubmit"}));
    // The first broker id went with the entry it named, as for any entry superseded.
    expectError([&] { exchange->cancelOrder(1); }, platform::errors::InvalidArgument, {}, "Unknown order id 1");
    bid(99.5);
    ask(99.5);
    ask(99.5);
    EXPECT_EQ(consumer->take(), (Lines{"O1 Submitted", "fill O1 1 @ 99.5", "O1 Filled"}));
    // Broker id 2 belongs to an order that is finished but not superseded, so the cancel is
    // accepted and does nothing, unlike the one for id 1 above.
    exchange->cancelOrder(2);
    EXPECT_TRUE(consumer->calls.empty());
    // A live entry superseded: its broker id is unknown from then on as well.
    auto p = order(ActionBuy, OrderTypeLimit, 1, 98);
    place(p);
    // This order is still working when its broker id is cleared, so the second placing replaces a
    // live entry and gets id 4.
    p->brokerId(platform::libraryKey, "");
    place(p);
    expectError([&] { exchange->cancelOrder(3); }, platform::errors::InvalidArgument, {}, "Unknown order id 3");
    // The replaced entry is no longer counted; what is left is the new one.
    EXPECT_EQ(exchange->entryCount(), 1u);
}

} // namespace
