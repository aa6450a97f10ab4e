// A ticker of the trading library on the real event loop, fed by the fake workstation over a socket on
// 127.0.0.1: the contract look-up, the reader, the shared engine and its wire, the ticker's quotes and
// depth, and the stop that a lost connection brings. These tests run on the wall clock.
#include "api/common/NotificationEvent.h"
#include "api/common/QuoteListener.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/RawMarketDepthListener.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "platform/Format.h"
#include "platform/QtLoop.h"
#include "platform/Variant.h"
#include "providers/tws/ContractInfoServiceProvider.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/HistDataServiceProvider.h"
#include "providers/tws/OrderSubmissionSrvcProvider.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeWorkstation.h"
#include "velmora/NumberText.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::Fields;

// Finds the ES June 2007 future for any look-up, with the whole of the asked specifier.
class EsContracts : public testsupport::FakeContractInfoProvider {
public:
    EsContracts() : FakeContractInfoProvider("contracts", {"ESM7"}) {}
    // Whatever specifier the look-up asked for is ignored: the same contract goes into the list it
    // was handed. Completion is reported inside this call, so the consumer must be ready for
    // LoadComplete before the request has returned.
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
        auto contract = consumer()->NewContract();
        auto spec = consumer()->NewContractSpecifier();
        spec->LocalSymbol("ESM7");
        spec->Symbol("ES");
        spec->SecType(korvanesp::SecTypeFuture);
        // The full date is given here, yet the requests the test later finds on the wire carry
        // only year and month: 20070615 goes out as 200706.
        spec->Expiry("20070615");
        spec->Exchange("GLOBEX");
        spec->CurrencyCode("USD");
        contract->Specifier(spec);
        contract->MinimumTick(0.25);
        contract->Multiplier(50);
        list->AddContract(contract);
        // Comes last because the consumer may read the list as soon as it is told that the load is
        // complete.
        contractConsumer->LoadComplete(handle, list);
    }
};

class QtEndToEnd : public ::testing::Test {
protected:
    // QCoreApplication keeps references to argc and argv for its whole life, so both are static;
    // locals would dangle once this function returned. One application serves all the tests of the
    // suite.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "brokerlink_qt_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }

    // The members are built before this body runs, so root and provider already exist at the
    // reset. The registry is reached through static calls and outlives a test; resetting it at
    // both ends keeps one test's engine from reaching the next.
    QtEndToEnd() { brokerlink::EngineRegistry::reset(); }
    // The order matters. The handlers write to seen and notes, so the connections go first; then a
    // ticker still running is stopped while root exists, and only then are ticker and root
    // released. The provider member keeps its own reference until the members are destroyed, after
    // this body.
    ~QtEndToEnd() override {
        connections.clear();
        if (ticker && ticker->State() != korvane::TickerStateStopped) ticker->StopTicker();
        ticker.reset();
        root.reset();
        brokerlink::EngineRegistry::reset();
    }

