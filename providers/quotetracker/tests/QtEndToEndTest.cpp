// A ticker of the trading library on the real event loop, fed by the fake quote program over a socket on
// 127.0.0.1: the contract look-up, the reader, the pooled connection and its logon, the ticker's quotes
// and its 1-minute bars; a timeframe's past bars from the bar provider; and a recorded morning replayed
// by the replay controller into a ticker that records it as a tick file. These tests run on the wall
// clock.
#include "api/common/NotificationEvent.h"
#include "api/common/QuoteListener.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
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
#include "providers/quotetracker/QTHistDataServiceProvider.h"
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"
#include "providers/quotetracker/QTTickfileServiceProvider.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/TickfileFormatIds.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ThreadState.h"
#include "testing/ZoneTest.h"
#include "testing/fakes/FakeCommonConsumer.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeQuoteProgram.h"
#include "testing/fakes/RecordingConsumers.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Answers a contract request with one ES future, ESM7, so that the look-up needs no outside
// source. The local symbol must stay ESM7, since the quote, tick and bar data in these tests are
// filed under it. The reply is completed inside the request itself, so whoever waits for it must
// be listening before the request is made.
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
        // The contract goes into the list before LoadComplete, which hands the list over as
        // finished.
        list->AddContract(contract);
        contractConsumer->LoadComplete(handle, list);
    }
};

// DDMMYYYYHHMMSS of an Eastern wall-clock time.
std::string quoteTime(platform::Date eastern) {
    // Fourteen digits and the terminator fit in the 16 bytes. 09:30:00 on 5 July 2006 gives
    // "05072006093000", with leading zeros keeping each part at its fixed width.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d%02d%02d%02d", platform::Day(eastern), platform::Month(eastern),
                  platform::Year(eastern), platform::Hour(eastern), platform::Minute(eastern),
                  platform::Second(eastern));
    return buf;
}

// Gives each test a fresh loop, quote program and library root, while one Qt application serves
// the whole suite. Tests set up the program through atProgram, register providers with root, then
// call runUntil to turn the loop until an expected state is reached.
class QtEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt keeps referring to argc and argv for as long as the application object lives, so they
        // are static and not locals that vanish on return.
        static int argc = 1;
        static char name[] = "tickferry_qt_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        // Runs after the last test, when each fixture with its loop is already gone; Qt objects
        // that need the application must not outlive it.
        delete app;
        app = nullptr;
    }
    ~QtEndToEnd() override {
        // The handlers go first, because stopping the ticker can raise events and the handlers
        // refer to this fixture and to variables of a test body that has ended. The ticker is then
        // stopped and dropped before the root it came from.
        connections.clear();
        if (ticker && ticker->State() != korvane::TickerStateStopped) ticker->StopTicker();
        ticker.reset();
        root.reset();
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        // The limit is in milliseconds and the clock in microseconds; widening before the
        // multiplication keeps long limits from overflowing 32 bits.
        const int64_t end = loop.monotonicMicros() + int64_t(timeoutMs) * 1000;
        while (!done() && loop.monotonicMicros() < end)
            loop.runFor(5);
        // Asked once more after the loop, so that a condition met in the last 5 ms slice counts as
        // success and not as a timeout. The condition is called many times and must bear
        // repeating.
        return done();
    }
    // Holds the program's mutex for the whole of f, since the program's state is shared with the
    // side that serves the socket. The result is returned by value, so no reference into that
    // state outlives the lock. Do not wait with runUntil inside f: the program could not get on
    // while the lock is held.
    template <typename F> auto atProgram(F f) {
        std::lock_guard lock(qt.mutex());
        return f(qt.core());
    }
    // Compares whole texts: "trade 1501.75 3" is found only if price and size both match.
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
    // Quotes go into seen as texts such as "bid 1500.25 30"; notes collects the notifications,
    // which are printed when a wait fails.
    std::vector<std::string> seen, notes;
};

QCoreApplication* QtEndToEnd::app = nullptr;

