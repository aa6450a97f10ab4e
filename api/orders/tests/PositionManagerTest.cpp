/*
 * Tests a position manager by feeding it fills, quotes, executions, rejections and submitter
 * codes, then checking its position, profit, profiles, notifications and the lines its ticker
 * receives. The fixture joins the manager to a fake ticker and a fake submitter, and makes the
 * manager the submitter's consumer, so that reported statuses and rejections come back to it.
 * Profit and profile tests open a profile and pass its index to orderFilled, while execution tests
 * first buy through the "$default" context and address the entry order by its id. Tests that need
 * another multiplier or ticker finish the manager, replace it and wire the new one.
 */
#include "api/orders/PositionManager.h"
#include "api/common/InfoListener.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeOrderSubmitter.h"
#include "testing/fakes/FakePositionTicker.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using testsupport::expectError;

// Keeps each profit event as a pair of type and amount. Tests use it mainly to show that a quote
// raised no event.
class ProfitLog : public ProfitListener {
public:
    std::vector<std::pair<int32_t, double>> seen;
    void profitAmount(const ProfitEvent& ev) override { seen.push_back({ev.profitType, ev.profitAmount.toDouble()}); }
};

class PositionManagerTest : public ::testing::Test {
protected:
    void SetUp() override { wire(0.25, 50); }
    // Works on whatever the ticker and pm members hold at the time, so a test that replaces either
    // must do so before calling this again. The two arguments fix the money value of a price move:
    // with 0.25 and 50, a full point is worth 50 per contract and a tick 12.5.
    void wire(double tickSize, int32_t multiplier) {
        ticker->base->contract = testsupport::makeOrderContract(tickSize, multiplier);
        // context() looks the order context up under this same name, so the two must agree.
        pm->OrderContexts()->add("$default");
        pm->Ticker(platform::libraryKey, ticker);
        pm->simulated(platform::libraryKey, true);
        pm->OrderSubmitter(platform::libraryKey, submitter);
        // Must be set again for each new manager, or the submitter would go on reporting to the
        // one it replaced.
        submitter->consumer = pm;
        pm->ready();
        pm->addProfitListener(profits);
    }
    // Finishes the manager held at the end of the test. A test that replaces it finishes the
    // earlier one itself.
    void TearDown() override { pm->finish(platform::libraryKey); }

    std::shared_ptr<OrderContext> context() { return pm->OrderContexts()->item(platform::Variant("$default")); }
    // Opens a profile and returns its index, which ties later fills to it. The key matters just to
    // tests that look for it in the profile or its lines.
    int32_t profile(OrderActions action, const std::string& key = "K") {
        return pm->addOrderPlexProfile(key, "d", action, platform::Currency());
    }

    std::shared_ptr<testsupport::FakePositionTicker> ticker = std::make_shared<testsupport::FakePositionTicker>();
    std::shared_ptr<testsupport::FakeOrderSubmitter> submitter = std::make_shared<testsupport::FakeOrderSubmitter>();
    std::shared_ptr<PositionManager> pm = createPositionManager();
    std::shared_ptr<ProfitLog> profits = std::make_shared<ProfitLog>();
};

TEST_F(PositionManagerTest, AClosedTradeBooksItsProfitFromTheTotals) {
    int32_t p = profile(ActionBuy);
    // Fill quantities are signed: 2 buys two contracts and -2 sells them.
    pm->orderFilled(2, 100, p, false);
    EXPECT_EQ(pm->positionSize(), 2);
    pm->orderFilled(-2, 105, p, false);
    // Two contracts gain 5 points at 50 a point: 2 x 5 x 50 = 500.
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), 500);
    EXPECT_DOUBLE_EQ(pm->profitLastTrade().toDouble(), 500);
    // With the position flat again the trade is over: its result has moved to the last trade and
    // the current one starts from 0.
    EXPECT_DOUBLE_EQ(pm->profitThisTrade().toDouble(), 0);
    EXPECT_EQ(ticker->texts(VTTradeProfile).size(), 1u);
    // Each fill writes a position line, but the profit is written once, with the closing value;
    // the opening fill adds no profit line.
    EXPECT_EQ(ticker->texts(VTPosition), (std::vector<std::string>{"2", "0"}));
    EXPECT_EQ(ticker->texts(VTProfit), (std::vector<std::string>{"500"}));
    EXPECT_EQ(ticker->texts(VTDrawdown), (std::vector<std::string>{"0"}));
}

