// The ticker as a whole: states, settings, start-up outcomes, provider notifications, the stop, price
// texts, listener lists and the order side.
#include "api/contracts/Contract.h"
#include "api/contracts/Contracts.h"
#include "api/ticker/TickerReplayController.h"
#include "api/ticker/tests/TickerFixture.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "sessions/Session.h"
#include "spinterfaces/EventCodes.h"
#include "studies/framework/InputStudy.h"
#include "testing/ErrorAssertions.h"

#include "velmora/CollectionChangeListener.h"

#include <gtest/gtest.h>

#include <limits>

namespace tickertest {
namespace {

using testsupport::expectError;

// The collection's handler is connected before newTicker(), so it also sees Created. The listener
// and the ticker's own handler can only be attached afterwards, so their log starts at Starting.
// Lined up with the collection's list, the logged numbers 1, 6 and 2 are Starting, Ready and
// Running.
TEST_F(TickerTest, StatesGoFromCreatedToRunningAndTheCollectionReRaisesThem) {
    addRealtime();
    std::vector<int32_t> collectionStates;
    auto c = root->Tickers()->stateChange.connect(
        [&](const velmora::StateChangeEvent& ev) { collectionStates.push_back(ev.State); });
    auto t = newTicker();
    auto r = recorder();
    t->addStateChangeListener(r);
    auto e = t->stateChange.connect(
        [&](const velmora::StateChangeEvent& ev) { log->push_back("event " + std::to_string(ev.State)); });
    EXPECT_EQ(t->State(), TickerStateCreated);
    t->StartTicker(spec());
    EXPECT_EQ(t->State(), TickerStateRunning);
    EXPECT_EQ(collectionStates,
              (std::vector<int32_t>{TickerStateCreated, TickerStateStarting, TickerStateReady, TickerStateRunning}));
    // Listener, then the ticker's event, for each change.
    CallLog states = *log;
    // Works on a copy of the shared log. The rfind(prefix, 0) test means "starts with", so only
    // the two kinds of state entry stay, in the order they were written.
    std::erase_if(states, [](const std::string& s) { return s.rfind("L.state", 0) != 0 && s.rfind("event", 0) != 0; });
    EXPECT_EQ(states, (CallLog{"L.state 1", "event 1", "L.state 6", "event 6", "L.state 2", "event 2"}));
    EXPECT_EQ(reader().startMode, 0);
    EXPECT_EQ(t->Contract()->specifier()->localSymbol(), "ESH7");
}

// Each row pairs a call with the error source it must name. All of them have to fail with
// InvalidState and the same text, whether they are setters or one of the two start methods.
TEST_F(TickerTest, SettersAndStartsAreRefusedOnceStarted) {
    auto t = running();
    const std::string inUse = "Ticker is already in use";
    const struct {
        std::function<void()> call;
        const char* source;
    } cases[] = {
        {[&] { t->DOMEventsRequired(DOMRawEvents); }, "Korvane25.Ticker::(Let)DOMEventsRequired"},
        {[&] { t->includeMarketDepthInTickfile(true); }, "Korvane25.Ticker::(Let)includeMarketDepthInTickfile"},
        {[&] { t->noImpliedTrades(true); }, "Korvane25.Ticker::(Let)noImpliedTrades"},
        {[&] { t->noVolumeAdjustments(true); }, "Korvane25.Ticker::(Let)noVolumeAdjustments"},
        {[&] { t->outputTickfileFormat("x"); }, "Korvane25.Ticker::(Let)OutputTickfileFormat"},
        {[&] { t->outputTickfilePath("x"); }, "Korvane25.Ticker::(Let)OutputTickFilePath"},
        {[&] { t->writeToTickFile(true); }, "Korvane25.Ticker::(Let)writeToTickFile"},
        {[&] { t->StartTicker(spec()); }, "Korvane25.Ticker::StartTicker"},
        {[&] { t->loadTicker(spec()); }, "Korvane25.Ticker::LoadTicker"},
    };
    for (const auto& c : cases)
        expectError(c.call, platform::errors::InvalidState, c.source, inUse);
    // A refusal has to come before the value is stored, so three of the settings are read back and
    // must still hold their defaults after the attempts above.
    EXPECT_FALSE(t->noImpliedTrades());
    EXPECT_FALSE(t->writeToTickFile());
    EXPECT_EQ(t->DOMEventsRequired(), DOMNoEvents);
    EXPECT_EQ(t->State(), TickerStateRunning);
}

// With answer off, the contract look-up stays open and holds the ticker in Starting. The second
// start must throw without disturbing the one under way.
TEST_F(TickerTest, AStartWhileStartingIsRefusedAndTheStateStays) {
    contracts->answer = false;
    auto t = newTicker();
    t->StartTicker(spec());
    expectError([&] { t->StartTicker(spec()); }, platform::errors::InvalidState, "Korvane25.Ticker::StartTicker");
    EXPECT_EQ(t->State(), TickerStateStarting);
}

// Without the contracts provider the look-up fails inside StartTicker. The notification comes at
// once but the stop is left to the loop, so the ticker is still Starting and still in the
// collection until the loop moves on by one millisecond.
TEST_F(TickerTest, NoContractGivesAmbiguousAndAStopOneMillisecondLater) {
    root->ServiceProviders()->remove(contracts);
    auto t = newTicker();
    auto n = recordNotifications(*t);
    // Emptied after the ticker is made, so that the size check below counts only what StartTicker
    // causes.
    log->clear();
    t->StartTicker(spec());
    ASSERT_EQ(log->size(), 1u);
    EXPECT_EQ(log->front(), "N 914 Ambiguous contract specification: " + spec()->ToString());
    // The specifier's text is part of the notification and must stay on one line.
    EXPECT_EQ(log->front().find("\r\n"), std::string::npos);
    EXPECT_EQ(t->State(), TickerStateStarting);
    EXPECT_EQ(root->Tickers()->Count(), 1);
    loop.advance(1);
    EXPECT_EQ(t->State(), TickerStateStopped);
    EXPECT_EQ(root->Tickers()->Count(), 0);
}

// addRealtime() is left out on purpose. The contract is still found, so the ticker gets as far as
// Ready before the missing reader is noticed, and the deferred stop then passes through Closing
// rather than jumping to Stopped.
TEST_F(TickerTest, NoRealtimeProviderGives922ThenClosingAndStopped) {
    auto t = newTicker();
    auto n = recordNotifications(*t);
    std::vector<int32_t> states;
    auto s = t->stateChange.connect([&](const velmora::StateChangeEvent& ev) { states.push_back(ev.State); });
    t->StartTicker(spec());
    EXPECT_EQ(t->State(), TickerStateReady);
    EXPECT_EQ(log->back(), "N 922 Can't create realtime data reader");
    loop.advance(1);
    EXPECT_EQ(states,
              (std::vector<int32_t>{TickerStateStarting, TickerStateReady, TickerStateClosing, TickerStateStopped}));
}

// The contract is found but its tick size of 0 fails the check. The refusal must come before the
// contract is stored and before a reader is asked for, so Contract() stays null and the reader
// list stays empty.
TEST_F(TickerTest, AContractWithoutAPositiveTickSizeIsRefused) {
    addRealtime();
    contracts->tickSize = 0;
    auto t = newTicker();
    auto n = recordNotifications(*t);
    t->StartTicker(spec());
    ASSERT_FALSE(log->empty());
    // Only the start of the text is compared, so the message may carry further details after it.
    EXPECT_EQ(log->back().rfind("N 904 Invalid contract details: tick size must be greater than 0", 0), 0u);
    EXPECT_TRUE(realtime->readers.empty());
    EXPECT_EQ(t->Contract(), nullptr);
    loop.advance(1);
    EXPECT_EQ(t->State(), TickerStateStopped);
}

// Every row sends one provider event to a fresh running ticker. The row gives the text expected
// from the ticker and whether the event ends it; events without a text of their own come out as
// 934 with the provider's code in brackets.
TEST_F(TickerTest, ProviderNotificationsAndTheStopsTheyDefer) {
    const struct {
        int32_t code;
        std::string expected;
        bool stops;
    } cases[] = {
        {korvanesp::RealtimeDataEventCantConnect, "N 919 Can't connect to realtime data source: m", true},
        {korvanesp::RealtimeDataEventReconnecting, "N 923 Reconnecting to realtime data source: m", false},
        {korvanesp::RealtimeDataEventConnectionLost, "N 921 Lost connection to realtime data source: m", true},
        {korvanesp::RealtimeDataEventConnectionLostReconnecting, "N 934 Notification (2303): m", true},
        {korvanesp::RealtimeDataEventInvalidRequest, "N 917 Can't start ticker: m", true},
        {korvanesp::RealtimeDataEventRequestFailed, "N 925 Can't start ticker: m", true},
        {korvanesp::RealtimeDataEventMarketDepthNotAvailable, "N 916 m", false},
        {korvanesp::RealtimeDataEventDisconnected, "N 924 Disconnected from realtime data source: m", true},
        {korvanesp::RealtimeDataEventUnspecified, "N 934 Notification (2308): m", true},
        {korvanesp::RealtimeDataEventConnected, "N 920 Connected to realtime data source: m", false},
    };
    addRealtime();
    for (const auto& c : cases) {
        auto t = newTicker();
        t->StartTicker(spec());
        auto n = recordNotifications(*t);
        std::vector<int32_t> relayed;
        // The collection passes on its tickers' notifications. The vector is new in each pass, so
        // a size of 1 means this one event was relayed exactly once.
        auto r = root->Tickers()->Notification.connect(
            [&](const NotificationEvent& ev) { relayed.push_back(ev.eventCode); });
        log->clear();
        reader().sendEvent(c.code, "m");
        ASSERT_FALSE(log->empty());
        EXPECT_EQ(log->front(), c.expected);
        EXPECT_EQ(relayed.size(), 1u);
        EXPECT_EQ(t->State(), TickerStateRunning) << c.code; // inside the provider call: deferred
        // The stop asked for during the provider call can run only now. Rows that do not stop must
        // still be Running after the same wait.
        loop.advance(1);
        EXPECT_EQ(t->State(), c.stops ? TickerStateStopped : TickerStateRunning) << c.code;
        // A stop must tell the reader to end its data exactly once; a ticker that goes on must not
        // have done so at all.
        EXPECT_EQ(std::count(log->begin(), log->end(), "StopData"), c.stops ? 1 : 0);
        // Rows that leave the ticker running end it here, so the next pass does not start beside a
        // live one.
        if (!c.stops) t->StopTicker();
    }
}

// An error thrown by a client's notification handler must not travel back into the provider, nor
// be taken for a fault of the provider. It goes to root->Error with the name of the event added to
// its text.
TEST_F(TickerTest, AnErrorInANotificationHandlerIsReportedAndTheProviderStays) {
    auto t = running();
    std::vector<std::string> errors;
    auto e = root->Error.connect([&](const velmora::ErrorEvent& ev) { errors.push_back(ev.errorMessage); });
    auto h = t->Notification.connect(
        [](const NotificationEvent&) { throw platform::Error(1234, "client", "handler failed"); });
    int removed = 0;
    // The comparison yields 0 or 1, so this counts removals and ignores other collection changes.
    auto watch = root->ServiceProviders()->CollectionChanged.connect(
        [&](const velmora::CollectionChangeEvent& ev) { removed += ev.changeType == velmora::CollectionItemRemoved; });
    reader().sendEvent(korvanesp::RealtimeDataEventReconnecting, "m");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "handler failed (thrown by a handler of Ticker.Notification)");
    EXPECT_EQ(removed, 0);
    // The mark of the provider call went when the call returned: a stop now is immediate.
    h.disconnect();
    // No loop.advance() follows. If the failed handler had left the provider call marked as
    // active, this stop would be deferred and the next check would still see Running.
    t->StopTicker();
    EXPECT_EQ(t->State(), TickerStateStopped);
}

// The listener makes a second provider call from inside pushAsk and then asks for a stop. When the
// inner call returns it must not clear the mark of the outer one, or the stop would run in the
// middle of the Ask.
TEST_F(TickerTest, ANestedProviderCallKeepsTheOuterCallMarked) {
    auto t = running();
    auto r = recorder();
    // Stays false while the listener is added, because adding it delivers the current quote,
    // including an ask. It is set just before the real push and cleared on first use, so the
    // nested call happens once.
    bool once = false;
    r->onQuote = [&](const char* what) {
        if (std::string(what) != "ask" || !once) return;
        once = false;
        reader().sendEvent(korvanesp::RealtimeDataEventReconnecting, "m"); // a provider call inside the provider call
        t->StopTicker();                                                   // still inside Ask: must wait
    };
    t->addQuoteListener(r);
    once = true;
    reader().pushAsk(t0, 100, 1);
    // pushAsk has returned, yet the stop still waits for the loop. The ask price of 100 shows that
    // the quote was fully handled before the ticker closed.
    EXPECT_EQ(t->State(), TickerStateRunning);
    EXPECT_EQ(t->AskPrice(), 100);
    loop.advance(1);
    EXPECT_EQ(t->State(), TickerStateStopped);
}

// The handler throws while the ticker moves to Ready, and the error comes out of StartTicker
// unchanged. The stop that follows must act at once, without the loop, which shows that the
// error's way out also cleared the mark of the provider call.
TEST_F(TickerTest, AnErrorEscapingTheContractsHandlerLeavesNoMark) {
    addRealtime();
    auto t = newTicker();
    auto s = t->stateChange.connect([](const velmora::StateChangeEvent& ev) {
        if (ev.State == TickerStateReady) throw platform::Error(99, "client", "refused");
    });
    expectError([&] { t->StartTicker(spec()); }, 99);
    s.disconnect();
    t->StopTicker();
    EXPECT_EQ(t->State(), TickerStateStopped);
}

TEST_F(TickerTest, StopFinishesEveryStepWhenOneFailsAndReportsIt) {
    auto t = running();
    // The later lines rely on this order: index 0 belongs to the main position manager and index 1
    // to the dummy one.
    ASSERT_EQ(submitters.size(), 2u);
    auto dummy = t->dummyPositionManager();
    submitters[0]->failFinish = true; // the main position manager's finish fails in its submitter
    // The error reaches the caller only after the remaining steps are done: the ticker is Stopped
    // and out of the collection, the second submitter is finished and the reader has had its
    // StopData.
    EXPECT_THROW(t->StopTicker(), std::runtime_error);
    EXPECT_EQ(t->State(), TickerStateStopped);
    EXPECT_EQ(root->Tickers()->Count(), 0);
    ASSERT_NE(t->PositionManager(), nullptr); // kept, finished, for its final figures
    EXPECT_EQ(t->PositionManager()->Ticker(), nullptr);
    EXPECT_EQ(t->dummyPositionManager(), dummy);
    EXPECT_TRUE(submitters[1]->finished);
    EXPECT_EQ(dummy->Ticker(), nullptr);
    EXPECT_NE(std::find(log->begin(), log->end(), "StopData"), log->end());
}

// Closing (4) and Stopped (5) are raised even though nothing was started, but no StopData appears,
// since there is no reader. The position manager can be read with a size of 0. Stopping is final,
// so a later start is refused.
TEST_F(TickerTest, StoppingATickerNeverStartedTouchesNoReader) {
    addRealtime();
    auto t = newTicker();
    auto r = recorder();
    t->addStateChangeListener(r);
    log->clear();
    t->StopTicker();
    EXPECT_EQ(*log, (CallLog{"L.state 4", "L.state 5"}));
    ASSERT_NE(t->PositionManager(), nullptr);
    EXPECT_EQ(t->PositionManager()->positionSize(), 0);
    EXPECT_EQ(root->Tickers()->Count(), 0);
    t->StopTicker(); // a stopped ticker ignores it
    expectError([&] { t->StartTicker(spec()); }, platform::errors::InvalidState);
}

TEST_F(TickerTest, AfterTheStopTheContractIsGoneThePricesZeroAndTheManagersAndTextsStay) {
    auto t = running();
    reader().pushAsk(t0, 100.25, 3);
    reader().pushTrade(t0, 100.5, 2);
    auto pm = t->PositionManager();
    auto dummy = t->dummyPositionManager();
    // Finished between Closing and Stopped: the managers let the ticker go and stop hearing its quotes.
    auto s = t->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
        log->push_back("state " + std::to_string(ev.State) + (pm->Ticker() ? " bound" : " finished"));
    });
    // Drops the entries of the set-up, so the exact comparison below covers the order of the stop
    // alone: Closing with the manager still bound, then StopData, then Stopped with the manager
    // finished.
    log->clear();
    t->StopTicker();
    EXPECT_EQ(*log, (CallLog{"state 4 bound", "StopData", "state 5 finished"}));
    EXPECT_EQ(dummy->Ticker(), nullptr);
    EXPECT_TRUE(submitters[0]->finished);
    EXPECT_TRUE(submitters[1]->finished);
    EXPECT_EQ(t->Contract(), nullptr);
    // The finished managers and their default contexts stay readable until the ticker goes.
    EXPECT_EQ(t->PositionManager(), pm);
    EXPECT_EQ(t->dummyPositionManager(), dummy);
    ASSERT_NE(t->defaultOrderContext(), nullptr);
    EXPECT_EQ(t->defaultOrderContext(), pm->OrderContexts()->item(platform::Variant("$default")));
    ASSERT_NE(t->defaultDummyOrderContext(), nullptr);
    // The numeric prices and the volume go back to 0, while the price texts keep the last quote,
    // 100.25 and 100.50. Code that reads a stopped ticker must not expect the two to agree.
    EXPECT_EQ(t->AskPrice(), 0);
    EXPECT_EQ(t->TradePrice(), 0);
    EXPECT_EQ(t->volume(), 0);
    EXPECT_EQ(t->AskPriceString(), "100.25");
    EXPECT_EQ(t->TradePriceString(), "100.50");
    // The executions stay with the ticker object.
    EXPECT_NE(t->Executions(), nullptr);
    EXPECT_NE(t->dummyExecutions(), t->Executions());
    // Description() needs the contract, which the stop has let go, so it raises ObjectNotSet
    // instead of giving an empty text.
    expectError([&] { t->Description(); }, platform::vberr::ObjectNotSet);
}

