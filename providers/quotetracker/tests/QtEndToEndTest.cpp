// A ticker of the trading library on the real event loop, fed by the fake quote program over a socket on
// 127.0.0.1: the contract look-up, the reader, the pooled connection and its logon, the ticker's quotes
// and its 1-minute bars. These tests run on the wall clock.
#include "api/common/NotificationEvent.h"
#include "api/common/QuoteListener.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "platform/Date.h"
#include "platform/EventLoop.h"
#include "platform/Format.h"
#include "platform/QtLoop.h"
#include "platform/Variant.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeQuoteProgram.h"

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

// DDMMYYYYHHMMSS of an Eastern wall-clock time.
std::string quoteTime(platform::Date eastern) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d%02d%02d%02d", platform::Day(eastern), platform::Month(eastern),
                  platform::Year(eastern), platform::Hour(eastern), platform::Minute(eastern),
                  platform::Second(eastern));
    return buf;
}

class QtEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tickferry_qt_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    ~QtEndToEnd() override {
        connections.clear();
        if (ticker && ticker->State() != korvane::TickerStateStopped) ticker->StopTicker();
        ticker.reset();
        root.reset();
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        const int64_t end = loop.monotonicMicros() + int64_t(timeoutMs) * 1000;
        while (!done() && loop.monotonicMicros() < end)
            loop.runFor(5);
        return done();
    }
    template <typename F> auto atProgram(F f) {
        std::lock_guard lock(qt.mutex());
        return f(qt.core());
    }
    bool saw(const std::string& what) const { return std::find(seen.begin(), seen.end(), what) != seen.end(); }

    static QCoreApplication* app;
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState; // after the loop: the services go before it
    testsupport::SocketQuoteProgram qt;
    std::shared_ptr<korvane::KorvaneAPI> root = korvane::createKorvaneAPI();
    std::shared_ptr<tickferry::QTRealtimeDataServiceProvider> provider =
        tickferry::createQTRealtimeDataServiceProvider();
    std::shared_ptr<korvane::Ticker> ticker;
    std::vector<platform::Connection> connections;
    std::vector<std::string> seen, notes;
};

QCoreApplication* QtEndToEnd::app = nullptr;

TEST_F(QtEndToEnd, ATickerShowsTheProgramsQuotesAndBuildsMinuteBars) {
    indicore::AddStudyLibrary(indicata::createStudyLib());
    // Trades in this minute and the next, stated in Eastern time as the program does.
    const platform::Date easternNow = tickferry::gLocalToEastern(platform::currentTime());
    const platform::Date minuteStart(std::floor(easternNow.days * 1440) / 1440);
    const std::string t1 = quoteTime(minuteStart + 10.0 / 86400), t2 = quoteTime(minuteStart + 70.0 / 86400);
    atProgram([&](testsupport::FakeQuoteProgram& core) {
        core.password = "pw";
        core.pieceSize = 7; // the connection must put the frames together again
        core.onRequest = [t1, t2](testsupport::FakeQuoteProgram& p, const std::string& r) {
            if (r.find("<ReqType>SUB</ReqType><Symbols>\"ESM7\"") == std::string::npos) return;
            using testsupport::QtRecord;
            p.send(QtRecord()
                       .text(1, "ESM7")
                       .number(2, 1500.25)
                       .integer(9, 30)
                       .number(3, 1500.5)
                       .integer(10, 20)
                       .fixedText(15, t1, 14)
                       .frame());
            p.send(QtRecord().text(1, "ESM7").number(4, 1500.25).integer(11, 2).integer(6, 2).frame());
            p.send(QtRecord()
                       .text(1, "ESM7")
                       .fixedText(15, t2, 14)
                       .number(4, 1501.75)
                       .integer(11, 3)
                       .integer(6, 5)
                       .frame());
        };
    });
    root->ServiceProviders()->add(std::make_shared<EsContracts>());
    provider->QTPort(qt.port());
    provider->password("pw");
    provider->ConnectionRetryIntervalSecs(1);
    root->ServiceProviders()->add(provider);

    ticker = root->Tickers()->add(false);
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
    connections.push_back(ticker->Notification.connect([this](const korvane::NotificationEvent& ev) {
        notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    }));
    ticker->StartTicker(root->newContractSpecifier("ESM7", "ES", "GLOBEX", korvanesp::SecTypeFuture, "USD"));
    ASSERT_TRUE(runUntil([&] { return ticker->State() == korvane::TickerStateRunning; }))
        << ::testing::PrintToString(notes);
    auto tf = ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0, true);

    ASSERT_TRUE(runUntil([&] { return saw("trade 1501.75 3"); }))
        << ::testing::PrintToString(seen) << ::testing::PrintToString(notes);
    EXPECT_TRUE(saw("bid 1500.25 30"));
    EXPECT_TRUE(saw("ask 1500.5 20"));
    EXPECT_TRUE(saw("trade 1500.25 2"));
    ASSERT_TRUE(runUntil([&] { return tf->tradeBars()->count() >= 2; })) << tf->tradeBars()->count();
    EXPECT_EQ(platform::CDbl(tf->tradeBars()->closeValue(0)), 1501.75);
    EXPECT_EQ(platform::CDbl(tf->tradeBars()->closeValue(1)), 1500.25);
    EXPECT_EQ(atProgram([](testsupport::FakeQuoteProgram& core) { return core.connections; }), 1);
    EXPECT_EQ(atProgram([](testsupport::FakeQuoteProgram& core) { return core.requestsWith("<PASSWORD>pw<"); }), 1u);
}

} // namespace