TEST_F(PositionManagerTest, QuotesValueTheSideThePositionWouldCloseAt) {
    ticker->pushAsk(0);
    ticker->pushBid(99);
    EXPECT_TRUE(profits->seen.empty()); // flat: no profit work
    int32_t p = profile(ActionBuy);
    pm->orderFilled(1, 100, p, false); // valued at the bid: -50
    // The long contract was bought at 100 and the bid is 99, so (99 - 100) x 50 = -50. The bid
    // pushed while flat was remembered and used here.
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), -50);
    profits->seen.clear();
    ticker->pushBid(99);  // unchanged
    ticker->pushAsk(101); // the far side of a long position
    EXPECT_TRUE(profits->seen.empty());
    // The ask of 101 moves the profile to (101 - 100) x 50 = 50, while the manager's own profit
    // stays at the bid's -50. The two can therefore differ for the same contract.
    EXPECT_DOUBLE_EQ(pm->orderPlexProfile(platform::libraryKey, p).profit.toDouble(),
                     50);     // the profile follows both sides
    ticker->pushTrade(100.5); // inside the spread
    // A trade between the bid of 99 and the ask of 101 does revalue the position: (100.5 - 100) x
    // 50 = 25.
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), 25);
    ticker->pushTrade(101.5); // at or through the ask: ignored for a long position
    // Had the trade at 101.5 been used, the profit would be 75.
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), 25);
    ticker->pushTrade(98); // through the bid: moves it
    // (98 - 100) x 50 = -100.
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), -100);
}

TEST_F(PositionManagerTest, ProfitProfileCutsBarsOfTheIncrement) {
    // Tick value 2.5: four ticks make 10.
    pm->finish(platform::libraryKey);
    // The multiplier must change from 50 to 10, so the fixture's manager is finished and a new one
    // wired. The increment is set before the first fill.
    pm = createPositionManager();
    wire(0.25, 10);
    pm->profitProfileIncrementTicks(4);
    int32_t p = profile(ActionBuy);
    pm->orderFilled(1, 100, p, false);
    ticker->pushBid(100);   // 0
    ticker->pushBid(100.5); // 5
    // Set before the quote that ends the first bar, because the next bar takes its start time from
    // the ticker at that moment.
    ticker->base->now = 45001.25;
    ticker->pushBid(101); // 10 ends the bar
    auto bars = ticker->texts(VTProfitProfile);
    ASSERT_EQ(bars.size(), 1u);
    // The text before the first comma is the bar's time, which is not pinned here. Bar 0 then
    // opens at 0, reaches 5, has a low of 0 and closes at 5. The 10 that ended it is not part of
    // it but opens bar 1.
    EXPECT_EQ(bars[0].substr(bars[0].find(',')), ",0,0,5,0,5");
    // The sale itself moves the profit to (103.5 - 100) x 10 = 35 without a new quote. That is 25
    // above the bar's opening 10, more than the increment, so bar 1 ends holding nothing but 10.
    pm->orderFilled(-1, 103.5, p, false); // 35 ends bar 1, which began at 10 at the ticker's time
    bars = ticker->texts(VTProfitProfile);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[1], platform::CStr(platform::Variant(platform::Date(45001.25))) + ",1,10,10,10,10");
}

TEST_F(PositionManagerTest, SubmitterCodesMapToNotifications) {
    std::vector<int32_t> raised;
    std::string message;
    auto c = pm->Notification.connect([&](const NotificationEvent& ev) {
        raised.push_back(ev.eventCode);
        message = platform::CStr(ev.eventMessage);
    });
    // Twelve codes go in and ten notifications come out. The order of the expected list ties each
    // mapped code to its notification, and m2409 as the last message shows that 2410 raises none.
    for (int32_t code = 2399; code <= 2410; ++code) {
        std::string text = "m";
        text += std::to_string(code);
        pm->NotifyEvent(code, text, 0);
    }
    EXPECT_EQ(raised, (std::vector<int32_t>{ApiNotifyCantConnectToBroker, ApiNotifyRetryConnectToBroker,
                                            ApiNotifyLostConnectionToBroker, ApiNotifyReConnectingToBroker,
                                            ApiNotifyContractSpecifierInvalid, ApiNotifyInvalidOrder,
                                            ApiNotifyContractSpecifierAmbiguous, ApiNotifyInsufficientFunds,
                                            ApiNotifyDisconnectedFromBroker, ApiNotifyConnectedToBroker}));
    EXPECT_EQ(message, "m2409");
}