    // Runs the loop until done() holds or timeoutMs pass; whether done() holds.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        // The deadline is in microseconds: the default 5000 ms becomes 5,000,000. Widening before
        // the multiplication keeps long timeouts from overflowing an int, and a monotonic clock is
        // not moved by changes to the system time.
        const int64_t end = loop.monotonicMicros() + int64_t(timeoutMs) * 1000;
        // The condition is tested before any waiting, so one that already holds returns without
        // running the loop. Short slices keep the delay between the event and its detection small.
        while (!done() && loop.monotonicMicros() < end)
            loop.runFor(5);
        // Asked once more, so that a condition met in the very last slice still counts. done() is
        // therefore called repeatedly and must have no side effects.
        return done();
    }
    // Runs f on the workstation's state with its mutex held. The plain auto return type drops
    // references, so what f returns is copied or moved out before the lock is released, and the
    // caller can use it freely.
    template <typename F> auto atWorkstation(F f) {
        std::lock_guard lock(tws.mutex());
        return f(tws.core());
    }
    // Needs ticker to be set, and is called before StartTicker so that the first events are not
    // missed. Each event becomes one line of text, for instance "bid 50.25 300", which the tests
    // compare whole.
    void record() {
        auto note = [this](const std::string& what) { seen.push_back(what); };
        connections.push_back(ticker->bid.connect([note](const korvane::QuoteEvent& ev) {
            note("bid " + platform::CStr(ev.price) + " " + std::to_string(ev.size));
        }));
        connections.push_back(ticker->ask.connect([note](const korvane::QuoteEvent& ev) {
            note("ask " + platform::CStr(ev.price) + " " + std::to_string(ev.size));
        }));
        connections.push_back(ticker->trade.connect([note](const korvane::QuoteEvent& ev) {
            note("trade " + platform::CStr(ev.price) + " " + std::to_string(ev.size));
        }));
        // The order is position, operation, side, price, size: a second row on side 0 at 50.5 for
        // 12 reads "depth 1 0 0 50.5 12".
        connections.push_back(ticker->RawMarketDepthUpdate.connect([note](const korvane::RawMarketDepthEvent& ev) {
            note("depth " + std::to_string(ev.position) + " " + std::to_string(ev.operation) + " " +
                 std::to_string(ev.side) + " " + platform::CStr(ev.price) + " " + std::to_string(ev.size));
        }));
        connections.push_back(ticker->Notification.connect([this](const korvane::NotificationEvent& ev) {
            notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
        }));
    }
    // An exact match anywhere in the record; it says nothing about order or about how often the
    // event came.
    bool saw(const std::string& what) const { return std::find(seen.begin(), seen.end(), what) != seen.end(); }

    static QCoreApplication* app;
    // Members are destroyed in reverse order, so the loop goes last and the workstation outlives
    // root, provider and ticker. Moving a declaration changes the teardown.
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState; // after the loop: the services go before it
    testsupport::SocketWorkstation tws{23};
    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<brokerlink::RealtimeDataServiceProvider> provider = brokerlink::createRealtimeDataServiceProvider();
    std::shared_ptr<korvane::Ticker> ticker;
    std::vector<platform::Connection> connections;
    std::vector<std::string> seen, notes;
};

QCoreApplication* QtEndToEnd::app = nullptr;