// With a tick of 0.03125, which is 1/32, prices are written as whole points and 32nds: 105.5 gives
// 0.5 * 32 = 16, and 99.03125 gives 1, padded to 01.
TEST_F(TickerTest, FormatPrice) {
    contracts->tickSize = 0.03125;
    addRealtime();
    auto t = newTicker();
    EXPECT_EQ(t->formatPrice(100.5), "100.5"); // no contract yet: general number form
    // The second argument asks for an empty text when the price is 0. It works the same before a
    // contract is known and, further down, with a tick of 1.
    EXPECT_EQ(t->formatPrice(0, true), "");
    t->StartTicker(spec());
    EXPECT_EQ(t->formatPrice(105.5), "105 ' 16");
    EXPECT_EQ(t->formatPrice(99.03125), "99 ' 01");
    // The whole part is rounded down, not towards zero: -0.25 is -1 plus 0.75, and 0.75 * 32 = 24.
    EXPECT_EQ(t->formatPrice(-0.25), "-1 ' 24");
    double price = 0;
    EXPECT_TRUE(t->parsePrice("105 ' 16", price));
    EXPECT_EQ(price, 105.5);

    // A second ticker is made because the first already holds a contract with the old tick size.
    // With a tick of 1 the prices have no decimals.
    contracts->tickSize = 1;
    auto whole = newTicker();
    whole->StartTicker(spec());
    EXPECT_EQ(whole->formatPrice(0), "0");
    EXPECT_EQ(whole->formatPrice(0, true), "");
    EXPECT_EQ(whole->priceFormatString(), "0");
}

