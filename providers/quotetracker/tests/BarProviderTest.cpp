// The historical-bar provider and its readers: what it offers, a fetch from FetchBars to
// BarDataComplete, bars asked for before they are in, the lock between two readers of one symbol, no
// history, the fatal errors, and a connection lost in mid-history.
#include "providers/quotetracker/tests/QuoteTestSupport.h"

#include "platform/ErrorNumbers.h"
#include "providers/quotetracker/QTHistDataReader.h"
#include "providers/quotetracker/QTHistDataServiceProvider.h"
#include "spinterfaces/IBarDataConsumer.h"
#include "spinterfaces/IBarDataInputServiceConsumer.h"
#include "spinterfaces/IBarDataReader.h"
#include "testing/ZoneTest.h"

namespace tickferry::test {
namespace {

using testsupport::QtBar;

// A date is a day number plus a fraction of a day, so the two parts are simply added.
platform::Date at(int y, int mo, int d, int h, int mi) {
    return platform::Date(platform::DateSerial(y, mo, d) + platform::TimeSerial(h, mi, 0));
}

// Stands on both sides of a reader, as the consumer of its events and of its bars. Keeping both in
// one list lets a test check their order against each other, for instance that Ready comes before
// the first bar.
class BarNotes : public korvanesp::IBarDataInputServiceConsumer, public korvanesp::IBarDataConsumer {
public:
    void NotifyEvent(int32_t code, const std::string& message, int32_t) override {
        calls.push_back(std::to_string(code) + " " + message);
    }
    void Ready() override { calls.emplace_back("Ready"); }
    void BarDataComplete() override { calls.emplace_back("BarDataComplete"); }
    // Left out of the list, so the expected sequences do not depend on how often progress is
    // reported.
    void Progress(int32_t, float) override {}
    // Written as time, open, volume, then length and unit: "Bar 15:45 10 100 5/2" is a five-minute
    // bar, with 2 as the number of the minutes unit. High, low and close are not noted, so no test
    // here checks them.
    void Bar(const korvanesp::BarData& b, int32_t length, velmora::TimePeriodUnits units) override {
        calls.push_back("Bar " + platform::FormatDate(b.timestamp, "hh:nn") + " " + platform::CStr(b.openValue) + " " +
                        std::to_string(b.volume) + " " + std::to_string(length) + "/" + std::to_string(units));
    }
    std::vector<std::string> calls;
};

// Makes n bars from 11:45 on, each told apart by its open and its volume. The time is counted in
// minutes: i = 0 gives 705, 11:45, and i = 3 gives 720, 12:00. Up to 147 bars stay within the day;
// one more would be written as hour 24. The tests expect these bars four hours later, at 15:45 and
// on, because the reader delivers them in local time, here UTC.
std::vector<QtBar> fiveMinuteBars(int n) {
    std::vector<QtBar> out;
    for (int i = 0; i < n; ++i) {
        const int total = 11 * 60 + 45 + 5 * i;
        char t[32];
        std::snprintf(t, sizeof t, "05072006%02d%02d00", total / 60, total % 60);
        out.push_back({t, 10.0 + i, 11, 9, 10.5, 100 + i});
    }
    return out;
}

class BarProvider : public QuoteFixture {
public:
    BarProvider() {
        provider->providerKey("QTIB");
        // The 9 comes back as the first number of the registration that WhatItOffers looks for.
        provider->Link(common, 9);
    }
    // Asks for three bars up to 16:00, which fits fiveMinuteBars(3), whose last bar comes out at
    // 15:55.
    korvanesp::BarDataSpecifier spec(const std::string& symbol, int32_t length = 5,
                                     velmora::TimePeriodUnits units = velmora::TimePeriodMinutes) {
        korvanesp::BarDataSpecifier s;
        s.contract = contractFor(symbol);
        s.barLength = length;
        s.barUnit = units;
        s.toTime = at(2006, 7, 5, 16, 0);
        s.maxNumberOfBars = 3;
        return s;
    }
    std::shared_ptr<korvanesp::IBarDataReader> reader(const std::shared_ptr<BarNotes>& n) {
        return provider->CreateBarDataReader(n, n);
    }
    // Casting to a reference throws if the reader is of another type, so the test fails there and
    // does not go on with a null pointer.
    QTHistDataReader& concrete(const std::shared_ptr<korvanesp::IBarDataReader>& r) {
        return dynamic_cast<QTHistDataReader&>(*r);
    }
    // Declared before the provider, so the zone is set before the provider is created and is put
    // back only after it is gone. It keeps the expected hours the same on every machine.
    testsupport::ScopedZone utc{"UTC0"};
    std::shared_ptr<QTHistDataServiceProvider> provider = createQTHistDataServiceProvider();
    std::shared_ptr<BarNotes> notes = std::make_shared<BarNotes>();
};

// The periods are listed with length 0, yet a length of 15 minutes is accepted: the list tells the
// units, not the lengths. Seconds and tick volume are turned down.
TEST_F(BarProvider, WhatItOffers) {
    EXPECT_EQ(provider->Name(), "Tickferry(HD)");
    EXPECT_EQ(common->registered, (std::vector<std::pair<int32_t, int32_t>>{{9, 16}}));
    const auto periods = provider->SupportedTimePeriods();
    ASSERT_EQ(periods.size(), 6u);
    const velmora::TimePeriodUnits units[] = {velmora::TimePeriodMinutes, velmora::TimePeriodHours,
                                              velmora::TimePeriodDays,    velmora::TimePeriodWeeks,
                                              velmora::TimePeriodMonths,  velmora::TimePeriodYears};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(periods[i].units, units[i]);
        EXPECT_EQ(periods[i].length, 0);
    }
    EXPECT_TRUE(provider->IsSupportedTimePeriod({15, velmora::TimePeriodMinutes}));
    EXPECT_FALSE(provider->IsSupportedTimePeriod({10, velmora::TimePeriodSeconds}));
    EXPECT_FALSE(provider->IsSupportedTimePeriod({100, velmora::TimePeriodTickVolume}));
    EXPECT_EQ(provider->CreateBarDataWriter(nullptr, nullptr, ""), nullptr);
    EXPECT_FALSE(provider->Supports(1));
    auto r = reader(notes);
    EXPECT_FALSE(r->Supports(1));
    EXPECT_EQ(r->NumberOfBars(), 0);
}

TEST_F(BarProvider, AFetchFromRequestToComplete) {
    qt.core.barHistory = {{"ES", fiveMinuteBars(3)}};
    qt.settle();
    auto r = reader(notes);
    r->FetchBars(spec("ES")); // not yet connected: the request goes on Connected
    EXPECT_TRUE(notes->calls.empty());
    r->FireNextBar(); // before the data: waits
    // The call made before the data is remembered and met by the first bar, which is why that bar
    // is already in the list below with no further call.
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<ReqType>OHLC"), 1u);
    EXPECT_EQ(notes->calls,
              (std::vector<std::string>{"2206 Connected to data source", "Ready", "Bar 15:45 10 100 5/2"}));
    notes->calls.clear();
    // One call brings one bar: these two bring the second and third, and the next one, past the
    // end, brings BarDataComplete. NumberOfBars stays 0 throughout.
    r->FireNextBar();
    r->FireNextBar();
    EXPECT_EQ(r->NumberOfBars(), 0);
    r->FireNextBar();
    EXPECT_EQ(notes->calls,
              (std::vector<std::string>{"Bar 15:50 11 101 5/2", "Bar 15:55 12 102 5/2", "BarDataComplete"}));
    EXPECT_EQ(r->BarDataSpecifier().maxNumberOfBars, 3);
    r->ReleaseDataStore();
    EXPECT_TRUE(provider->readers(platform::libraryKey).empty());
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(BarProvider, OnAConnectedProviderReadyComesAtOnceAndUnsupportedUnitsSendNothing) {
    // This reader holds a live connection open for the second one. That is why the second gets
    // Ready inside FetchBars itself, without an event 2206 before it.
    auto keep = reader(std::make_shared<BarNotes>());
    keep->FetchBars(spec("NQ"));
    qt.settle();
    auto r = reader(notes);
    r->FetchBars(spec("ES", 30, velmora::TimePeriodSeconds));
    EXPECT_EQ(notes->calls, std::vector<std::string>{"2204 Bar time unit not supported"});
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<Symbol>ES"), 0u);
    // The refused units left no request in progress, so the same reader may fetch again. A fetch
    // that had begun would make this one fatal, as FatalErrors shows.
    r->FetchBars(spec("ES"));
    EXPECT_EQ(notes->calls.back(), "Ready");
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<Symbol>ES"), 1u);
}

// "es" and "ES" have to meet at one lock, so both readers show the same lock id, and only one
// request is at the program while the first holds it.
TEST_F(BarProvider, ASecondReaderOfTheSymbolWaitsForTheLock) {
    qt.core.barHistory = {{"ES", fiveMinuteBars(3)}};
    // The program keeps its replies back until answerHeld, which leaves the first request open for
    // as long as the test needs.
    qt.core.holdHistory = true;
    auto first = reader(notes);
    first->FetchBars(spec("ES"));
    qt.settle();
    auto otherNotes = std::make_shared<BarNotes>();
    auto second = reader(otherNotes);
    second->FetchBars(spec("es"));
    qt.settle();
    EXPECT_EQ(qt.core.heldHistory.size(), 1u);
    EXPECT_EQ(concrete(second).lockId(platform::libraryKey), concrete(first).lockId(platform::libraryKey));
    qt.core.answerHeld();
    qt.settle();
    for (int i = 0; i < 4; ++i)
        first->FireNextBar(); // the read past the last bar gives the lock up
    EXPECT_EQ(notes->calls.back(), "BarDataComplete");
    qt.settle();
    EXPECT_EQ(qt.core.heldHistory.size(), 1u); // the second one's request, sent only now
    EXPECT_TRUE(common->fatalErrors.empty());
}

// When the first of two readers of a symbol is released: while its request is at the program, or once its
// bars are ready and before they are read.
class ReleasedHolder : public BarProvider, public ::testing::WithParamInterface<bool> {};

// Whichever way the first reader goes, the second must get the lock, send its own request and
// receive its own bars. In the first case the program still owes a reply to a reader that has
// gone, and the lock is checked only after that reply has run out.
TEST_P(ReleasedHolder, HandsTheLockToTheNextReader) {
    const bool afterBarsReady = GetParam();
    qt.core.barHistory = {{"ES", fiveMinuteBars(3)}};
    qt.core.holdHistory = true;
    auto first = reader(notes);
    first->FetchBars(spec("ES"));
    qt.settle();
    auto otherNotes = std::make_shared<BarNotes>();
    auto second = reader(otherNotes);
    second->FetchBars(spec("es"));
    qt.settle();
    ASSERT_EQ(qt.core.heldHistory.size(), 1u);
    // The connection and the lock id are fetched before the release, because the checks after it
    // are made on them.
    auto qtapi = concrete(first).connection(platform::libraryKey);
    const int32_t id = concrete(first).lockId(platform::libraryKey);
    if (afterBarsReady) {
        qt.core.answerHeld();
        qt.settle();
    }
    first->ReleaseDataStore(); // its owner still holds it: the release alone lets the lock go
    if (!afterBarsReady) {
        qt.core.answerHeld(); // the end of the released reader's request
        qt.settle();
    }
    // The lock manager knows its holders as LockConsumer, so the reader is cast across to that
    // interface, sharing the same ownership.
    EXPECT_TRUE(qtapi->lockManager().holdsLock(id, std::dynamic_pointer_cast<LockConsumer>(second)));
    qt.settle();
    ASSERT_EQ(qt.core.heldHistory.size(), 1u); // the second reader's request
    qt.core.answerHeld();
    qt.settle();
    for (int i = 0; i < 4; ++i)
        second->FireNextBar();
    EXPECT_EQ(otherNotes->calls.back(), "BarDataComplete");
    // Exactly three bars means that none of the first reader's reply reached the second. The
    // entries are then checked too: one left in use would be a leak from either request.
    EXPECT_EQ(std::count_if(otherNotes->calls.begin(), otherNotes->calls.end(),
                            [](auto& c) { return c.starts_with("Bar "); }),
              3);
    EXPECT_EQ(std::count_if(qtapi->barEntries().begin(), qtapi->barEntries().end(), [](auto& e) { return e.inUse; }),
              0);
    EXPECT_TRUE(common->fatalErrors.empty());
}

INSTANTIATE_TEST_SUITE_P(BarProvider, ReleasedHolder, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "AfterBarsReady" : "BeforeTheEnd";
                         });

TEST_F(BarProvider, ALogonAgainOnALiveConnectionDoesNotAskForTheBarsTwice) {
    qt.core.barHistory = {{"ES", fiveMinuteBars(3)}};
    qt.core.holdHistory = true;
    auto r = reader(notes);
    r->FetchBars(spec("ES"));
    qt.settle();
    // A description reply makes the client send its logon once more over the same socket. The
    // request is still open at the program, so sending it again would bring the bars twice. The
    // reader hears nothing of it: the list below has one 2206 and one Ready.
    qt.core.sendXml("DE", testsupport::defaultFieldsXml()); // the program has the client log on again
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<LOGIN>"), 2u);
    EXPECT_EQ(qt.core.requestsWith("<ReqType>OHLC"), 1u);
    qt.core.answerHeld();
    qt.settle();
    for (int i = 0; i < 4; ++i)
        r->FireNextBar();
    EXPECT_EQ(notes->calls,
              (std::vector<std::string>{"2206 Connected to data source", "Ready", "Bar 15:45 10 100 5/2",
                                        "Bar 15:50 11 101 5/2", "Bar 15:55 12 102 5/2", "BarDataComplete"}));
    EXPECT_TRUE(common->fatalErrors.empty());
}

// The program has no bars for the symbol here. The waiting FireNextBar is answered by event 2205
// alone, and a consumer must take that as the end, since BarDataComplete does not follow.
TEST_F(BarProvider, NoHistoryGivesNoDataAndNoCompletion) {
    auto r = reader(notes);
    r->FetchBars(spec("ES"));
    r->FireNextBar();
    qt.settle();
    EXPECT_EQ(notes->calls,
              (std::vector<std::string>{"2206 Connected to data source", "Ready", "2205 No data available"}));
}

TEST_F(BarProvider, FatalErrors) {
    auto r = reader(notes);
    r->FetchBars(spec("ES"));
    // A reader takes one request at a time. The second call is fatal and also takes the reader off
    // the provider's list.
    r->FetchBars(spec("ES"));
    ASSERT_EQ(common->fatalErrors.size(), 1u);
    EXPECT_EQ(hex(common->fatalErrors[0].number), "80040403");
    EXPECT_EQ(common->fatalErrors[0].description, "Request already in progress");
    EXPECT_EQ(common->fatalErrors[0].source, "Tickferry.QTHistDataReader::IBarDataReader_FetchBars");
    EXPECT_TRUE(provider->readers(platform::libraryKey).empty());

    auto other = reader(std::make_shared<BarNotes>());
    other->FetchBars(spec("NQ"));
    qt.settle();
    // The test plays the lock manager: it tells the reader to wait for 1034 and then grants 1033.
    // A reader that went on would work under a lock it did not ask for, so the mismatch is fatal.
    concrete(other).waitingForLock(1034);
    concrete(other).lockAcquired(1033);
    ASSERT_EQ(common->fatalErrors.size(), 2u);
    EXPECT_EQ(common->fatalErrors[1].description, "Lock id acquired is 1033: expected 1034");
    EXPECT_EQ(common->fatalErrors[1].source, "Tickferry.QTHistDataReader::LockConsumer_lockAcquired");
}

// The partial history is dropped and the whole is asked for again, so no bar may come from the
// first reply. The FireNextBar made before the loss is still waiting and gets the first bar of the
// second reply; the three later calls bring two bars and the completion. Ready is given once,
// although two requests are sent.
TEST_F(BarProvider, ALostConnectionInMidHistoryFetchesOnceMoreAndDeliversEachBarOnce) {
    qt.core.barHistory = {{"ES", fiveMinuteBars(3)}};
    qt.core.stopAfterFrames = 2;
    auto r = reader(notes);
    r->FetchBars(spec("ES"));
    r->FireNextBar();
    qt.settle();
    qt.drop();
    qt.settle();
    qt.core.stopAfterFrames = 0;
    // Ten seconds on the virtual clock bring the reconnection; no real time passes.
    loop.advance(10000);
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<ReqType>OHLC"), 2u);
    for (int i = 0; i < 3; ++i)
        r->FireNextBar();
    EXPECT_EQ(notes->calls, (std::vector<std::string>{
                                "2206 Connected to data source", "Ready", "2203 Lost connection to QT (reconnecting)",
                                "2206 Connected to data source", "Bar 15:45 10 100 5/2", "Bar 15:50 11 101 5/2",
                                "Bar 15:55 12 102 5/2", "BarDataComplete"}));
    EXPECT_TRUE(common->fatalErrors.empty());
}

// A lost connection leaves the lock with the reader, so that its request can go out again on
// Connected. If the reader is released in between, no reply will come to end the request, so the
// release itself has to free the entry.
TEST_F(BarProvider, AReaderReleasedAfterALossGivesBackItsLock) {
    provider->keepConnection(true);
    qt.core.holdHistory = true;
    auto r = reader(notes);
    r->FetchBars(spec("ES"));
    qt.settle();
    auto& concreteReader = concrete(r);
    const int32_t id = concreteReader.lockId(platform::libraryKey);
    auto qtapi = concreteReader.connection(platform::libraryKey);
    qt.drop();
    qt.settle();
    ASSERT_TRUE(qtapi->lockManager().entry(id).inUse); // kept for the request on Connected
    r->ReleaseDataStore();
    EXPECT_FALSE(qtapi->lockManager().entry(id).inUse);
}

// Once all bars are in, they no longer depend on the connection. One is read before the loss, two
// and the completion after it, and the count of one request shows that reconnecting did not fetch
// them again.
TEST_F(BarProvider, CompleteBarsAreStillServedAfterALoss) {
    qt.core.barHistory = {{"ES", fiveMinuteBars(3)}};
    auto r = reader(notes);
    r->FetchBars(spec("ES"));
    qt.settle();
    r->FireNextBar();
    qt.drop();
    qt.settle();
    loop.advance(10000);
    qt.settle();
    r->FireNextBar();
    r->FireNextBar();
    r->FireNextBar();
    EXPECT_EQ(qt.core.requestsWith("<ReqType>OHLC"), 1u);
    EXPECT_EQ(std::count_if(notes->calls.begin(), notes->calls.end(), [](auto& c) { return c.starts_with("Bar "); }),
              3);
    EXPECT_EQ(notes->calls.back(), "BarDataComplete");
}

} // namespace
} // namespace tickferry::test