TEST_F(QtEndToEnd, ATickerGetsQuotesAndDepthAndStopsWhenTheConnectionDrops) {
    // The workstation answers each subscription with a quote, a trade and a line of depth for its id.
    atWorkstation([](testsupport::FakeWorkstation& core) {
        core.pieceSize = 7; // the engine must put the messages together again
        core.onMessage = [](testsupport::FakeWorkstation& w, const Fields& m) {
            // m[0] is the kind of request and m[2] its id, which each answer echoes so that the
            // engine can match it to the subscription. In the quote answers the field after the id
            // tells them apart: 1 arrives as bid, 2 as ask, 4 as trade.
            if (m[0] == "1") {
                w.send({"1", "3", m[2], "1", "50.25", "300", "1"});
                w.send({"1", "3", m[2], "2", "50.5", "200", "1"});
                w.send({"1", "3", m[2], "4", "50.25", "2", "0"});
            } else if (m[0] == "10") {
                w.send({"12", "1", m[2], "0", "0", "1", "50.25", "10"});
                w.send({"12", "1", m[2], "1", "0", "0", "50.5", "12"});
            }
        };
    });
    root->ServiceProviders()->add(std::make_shared<EsContracts>());
    provider->port(tws.port());
    provider->clientID(5);
    // The wait at the end of this test must be longer than this one second.
    provider->connectionRetryIntervalSecs(1);
    root->ServiceProviders()->add(provider);

    ticker = root->Tickers()->add(false);
    ticker->DOMEventsRequired(korvane::DOMRawEvents);
    record();
    ticker->StartTicker(root->newContractSpecifier("ESM7", "ES", "GLOBEX", korvanesp::SecTypeFuture, "USD"));

    // Both awaited events are the last of their answers. The socket keeps the order, so the bid,
    // the ask and the first depth row have come by then and can be checked below without waiting.
    ASSERT_TRUE(runUntil([&] { return saw("trade 50.25 2") && saw("depth 1 0 0 50.5 12"); }))
        << ::testing::PrintToString(seen);
    EXPECT_TRUE(saw("bid 50.25 300"));
    EXPECT_TRUE(saw("ask 50.5 200"));
    EXPECT_TRUE(saw("depth 0 0 1 50.25 10"));
    EXPECT_EQ(ticker->State(), korvane::TickerStateRunning);
    const std::string connected =
        "920 Connected to realtime data source: Connected to server=127.0.0.1; port=" + std::to_string(tws.port()) +
        "; client Id=5";
    EXPECT_EQ(std::count(notes.begin(), notes.end(), connected), 1) << ::testing::PrintToString(notes);

    // What went over the wire: the handshake, then one subscription and one depth request, byte for byte.
    const std::string received = atWorkstation([](testsupport::FakeWorkstation& core) { return core.received; });
    EXPECT_EQ(atWorkstation([](testsupport::FakeWorkstation& core) { return core.clientId; }), 5);
    // The search finds the message anywhere in the stream, so it proves the exact bytes but not
    // that they were sent once; the count of messages further down does that for the subscription.
    EXPECT_NE(
        received.find(testsupport::wireBytes({"1", "3", "0", "ES", "FUT", "200706", "0", "", "GLOBEX", "USD", "ESM7"})),
        std::string::npos)
        << testsupport::showNul(received);
    EXPECT_NE(received.find(testsupport::wireBytes(
                  {"10", "1", "4194304", "ES", "FUT", "200706", "0", "", "GLOBEX", "USD", "ESM7"})),
              std::string::npos)
        << testsupport::showNul(received);
    EXPECT_EQ(atWorkstation([](testsupport::FakeWorkstation& core) { return core.messagesWithId("1").size(); }), 1u);

    // The workstation goes away: the engine will reconnect, which stops this ticker (notification 2303).
    tws.drop();
    ASSERT_TRUE(runUntil([&] { return ticker->State() == korvane::TickerStateStopped; }))
        << ::testing::PrintToString(notes);
    // The text must be the last note, not just one among them: 934 is the event code of the
    // ticker's notification, and 2303 stands inside its message.
    EXPECT_EQ(notes.back(), "934 Notification (2303): Lost connection to TWS (reconnecting)");
    // The stopped ticker let go of the engine, the last holder: no reconnection follows.
    loop.runFor(1500); // past the retry interval
    EXPECT_EQ(atWorkstation([](testsupport::FakeWorkstation& core) { return core.connections; }), 1);
}