TEST_F(TickerTest, ANewQuoteListenerGetsTheCurrentQuoteInEightCalls) {
    auto t = running();
    reader().pushAsk(t0, 100.25, 3);
    reader().pushBid(t0, 100, 4);
    reader().pushTrade(t0, 100.25, 2);
    // Called on the ticker itself instead of through the reader. The value 7 comes back below in
    // the size place of the openInterest entry, with price 0 and no text.
    t->OpenInterest(t0, 7);
    log->clear();
    // Values that have not arrived are sent as well, as 0 with an empty text, so high and low stay
    // 0 although a trade at 100.25 came in. The volume of 2 comes from that trade.
    t->addQuoteListener(recorder());
    EXPECT_EQ(*log, (CallLog{"L.ask 100.25 '100.25' 3", "L.bid 100 '100.00' 4", "L.high 0 '' 0", "L.low 0 '' 0",
                             "L.openInterest 0 '' 7", "L.previousClose 0 '' 0", "L.trade 100.25 '100.25' 2",
                             "L.volume 0 '' 2"}));
}

// The same ticker object is reached through the TickerServices interface. Prices, the contract and
// the listener list must be the ticker's own, and adding a listener this way also sends it the
// current quote at once.
TEST_F(TickerTest, OrdersSeeTheTickerThroughItsServices) {
    auto t = running();
    reader().pushAsk(t0, 100.25, 3);
    std::shared_ptr<TickerServices> services = t;
    EXPECT_EQ(services->AskPrice(), 100.25);
    EXPECT_EQ(services->Contract(), t->Contract());
    auto r = recorder();
    services->addQuoteListener(r);
    EXPECT_EQ(log->front(), "L.ask 100.25 '100.25' 3");
    services->removeQuoteListener(r);
    log->clear();
    reader().pushAsk(t0, 100.5, 3);
    EXPECT_TRUE(log->empty());
}

