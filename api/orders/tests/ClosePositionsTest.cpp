/*
 * Checks how a position manager closes everything it holds, with a fake ticker and a fake order
 * submitter in the place of the market and the broker. The tests connect the manager with wire(),
 * open positions through the "$default" context, and then report fills, cancellations and
 * rejections by hand, so each step of a close happens when the test says so. closePositions first
 * waits for working plexes to be cancelled, then places a market order in a "$settling" context
 * for what is still held. While that runs, new orders are refused; a fill, a rejection or a
 * cancellation of the close-out ends it.
 */
#include "api/common/InfoListener.h"
#include "api/orders/PositionManager.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/FakeOrderSubmitter.h"
#include "testing/fakes/FakePositionTicker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using testsupport::expectError;

// Lets every order through and leaves only the close-all question open: a test sets the answer and
// reads how often it was asked.
class CountingMoneyManager : public MoneyManager {
public:
    int32_t closeAllCalls = 0;
    // False at first, so a test can install the manager and build a position before it demands a
    // close.
    bool answer = false;
    bool allowOrder(int32_t, int32_t, bool, int32_t&, platform::Currency&, platform::Currency, platform::Currency,
                    platform::Currency, platform::Currency, platform::Date, std::string&, bool&) override {
        return true;
    }
    bool closeAll(platform::Currency, platform::Currency, platform::Currency, platform::Currency, platform::Date,
                  std::string& message, bool&) override {
        ++closeAllCalls;
        // Set whatever the answer is; MoneyManagerCanCloseAll looks for this text in the ticker's
        // money management line.
        message = "limit";
        return answer;
    }
};

// Holds one manager and the two fakes it talks to. SetUp prepares only the fakes; a test must call
// wire() before it trades, which leaves it free to choose a dummy manager.
class ClosePositionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this contract a point is worth 50 for each unit held, so two bought at 100 and sold
        // at 105 make 2 * 5 * 50 = 500.
        ticker->base->contract = testsupport::makeOrderContract(0.25, 50);
        ticker->base->last = 100;
        // As a broker does, what is placed is reported Submitted inside the call that places it.
        submitter->hook = [this](const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>& p) {
            // A prefix test: every call whose name starts with executeOrderPlex counts as placing,
            // and the rest pass without a report.
            if (call.rfind("executeOrderPlex", 0) != 0) return;
            // Orders in a plex are numbered from 1, so the last number is included.
            for (int32_t i = 1; i <= p->numberOfOrders(); ++i) {
                auto o = p->Order(i);
                // An order without a broker id, or one already past Created, is left alone;
                // otherwise a later call for the same plex would report it Submitted again.
                if (!o->brokerId().empty() && o->status() == OrderStatusCreated)
                    submitter->reportStatus(o->korvaneId(), OrderStatusSubmitted);
            }
        };
    }
    // Connects the manager to the fakes and makes it ready. The default context is there before
    // ready() is called, and the submitter's consumer is set so that the reports a test makes
    // reach this manager.
    void wire(bool dummy = false) {
        pm->OrderContexts()->add("$default");
        if (dummy) pm->dummy(platform::libraryKey, true);
        pm->Ticker(platform::libraryKey, ticker);
        pm->OrderSubmitter(platform::libraryKey, submitter);
        submitter->consumer = pm;
        pm->ready();
    }
    // Finishes whichever manager the fixture holds at the end. The tests that replace pm in a loop
    // finish the previous one themselves.
    void TearDown() override { pm->finish(platform::libraryKey); }

    std::shared_ptr<OrderContext> context(const std::string& name = "$default") {
        return pm->OrderContexts()->item(platform::Variant(name));
    }
    // Buys with neither stop nor target, so the plex is complete as soon as its entry has filled
    // and only the position remains.
    std::shared_ptr<OrderPlex> buy(EntryOrderTypes type, double price = 0, int32_t quantity = 2) {
        return context()->Buy(quantity, type, price, 0, 0, StopOrderTypeNone, 0, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    }
    // Reports the execution first and the Filled status after it, so the quantity is known when
    // the order ends. A partial fill is made with reportFill alone, without the status.
    void fill(const std::shared_ptr<OrderPlex>& plex, int32_t quantity, double price) {
        submitter->reportFill(plex->entryOrder(), quantity, price);
        submitter->reportStatus(plex->entryOrder()->id(), OrderStatusFilled);
    }

    std::shared_ptr<testsupport::FakePositionTicker> ticker = std::make_shared<testsupport::FakePositionTicker>();
    std::shared_ptr<testsupport::FakeOrderSubmitter> submitter = std::make_shared<testsupport::FakeOrderSubmitter>();
    std::shared_ptr<PositionManager> pm = createPositionManager();
};

