// Historical bars on a fixed "now" (13 April 2007, 16:30): the request and answer bytes, the planning of
// sub-requests, the filing of answers in any pieces, cancellation, refusals and the reader's protocol.
#include "providers/tws/HistDataReader.h"
#include "providers/tws/HistDataServiceProvider.h"
#include "providers/tws/tests/BrokerTestSupport.h"
#include "spinterfaces/IBarDataConsumer.h"
#include "spinterfaces/IBarDataInputServiceConsumer.h"
#include "velmora/UtilityGlobals.h"

namespace brokerlink::test {
namespace {

using testsupport::Fields;

// Plays both consumers of a reader and writes their calls into one list, so the order of bars,
// notices, Ready and Complete can be compared. Progress is left out of it.
class BarConsumer : public korvanesp::IBarDataConsumer, public korvanesp::IBarDataInputServiceConsumer {
public:
    void Bar(const korvanesp::BarData& bar, int32_t length, velmora::TimePeriodUnits unit) override {
        calls.push_back("bar " + platform::FormatDate(bar.timestamp, "yyyymmdd hh:nn") + " " +
                        platform::CStr(bar.closeValue) + " " + std::to_string(length) + "/" +
                        std::to_string(static_cast<int32_t>(unit)));
    }
    void NotifyEvent(int32_t code, const std::string& message, int32_t) override {
        calls.push_back(std::to_string(code) + " " + message);
    }
    void Ready() override { calls.push_back("Ready"); }
    void BarDataComplete() override { calls.push_back("Complete"); }
    void Progress(int32_t, float) override {}
    std::vector<std::string> calls;
};

// Builds the answer as the workstation sends it: four fields of header, then eight for each bar.
// The close also stands for the other prices, and the volume is 120. The first bar's volume is
// therefore field 4 + 5 = 9, which a test overwrites.
Fields answer(int32_t id, const std::vector<std::pair<std::string, std::string>>& bars) {
    Fields f{"17", "2", std::to_string(id), std::to_string(bars.size())};
    for (const auto& [date, close] : bars)
        for (const std::string& v : {date, close, close, close, close, std::string("120"), close, std::string("0")})
            f.push_back(v);
    return f;
}

class Historical : public EngineFixture {
protected:
    Historical() { loop.setNow(platform::DateSerial(2007, 4, 13) + platform::TimeSerial(16, 30, 0)); }
    korvanesp::BarDataSpecifier spec(int32_t length, velmora::TimePeriodUnits unit, int32_t wanted,
                                     platform::Date end = platform::DateSerial(2007, 4, 13) +
                                                          platform::TimeSerial(16, 0, 0)) {
        korvanesp::BarDataSpecifier s;
        auto es = esContract();
        s.contract = es;
        es->SessionStartTime(platform::TimeSerial(9, 30, 0));
        es->SessionEndTime(platform::TimeSerial(16, 0, 0));
        s.barLength = length;
        s.barUnit = unit;
        s.maxNumberOfBars = wanted;
        s.toTime = end;
        return s;
    }
    // Needs a request that has already reached the fake, so the loop must have settled first;
    // back() on an empty list is undefined.
    Fields lastRequest() const { return tws.core.messagesWithId("20").back(); }
    std::shared_ptr<HistDataServiceProvider> provider = createHistDataServiceProvider();
    std::shared_ptr<BarConsumer> bars = std::make_shared<BarConsumer>();
};

// Seven-minute bars are built from one-minute bars, and the specifier is changed in place to say
// so: 100 * 7 = 700 bars, 700 * 60 = 42000 s. At version 16 the request is three fields shorter
// and carries no end time, bar size or duration value.
TEST_F(Historical, GoldenRequestAtTwentyAndSixteenAndTheAnswer) {
    for (int32_t sv : {20, 16}) {
        auto e = connected(sv);
        auto s = spec(7, velmora::TimePeriodMinutes, 100);
        EXPECT_EQ(e->RequestHistoricalData(s, nullptr), 0);
        tws.settle();
        EXPECT_EQ(s.barLength, 1);
        EXPECT_EQ(s.maxNumberOfBars, 700);
        const std::string wire = testsupport::showNul(testsupport::wireBytes(lastRequest()));
        if (sv == 20)
            EXPECT_EQ(wire,
                      "20·3·4259840·ES·FUT·20070615·0···GLOBEX··USD·ESM7·20070413 16:00:00·5·42000 S·0·TRADES·1·0·");
        else
            EXPECT_TRUE(wire.ends_with("·ESM7··0·TRADES·0·")) << wire;
        e->disconnect("done");
        EngineRegistry::reset();
    }
}

// Each case gives the bars wanted and the smaller bars they are built from. Ten bars of 10 minutes
// become 20 of 5, and 20 * 300 s is "6000 S". 1500 minutes are 90000 s, more than the 86400 of a
// day, and are asked for in days. The end counts too: 300 daily bars ask for "1 Y" when they end
// today, but for "60 D" when they end two days back.
TEST_F(Historical, PlanningOnAFixedNow) {
    struct Case {
        int32_t length;
        velmora::TimePeriodUnits unit;
        int32_t bars;
        double endBack; // days before 16:00 today
        int32_t newLength, newBars;
        std::string size, duration;
    };
    using velmora::TimePeriodUnits;
    const std::vector<Case> cases{
        {10, velmora::TimePeriodMinutes, 10, 0, 5, 20, "7", "6000 S"},
        {20, velmora::TimePeriodMinutes, 10, 0, 5, 40, "7", "12000 S"},
        {60, velmora::TimePeriodMinutes, 10, 0, 30, 20, "9", "36000 S"},
        {4, velmora::TimePeriodMinutes, 10, 0, 2, 20, "6", "2400 S"},
        {2, velmora::TimePeriodSeconds, 10, 0, 1, 20, "1", "20 S"},
        {1, velmora::TimePeriodDays, 300, 2, 1, 300, "11", "60 D"},
        {1, velmora::TimePeriodDays, 300, 0, 1, 300, "11", "1 Y"},
        {1, velmora::TimePeriodDays, 100, 0, 1, 100, "11", "20 W"},
        {2, velmora::TimePeriodYears, 1, 0, 1, 24, "11", "12 M"},
        {1, velmora::TimePeriodMinutes, 1500, 0, 1, 1500, "5", "4 D"},
        {1000, velmora::TimePeriodVolume, 10, 0, 1000, 10, "3", "30000 S"},
    };
    auto e = connected(20);
    for (const auto& c : cases) {
        auto s = spec(c.length, c.unit, c.bars,
                      platform::DateSerial(2007, 4, 13) + platform::TimeSerial(16, 0, 0) - c.endBack);
        const int32_t handle = e->RequestHistoricalData(s, nullptr);
        tws.settle();
        ASSERT_GE(handle, 0);
        EXPECT_EQ(s.barLength, c.newLength) << c.length;
        EXPECT_EQ(s.maxNumberOfBars, c.newBars) << c.length;
        EXPECT_EQ(lastRequest()[14], c.size) << c.length << "/" << c.unit;
        EXPECT_EQ(lastRequest()[15], c.duration) << c.length << "/" << c.unit;
    }
    // No request was answered, so each case still holds its own entry and the volume case, the
    // eleventh, is entry 10. Its unit was not converted.
    EXPECT_EQ(e->historicalRequest(10).barSpec.barUnit, velmora::TimePeriodVolume);
}

// Ids are 4259840 plus the entry, and at most 50 requests are out at a time, so 52 leave two
// queued. The answer brings one bar of ten, so entry 0 needs another sub-request, which joins the
// queue behind the others. The 51st goes out as 4259840 + 50 = 4259890.
TEST_F(Historical, IdsTableGrowthPacingAndReuse) {
    auto e = connected(24);
    for (int i = 0; i < 52; ++i) {
        auto s = spec(1, velmora::TimePeriodMinutes, 10);
        ASSERT_EQ(e->RequestHistoricalData(s, nullptr), i);
    }
    tws.settle();
    EXPECT_EQ(e->historicalTableSize(), 61);
    EXPECT_EQ(e->pendingHistoricalRequests(), 50);
    EXPECT_EQ(e->queuedHistoricalRequests(), 2);
    // The 51st waits; an answer lets it go.
    deliver({answer(4259840, {{"20070413  15:59:00", "1500"}})});
    tws.settle();
    EXPECT_EQ(e->queuedHistoricalRequests(), 2); // the 51st went, entry 0's next waits
    EXPECT_EQ(tws.core.messagesWithId("20").back()[2], "4259890");
    // A queued cancel frees at once; a sent one sends the cancel and blocks the entry for 60 s.
    e->CancelHistoricalData(51);
    EXPECT_FALSE(e->historicalRequest(51).inUse);
    EXPECT_FALSE(e->historicalRequest(51).cancelled);
    e->CancelHistoricalData(1);
    tws.settle();
    EXPECT_EQ(tws.core.messagesWithId("25").back(), (Fields{"25", "1", "4259841"}));
    EXPECT_EQ(testsupport::showNul(testsupport::wireBytes(tws.core.messagesWithId("25").back())), "25·1·4259841·");
    auto s = spec(1, velmora::TimePeriodMinutes, 10);
    // Entry 51 is taken although 1 is lower, because 1 is still blocked by its cancel.
    EXPECT_EQ(e->RequestHistoricalData(s, nullptr), 51);
    // Dates count in days, so 61 s are 61 / 86400. With the 60 s over, entry 1 can be taken again.
    loop.setNow(velmora::getTimestamp() + 61.0 / 86400);
    auto t = spec(1, velmora::TimePeriodMinutes, 10);
    EXPECT_EQ(e->RequestHistoricalData(t, nullptr), 1);
}

TEST_F(Historical, AnswersOneByteAtATimeOlderFirstEqualTimesKeptAndTheSessionFilter) {
    auto e = connected(20);
    auto s = spec(1, velmora::TimePeriodMinutes, 4);
    const int32_t h = e->RequestHistoricalData(s, nullptr);
    tws.settle();
    // 3 of 4 bars: the second sub-request asks for 1 bar ending at the bar before the earliest.
    const std::string bytes = testsupport::wireBytes(
        answer(4259840, {{"20070413  15:57:00", "3"}, {"20070413  15:58:00", "4"}, {"20070413  03:00:00", "0"}}));
    // Each byte has its own turn of the loop, so the answer is found unfinished again and again
    // and must not be filed until it is whole, nor any bar filed twice.
    for (char c : bytes) {
        tws.peer().send(std::string(1, c));
        loop.doEvents();
    }
    tws.settle();
    // The second sub-request of an entry adds 256 to its id: 4259840 + 256. The 03:00 bar counts
    // towards the three received, leaving one bar or 60 s, but the end is set from 15:57, the
    // earliest bar inside the session.
    EXPECT_EQ(lastRequest()[2], "4260096");
    EXPECT_EQ(lastRequest()[13], "20070413 15:56:00");
    EXPECT_EQ(lastRequest()[15], "60 S");
    deliver({answer(4260096, {{"20070413  15:56:00", "1"}, {"20070413  15:57:00", "2"}})});
    ASSERT_TRUE(e->historicalRequest(h).dataComplete);
    std::vector<double> closes;
    korvanesp::BarData bar;
    int32_t length = 0;
    velmora::TimePeriodUnits unit{};
    while (e->ReadHistoricalBar(h, bar, length, unit))
        closes.push_back(bar.closeValue);
    EXPECT_EQ(closes, (std::vector<double>{1, 3, 2, 4})); // 03:00 dropped; the later 15:57 second
    EXPECT_FALSE(e->historicalRequest(h).inUse);
}

TEST_F(Historical, VolumeCountsAndRefusals) {
    auto e = connected(20);
    auto s = spec(1000, velmora::TimePeriodVolume, 10);
    const int32_t h = e->RequestHistoricalData(s, nullptr);
    tws.settle();
    Fields a = answer(4259840, {{"20070413  15:59:45", "1"}});
    // Field 9 is the volume of the only bar. Ten bars of 1000 need 10000; 4500 of it has come, and
    // the remaining 5500 take six more bars.
    a[9] = "4500";
    deliver({a});
    EXPECT_EQ(e->historicalRequest(h).barSpec.maxNumberOfBars, 6);
    // 162 after an answer with bars completes with them.
    deliver({{"4", "2", "4260096", "162", "Historical Market Data Service error message:HMDS query returned no data"}});
    EXPECT_TRUE(e->historicalRequest(h).dataComplete);
    EXPECT_EQ(e->pendingHistoricalRequests(), 0);
    // An empty answer while bars are wanted ends the history instead of asking the same again.
    auto t = spec(1, velmora::TimePeriodMinutes, 5);
    const int32_t h2 = e->RequestHistoricalData(t, nullptr);
    tws.settle();
    deliver({answer(4259840 + h2, {})});
    EXPECT_TRUE(e->historicalRequest(h2).dataComplete);
    EXPECT_EQ(e->pendingHistoricalRequests(), 0);
}

// Follows one reader through a refused unit, connecting, delivery and a second fetch made too
// early. FetchBars() returns before there is a connection; the notice with the server and then
// Ready come once the loop has run.
TEST_F(Historical, ReaderProtocol) {
    provider->Link(common, 6);
    provider->clientID(5);
    auto reader = provider->CreateBarDataReader(bars, bars);
    auto s = spec(1, velmora::TimePeriodMinutes, 2);
    s.barUnit = static_cast<velmora::TimePeriodUnits>(7);
    reader->FetchBars(s);
    EXPECT_EQ(bars->calls, std::vector<std::string>{"2204 Bar time unit not supported"});
    bars->calls.clear();
    reader->FetchBars(spec(1, velmora::TimePeriodMinutes, 2));
    EXPECT_TRUE(bars->calls.empty());
    tws.settle();
    EXPECT_EQ(bars->calls,
              (std::vector<std::string>{"2206 Connected to server=127.0.0.1; port=7496; client Id=5", "Ready"}));
    bars->calls.clear();
    // Asking three times before there is data counts once: the answer brings one bar, and the
    // second waits for the next call. The call after the last bar gives Complete.
    reader->FireNextBar();
    reader->FireNextBar();
    reader->FireNextBar();
    deliver({answer(4259840, {{"20070413  15:58:00", "1"}, {"20070413  15:59:00", "2"}})});
    EXPECT_EQ(bars->calls, std::vector<std::string>{"bar 20070413 15:58 1 1/2"});
    reader->FireNextBar();
    reader->FireNextBar();
    EXPECT_EQ(bars->calls.back(), "Complete");
    reader->FetchBars(spec(1, velmora::TimePeriodMinutes, 2));
    // The fetch before it is still running, so this one is a fatal error, after which the provider
    // no longer holds the reader.
    reader->FetchBars(spec(1, velmora::TimePeriodMinutes, 2));
    ASSERT_EQ(common->fatal.size(), 1u);
    EXPECT_EQ(common->fatal[0], "-2147220477 BrokerlinkSP.HistDataReader::IBarDataReader_FetchBars Request already in "
                                "progress 6");
    EXPECT_TRUE(provider->readers(platform::libraryKey).empty());
}

// The three requests are the first one, its follow-up for the missing two bars, and the repeat
// after the reconnect. The repeat starts from the original end of 16:00, so 15:59 is sent a second
// time, yet the reader must hand out three bars and not four.
TEST_F(Historical, ALostConnectionAsksOnceAgainAndEachBarComesOnce) {
    provider->Link(common, 6);
    provider->clientID(5);
    auto reader = provider->CreateBarDataReader(bars, bars);
    reader->FetchBars(spec(1, velmora::TimePeriodMinutes, 3));
    tws.settle();
    deliver({answer(4259840, {{"20070413  15:59:00", "3"}})});
    tws.drop();
    tws.settle();
    loop.advance(10'000);
    tws.settle();
    EXPECT_EQ(tws.core.messagesWithId("20").size(), 3u);
    EXPECT_EQ(lastRequest()[13], "20070413 16:00:00");
    deliver({answer(4259840, {{"20070413  15:58:00", "2"}, {"20070413  15:59:00", "3"}})});
    deliver({answer(4260096, {{"20070413  15:57:00", "1"}})});
    // Three calls for the bars and a fourth for Complete.
    for (int i = 0; i < 4; ++i)
        reader->FireNextBar();
    int count = 0;
    for (const auto& c : bars->calls)
        count += c.starts_with("bar ") ? 1 : 0;
    EXPECT_EQ(count, 3) << ::testing::PrintToString(bars->calls);
    EXPECT_EQ(bars->calls.back(), "Complete");
}

} // namespace
} // namespace brokerlink::test

namespace brokerlink::test {
namespace {

TEST_F(Historical, ADailyBarIsNeverDroppedByTheSessionFilter) {
    auto e = connected(20);
    auto s = spec(1, velmora::TimePeriodDays, 1);
    const int32_t h = e->RequestHistoricalData(s, nullptr);
    tws.settle();
    // The day is stamped at the contract's session start; moved to 03:00 it lies outside the 09:30-16:00
    // session the request was planned on, and is still kept.
    s.contract->SessionStartTime(platform::TimeSerial(3, 0, 0));
    deliver({answer(4259840, {{"20070412", "1500"}})});
    ASSERT_TRUE(e->historicalRequest(h).dataComplete);
    korvanesp::BarData bar;
    int32_t length = 0;
    velmora::TimePeriodUnits unit{};
    ASSERT_TRUE(e->ReadHistoricalBar(h, bar, length, unit));
    EXPECT_EQ(bar.timestamp, platform::DateSerial(2007, 4, 12) + platform::TimeSerial(3, 0, 0));
    EXPECT_FALSE(e->ReadHistoricalBar(h, bar, length, unit));
}

TEST_F(Historical, AClampLimitOfZeroOrLessEndsTheHistoryWithTheBarsStored) {
    // A year back from now is 13 April 2006 16:30; the first answer moves the end to the day before its
    // earliest bar, which leaves 0 days (the 14th) or fewer (the 11th) before the year's edge.
    for (const char* earliest : {"20060414", "20060411"}) {
        auto e = connected(20);
        auto s =
            spec(1, velmora::TimePeriodDays, 10, platform::DateSerial(2006, 4, 16) + platform::TimeSerial(16, 0, 0));
        const int32_t h = e->RequestHistoricalData(s, nullptr);
        tws.settle();
        ASSERT_GE(h, 0);
        // Ten days are wanted, but from the edge of the year, 13 April 16:30, to the end on 16
        // April 16:00 there are just under three.
        EXPECT_EQ(lastRequest()[15], "3 D");
        deliver({answer(4259840, {{earliest, "1"}, {"20060416", "2"}})});
        EXPECT_TRUE(e->historicalRequest(h).dataComplete) << earliest;
        EXPECT_EQ(tws.core.messagesWithId("20").size(), 1u) << earliest;
        EXPECT_EQ(e->pendingHistoricalRequests(), 0);
        int32_t count = 0;
        korvanesp::BarData bar;
        int32_t length = 0;
        velmora::TimePeriodUnits unit{};
        while (e->ReadHistoricalBar(h, bar, length, unit))
            ++count;
        // Both bars of the answer can be read although ten were wanted, and no second request was
        // sent.
        EXPECT_EQ(count, 2) << earliest;
        e->disconnect("done");
        EngineRegistry::reset();
    }
}

// The entry is the low part of the id and each further sub-request adds 256, so more than 256
// entries would make ids of different entries collide. A full table is answered with -1 and is not
// a fatal error.
TEST_F(Historical, AtMost256EntriesInUseThenMinusOne) {
    auto e = connected(24);
    for (int32_t i = 0; i < 256; ++i) {
        auto s = spec(1, velmora::TimePeriodMinutes, 10);
        ASSERT_EQ(e->RequestHistoricalData(s, nullptr), i);
    }
    EXPECT_EQ(e->historicalTableSize(), 256);
    auto s = spec(1, velmora::TimePeriodMinutes, 10);
    EXPECT_EQ(e->RequestHistoricalData(s, nullptr), -1);
    EXPECT_EQ(e->historicalTableSize(), 256);
    EXPECT_TRUE(common->fatal.empty());
    // A freed entry is taken again.
    e->CancelHistoricalData(255);
    auto t = spec(1, velmora::TimePeriodMinutes, 10);
    EXPECT_EQ(e->RequestHistoricalData(t, nullptr), 255);
}

// The same 162 that completes a history with bars is passed on as 2205 when none has been stored,
// with neither Complete nor another request after it. The notices of connecting are cleared first
// so that the list holds this one call.
TEST_F(Historical, NoDataForAFirstSubRequestGivesTheReader2205) {
    provider->Link(common, 6);
    provider->clientID(5);
    auto reader = provider->CreateBarDataReader(bars, bars);
    reader->FetchBars(spec(1, velmora::TimePeriodMinutes, 2));
    tws.settle();
    bars->calls.clear();
    deliver({{"4", "2", "4259840", "162", "Historical Market Data Service error message:HMDS query returned no data"}});
    EXPECT_EQ(bars->calls, std::vector<std::string>{
                               "2205 Historical Market Data Service error message:HMDS query returned no data"});
    EXPECT_EQ(tws.core.messagesWithId("20").size(), 1u);
}

} // namespace
} // namespace brokerlink::test