// The list keeps duplicates, so one quote is logged twice. Removal works by object and takes out
// every entry for it, so a client that added itself twice cannot take back just one of the two.
TEST_F(TickerTest, ListenersTwiceAreCalledTwiceAndOneRemoveTakesBoth) {
    auto t = running();
    auto r = recorder();
    t->addQuoteListener(r);
    t->addQuoteListener(r);
    // Each add has already sent the current quote to the listener, so those entries are dropped
    // before counting.
    log->clear();
    reader().pushAsk(t0, 100, 1);
    EXPECT_EQ(std::count(log->begin(), log->end(), "L.ask 100 '100.00' 1 up/up"), 2);
    t->removeQuoteListener(r.get());
    log->clear();
    reader().pushAsk(t0, 100.25, 1);
    EXPECT_TRUE(log->empty());
}

TEST_F(TickerTest, AListenerThatRemovesItselfSkipsNobody) {
    auto t = running();
    auto a = recorder("A");
    auto b = recorder("B");
    auto c = recorder("C");
    t->addQuoteListener(a);
    t->addQuoteListener(b);
    t->addQuoteListener(c);
    // A takes itself off the list while the ticker is going through it. B, which then moves up
    // into A's place, must still get this quote.
    a->onQuote = [&](const char*) { t->removeQuoteListener(a.get()); };
    log->clear();
    reader().pushAsk(t0, 100, 1);
    EXPECT_EQ(*log,
              (CallLog{"A.ask 100 '100.00' 1 up/up", "B.ask 100 '100.00' 1 up/up", "C.ask 100 '100.00' 1 up/up"}));
    log->clear();
    // C removes itself as the last one called: nothing is read past the end.
    c->onQuote = [&](const char*) { t->removeQuoteListener(c.get()); };
    reader().pushAsk(t0, 100.25, 1);
    EXPECT_EQ(*log, (CallLog{"B.ask 100.25 '100.25' 1 up/-", "C.ask 100.25 '100.25' 1 up/-"}));
    log->clear();
    // Both removals must last: A left during the first quote and C during the second, so only B
    // hears the third.
    reader().pushAsk(t0, 100.5, 1);
    EXPECT_EQ(*log, (CallLog{"B.ask 100.5 '100.50' 1 up/-"}));
}