// The bar that starts `minutes` before the request's end ("yyyymmdd hh:mm:ss"), as the workstation
// writes a bar's time.
std::string barTimeBefore(const std::string& end, int minutes) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    // The widths split the unbroken date: "20070413 15:51:00" gives 2007, 4, 13, then 15, 51, 0.
    // If fewer than six numbers are read, "bad" is sent as the bar's time rather than a made-up
    // date.
    if (std::sscanf(end.c_str(), "%4d%2d%2d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) != 6) return "bad";
    // Dates count in days, so a minute is 1/1440. The seconds are read but dropped, which puts
    // bars on whole minutes: an end of 15:51:30 less 3 gives 15:48:00. Just after midnight the
    // result falls on the previous day.
    const platform::Date start =
        platform::DateSerial(y, mo, d) + platform::TimeSerial(h, mi, 0) - platform::Date(minutes / 1440.0);
    return velmora::formatTimestamp(start, 0, "yyyymmdd  hh\\:nn\\:ss");
}

TEST_F(QtEndToEnd, TheFourProvidersLoadTheContractAndHistoryGoLiveAndFillABracket) {
    indicore::AddStudyLibrary(indicata::createStudyLib());
    // The workstation finds the contract, answers a history request with the three minutes before its end,
    // and fills a bracket as soon as it is transmitted: the entry, then the target, and cancels the stop.
    atWorkstation([](testsupport::FakeWorkstation& core) {
        core.pieceSize = 5;
        // The flag lives in the lambda itself, hence mutable, so this message goes out once, ahead
        // of the first answer. Message numbers depend on direction: a 9 received here is a
        // contract request, while the 9 sent here is another message.
        core.onMessage = [idSent = false](testsupport::FakeWorkstation& w, const Fields& m) mutable {
            if (!idSent) {
                w.send({"9", "1", "1"});
                idSent = true;
            }
            if (m[0] == "9" && m[9] == "ESM7")
                w.send({"10", "2", "ES", "FUT", "20070615", "0", "", "GLOBEX", "USD", "ESM7", "ES", "ES", "1", "0.25",
                        "50", "LMT,MKT,STP,DAY,GTC", "GLOBEX", "1"});
            // A look-up without a local symbol gets an error, so only the one naming ESM7 finds
            // the contract. A request with any other symbol gets no answer at all.
            if (m[0] == "9" && m[9].empty()) w.send({"4", "2", "-1", "200", "No security definition"});
            if (m[0] == "20") {
                Fields answer{"17", "2", m[2], "3"};
                // Counts down so that the oldest bar is written first: for an end of 15:51:00 the
                // bars start at 15:48, 15:49 and 15:50. Each adds eight fields, and the 3 in the
                // header must equal the number of bars.
                for (int back = 3; back >= 1; --back)
                    for (const std::string& f :
                         {barTimeBefore(m[13], back), std::string("1500"), std::string("1501"), std::string("1499.75"),
                          std::string("1500.5"), std::string("10"), std::string("1500.25"), std::string("0")})
                        answer.push_back(f);
                w.send(answer);
            }
            if (m[0] == "3") {
                w.send({"3", "5", m[2], "Submitted", "0", "1", "0", "0", "0", "0", "5"});
                // Only the order carrying the transmit flag starts the fills. The other ids are
                // worked out from its own, which relies on consecutive ids in the order entry,
                // stop, target: a target of 3 means entry 1 and stop 2.
                if (m[24] == "1") { // transmitted: the last of the three, entry, stop and target are all in
                    const int32_t target = std::stoi(m[2]);
                    const std::string entry = std::to_string(target - 2), stop = std::to_string(target - 1);
                    auto exec = [&w](const std::string& id, const std::string& execId, const std::string& side,
                                     const std::string& price) {
                        w.send({"11",
                                "4",
                                id,
                                "ES",
                                "FUT",
                                "20070615",
                                "0",
                                "",
                                "GLOBEX",
                                "USD",
                                "ESM7",
                                execId,
                                "20070413  15:51:00",
                                "U1",
                                "GLOBEX",
                                side,
                                "1",
                                price,
                                "77",
                                "5",
                                "0"});
                        w.send({"3", "5", id, "Filled", "1", "0", price, "77", "0", price, "5"});
                    };
                    // The entry is filled before the target, so the position goes from 0 to 1 and
                    // back to 0. The cancelled stop comes last, as an error message bearing its
                    // id.
                    exec(entry, "E1", "BUY", "1500.25");
                    exec(m[2], "T1", "SELL", "1502.25");
                    w.send({"4", "2", stop, "202", "Order Canceled"});
                }
            }
        };
    });
    auto contracts = brokerlink::createContractInfoServiceProvider();
    auto history = brokerlink::createHistDataServiceProvider();
    auto orders = brokerlink::createOrderSubmissionSrvcProvider();
    contracts->port(tws.port());
    history->port(tws.port());
    orders->port(tws.port());
    provider->port(tws.port());
    // All four providers use the same port and client id, which lets them share one engine; the
    // connection count at the end of the test checks that they do.
    contracts->clientID(5);
    history->clientID(5);
    orders->clientID(5);
    provider->clientID(5);
    root->ServiceProviders()->add(contracts);
    root->ServiceProviders()->add(history);
    root->ServiceProviders()->add(orders);
    root->ServiceProviders()->add(provider);

    ticker = root->Tickers()->add(true);
    record();
    ticker->StartTicker(root->newContractSpecifier("ESM7", "ES", "GLOBEX", korvanesp::SecTypeFuture, "USD"));
    ASSERT_TRUE(runUntil([&] { return ticker->State() == korvane::TickerStateRunning; }))
        << ::testing::PrintToString(notes);
    ASSERT_TRUE(ticker->Contract());
    EXPECT_EQ(ticker->Contract()->TickSize(), 0.25);
    EXPECT_EQ(ticker->Contract()->multiplier(), 50);

    auto tf = ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 3, true);
    ASSERT_TRUE(runUntil([&] { return tf->historicDataLoaded(); })) << ::testing::PrintToString(notes);
    EXPECT_EQ(atWorkstation([](testsupport::FakeWorkstation& core) { return core.messagesWithId("20").size(); }), 1u);
    const int32_t loaded = tf->tradeBars()->count();
    EXPECT_GE(loaded, 3);
    // Live: a trade reaches the bar in progress.
    const std::string tickerId =
        atWorkstation([](testsupport::FakeWorkstation& core) { return core.messagesWithId("1").at(0).at(2); });
    atWorkstation([&](testsupport::FakeWorkstation& core) {
        core.send({"1", "3", tickerId, "4", "1503.75", "2", "0"});
    });
    // The price lies outside the range of the loaded bars, 1499.75 to 1501, so a close of 1503.75
    // can only come from the live trade.
    ASSERT_TRUE(runUntil([&] {
        return tf->tradeBars()->count() > 0 && platform::CDbl(tf->tradeBars()->closeValue(0)) == 1503.75;
    })) << ::testing::PrintToString(seen);
    // Not an exact count: on the wall clock the trade may fall into the last bar or open a new
    // one.
    EXPECT_GE(tf->tradeBars()->count(), loaded);

    // A bracket through the ticker's order context: filled at the entry, then at the target.
    int32_t quantity = 1;
    auto plex = ticker->defaultOrderContext()->Buy(quantity, korvane::EntryOrderTypeLimit, 1500.25, 0, 0,
                                                   korvane::StopOrderTypeStop, 1495, 0, 0,
                                                   korvane::TargetOrderTypeLimit, 1502.25, 0, 0);
    ASSERT_TRUE(plex);
    auto pm = ticker->PositionManager();
    // Waits for the last effects of the workstation's answer; the entry's fill was sent earlier
    // and is checked afterwards. The order dump is built only if the wait fails.
    ASSERT_TRUE(runUntil([&] {
        return plex->stoporder()->status() == korvane::OrderStatusCancelled &&
               plex->targetOrder()->status() == korvane::OrderStatusFilled;
    })) << ::testing::PrintToString(notes)
        << " entry " << plex->entryOrder()->status() << " stop " << plex->stoporder()->status() << " target "
        << plex->targetOrder()->status() << " placed " << atWorkstation([](testsupport::FakeWorkstation& core) {
               std::string out;
               for (const auto& m : core.messagesWithId("3"))
                   out += testsupport::showNul(testsupport::wireBytes(m)) + "\n";
               return out;
           });
    EXPECT_EQ(plex->entryOrder()->status(), korvane::OrderStatusFilled);
    EXPECT_EQ(pm->positionSize(), 0);
    // Bought at 1500.25 and sold at 1502.25: 2 points on one contract, times the multiplier of 50,
    // makes 100.
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), 2 * 50);
    // One execution each for entry and target; the cancelled stop adds none.
    EXPECT_EQ(ticker->Executions()->Count(), 2);
    // One engine carried it all.
    EXPECT_EQ(atWorkstation([](testsupport::FakeWorkstation& core) { return core.connections; }), 1);
}

} // namespace