// The count stays at 1 because the "$settling" context is only added once there is a position to
// close.
TEST_F(ClosePositionsTest, FlatWithNothingWorkingDoesNothing) {
    wire();
    pm->closePositions();
    EXPECT_TRUE(ticker->texts(VTOrder).empty());
    EXPECT_EQ(pm->OrderContexts()->Count(), 1);
}

// Two are bought at 100 and the close-out sells them at 105. The position then is zero, the profit
// 500, and the manager takes orders again without being told to.
TEST_F(ClosePositionsTest, DirectCloseOutSettlesTheProfilesAndCanBeRepeated) {
    wire();
    auto entry = buy(EntryOrderTypeMarket);
    ASSERT_TRUE(entry);
    fill(entry, 2, 100);
    ASSERT_EQ(pm->positionSize(), 2);

    pm->closePositions();
    // rfind from position 0 tests the start of the line only. The close-out's execution must be
    // the last line, so the "Close positions" line, written earlier, has to be searched for.
    EXPECT_EQ(ticker->texts(VTOrder).back().rfind("Execute order plex: (100) T1/$settling/1", 0), 0u);
    EXPECT_NE(
        std::find(ticker->texts(VTOrder).begin(), ticker->texts(VTOrder).end(), "Close positions: (100) at market"),
        ticker->texts(VTOrder).end());
    // While it is under way nothing new is let through, with or without a money manager.
    EXPECT_FALSE(pm->OrderContexts()->enabled());
    // A refused order comes back as a null plex rather than as an error; the reason is in the
    // ticker's order line.
    EXPECT_FALSE(buy(EntryOrderTypeMarket));
    EXPECT_EQ(ticker->texts(VTOrder).back(), "Rejected: Closing positions");

    auto settling = context("$settling");
    auto closeout = settling->activeOrderPlexes()->item(platform::Variant(1));
    // The close-out is an entry order of its own in the opposite direction: a long position of 2
    // is closed by a sell of 2.
    EXPECT_EQ(closeout->entryOrder()->action(), ActionSell);
    fill(closeout, 2, 105);
    EXPECT_EQ(pm->positionSize(), 0);
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), 500);
    EXPECT_TRUE(pm->OrderContexts()->enabled());

    // The long profile was settled at the close-out's price.
    auto lines = ticker->texts(VTOrderPlexProfileString);
    ASSERT_FALSE(lines.empty());
    // The line found is that of the original buy, not of the close-out: its key, side and size,
    // then 100 paid and 105 received.
    EXPECT_NE(lines.back().find("T1/$default/1,Buy,2,100,105,"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(",1,500,"), std::string::npos) << lines.back();

    // A second close reuses the settling context.
    auto again = buy(EntryOrderTypeMarket, 0, 1);
    ASSERT_TRUE(again);
    fill(again, 1, 101);
    pm->closePositions();
    // Still "$default" and "$settling" only. The one active plex there is the new close-out, as
    // the first left the active list when it filled.
    EXPECT_EQ(pm->OrderContexts()->Count(), 2);
    EXPECT_EQ(settling->activeOrderPlexes()->Count(), 1);
}

// A close that raises an error must not leave the manager in its closing state, or every later
// order would be refused with no close-out under way to end it.
TEST_F(ClosePositionsTest, ACloseOutThatCannotBePlacedLeavesOrdersPossible) {
    wire();
    auto entry = buy(EntryOrderTypeMarket);
    fill(entry, 2, 100);
    pm->notReady();
    expectError([&] { pm->closePositions(); }, platform::errors::InvalidState);
    pm->ready();
    EXPECT_TRUE(pm->OrderContexts()->enabled());
    int32_t n = 1;
    std::string message;
    EXPECT_TRUE(pm->allowOrder(true, n, platform::Currency(), message));
    pm->closePositions();
    // Exactly one plex: the failed attempt left none behind in the active list.
    EXPECT_EQ(context("$settling")->activeOrderPlexes()->Count(), 1);
}