// A live provider is registered here, so the count of zero shows that the ticker's own setting
// decides and not the lack of a provider. Both managers get their submitters from the simulator
// instead.
TEST_F(TickerTest, OrdersNotLiveNeverAskForALiveSubmitter) {
    auto live =
        std::make_shared<testsupport::FakeOrderSubmissionProvider>("live", korvanesp::SPRoleOrderSubmissionLive, log);
    root->ServiceProviders()->add(live);
    addRealtime();
    log->clear();
    auto t = newTicker(false);
    t->StartTicker(spec());
    EXPECT_EQ(std::count(log->begin(), log->end(), "live: CreateOrderSubmitter"), 0);
    auto pm = t->PositionManager();
    auto dummy = t->dummyPositionManager();
    EXPECT_TRUE(pm->simulated());
    EXPECT_FALSE(pm->dummy());
    EXPECT_TRUE(dummy->dummy());
    EXPECT_TRUE(dummy->simulated()); // never set: it keeps its initial True
    ASSERT_EQ(submitters.size(), 2u);
    EXPECT_EQ(submitters[0]->manager(), pm);
    EXPECT_EQ(submitters[1]->manager(), dummy);

    // Each manager has its "$default" context, which took the manager's ticker and flags.
    EXPECT_EQ(t->defaultOrderContext(), pm->OrderContexts()->item(platform::Variant("$DEFAULT")));
    // The main context was looked up just above as "$DEFAULT" and this one as "$default"; both are
    // found, so the case of the key does not matter.
    EXPECT_EQ(t->defaultDummyOrderContext(), dummy->OrderContexts()->item(platform::Variant("$default")));
    EXPECT_EQ(t->defaultOrderContext()->name(), "$default");
    EXPECT_EQ(t->defaultOrderContext()->Ticker(), pm->Ticker());
    EXPECT_EQ(pm->Ticker(), t);
    EXPECT_EQ(dummy->Ticker(), t);
    EXPECT_FALSE(t->defaultOrderContext()->dummy());
    EXPECT_TRUE(t->defaultDummyOrderContext()->dummy());
}