TEST_F(QtEndToEnd, ATickerShowsTheProgramsQuotesAndBuildsMinuteBars) {
    indicore::AddStudyLibrary(indicata::createStudyLib());
    // Trades in this minute and the next, stated in Eastern time as the program does.
    const platform::Date easternNow = tickferry::gLocalToEastern(platform::currentTime());
    // Cuts the time down to its minute: a day has 1440 minutes, so flooring days * 1440 drops the
    // seconds.
    const platform::Date minuteStart(std::floor(easternNow.days * 1440) / 1440);
    // With the clock at 09:30:42 the trades are stamped 09:30:10 and 09:31:10. The second offset
    // of 70 puts them in neighbouring minutes, and the ten seconds keep both clear of a minute's
    // edge, where rounding could move them.
    const std::string t1 = quoteTime(minuteStart + 10.0 / 86400), t2 = quoteTime(minuteStart + 70.0 / 86400);
    atProgram([&](testsupport::FakeQuoteProgram& core) {
        core.password = "pw";
        core.pieceSize = 7; // the connection must put the frames together again
        // The times are captured by copy, because the program keeps this callback after the block
        // that sets it has ended.
        core.onRequest = [t1, t2](testsupport::FakeQuoteProgram& p, const std::string& r) {
            // Called for each request, the logon included; quotes are sent only once the
            // subscription for ESM7 arrives, when there is someone to receive them.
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
            // Has no time field of its own and is expected in the minute that the record before it
            // stated. Field 6 counts the volume so far: 2 here, then 2 + 3 = 5 in the next record.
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
    // Must equal the password given to the program above, or the logon would not succeed.
    provider->password("pw");
    provider->ConnectionRetryIntervalSecs(1);
    root->ServiceProviders()->add(provider);

    ticker = root->Tickers()->add(false);
    auto note = [this](const std::string& what) { seen.push_back(what); };
    // Handlers are attached before StartTicker, so that no early quote or notification is missed.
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
    // Asks for 0 past bars, so the two bars counted below come from the live trades alone.
    auto tf = ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0, true);

    // Waits for the last record sent; the earlier quotes came before it on the same socket, so
    // they can be checked without another wait.
    ASSERT_TRUE(runUntil([&] { return saw("trade 1501.75 3"); }))
        << ::testing::PrintToString(seen) << ::testing::PrintToString(notes);
    EXPECT_TRUE(saw("bid 1500.25 30"));
    EXPECT_TRUE(saw("ask 1500.5 20"));
    EXPECT_TRUE(saw("trade 1500.25 2"));
    ASSERT_TRUE(runUntil([&] { return tf->tradeBars()->count() >= 2; })) << tf->tradeBars()->count();
    // Bar 0 is the latest, which holds the trade stamped in the second minute; bar 1 is the
    // oldest, with the trade of the first.
    EXPECT_EQ(platform::CDbl(tf->tradeBars()->closeValue(0)), 1501.75);
    EXPECT_EQ(platform::CDbl(tf->tradeBars()->closeValue(1)), 1500.25);
    // One connection and one request with the password: the first logon succeeded and no retry was
    // needed.
    EXPECT_EQ(atProgram([](testsupport::FakeQuoteProgram& core) { return core.connections; }), 1);
    EXPECT_EQ(atProgram([](testsupport::FakeQuoteProgram& core) { return core.requestsWith("<PASSWORD>pw<"); }), 1u);
}

// A morning of the program's tick history: a trade a second from 09:30:00 Eastern, bid and ask moving.
std::vector<testsupport::QtTick> recordedMorning(int n) {
    std::vector<testsupport::QtTick> out;
    // Lies twenty seconds before the replayed span and sets the volume at 900, so that the first
    // trade, at 901, stands for one contract.
    out.push_back({"05072006092940", 1499.75, 1500.25, 1500, 900});
    for (int i = 0; i < n; ++i) {
        char t[32];
        // The minute is a single digit after "093": i = 0 gives 09:30:00 and i = 89 gives
        // 09:31:29. This holds for n up to 600; from i = 600 the minute takes two digits and the
        // text becomes too long.
        std::snprintf(t, sizeof t, "05072006093%d%02d", i / 60, i % 60);
        // Prices climb in quarters from 1500 to 1501.5 and start over every seven ticks, so
        // neighbouring trades never have the same price.
        const double p = 1500 + 0.25 * (i % 7);
        out.push_back({t, p - 0.25, i % 2 ? p + 0.25 : 0, p, 901 + i});
    }
    return out;
}

TEST_F(QtEndToEnd, TheReplayControllerConvertsARecordedMorningIntoATickFile) {
    // Fixes the local zone, because the replay's From and To are local times and the recorded
    // ticks are Eastern.
    testsupport::ScopedZone utc("UTC0");
    // The process id keeps test runs going on at the same time out of each other's folders;
    // whatever an earlier run left under the same name is removed first.
    const auto folder = std::filesystem::temp_directory_path() / ("tickferry-e2e-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    atProgram([](testsupport::FakeQuoteProgram& core) {
        core.tickHistory = {{"ESM7", recordedMorning(90)}};
        core.pieceSize = 100;
    });
    // As the conversion program sets the provider up.
    auto source = tickferry::createQTTickfileServiceProvider();
    source->providerKey("QTIB");
    source->QTPort(qt.port());
    source->ConnectionRetryIntervalSecs(10);
    source->password("");
    source->keepConnection(true);
    source->logLevel(korvanesp::LogLevelLow);
    root->ServiceProviders()->add(std::make_shared<EsContracts>());
    root->ServiceProviders()->add(source);
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());

    auto list = root->NewContracts(root->newContractSpecifier("ESM7", "ES", "GLOBEX", korvanesp::SecTypeFuture, "USD"));
    bool loaded = false;
    // Connected before Load, because the contract provider answers within the request and the
    // event could otherwise be over before anyone listens.
    connections.push_back(list->NoMoreContractDetails.connect([&] { loaded = true; }));
    list->Load();
    ASSERT_TRUE(runUntil([&] { return loaded; }));
    ASSERT_EQ(list->Count(), 1);

    auto mill = root->Tickers()->createTapemill();
    // The recorded trades span a minute and a half, yet the wait below allows 20 seconds, so at
    // speed 0 the replay must not keep to the recorded pace.
    mill->replaySpeed(0);
    int64_t trades = 0;
    bool completed = false;
    // The controller creates the ticker itself, so this event is where the test first gets hold of
    // it and can set up the recording and count trades.
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        t->writeToTickFile(true);
        t->outputTickfileFormat(korvanesp::formatIdentifier("KorvaneV4"));
        t->outputTickfilePath(folder.string());
        connections.push_back(t->trade.connect([&](const korvane::QuoteEvent&) { ++trades; }));
    }));
    connections.push_back(mill->ReplayCompleted.connect([&] { completed = true; }));
    connections.push_back(mill->Notification.connect([this](const korvane::NotificationEvent& ev) {
        notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    }));
    korvane::TickfileSpecifier spec;
    spec.tickfileFormatID = tickferry::gTickfileFormatId();
    spec.Contract = list->item(1);
    // 13:30 UTC is 09:30 Eastern in July. The end, 10:00 Eastern, lies well past the last trade at
    // 09:31:29, so the span takes in all ninety.
    spec.From = platform::makeDate(2006, 7, 5, 13, 30, 0);
    spec.To = platform::makeDate(2006, 7, 5, 14, 0, 0);
    mill->TickfileSpecifier(spec);
    mill->StartReplay();
    ASSERT_TRUE(runUntil([&] { return completed; }, 20000)) << ::testing::PrintToString(notes);
    mill->stopReplay();
    // The tick of 09:29:40 precedes From and must not be counted, which leaves 90 of the 91
    // recorded.
    EXPECT_EQ(trades, 90);
    // The stopped ticker closes its file; read back, it holds the program's ticks.
    std::vector<std::filesystem::path> files;
    ASSERT_TRUE(runUntil([&] {
        // The condition runs repeatedly, so the list is emptied each time, or a file would be
        // listed twice. Empty files are passed over, since the output may exist before anything is
        // written to it.
        files.clear();
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file() && e.file_size() > 0) files.push_back(e.path());
        return !files.empty();
    }));
    ASSERT_EQ(files.size(), 1u);
    auto reader = tapereel::createTickfileServiceProvider();
    auto common = std::make_shared<testsupport::FakeCommonConsumer>();
    auto input = std::make_shared<testsupport::RecordingInputConsumer>();
    auto data = std::make_shared<testsupport::RecordingDataConsumer>();
    // This provider is used by itself, outside root, so the test links it to a fake consumer
    // before asking it for a reader.
    reader->Link(common, 3);
    auto r = reader->CreateTickfileReader(data, input, "");
    korvanesp::TickfileSpecifier file;
    file.filename = files[0].string();
    r->ReplayTickfile(file);
    ASSERT_TRUE(runUntil([&] { return !input->calls.empty(); }));
    // Ticks are drawn by hand until the reader reports completion. The bound of 10000 is far above
    // what ninety trades with their quotes need and ends the loop if completion never comes.
    for (int n = 0; n < 10000 && input->completions == 0; ++n)
        r->FireNextTick();
    r->CloseInputFile();
    std::vector<std::string> traded;
    for (const auto& t : data->ticks)
        if (t.kind == "Trade") traded.push_back(platform::CStr(t.price) + " " + std::to_string(t.size));
    ASSERT_EQ(traded.size(), 90u);
    EXPECT_EQ(traded[0], "1500 1");
    // The second trade is one quarter higher, and its size 1 is the rise in volume from 901 to
    // 902.
    EXPECT_EQ(traded[1], "1500.25 1");
    EXPECT_EQ(std::count_if(data->ticks.begin(), data->ticks.end(), [](const auto& t) { return t.kind == "Volume"; }),
              90);
    std::filesystem::remove_all(folder);
}