// The buy limit at 95 has not filled, so the manager is flat but not idle: it refuses orders and
// new contexts until the broker confirms the cancellation.
TEST_F(ClosePositionsTest, WorkingPlexesAreCancelledBeforeAnyCloseOut) {
    wire();
    auto working = buy(EntryOrderTypeLimit, 95);
    ASSERT_TRUE(working);
    pm->closePositions();
    EXPECT_FALSE(pm->OrderContexts()->enabled());
    expectError([&] { pm->OrderContexts()->add("mine"); }, platform::errors::InvalidState);
    pm->closePositions(); // ignored while closing
    // Asking for the cancellation does not end the wait; this report does.
    submitter->reportStatus(working->entryOrder()->id(), OrderStatusCancelled);
    // Nothing was held, so no close-out: back to idle.
    EXPECT_TRUE(pm->OrderContexts()->enabled());
    EXPECT_EQ(pm->OrderContexts()->Count(), 1);
    EXPECT_TRUE(buy(EntryOrderTypeMarket));
}

// The three sizes follow filled entries, not ordered ones. The completed plexes give 3 + 0, since
// the cancelled one bought nothing, the active one gives 2, and the context's size is 3 + 2 = 5.
TEST_F(ClosePositionsTest, ContextSizesCountCompletedAndActivePlexes) {
    wire();
    auto done = buy(EntryOrderTypeMarket, 0, 3);
    fill(done, 3, 100); // no stop or target: complete at once
    auto cancelled = buy(EntryOrderTypeLimit, 95, 1);
    submitter->reportStatus(cancelled->entryOrder()->id(), OrderStatusCancelled);
    int32_t n = 2;
    auto held =
        context()->Buy(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeStop, 95, 0, 0, TargetOrderTypeNone, 0, 0, 0);
    // The entry is filled but the stop at 95 is not, so this plex stays active and the context is
    // not complete.
    fill(held, 2, 100); // its stop still works
    EXPECT_EQ(context()->closedOrderPlexes()->Count(), 2);
    EXPECT_EQ(context()->CompletedSize(), 3);
    EXPECT_EQ(context()->ActiveSize(), 2);
    EXPECT_EQ(context()->size(), 5);
    EXPECT_FALSE(context()->Complete());
}

// Two managers share a ticker and a submitter, and both have a "$default" context. Each numbers
// its plexes from 1, so the keys are equal and only the dummy flag and indexApplication tell them
// apart.
TEST_F(ClosePositionsTest, MainAndDummyContextsNumberTheirPlexesApart) {
    wire();
    auto dummyPm = createPositionManager();
    dummyPm->OrderContexts()->add("$default");
    dummyPm->dummy(platform::libraryKey, true);
    dummyPm->Ticker(platform::libraryKey, ticker);
    dummyPm->OrderSubmitter(platform::libraryKey, submitter);
    dummyPm->ready();
    int32_t n = 1;
    auto mainPlex = context()->CreateBuyOrderPlex(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0,
                                                  TargetOrderTypeNone, 0, 0, 0);
    auto dummyContext = dummyPm->OrderContexts()->item(platform::Variant("$default"));
    auto dummyPlex = dummyContext->CreateBuyOrderPlex(n, EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0,
                                                      TargetOrderTypeNone, 0, 0, 0);
    EXPECT_EQ(mainPlex->key(), "T1/$default/1");
    EXPECT_EQ(dummyPlex->key(), "T1/$default/1");
    EXPECT_TRUE(dummyPlex->dummy());
    EXPECT_EQ(ticker->texts(VTDummyOrder).size(), 1u);
    EXPECT_NE(dummyPm->indexApplication(), pm->indexApplication());
    // TearDown knows only pm, so this second manager has to be finished here.
    dummyPm->finish(platform::libraryKey);
}