// Live orders are asked for but no live provider is registered. The ticker does not fail: it falls
// back to the simulator, says so in a 934 notification, and reports simulated orders from then on.
TEST_F(TickerTest, LiveOrdersWithNoLiveProviderAreSimulatedAndSaidSo) {
    addRealtime();
    auto t = newTicker(true);
    auto n = recordNotifications(*t);
    t->StartTicker(spec());
    EXPECT_NE(std::find(log->begin(), log->end(),
                        "N 934 No live order submission provider: orders for this ticker are simulated"),
              log->end());
    EXPECT_TRUE(t->PositionManager()->simulated());
    ASSERT_EQ(submitters.size(), 2u);
    EXPECT_EQ(submitters[0]->manager(), t->PositionManager());
    EXPECT_TRUE(t->simulatedOrders(platform::libraryKey));
    // Each manager was bound after the contract was known, then given its submitter.
    EXPECT_TRUE(submitters[0]->managerWasBound);
    EXPECT_TRUE(submitters[1]->managerWasBound);
}

TEST_F(TickerTest, ALiveSubmitterGoesToTheMainManagerOnly) {
    auto live =
        std::make_shared<testsupport::FakeOrderSubmissionProvider>("live", korvanesp::SPRoleOrderSubmissionLive, log);
    std::shared_ptr<TickerSubmitter> liveSubmitter;
    // The assignment keeps a reference for the checks below while handing the same submitter to
    // the ticker. It does not go into submitters, which is why that list holds one entry here and
    // not two.
    live->makeSubmitter = [&](const auto& consumer, auto&) { return liveSubmitter = makeTickerSubmitter(consumer); };
    root->ServiceProviders()->add(live);
    addRealtime();
    auto t = newTicker(true);
    t->StartTicker(spec());
    ASSERT_NE(liveSubmitter, nullptr);
    EXPECT_EQ(liveSubmitter->manager(), t->PositionManager());
    EXPECT_TRUE(liveSubmitter->managerWasBound);
    EXPECT_FALSE(t->PositionManager()->simulated());
    EXPECT_FALSE(t->defaultOrderContext()->simulated());
    EXPECT_FALSE(t->simulatedOrders(platform::libraryKey));
    // The dummy manager still trades on the simulator.
    ASSERT_EQ(submitters.size(), 1u);
    EXPECT_EQ(submitters[0]->manager(), t->dummyPositionManager());
}

// Loading does the contract part of a start: the input study exists and the managers are bound. No
// reader is requested even though a realtime provider is there, so the state ends at Ready, from
// which a stop also works.
TEST_F(TickerTest, LoadTickerStopsAtReadyWithoutAReader) {
    addRealtime();
    auto t = newTicker();
    t->loadTicker(spec());
    EXPECT_EQ(t->State(), TickerStateReady);
    EXPECT_TRUE(realtime->readers.empty());
    EXPECT_NE(t->inputStudy(), nullptr);
    EXPECT_EQ(t->PositionManager()->Ticker(), t);
    t->StopTicker();
    EXPECT_EQ(t->State(), TickerStateStopped);
}