TEST_F(PositionManagerTest, ExecutionsAreBookedOnceAndOnlyForKnownOrders) {
    int32_t n = 1;
    auto plex =
        context()->Buy(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    ASSERT_TRUE(plex);
    auto entry = plex->entryOrder();
    // Takes the entry to Submitted, as a broker would before sending fills for it.
    submitter->reportStatus(entry->id(), OrderStatusSubmitted);
    std::vector<std::string> notes;
    // Connected before the first execution, so the single note expected at the end also shows that
    // neither the good execution nor its repeat raised one.
    auto c = pm->Notification.connect([&](const NotificationEvent& ev) {
        notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    });

    auto exec = createExecution();
    exec->execId("E1");
    exec->orderKorvaneId(entry->id());
    exec->action(ActionBuy);
    exec->quantity(1);
    exec->price(100);
    pm->executionDetails(nullptr, exec);
    // The same execution id arrives twice. The second is dropped without an error, so the list
    // stays at one and the position at 1 rather than 2.
    pm->executionDetails(nullptr, exec); // a repeat
    EXPECT_EQ(ticker->executions->Count(), 1);
    EXPECT_EQ(pm->positionSize(), 1);

    auto stray = createExecution();
    stray->execId("E2");
    // No order has this id, so the execution is not added to the list; a notification naming both
    // ids is raised instead.
    stray->orderKorvaneId("nobody");
    pm->executionDetails(nullptr, stray);
    EXPECT_EQ(ticker->executions->Count(), 1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "931 Execution E2 for unknown order nobody");
}

// A fill its order refuses is neither listed nor booked: the submitter hears the error, and the executions,
// the order and the position stay as they were.
TEST_F(PositionManagerTest, AnExecutionTheOrderCannotTakeIsNotListed) {
    int32_t n = 1;
    auto plex =
        context()->Buy(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    ASSERT_TRUE(plex);
    auto entry = plex->entryOrder();
    submitter->reportStatus(entry->id(), OrderStatusSubmitted);
    // Makes a new execution each time under the id given, so the second fill is a different one
    // and is not dropped as a repeat.
    auto fill = [&](const char* id, int32_t quantity) {
        auto exec = createExecution();
        exec->execId(id);
        exec->orderKorvaneId(entry->id());
        exec->action(ActionBuy);
        exec->quantity(quantity);
        exec->price(100);
        pm->executionDetails(nullptr, exec);
    };
    fill("E1", 1);
    // One contract is already filled, and adding the largest int32_t to it would overflow. The
    // order refuses the fill, and the error passes through executionDetails to the caller with the
    // order's method as its source.
    expectError([&] { fill("E2", std::numeric_limits<int32_t>::max()); }, platform::vberr::Overflow,
                "Korvane25.Order::applyExecution");
    EXPECT_EQ(ticker->executions->Count(), 1);
    EXPECT_EQ(entry->quantityFilled(), 1);
    EXPECT_EQ(pm->positionSize(), 1);
}

// An execution object of the provider's own making cannot be listed or booked: the manager says so, and
// the same fill sent again on an execution from the registry is booked.
TEST_F(PositionManagerTest, AnExecutionTheLibraryDidNotMakeIsReportedNotLost) {
    // Implements the interface directly, so it does not come from createExecution. It stores just
    // the id, order, price and quantity that the test sets; the other setters do nothing, and the
    // action reads as Buy.
    class ForeignExecution : public korvanesp::IExecution {
    public:
        std::string id, order;
        int32_t q = 0;
        double p = 0;
        void accountIdentifier(const std::string&) override {}
        std::string accountIdentifier() const override { return {}; }
        void action(korvanesp::OrderActions) override {}
        korvanesp::OrderActions action() const override { return korvanesp::ActionBuy; }
        void ContractSpecifier(const std::shared_ptr<korvanesp::IContractSpecifier>&) override {}
        std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override { return nullptr; }
        void execId(const std::string& value) override { id = value; }
        std::string execId() const override { return id; }
        void fillingExchange(const std::string&) override {}
        std::string fillingExchange() const override { return {}; }
        void isLiquidation(bool) override {}
        bool isLiquidation() const override { return false; }
        void orderBrokerId(const std::string&) override {}
        std::string orderBrokerId() const override { return {}; }
        void orderKorvaneId(const std::string& value) override { order = value; }
        std::string orderKorvaneId() const override { return order; }
        void price(double value) override { p = value; }
        double price() const override { return p; }
        void quantity(int32_t value) override { q = value; }
        int32_t quantity() const override { return q; }
        void time(platform::Date) override {}
        platform::Date time() const override { return 0; }
    };
    int32_t n = 1;
    auto plex =
        context()->Buy(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    ASSERT_TRUE(plex);
    const auto id = plex->entryOrder()->id();
    std::vector<std::string> notes;
    auto c = pm->Notification.connect([&](const NotificationEvent& ev) {
        notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    });
    auto foreign = std::make_shared<ForeignExecution>();
    foreign->execId("E1");
    foreign->orderKorvaneId(id);
    foreign->quantity(1);
    foreign->price(100);
    pm->executionDetails(nullptr, foreign);
    // The notification and the order log carry the same text; the notification puts its event code
    // in front through the handler above.
    const std::string said = "Execution E1 for order " + id + " not booked: it was not made by NewExecution";
    EXPECT_EQ(notes, (std::vector<std::string>{"931 " + said}));
    EXPECT_EQ(ticker->texts(VTOrder).back(), said);
    EXPECT_EQ(ticker->executions->Count(), 0);
    EXPECT_EQ(plex->entryOrder()->quantityFilled(), 0);

    auto exec = createExecution();
    // The id is the same as that of the refused execution. It is booked now, so a refusal must not
    // mark the id as seen, or this fill would be dropped as a repeat and lost.
    exec->execId("E1");
    exec->orderKorvaneId(id);
    exec->action(ActionBuy);
    exec->quantity(1);
    exec->price(100);
    pm->executionDetails(nullptr, exec);
    EXPECT_EQ(ticker->executions->Count(), 1);
    EXPECT_EQ(pm->positionSize(), 1);
}

TEST_F(PositionManagerTest, RejectionKeepsTheBrokersReason) {
    int32_t n = 1;
    auto plex =
        context()->Buy(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    std::vector<std::string> notes;
    auto c = pm->Notification.connect([&](const NotificationEvent& ev) {
        notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    });
    const auto id = plex->entryOrder()->id();
    // The rejection reaches the manager through the submitter's consumer, set in wire().
    submitter->reportReject(id, "margin");
    EXPECT_EQ(plex->entryOrder()->status(), OrderStatusRejected);
    // The notification holds the broker's reason alone, while the log line below also names the
    // order.
    EXPECT_EQ(notes, (std::vector<std::string>{"931 margin"}));
    EXPECT_EQ(ticker->texts(VTOrder).back(), "Order rejected: " + id + ": margin");
    // Rejecting an order the manager does not know is an error to the caller, unlike an execution
    // for an unknown order, which raises a notification.
    expectError([&] { pm->rejectOrder("nobody", "x"); }, platform::vberr::InvalidProcedureCall);
}

TEST_F(PositionManagerTest, PositionSizesAreNotLimitedToSixteenBits) {
    int32_t p = profile(ActionBuy);
    // 40000 is above 32767, the largest value of a signed 16-bit integer.
    pm->orderFilled(40000, 100, p, false);
    EXPECT_EQ(pm->positionSize(), 40000);
    EXPECT_EQ(pm->orderPlexProfile(platform::libraryKey, p).quantity, 40000);
}

TEST_F(PositionManagerTest, ProfilesLiveInAGrowingTable) {
    // Indexes 0 and 1 are taken by the two ends of the active list, so the first profile handed
    // out is 2.
    EXPECT_EQ(profile(ActionBuy), 2);
    // Hands out indexes 3 to 1021, which leaves two free rows in the table of 1024.
    for (int32_t i = 3; i < 1022; ++i)
        profile(ActionBuy);
    EXPECT_EQ(pm->profileTableSize(platform::libraryKey), 1024u);
    EXPECT_EQ(profile(ActionBuy), 1022);
    EXPECT_EQ(profile(ActionBuy), 1023);
    // Index 1023 is the last row of the first 1024. The table has doubled by the time it is handed
    // out, without waiting for a request for 1024.
    EXPECT_EQ(pm->profileTableSize(platform::libraryKey), 2048u);
}

// The table keeps rows only for the profiles handed out; the rest of it reads as empty profiles, and
// beyond its size nothing is read.
TEST_F(PositionManagerTest, TheUnusedPartOfTheTableReadsAsEmptyProfiles) {
    const int32_t p = profile(ActionSell, "P1");
    pm->setOrderPlexProfileReason(p, ReasonStop, "trail");
    const auto used = pm->orderPlexProfile(platform::libraryKey, p);
    EXPECT_EQ(used.key, "P1");
    EXPECT_EQ(used.action, ActionSell);
    EXPECT_EQ(used.Description, "d");
    EXPECT_EQ(used.stopReason, "trail");
    EXPECT_EQ(used.entryReason, "");
    // The last index inside a table of 1024, never handed out. Its links read as 0, whereas a
    // profile that has ended reads -1, so the two states can be told apart.
    const auto unused = pm->orderPlexProfile(platform::libraryKey, 1023);
    EXPECT_EQ(unused.key, "");
    EXPECT_EQ(unused.quantity, 0);
    EXPECT_EQ(unused.NextActiveIndex, 0);
    // The limit is the table's size and not the number of profiles in use: 1023 can be read, 1024
    // and -1 throw.
    EXPECT_THROW(pm->orderPlexProfile(platform::libraryKey, 1024), std::out_of_range);
    EXPECT_THROW(pm->orderPlexProfile(platform::libraryKey, -1), std::out_of_range);
}

TEST_F(PositionManagerTest, ALongProfileEndsOnceAndLeavesTheList) {
    int32_t p = profile(ActionBuy, "P1");
    pm->setOrderPlexProfileReason(p, ReasonEntry, "breakout");
    pm->orderFilled(2, 100, p, false);
    pm->orderFilled(-2, 99, p, false);
    const auto& prof = pm->orderPlexProfile(platform::libraryKey, p);
    // The quantity keeps the size of the entry after the close; what is still open is told by
    // QuantityOutstanding.
    EXPECT_EQ(prof.quantity, 2);
    EXPECT_DOUBLE_EQ(prof.EntryPrice, 100);
    EXPECT_DOUBLE_EQ(prof.ExitPrice, 99);
    EXPECT_EQ(prof.QuantityOutstanding, 0);
    EXPECT_DOUBLE_EQ(prof.profit.toDouble(), -100); // 2 x 12.5 / 0.25
    EXPECT_FALSE(prof.closedOut);
    EXPECT_EQ(ticker->texts(VTOrderPlexProfileStruct).size(), 1u);
    auto lines = ticker->texts(VTOrderPlexProfileString);
    ASSERT_EQ(lines.size(), 1u);
    // The search starts at the description because the fields before it are not pinned. The two
    // empty fields after "breakout" are the reasons this test did not set, and the 0 after them is
    // the closed-out flag.
    EXPECT_NE(lines[0].find(",d,P1,Buy,2,100,99,breakout,,,0,-100,0,-100,0,0"), std::string::npos) << lines[0];

    // A late fill on the ended profile books, but cannot unlink it again or corrupt the list.
    int32_t q = profile(ActionSell, "P2");
    // Opens and closes one contract at the same price on a profile that has already left the list.
    // If its old links were followed again, P2's place in the list could be damaged.
    pm->orderFilled(1, 100, p, false);
    pm->orderFilled(-1, 100, p, false);
    pm->orderFilled(-1, 100, q, false);
    ticker->pushAsk(98);
    // A short is valued at the ask: (100 - 98) x 50 = 100. The quote reaching P2 shows that the
    // list still leads to it after the late fills.
    EXPECT_DOUBLE_EQ(pm->orderPlexProfile(platform::libraryKey, q).profit.toDouble(), 100);
    pm->endOrderPlexProfiles(platform::libraryKey);
    // The late fill wrote the ended profile once more; ending the rest wrote P2.
    auto lines2 = ticker->texts(VTOrderPlexProfileString);
    ASSERT_EQ(lines2.size(), 3u);
    // P2 is still short when it is written, and its quantity shows the sign: -1.
    EXPECT_NE(lines2[2].find(",P2,Sell,-1,"), std::string::npos) << lines2[2];
}

// Each profile keeps its action, whatever its value, its closed-out flag and its links exactly, on the
// list and off it, beside the reasons set before or after: the row keeps the flags with the links and an
// action other than buy or sell with the texts.
TEST_F(PositionManagerTest, AProfileKeepsItsActionClosedOutFlagAndLinksExactly) {
    // One profile to open. The actions include values outside the enum's named ones, up to both
    // ends of int32_t, to show that the value is kept whole; such actions appear as empty text in
    // the profile line.
    struct Case {
        OrderActions action;
        const char* reason; // set after the profile is opened; none when empty
        bool closedOut;
        const char* actionText;
    };
    const Case cases[] = {
        {ActionBuy, "", true, "Buy"},
        {ActionSell, "", false, "Sell"},
        {ActionSell, "r1", true, "Sell"},
        {ActionNone, "", true, ""},
        {static_cast<OrderActions>(3), "r2", false, ""},
        {static_cast<OrderActions>(-1), "", true, ""},
        {static_cast<OrderActions>(std::numeric_limits<int32_t>::max()), "", false, ""},
        {static_cast<OrderActions>(std::numeric_limits<int32_t>::min()), "r3", true, ""},
    };
    std::vector<int32_t> indexes;
    for (const Case& c : cases) {
        indexes.push_back(
            pm->addOrderPlexProfile("K" + std::to_string(indexes.size()), "", c.action, platform::Currency()));
        if (*c.reason) pm->setOrderPlexProfileReason(indexes.back(), ReasonTarget, c.reason);
        // Each case buys one contract whatever its action, so the action is tested purely as
        // stored data. The last argument sets the closed-out flag.
        pm->orderFilled(1, 100, indexes.back(), c.closedOut);
    }
    const size_t n = std::size(cases);
    // Rows 0 and 1 are the list's fixed ends: 0 points forward to the oldest active profile and 1
    // back to the newest.
    EXPECT_EQ(pm->orderPlexProfile(platform::libraryKey, 0).NextActiveIndex, indexes.front());
    EXPECT_EQ(pm->orderPlexProfile(platform::libraryKey, 1).PrevActiveIndex, indexes.back());
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const auto p = pm->orderPlexProfile(platform::libraryKey, indexes[i]);
        EXPECT_EQ(p.action, cases[i].action);
        EXPECT_EQ(p.closedOut, cases[i].closedOut);
        EXPECT_EQ(p.targetReason, cases[i].reason);
        EXPECT_EQ(p.Description, "");
        // Neighbours follow the order of opening. With eight cases at indexes 2 to 9, row 2 has 0
        // before it, row 5 stands between 4 and 6, and row 9 has 1 after it.
        EXPECT_EQ(p.PrevActiveIndex, i == 0 ? 0 : indexes[i - 1]);
        EXPECT_EQ(p.NextActiveIndex, i + 1 == n ? 1 : indexes[i + 1]);
    }
    // Ended in turn, each with the other closed-out flag: off the list, the rest as it was.
    for (size_t i = 0; i < n; ++i)
        pm->orderFilled(-1, 100, indexes[i], !cases[i].closedOut);
    const auto lines = ticker->texts(VTOrderPlexProfileString);
    ASSERT_EQ(lines.size(), n);
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const auto p = pm->orderPlexProfile(platform::libraryKey, indexes[i]);
        EXPECT_EQ(p.action, cases[i].action);
        // The flag is that of the latest fill, so the closing fill replaced the one given at
        // opening.
        EXPECT_EQ(p.closedOut, !cases[i].closedOut);
        EXPECT_EQ(p.targetReason, cases[i].reason);
        // A link of -1 on both sides marks a profile that has left the list.
        EXPECT_EQ(p.NextActiveIndex, -1);
        EXPECT_EQ(p.PrevActiveIndex, -1);
        // An action without a text leaves its field empty, so the fourth case is found as
        // ",K3,,1,".
        EXPECT_NE(lines[i].find(",K" + std::to_string(i) + "," + cases[i].actionText + ",1,"), std::string::npos)
            << lines[i];
        // The flag in the line is the closing one, hence the reverse of the case's. The five zeros
        // follow because each contract was bought and sold at 100.
        EXPECT_NE(lines[i].find(std::string(cases[i].closedOut ? ",0," : ",1,") + "0,0,0,0,0"), std::string::npos)
            << lines[i];
    }
    // With all profiles ended the list is empty and its two ends point at each other.
    EXPECT_EQ(pm->orderPlexProfile(platform::libraryKey, 0).NextActiveIndex, 1);
    EXPECT_EQ(pm->orderPlexProfile(platform::libraryKey, 1).PrevActiveIndex, 0);
    // The list's ends and a row not yet handed out have no action.
    for (const int32_t unused : {0, 1, indexes.back() + 1})
        EXPECT_EQ(pm->orderPlexProfile(platform::libraryKey, unused).action, ActionNone) << unused;
}

// A ticker whose info listeners take only some types.
class SelectiveTicker : public testsupport::FakePositionTicker {
public:
    // The value types to accept. While it is empty the ticker listens for nothing, so a test fills
    // it before wiring the ticker.
    std::set<int32_t> listened;
    bool listensFor(int32_t valueType) const override { return listened.count(valueType) != 0; }
};

// The profile lines are built only for a listener, of the type it listens for: the main type, or the
// dummy type for a dummy position manager.
TEST_F(PositionManagerTest, AProfileLineReachesAListenerOfItsOwnTypeOnly) {
    const int32_t profileTypes[] = {VTOrderPlexProfileStruct, VTOrderPlexProfileString, VTTradeProfile,
                                    VTProfitProfile};
    const int32_t dummyTypes[] = {VTDummyOrderPlexProfileStruct, VTDummyOrderPlexProfileString, VTDummyTradeProfile,
                                  VTDummyProfitProfile};
    // Eight rounds: four line types, each for a normal and for a dummy manager, with a new manager
    // and ticker every time so that no line is left from the round before.
    for (int dummy = 0; dummy < 2; ++dummy) {
        for (size_t t = 0; t < 4; ++t) {
            const int32_t listened = dummy ? dummyTypes[t] : profileTypes[t];
            pm->finish(platform::libraryKey);
            pm = createPositionManager();
            auto selective = std::make_shared<SelectiveTicker>();
            selective->listened = {listened};
            // The fixture's own member is replaced, since wire() and the quotes below work through
            // it.
            ticker = selective;
            wire(0.25, 10);
            // Set before the first profile is opened, so that every line of the round is written
            // under the dummy setting.
            pm->dummy(platform::libraryKey, dummy != 0);
            pm->profitProfileIncrementTicks(4);
            int32_t p = profile(ActionBuy);
            pm->orderFilled(1, 100, p, false);
            // With a multiplier of 10 the profit becomes (101 - 100) x 10 = 10, equal to four
            // ticks of 2.5, which ends a profit bar. The closing fill then ends the profile and
            // the trade, so each of the four line types has cause to be written.
            ticker->pushBid(101);
            pm->orderFilled(-1, 101, p, false);
            for (size_t u = 0; u < 4; ++u) {
                const int32_t type = dummy ? dummyTypes[u] : profileTypes[u];
                // Lines are expected just where the type checked is the one listened for; the
                // other three types of the same set must stay empty.
                EXPECT_EQ(ticker->texts(type).empty(), u != t)
                    << "dummy " << dummy << " listening to " << listened << ", type " << type;
            }
        }
    }
}

} // namespace