TEST_F(ClosePositionsTest, DummyManagerNeverAsksToCloseAll) {
    wire(true);
    auto mm = std::make_shared<CountingMoneyManager>();
    // The answer is yes from the start, so a single question would be enough to close the
    // position; the count of 0 shows that none was asked.
    mm->answer = true;
    pm->MoneyManager(platform::libraryKey, mm);
    auto entry = buy(EntryOrderTypeMarket);
    fill(entry, 2, 100);
    ticker->pushBid(101);
    EXPECT_EQ(mm->closeAllCalls, 0);
}

TEST_F(ClosePositionsTest, MoneyManagerCanCloseAll) {
    wire();
    auto mm = std::make_shared<CountingMoneyManager>();
    pm->MoneyManager(platform::libraryKey, mm);
    auto entry = buy(EntryOrderTypeMarket);
    fill(entry, 2, 100);
    // Switched on only after the fill, so that the next bid finds a position to close.
    mm->answer = true;
    ticker->pushBid(101);
    // At least one, because how often the manager asks on the way here is not fixed by the test.
    EXPECT_GE(mm->closeAllCalls, 1);
    auto mmLines = ticker->texts(VTMoneyManagement);
    ASSERT_FALSE(mmLines.empty());
    EXPECT_EQ(mmLines[0], "Close all positions: limit");
    EXPECT_EQ(context("$settling")->activeOrderPlexes()->Count(), 1);
}