// The input study goes through three stages: refused before the start, named after the specifier
// while the look-up is open, then named after the contract. The same object is updated, so a
// client that fetched it early ends up with the right name and session.
TEST_F(TickerTest, AnInputStudyMadeBeforeTheContractTakesItsSession) {
    addRealtime();
    contracts->answer = false;
    // Session times are fractions of a day: 9/24 is 0.375 and 16/24 about 0.667. The trades below
    // are stamped .5, which is noon and falls inside.
    contracts->sessionStart = 9.0 / 24;
    contracts->sessionEnd = 16.0 / 24;
    auto t = newTicker();
    expectError([&] { t->inputStudy(); }, platform::vberr::ObjectNotSet);
    t->StartTicker(spec());
    auto study = t->inputStudy();
    EXPECT_EQ(study->name(), spec()->ToString());
    EXPECT_EQ(t->session(), nullptr);
    contracts->answer = true;
    // Answers the request that was held back, which lets the start run on from Starting to Running
    // within this call.
    contracts->RequestContractDetails(contracts->pending);
    ASSERT_EQ(t->State(), TickerStateRunning);
    EXPECT_EQ(study->name(), "ESH7");
    ASSERT_NE(t->session(), nullptr);
    EXPECT_EQ(t->session(), study->session());

    int sessionStarts = 0;
    auto s = t->tradingSessionStarted.connect([&] { ++sessionStarts; });
    auto r = recorder();
    t->addQuoteListener(r);
    reader().pushTrade(46023.5, 100, 2); // day one, in session
    reader().pushTrade(46024.5, 100, 3); // day two: a new session resets the session volume
    // One start for each day's first trade. The volume is 3 and not 5 because the second session
    // began again from 0.
    EXPECT_EQ(sessionStarts, 2);
    EXPECT_EQ(t->volume(), 3);
}

// Stands in for the replay side and counts the calls it gets. SkipTickfile counts before it may
// throw, so a refused skip is counted as well.
class FakeReplay : public TickerReplayController {
public:
    void Contract(const std::shared_ptr<korvane::Contract>&) override { ++contracts; }
    void SkipTickfile() override {
        ++skips;
        if (refuse)
            throw platform::Error(platform::errors::InvalidState, "Korvane25.Tapemill::SkipTickfile",
                                  "Tickfile is not replaying");
    }
    std::shared_ptr<TickfileWriter> createTickfileWriter(const std::shared_ptr<Ticker>&, const std::string&,
                                                         const std::string&) override {
        return nullptr;
    }
    int contracts = 0;
    int skips = 0;
    bool refuse = false;
};

// A replaying ticker is driven by a contracts list instead of StartTicker. The controller and the
// replay setting are given first, because the load of the list then takes the ticker straight to
// Running.
TEST_F(TickerTest, AResumedReplayRunsAgain) {
    auto replay = std::make_shared<FakeReplay>();
    auto t = newTicker();
    t->Tapemill(platform::libraryKey, replay);
    t->replayingTickfile(platform::libraryKey, true);
    auto list = root->NewContracts(spec());
    list->Load();
    t->Contracts(platform::libraryKey, list);
    EXPECT_EQ(t->State(), TickerStateCreated); // the load ended inside Load, before the ticker followed
    list->Load();
    EXPECT_EQ(t->State(), TickerStateRunning);
    EXPECT_EQ(replay->contracts, 1);

    t->pauseTicker(platform::libraryKey);
    // A tick that arrives during the pause is counted but not applied: tickNumber becomes 1 while
    // the ask price stays 0. After the resume the same tick sets the price and takes the count to
    // 2.
    t->Ask(t0, 100, 1);
    EXPECT_EQ(t->AskPrice(), 0);
    EXPECT_EQ(t->tickNumber(), 1);
    t->resumeTicker(platform::libraryKey);
    EXPECT_EQ(t->State(), TickerStateRunning);
    t->Ask(t0, 100, 1);
    EXPECT_EQ(t->AskPrice(), 100);
    EXPECT_EQ(t->tickNumber(), 2);

    t->StopTicker();
    // A replay is ended by one call to SkipTickfile on the controller.
    EXPECT_EQ(replay->skips, 1);
    EXPECT_EQ(t->State(), TickerStateStopped);
}

// The controller refuses the skip, yet the stop must go through to its end: the ticker is Stopped,
// out of the collection, and its manager finished. Only then does the controller's error reach the
// caller, with its own source.
TEST_F(TickerTest, ARefusedSkipStillEndsTheStopAndIsReported) {
    auto replay = std::make_shared<FakeReplay>();
    replay->refuse = true;
    auto t = newTicker();
    t->Tapemill(platform::libraryKey, replay);
    t->replayingTickfile(platform::libraryKey, true);
    auto list = root->NewContracts(spec());
    t->Contracts(platform::libraryKey, list);
    list->Load();
    ASSERT_EQ(t->State(), TickerStateRunning);
    auto pm = t->PositionManager();
    expectError([&] { t->StopTicker(); }, platform::errors::InvalidState, "Korvane25.Tapemill::SkipTickfile");
    EXPECT_EQ(t->State(), TickerStateStopped);
    EXPECT_EQ(root->Tickers()->Count(), 0);
    EXPECT_EQ(pm->Ticker(), nullptr); // finished
}

TEST_F(TickerTest, ASessionVolumeBeyond32BitsIsAnErrorNotAWrap) {
    auto t = running();
    std::vector<std::string> errors;
    auto e = root->Error.connect([&](const velmora::ErrorEvent& ev) { errors.push_back(ev.errorMessage); });
    // Fills the session volume to the largest 32-bit value, 2147483647, which is still allowed.
    // The next trade of 1 would pass it, so that one is reported through root->Error and the
    // volume stays as it was.
    reader().pushTrade(t0, 100, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(errors.empty());
    reader().pushTrade(t0, 100, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Korvane25.TickerIStreamingDataConsumer:Trade"), std::string::npos);
    EXPECT_EQ(t->volume(), std::numeric_limits<int32_t>::max());
}

} // namespace
} // namespace tickertest