TEST_F(QtEndToEnd, ATimeframeOfATickerLoadsItsPastBarsFromTheBarProvider) {
    indicore::AddStudyLibrary(indicata::createStudyLib());
    // One-minute bars on whole minutes of Eastern time, from a quarter of an hour back to a few minutes
    // ahead: the timeframe's request finds its ten bars whichever minute the clock has reached when it
    // is made. Counted in whole seconds, so that no bar's time rounds into a neighbouring minute.
    const auto nowSecond =
        static_cast<int64_t>(std::llround(double(tickferry::gLocalToEastern(platform::currentTime())) * 86400.0));
    const int64_t minute = nowSecond / 60;
    std::vector<testsupport::QtBar> bars;
    for (int64_t m = minute - 15; m <= minute + 5; ++m) {
        // Runs from 0 to 20 over the 21 bars. Each price grows with it, so no two bars share a
        // close and a close identifies its bar.
        const auto k = static_cast<int32_t>(m - minute + 15);
        bars.push_back({quoteTime(platform::Date(double(m * 60) / 86400.0)), 1500.0 + k, 1502.0 + k, 1499.0 + k,
                        1501.0 + k, k + 1});
    }
    atProgram([&](testsupport::FakeQuoteProgram& core) {
        core.barHistory = {{"ESM7", bars}};
        // Sent in reverse, so the closes checked at the end come out right only if the bars are
        // put in time order on the way.
        core.newestFirst = true;
    });
    root->ServiceProviders()->add(std::make_shared<EsContracts>());
    provider->QTPort(qt.port());
    root->ServiceProviders()->add(provider);
    auto history = tickferry::createQTHistDataServiceProvider();
    history->QTPort(qt.port());
    root->ServiceProviders()->add(history);

    ticker = root->Tickers()->add(false);
    connections.push_back(ticker->Notification.connect([this](const korvane::NotificationEvent& ev) {
        notes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    }));
    ticker->StartTicker(root->newContractSpecifier("ESM7", "ES", "GLOBEX", korvanesp::SecTypeFuture, "USD"));
    ASSERT_TRUE(runUntil([&] { return ticker->State() == korvane::TickerStateRunning; }))
        << ::testing::PrintToString(notes);
    // Asks for 10 past bars; the count, the span of the request and the closes below all rest on
    // this number.
    auto tf = ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 10, true);
    ASSERT_TRUE(runUntil([&] { return tf->tradeBars()->count() >= 10; })) << tf->tradeBars()->count();
    std::vector<std::string> asked;
    atProgram([&](testsupport::FakeQuoteProgram& core) {
        // The requests are copied out under the lock, so they can be examined afterwards without
        // holding up the program.
        for (const auto& r : core.allRequests)
            if (r.find("<ReqType>OHLC") != std::string::npos) asked.push_back(r);
    });
    ASSERT_EQ(asked.size(), 1u) << ::testing::PrintToString(asked);
    // The one request asks for the ten minutes up to the end of the minute it was made in.
    auto element = [&](const std::string& name) {
        // Skips the name and its two angle brackets to reach the text between the opening and
        // closing tags. The name must occur in the request.
        const size_t from = asked[0].find("<" + name + ">") + name.size() + 2;
        return testsupport::qtSortableTime(asked[0].substr(from, asked[0].find("</" + name + ">") - from));
    };
    const auto oldest = std::find_if(bars.begin(), bars.end(), [&](const testsupport::QtBar& b) {
        return testsupport::qtSortableTime(b.time) == element("FROM");
    });
    // Makes sure oldest[10] exists. If no bar matches FROM, the search gives 21, and 21 + 10
    // exceeds the last index 20, so the test stops here. Normally FROM is nine minutes back, at
    // index 6, and TO is index 16; the five bars ahead leave room for the clock to move on by up
    // to four minutes.
    ASSERT_LE(oldest - bars.begin() + 10, std::ssize(bars) - 1) << asked[0];
    EXPECT_EQ(testsupport::qtSortableTime(oldest[10].time), element("TO")) << asked[0];
    EXPECT_EQ(tf->tradeBars()->count(), 10);
    // The oldest bar first, whatever order the program sent them in.
    EXPECT_EQ(platform::CDbl(tf->tradeBars()->closeValue(1)), oldest[0].close); // bar 1, the oldest
    // Ten bars starting at index 0 end at index 9; oldest[10] only marks the end of the span and
    // is not among them.
    EXPECT_EQ(platform::CDbl(tf->tradeBars()->closeValue(0)), oldest[9].close); // the latest
}

} // namespace