// The broker refuses the market order that was to close the position, placed directly or after the
// working plexes were cancelled, later or inside the call that placed it: the manager says why, stops
// closing, and a second close places a new close-out.
TEST_F(ClosePositionsTest, ARejectedCloseOutSaysWhyAndLeavesTheManagerFreeToCloseAgain) {
    struct Case {
        const char* name;
        bool cancelFirst;
        bool rejectWhilePlacing;
    } cases[] = {
        {"direct", false, false},
        {"after cancelling", true, false},
        {"inside the placing call", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a fresh manager, ticker and submitter.
        pm->finish(platform::libraryKey);
        pm = createPositionManager();
        ticker = std::make_shared<testsupport::FakePositionTicker>();
        submitter = std::make_shared<testsupport::FakeOrderSubmitter>();
        // The contract, the last price and the hook belong to the fakes just replaced, so they are
        // set up again before wiring.
        SetUp();
        wire();
        // The hook from SetUp is kept and called first, so the close-out is reported Submitted
        // before it is rejected.
        auto placed = submitter->hook;
        bool rejectNext = c.rejectWhilePlacing;
        submitter->hook = [&, placed](const std::string& call, const std::shared_ptr<korvanesp::IOrderPlex>& p) {
            placed(call, p);
            // Only a plex of the "$settling" context is rejected, and only once: the entry that
            // builds the position and the second close-out must get through.
            if (call != "executeOrderPlex" || !rejectNext || p->Key().find("$settling") == std::string::npos) return;
            // Cleared before the report, which runs inside the placing call, so anything placed in
            // answer to it would not be rejected too.
            rejectNext = false;
            submitter->reportReject(p->entryOrder()->korvaneId(), "market closed");
        };
        std::vector<std::string> notes;
        auto n = pm->Notification.connect([&](const NotificationEvent& ev) {
            notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
        });
        auto entry = buy(EntryOrderTypeMarket);
        fill(entry, 2, 100);
        auto working = c.cancelFirst ? buy(EntryOrderTypeLimit, 95, 1) : nullptr;
        pm->closePositions();
        // In the cancelling case the close-out is placed only once this report arrives; looking in
        // "$settling" earlier would find nothing.
        if (working) submitter->reportStatus(working->entryOrder()->id(), OrderStatusCancelled);
        if (!c.rejectWhilePlacing) {
            auto first = context("$settling")->activeOrderPlexes()->item(platform::Variant(1));
            submitter->reportReject(first->entryOrder()->id(), "market closed");
        }

        // Comparing the whole list also proves that the failure is announced once and not
        // repeated.
        EXPECT_EQ(notes, (std::vector<std::string>{"931 Close positions failed: market closed"}));
        EXPECT_EQ(ticker->texts(VTOrder).back(), "Close positions failed: market closed");
        EXPECT_EQ(pm->positionSize(), 2);
        EXPECT_TRUE(pm->OrderContexts()->enabled());
        int32_t size = 1;
        std::string message;
        EXPECT_TRUE(pm->allowOrder(true, size, platform::Currency(), message));

        pm->closePositions();
        // Number 1 in the active list is the new close-out, since the rejected one is no longer
        // there.
        auto second = context("$settling")->activeOrderPlexes()->item(platform::Variant(1));
        EXPECT_EQ(second->entryOrder()->action(), ActionSell);
        EXPECT_EQ(second->entryOrder()->quantity(), 2);
        fill(second, 2, 101);
        EXPECT_EQ(pm->positionSize(), 0);
        EXPECT_TRUE(pm->OrderContexts()->enabled());
        EXPECT_EQ(context("$settling")->activeOrderPlexes()->Count(), 0);
    }
}

// The broker cancels the market order that was to close the position, before it filled or part way: the
// manager says so as it does for a rejected one, settles nothing, and a second close takes what is left.
TEST_F(ClosePositionsTest, ACancelledCloseOutSaysSoAndLeavesTheManagerFreeToCloseWhatIsLeft) {
    struct Case {
        const char* name;
        bool cancelFirst;
        // How many of the two held are sold by the close-out before it is cancelled.
        int32_t filledFirst;
    } cases[] = {
        {"direct", false, 0},
        {"after cancelling", true, 0},
        {"partly filled", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pm->finish(platform::libraryKey);
        pm = createPositionManager();
        ticker = std::make_shared<testsupport::FakePositionTicker>();
        submitter = std::make_shared<testsupport::FakeOrderSubmitter>();
        SetUp();
        wire();
        std::vector<std::string> notes;
        auto n = pm->Notification.connect([&](const NotificationEvent& ev) {
            notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
        });
        auto entry = buy(EntryOrderTypeMarket);
        fill(entry, 2, 100);
        auto working = c.cancelFirst ? buy(EntryOrderTypeLimit, 95, 1) : nullptr;
        pm->closePositions();
        if (working) submitter->reportStatus(working->entryOrder()->id(), OrderStatusCancelled);
        auto first = context("$settling")->activeOrderPlexes()->item(platform::Variant(1));
        if (c.filledFirst != 0) submitter->reportFill(first->entryOrder(), c.filledFirst, 104);
        // Counted after the partial fill and right before the cancellation, so that only lines
        // caused by the cancellation would show.
        const size_t profileLines = ticker->texts(VTOrderPlexProfileString).size();
        submitter->reportStatus(first->entryOrder()->id(), OrderStatusCancelled);

        EXPECT_EQ(notes, (std::vector<std::string>{"931 Close positions failed: order cancelled"}));
        EXPECT_EQ(ticker->texts(VTOrder).back(), "Close positions failed: order cancelled");
        EXPECT_EQ(ticker->texts(VTOrderPlexProfileString).size(), profileLines); // nothing settled
        EXPECT_EQ(pm->positionSize(), 2 - c.filledFirst);
        EXPECT_TRUE(pm->OrderContexts()->enabled());
        int32_t size = 1;
        std::string message;
        EXPECT_TRUE(pm->allowOrder(true, size, platform::Currency(), message));

        pm->closePositions();
        auto second = context("$settling")->activeOrderPlexes()->item(platform::Variant(1));
        EXPECT_EQ(second->entryOrder()->action(), ActionSell);
        // The second close-out is sized from the position as it stands: after one of two was sold
        // it sells 1. Selling 2 again would turn the position short.
        EXPECT_EQ(second->entryOrder()->quantity(), 2 - c.filledFirst);
        fill(second, 2 - c.filledFirst, 106);
        EXPECT_EQ(pm->positionSize(), 0);
        EXPECT_TRUE(pm->OrderContexts()->enabled());
        // The part sold first gained 104 - 100 = 4 points and the rest 106 - 100 = 6. Partly
        // filled that is 50 * (1 * 4 + 1 * 6) = 500, otherwise 50 * 2 * 6 = 600.
        EXPECT_DOUBLE_EQ(pm->profit().toDouble(), 50.0 * (c.filledFirst * 4 + (2 - c.filledFirst) * 6));
        EXPECT_EQ(notes.size(), 1u);
    }
}

} // namespace