namespace tickertest {
namespace {

// Neither a simulated nor a live provider is left, so the ticker uses its own simulator. The
// submitters list stays empty because the fake provider was not asked for any.
TEST_F(TickerTest, WithoutASimulatedProviderTheBuiltInSimulatorServesBothManagers) {
    root->ServiceProviders()->remove(simulator);
    addRealtime();
    auto t = newTicker(true);
    t->StartTicker(spec());
    EXPECT_EQ(t->State(), TickerStateRunning);
    EXPECT_TRUE(submitters.empty());
    EXPECT_TRUE(t->PositionManager()->simulated());
    EXPECT_EQ(t->PositionManager()->Ticker(), t);
    EXPECT_EQ(t->dummyPositionManager()->Ticker(), t);
    // The built-in simulator's markets are ready for both managers once they have a bid and an ask.
    EXPECT_FALSE(t->defaultOrderContext()->isReady());
    reader().pushBid(t0, 100, 1);
    reader().pushAsk(t0, 100.25, 1);
    EXPECT_TRUE(t->defaultOrderContext()->isReady());
    EXPECT_TRUE(t->defaultDummyOrderContext()->isReady());
    t->StopTicker();
}

// The simulator provider is still registered but returns no submitter. The built-in simulator does
// not step in, so even with a bid and an ask the context stays not ready, while the ticker itself
// runs and stops normally.
TEST_F(TickerTest, AProviderThatGivesNoSubmitterLeavesTheManagersWithoutOneAndTheTickerRuns) {
    simulator->makeSubmitter = nullptr;
    auto t = running();
    EXPECT_TRUE(t->PositionManager()->simulated());
    EXPECT_EQ(t->PositionManager()->Ticker(), t);
    reader().pushBid(t0, 100, 1);
    reader().pushAsk(t0, 100.25, 1);
    EXPECT_FALSE(t->defaultOrderContext()->isReady()); // nobody to report ready
    EXPECT_NO_THROW(t->StopTicker());
    EXPECT_EQ(t->State(), TickerStateStopped);
}

} // namespace
} // namespace tickertest

namespace tickertest {
namespace {

// In a replay, timer entries follow the time stamps of the ticks and not the clock of the loop.
// Time is in days here, so one second is 1/86400.
TEST_F(TickerTest, TimerListEntriesOfAReplayExpireOnRecordedTime) {
    auto t = newTicker();
    t->replayingTickfile(platform::libraryKey, true);
    auto list = root->NewContracts(spec());
    t->Contracts(platform::libraryKey, list);
    list->Load();
    ASSERT_EQ(t->State(), TickerStateRunning);
    const platform::Date start = 46023.5;
    const double second = 1.0 / 86400;
    // Sets the recorded time before the entry is added, so its two seconds are counted from this
    // point.
    t->timestamp(platform::libraryKey, start);
    auto item = t->addTimerListEntry(2, chronel::ExpiryTimeUnitSeconds, platform::Variant());
    int expired = 0;
    auto c = item->Expired.connect([&] { ++expired; });
    t->Ask(start.days + 1 * second, 100, 1);
    // Only one recorded second has passed, so the entry must not expire, however the loop moves
    // on. The tick at three seconds is beyond the two and lets it expire, once.
    loop.advance(1000);
    EXPECT_EQ(expired, 0);
    t->Ask(start.days + 3 * second, 100, 1);
    loop.advance(1000);
    EXPECT_EQ(expired, 1);
}

} // namespace
} // namespace tickertest

namespace tickertest {
namespace {

// The look-up is held open so that the provider can refuse it by an event. As with the other
// start-up failures, the notification comes first and the stop follows from the loop.
TEST_F(TickerTest, ARefusedSpecifierGives915AndAStop) {
    addRealtime();
    contracts->answer = false;
    auto t = newTicker();
    auto n = recordNotifications(*t);
    t->StartTicker(spec());
    log->clear();
    contracts->sendEvent(korvanesp::ContractInfoEventSpecifierInvalid, "No such contract", contracts->pending);
    EXPECT_EQ(*log, (CallLog{"N 915 No such contract: " + spec()->ToString()}));
    EXPECT_EQ(t->State(), TickerStateStarting);
    loop.advance(1);
    EXPECT_EQ(t->State(), TickerStateStopped);
    // A look-up that ends after the stop changes nothing.
    contracts->answer = true;
    // The stopped ticker's request is answered late. It must not bring the ticker back to life or
    // give it a contract.
    contracts->RequestContractDetails(contracts->pending);
    EXPECT_EQ(t->State(), TickerStateStopped);
    EXPECT_EQ(t->Contract(), nullptr);
}

} // namespace
} // namespace tickertest
