// A ticker of the trading library on the real event loop, fed by the fake workstation over a socket on
// 127.0.0.1: the contract look-up, the reader, the shared engine and its wire, the ticker's quotes and
// depth, and the stop that a lost connection brings. These tests run on the wall clock.
#include "api/common/NotificationEvent.h"
#include "api/common/QuoteListener.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/RawMarketDepthListener.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/Format.h"
#include "platform/QtLoop.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeWorkstation.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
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
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
        auto contract = consumer()->NewContract();
        auto spec = consumer()->NewContractSpecifier();
        spec->LocalSymbol("ESM7");
        spec->Symbol("ES");
        spec->SecType(korvanesp::SecTypeFuture);
        spec->Expiry("20070615");
        spec->Exchange("GLOBEX");
        spec->CurrencyCode("USD");
        contract->Specifier(spec);
        contract->MinimumTick(0.25);
        contract->Multiplier(50);
        list->AddContract(contract);
        contractConsumer->LoadComplete(handle, list);
    }
};

class QtEndToEnd : public ::testing::Test {
protected:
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

    QtEndToEnd() { brokerlink::EngineRegistry::reset(); }
    ~QtEndToEnd() override {
        connections.clear();
        if (ticker && ticker->State() != korvane::TickerStateStopped) ticker->StopTicker();
        ticker.reset();
        root.reset();
        brokerlink::EngineRegistry::reset();
    }

    // Runs the loop until done() holds or timeoutMs pass; whether done() holds.
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        const int64_t end = loop.monotonicMicros() + int64_t(timeoutMs) * 1000;
        while (!done() && loop.monotonicMicros() < end)
            loop.runFor(5);
        return done();
    }
    template <typename F> auto atWorkstation(F f) {
        std::lock_guard lock(tws.mutex());
        return f(tws.core());
    }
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
        connections.push_back(ticker->RawMarketDepthUpdate.connect([note](const korvane::RawMarketDepthEvent& ev) {
            note("depth " + std::to_string(ev.position) + " " + std::to_string(ev.operation) + " " +
                 std::to_string(ev.side) + " " + platform::CStr(ev.price) + " " + std::to_string(ev.size));
        }));
        connections.push_back(ticker->Notification.connect([this](const korvane::NotificationEvent& ev) {
            notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
        }));
    }
    bool saw(const std::string& what) const { return std::find(seen.begin(), seen.end(), what) != seen.end(); }

    static QCoreApplication* app;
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
    provider->connectionRetryIntervalSecs(1);
    root->ServiceProviders()->add(provider);

    ticker = root->Tickers()->add(false);
    ticker->DOMEventsRequired(korvane::DOMRawEvents);
    record();
    ticker->StartTicker(root->newContractSpecifier("ESM7", "ES", "GLOBEX", korvanesp::SecTypeFuture, "USD"));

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
    EXPECT_EQ(notes.back(), "934 Notification (2303): Lost connection to TWS (reconnecting)");
    // The stopped ticker let go of the engine, the last holder: no reconnection follows.
    loop.runFor(1500); // past the retry interval
    EXPECT_EQ(atWorkstation([](testsupport::FakeWorkstation& core) { return core.connections; }), 1);
}

} // namespace
