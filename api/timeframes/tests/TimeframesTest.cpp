/*
 * Tests a ticker's timeframes from request to release against a fake bar provider and a manually
 * advanced loop: keys and refusals, loading of history, the join with live ticks, saving, and the
 * ticker's stop. Provider, store and event handlers write to one shared log, so a test can check
 * the order of calls across all of them. History and its announcements need the loop to be
 * advanced, whereas pushed ticks reach the bars within the call. Bars are read relative to the
 * newest, which is 0, with -1 the one before it.
 */
#include "api/timeframes/Timeframes.h"
#include "api/ticker/tests/TickerFixture.h"
#include "api/timeframes/Timeframe.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/EventCodes.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bar.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyValueListener.h"
#include "testing/ErrorAssertions.h"
#include "testing/LogCapture.h"
#include "testing/fakes/FakeBarDataProvider.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace tickertest;
using korvanesp::BarData;
using velmora::TimePeriodMinutes;

// Times are counted in days, so a minute is 1/1440 and, further down, a second is 1/86400.
constexpr double Minute = 1.0 / 1440;

// The values one study publishes under one name, in order.
struct ValueRecorder : indicore::StudyValueListener {
    // Keeps a value for each notification without its bar number, so several values from one bar
    // stand side by side in the list.
    void notify(indicore::StudyValueEvent& ev) override { values.push_back(platform::CDbl(ev.value)); }
    std::vector<double> values;
};

// The provider is made for each test but stays unregistered until addBars is called, so that a
// test can also run without one. The study library is registered here because a timeframe takes
// its bar study from a registered library.
class TimeframeTest : public TickerTest {
protected:
    TimeframeTest() {
        indicore::AddStudyLibrary(indicata::createStudyLib());
        bars = std::make_shared<testsupport::FakeBarDataProvider>("bars", log);
    }
    void addBars() { root->ServiceProviders()->add(bars); }
    // Takes the time in days and the prices in the order open, high, low, close.
    static BarData bar(double t, double o, double h, double l, double c, int32_t volume, int32_t ticks = 4) {
        BarData b;
        b.timestamp = platform::Date(t);
        b.openValue = o;
        b.highValue = h;
        b.lowValue = l;
        b.closeValue = c;
        b.volume = volume;
        b.tickVolume = ticks;
        return b;
    }
    // Records the timeframe's states, notifications and BarsLoaded into the log.
    void watch(Timeframe& tf) {
        connections.push_back(tf.stateChange.connect(
            [this](const velmora::StateChangeEvent& ev) { log->push_back("state " + std::to_string(ev.State)); }));
        connections.push_back(tf.BarsLoaded.connect([this] { log->push_back("BarsLoaded"); }));
        connections.push_back(tf.Notification.connect([this](const NotificationEvent& ev) {
            log->push_back("N " + std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
        }));
    }
    // Picks the log entries that begin with the prefix, in their order. Searching backwards from
    // position 0 can match only at the start of the text, so a prefix found further in does not
    // count.
    std::vector<std::string> only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& s : *log)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
    std::shared_ptr<testsupport::FakeBarDataProvider> bars;
    std::vector<platform::Connection> connections;
};

// The second request differs from the first only in its key and in excluding the current bar.
// Neither is compared, so it gets the same object, the key "other" is never entered, and a single
// addition is announced.
TEST_F(TimeframeTest, SameArgumentsGiveTheSameTimeframeUnderTheGeneratedKey) {
    auto t = running();
    auto tfs = t->Timeframes();
    int notices = 0;
    auto c = tfs->CollectionChanged.connect([&](const velmora::CollectionChangeEvent& ev) {
        if (ev.changeType == velmora::CollectionItemAdded) ++notices;
    });
    auto tf = tfs->add(5, TimePeriodMinutes, "", 500, false, false, 60);
    EXPECT_EQ(tf->key(), "5Minutes(500)S60");
    EXPECT_EQ(tfs->add(5, TimePeriodMinutes, "other", 500, false, true, 60), tf);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(tfs->item("5Minutes(500)S60"), tf);
    // Keys that differ only in upper and lower case are different keys.
    EXPECT_EQ(tfs->item("5minutes(500)s60"), nullptr);
    auto h = tfs->addHistorical(1, velmora::TimePeriodHours, "", 0, platform::Date(t0 - 1), platform::Date(t0), true, 0,
                                true);
    EXPECT_EQ(h->key(), "1Hours(0,20251231120000,20260101120000)IW");
    EXPECT_TRUE(h->isHistorical());
    tfs->remove(tf->key());
    // Two places were given out and one has been cleared; Count goes by places, so it stays at 2.
    EXPECT_EQ(tfs->Count(), 2);
    EXPECT_EQ(tfs->item("5Minutes(500)S60"), nullptr);
}

// A refusal must come before anything is entered, which the count of 0 after all of them confirms.
TEST_F(TimeframeTest, RefusesUnitsAndShortSaveIntervals) {
    auto t = running();
    auto tfs = t->Timeframes();
    // Numbers that have no case in the list of supported units; both ways of adding must refuse
    // them.
    for (int32_t unit : {7, 10, 0, 12}) {
        const auto u = static_cast<velmora::TimePeriodUnits>(unit);
        testsupport::expectError([&] { tfs->add(1, u, "", 0); }, platform::errors::InvalidArgument,
                                 "Korvane25.Timeframes:add", "Time period units not supported");
        testsupport::expectError([&] { tfs->addHistorical(1, u, "", 0); }, platform::errors::InvalidArgument,
                                 "Korvane25.Timeframes:addHistorical", "Time period units not supported");
    }
    testsupport::expectError([&] { tfs->add(1, TimePeriodMinutes, "", 0, false, false, 3); },
                             platform::errors::InvalidArgument, "Korvane25.Timeframes::add",
                             "Save interval cannot be less than 5 seconds");
    // The from time is one second later than the to time, the smallest step that a key can show.
    testsupport::expectError(
        [&] { tfs->addHistorical(1, TimePeriodMinutes, "", 0, platform::Date(t0 + 1.0 / 86400), platform::Date(t0)); },
        platform::errors::InvalidArgument, "Korvane25.Timeframes:addHistorical",
        "fromTime must be earlier than toTime");
    EXPECT_EQ(tfs->Count(), 0);
    // Equal times are accepted, and so is a save interval of 3, as only add sets a lower limit.
    // This timeframe takes the first place in the table.
    EXPECT_NE(tfs->addHistorical(1, TimePeriodMinutes, "", 0, platform::Date(t0), platform::Date(t0), false, 3),
              nullptr);
    // Eleven more timeframes make twelve. The table starts with 11 places, so the last one forces
    // a single growth by 10, to 21.
    for (int i = 2; i <= 12; ++i)
        tfs->add(i, TimePeriodMinutes, "", 0);
    EXPECT_EQ(tfs->Count(), 12);
    EXPECT_EQ(tfs->tableSize(platform::libraryKey), 21u);
}

// Having no provider is reported but does not hold the load up: the timeframe still goes through
// Loading and Loaded and raises BarsLoaded, so whoever waits for that event is not left waiting.
TEST_F(TimeframeTest, WithoutABarProviderLoadingEndsAtOnceAndSaysSo) {
    auto t = running();
    auto tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 100);
    watch(*tf);
    // The load is run by the loop, so nothing has been announced when add returns, which gives
    // watch time to connect.
    EXPECT_FALSE(tf->historicDataLoaded());
    loop.advance(2);
    EXPECT_EQ(only("state").size() + only("N").size() + only("BarsLoaded").size(), 4u);
    EXPECT_EQ(*log, (CallLog{"state 1", "N 910 Can't create historic data reader", "state 2", "BarsLoaded"}));
    EXPECT_TRUE(tf->historicDataLoaded());
}

// The three bars cover the shapes that matter for the order of ticks: one that closes above its
// open, one that closes below it, and one with a single price throughout.
TEST_F(TimeframeTest, HistoryIsFedAsTicksInBarOrderWithCumulativeVolume) {
    addBars();
    bars->bars = {bar(t0 - 3 * Minute, 10, 12, 9, 11, 100), bar(t0 - 2 * Minute, 10, 12, 9, 9.5, 50),
                  bar(t0 - 1 * Minute, 11, 11, 11, 11, 30)};
    auto t = running();
    auto tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 3);
    watch(*tf);
    auto closes = std::make_shared<ValueRecorder>();
    auto study = tf->tradeBarsStudy();
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study, std::dynamic_pointer_cast<indicore::Study>(tf->tradeStudy())) << "one study, two views";
    study->addStudyValueListener(closes, "Close", 0);
    loop.advance(10);
    // The rising bar is fed as open, low, high, close (10, 9, 12, 11), the falling one as open,
    // high, low, close (10, 12, 9, 9.5). The flat bar shows a single close of 11.
    EXPECT_EQ(closes->values, (std::vector<double>{10, 9, 12, 11, 10, 12, 9, 9.5, 11}));
    EXPECT_EQ(tf->tradeBars()->count(), 3);
    // The volumes must come back bar by bar as the provider gave them. As a running total they are
    // 100, 150 and 180, so a value of 150 or 180 here would mean that the total had been taken for
    // a bar's own volume.
    EXPECT_EQ(platform::CLng(study->getStudyValue("Volume", -2).value), 100);
    EXPECT_EQ(platform::CLng(study->getStudyValue("Volume", -1).value), 50);
    EXPECT_EQ(platform::CLng(study->getStudyValue("Volume", 0).value), 30);
    EXPECT_EQ(only("state"), (std::vector<std::string>{"state 1", "state 2"}));
    // On this path nothing is logged after BarsLoaded, unlike a load ended by a reader event,
    // where the release of the reader follows it.
    EXPECT_EQ(log->back(), "BarsLoaded");
    EXPECT_TRUE(tf->historicDataLoaded());
}

TEST_F(TimeframeTest, BarsDeliveredAheadOfTheirFeedingWaitInOrder) {
    addBars();
    // Stops the fake from answering within the fetch, so the test itself decides when bars arrive.
    bars->readyInsideFetch = false;
    bars->bars = {bar(t0 - 3 * Minute, 10, 12, 9, 11, 100), bar(t0 - 2 * Minute, 11, 13, 10, 12, 50)};
    auto t = running();
    auto tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 2);
    loop.advance(2);
    auto& reader = *bars->readers.back();
    // Both bars arrive before the loop runs again, so neither has been fed when the second comes.
    // If it replaced the first, one bar would be left instead of two, and the high of 12 would be
    // missing.
    reader.deliverBar();
    reader.deliverBar();
    loop.advance(5);
    EXPECT_EQ(tf->tradeBars()->count(), 2);
    EXPECT_EQ(tf->tradeBars()->highValue(-1), 12);
    EXPECT_EQ(tf->tradeBars()->highValue(0), 13);
    EXPECT_TRUE(tf->historicDataLoaded());
}

TEST_F(TimeframeTest, HistoryJoinsTheLiveBarWithoutLosingOrDoublingOne) {
    addBars();
    // The provider's last bar is the one in progress at the live ticks' time.
    bars->bars = {bar(t0 - 2 * Minute, 10, 12, 9, 11, 100), bar(t0 - 1 * Minute, 11, 12, 10, 11, 50),
                  bar(t0, 11, 11.5, 10.5, 11, 20)};
    auto t = running();
    auto tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 3);
    loop.advance(10);
    ASSERT_TRUE(tf->historicDataLoaded());
    ASSERT_EQ(tf->tradeBars()->count(), 3);
    // Ten seconds into the minute of the last historical bar, so the trade must extend that bar.
    // The high rises from 11.5 to 12.5, while the low of 10.5 shows that the historical part was
    // kept; a bar begun anew would have a low of 12.5.
    reader().pushTrade(platform::Date(t0 + 10.0 / 86400), 12.5, 1);
    EXPECT_EQ(tf->tradeBars()->count(), 3);
    EXPECT_EQ(tf->tradeBars()->highValue(0), 12.5);
    EXPECT_EQ(tf->tradeBars()->lowValue(0), 10.5);
    // The first trade of the next minute opens the fourth bar, so the join leaves later bars to
    // form as usual.
    reader().pushTrade(platform::Date(t0 + Minute), 12, 1);
    EXPECT_EQ(tf->tradeBars()->count(), 4);
}

// A one-minute timeframe with no history, a save interval of 5 seconds, and bid and ask bars
// written as well. The store writer exists as soon as add returns but is not yet ready; each test
// decides when it becomes so. Loading is finished and the log emptied before the test begins.
class SavingTest : public TimeframeTest {
protected:
    void SetUp() override {
        addBars();
        ticker = running();
        tf = ticker->Timeframes()->add(1, TimePeriodMinutes, "", 0, false, false, 5, true);
        watch(*tf);
        ASSERT_EQ(bars->writers.size(), 1u);
        writer = bars->writers.back();
        loop.advance(2);
        log->clear();
    }
    // One moment of the market: bid and ask lie 0.25 either side of the trade price, and the
    // volume is the running total rather than the size of the trade. The order of the pushes fixes
    // the order in which the kinds complete their bars.
    void ticks(double t, double price, int32_t cumulativeVolume) {
        reader().pushBid(platform::Date(t), price - 0.25, 1);
        reader().pushAsk(platform::Date(t), price + 0.25, 1);
        reader().pushTrade(platform::Date(t), price, 1);
        reader().pushVolume(platform::Date(t), cumulativeVolume);
    }
    std::shared_ptr<Ticker> ticker;
    std::shared_ptr<Timeframe> tf;
    std::shared_ptr<testsupport::FakeBarDataWriter> writer;
};

TEST_F(SavingTest, CompletedBarsOfEveryKindReachTheStoreWithTheirOwnVolume) {
    writer->setReady(true);
    ticks(t0, 100, 1000);
    ticks(t0 + 10.0 / 86400, 101, 1100);
    // The first ticks of the next minute complete the three bars of the first. The first number
    // logged with each write is the kind: bid 1, ask 2, trade 0.
    ticks(t0 + Minute, 102, 1300);
    // Each kind's new bar writes its completed one, in the order the ticks arrive: bid, ask, trade.
    EXPECT_EQ(only("WriteBar"), (std::vector<std::string>{"WriteBar 1 1 2", "WriteBar 2 1 2", "WriteBar 0 1 2"}));
    std::vector<double> highs;
    for (const auto& b : writer->written)
        highs.push_back(b.highValue);
    // The highest trade of the first minute was 101, so the bid bar peaks at 100.75 and the ask
    // bar at 101.25. The 102 belongs to the next bar and must not appear.
    EXPECT_EQ(highs, (std::vector<double>{100.75, 101.25, 101}));
    const auto study = std::dynamic_pointer_cast<indicore::Study>(tf->tradeStudy());
    // The third write is the trade bar, whose volume must equal what the study reports for the
    // completed bar. The bid bar carries no volume.
    EXPECT_EQ(writer->written[2].volume, platform::CLng(study->getStudyValue("Volume", -1).value));
    EXPECT_NE(writer->written[2].volume, 0);
    EXPECT_EQ(writer->written[0].volume, 0);
    // The periodic save writes the bar in progress with its own volume, not the previous bar's.
    ticks(t0 + Minute + 1.0 / 86400, 103, 1350);
    writer->written.clear();
    // Covers one save interval of 5 seconds. The periodic save writes the trade bar first, hence
    // index 0.
    loop.advance(5000);
    ASSERT_FALSE(writer->written.empty());
    EXPECT_EQ(writer->written[0].highValue, 103);
    EXPECT_EQ(writer->written[0].volume, platform::CLng(study->getStudyValue("Volume", 0).value));
}

// Six bars are completed before the store is ready, two of each kind, and the periodic save adds
// those in progress. Becoming ready must bring them out in the order in which they were queued.
TEST_F(SavingTest, BarsQueuedBeforeReadyAreWrittenInOrderAsTheyStandThen) {
    ticks(t0, 100, 1000);
    ticks(t0 + Minute, 101, 1100);
    ticks(t0 + 2 * Minute, 102, 1200);
    ticks(t0 + 2 * Minute + 1.0 / 86400, 104, 1250); // the queued bar in progress grows later
    loop.advance(5000);
    EXPECT_TRUE(writer->written.empty());
    writer->setReady(true);
    ASSERT_GE(writer->written.size(), 7u);
    std::vector<double> tradeHighs;
    // The completed bars lie as bid, ask, trade, bid, ask, trade, so the trade bars are at 2 and
    // 5. The bar at 6 opened at 102 and had reached 104 by the time it was written.
    for (size_t i = 2; i < 6; i += 3)
        tradeHighs.push_back(writer->written[i].highValue);
    tradeHighs.push_back(writer->written[6].highValue); // the periodic save's trade bar, as it stands now
    EXPECT_EQ(tradeHighs, (std::vector<double>{100, 101, 104}));
    EXPECT_EQ(only("writer").size(), 0u);
    // A store may stop being ready again. The bars of the third minute, completed meanwhile, must
    // wait as the earlier ones did, and the next ready brings out exactly one of each kind.
    writer->setReady(false);
    writer->written.clear();
    ticks(t0 + 2 * Minute + 2.0 / 86400, 105, 1280);
    ticks(t0 + 3 * Minute, 106, 1300);
    EXPECT_TRUE(writer->written.empty());
    writer->setReady(true);
    EXPECT_EQ(writer->written.size(), 3u);
}

TEST_F(SavingTest, ReleaseKeepsTheStoreWriterFor60Milliseconds) {
    writer->setReady(true);
    ticks(t0, 100, 1000);
    // The reference count shows indirectly whether the timeframe's side still holds the writer:
    // one reference fewer means it has let go.
    const long held = writer.use_count();
    ticker->Timeframes()->remove(tf->key());
    EXPECT_EQ(only("WriteBar").size(), 3u); // the flush at the end
    EXPECT_EQ(log->back(), "ReleaseDataStore");
    // The store is told of its release at once, but the writer object itself lives on for 60 ms;
    // 59 ms and then 1 ms more pin down both sides of that limit.
    loop.advance(59);
    EXPECT_EQ(writer.use_count(), held);
    loop.advance(1);
    EXPECT_EQ(writer.use_count(), held - 1);
}

// The second set of ticks completes three bars, and the removal queues the three in progress,
// which makes the six reported lost. The store is not released while they wait.
TEST_F(SavingTest, BarsStillQueuedAtReleaseWaitForReadyOrAreReportedLost) {
    ticks(t0, 100, 1000);
    ticks(t0 + Minute, 101, 1100);
    testsupport::LogCapture capture;
    auto keep = writer;
    ticker->Timeframes()->remove(tf->key());
    EXPECT_TRUE(only("ReleaseDataStore").empty());
    loop.advance(60);
    EXPECT_FALSE(capture.contains("not written")); // a store that is slow to open has a minute, not 60 ms
    EXPECT_TRUE(only("ReleaseDataStore").empty());
    // Together with the 60 ms already passed this makes 60 000 ms, the whole minute allowed. Only
    // then is the loss logged and the store released.
    loop.advance(59'940);
    EXPECT_TRUE(writer->written.empty());
    EXPECT_TRUE(capture.contains("6 bar(s) not written"));
    EXPECT_EQ(only("ReleaseDataStore").size(), 1u);
}

TEST_F(SavingTest, AStoreReadyWithinTheGraceGetsTheQueuedBarsBeforeItsRelease) {
    ticks(t0, 100, 1000);
    ticks(t0 + Minute, 101, 1100);
    testsupport::LogCapture capture;
    ticker->Timeframes()->remove(tf->key());
    loop.advance(30'000);
    // Ready after half of the minute: the six bars go in and the release follows within the same
    // call, without another turn of the loop.
    writer->setReady(true);
    EXPECT_EQ(writer->written.size(), 6u);
    EXPECT_EQ(only("ReleaseDataStore").size(), 1u);
    EXPECT_EQ(log->back(), "ReleaseDataStore");
    // Passes the end of the minute, when neither a report of lost bars nor a second release may
    // follow.
    loop.advance(30'000);
    EXPECT_FALSE(capture.contains("not written"));
    EXPECT_EQ(only("ReleaseDataStore").size(), 1u);
}

// Once the bars that waited are in, the writer is let go of as it would have been had none waited:
// 60 ms later, not at the end of the minute they had.
TEST_F(SavingTest, AWriterWhoseQueuedBarsWentInLetsItsStoreGo60MillisecondsLater) {
    ticks(t0, 100, 1000);
    ticks(t0 + Minute, 101, 1100);
    ticker->Timeframes()->remove(tf->key());
    loop.advance(1'000);
    // Counted after the removal and before the store is ready, while the writer is still held for
    // the sake of the waiting bars.
    const long held = writer.use_count();
    writer->setReady(true);
    EXPECT_EQ(writer->written.size(), 6u);
    loop.advance(59);
    EXPECT_EQ(writer.use_count(), held);
    loop.advance(1);
    EXPECT_EQ(writer.use_count(), held - 1);
    EXPECT_EQ(only("ReleaseDataStore").size(), 1u);
}

// A retry and a failed connection are both passed on with a text of their own in front of the
// store's message. The failure also ends saving: a later ready, a completed bar and two save
// intervals of 5 seconds produce no write.
TEST_F(SavingTest, StoreEventsBecomeNotifications) {
    writer->sendEvent(korvanesp::BarDataEventRetryingConnection, "again");
    writer->sendEvent(korvanesp::BarDataEventCantConnect, "down");
    EXPECT_EQ(only("N"), (std::vector<std::string>{"N 913 Retrying connection to historic data source: \r\nagain",
                                                   "N 911 Can't connect to historic data source: \r\ndown"}));
    writer->setReady(true);
    ticks(t0, 100, 1000);
    ticks(t0 + Minute, 101, 1100);
    loop.advance(10000);
    EXPECT_TRUE(writer->written.empty());
}

} // namespace

namespace {

// Makes every new bar cost 6 ms of the virtual clock, and notes when each one began.
struct SlowBars : indicore::StudyValueListener {
    SlowBars(platform::ManualLoop& manualLoop) : loop(manualLoop) {}
    void notify(indicore::StudyValueEvent& ev) override {
        // The value is published more than once for a bar, so only a new bar number is charged.
        // Bars are numbered from 1, which lets 0 stand for none seen yet.
        if (ev.barNumber == last) return;
        last = ev.barNumber;
        startedAtMs.push_back(loop.monotonicMicros() / 1000);
        loop.advanceMicros(6000);
    }
    platform::ManualLoop& loop;
    int32_t last = 0;
    std::vector<int64_t> startedAtMs;
};

TEST_F(TimeframeTest, HistoryIsFedInSlicesOfAbout20MsWith1MsPauses) {
    addBars();
    // Ten bars a minute apart, oldest first, the last of them one minute before t0.
    for (int k = 0; k < 10; ++k)
        bars->bars.push_back(bar(t0 - (10 - k) * Minute, 10, 11, 9, 10.5, 10));
    auto t = running();
    auto tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 10);
    auto slow = std::make_shared<SlowBars>(loop);
    std::dynamic_pointer_cast<indicore::Study>(tf->tradeStudy())->addStudyValueListener(slow, "Bar", 0);
    const int64_t start = nowMs();
    // Advances in steps of 1 ms so that the pause between slices can be seen; the limit of 1000 ms
    // keeps a load that never ends from hanging the test.
    while (!tf->historicDataLoaded() && nowMs() - start < 1000)
        loop.advance(1);
    ASSERT_EQ(slow->startedAtMs.size(), 10u);
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < slow->startedAtMs.size(); ++i)
        gaps.push_back(slow->startedAtMs[i] - slow->startedAtMs[i - 1]);
    // Four bars pass 20 ms; the next slice starts after the 1 ms pause.
    EXPECT_EQ(gaps, (std::vector<int64_t>{6, 6, 6, 7, 6, 6, 6, 7, 6}));
}

TEST_F(TimeframeTest, SessionStartResetsTheHistoricalVolume) {
    contracts->sessionStart = 9.0 / 24;
    contracts->sessionEnd = 17.0 / 24;
    addBars();
    const double day1 = 46022, day2 = 46023;
    // Two half-hour bars late in one session, at 16:00 and 16:30, and the opening bar of the next
    // at 9:00. The running volume stands at 150 when the first session ends and has to begin
    // again, so that the opening bar shows its own 30.
    bars->bars = {bar(day1 + 16.0 / 24, 10, 11, 9, 10, 100), bar(day1 + 16.5 / 24, 10, 11, 9, 10, 50),
                  bar(day2 + 9.0 / 24, 10, 11, 9, 10, 30)};
    auto t = running();
    auto tf = t->Timeframes()->add(30, TimePeriodMinutes, "", 3, true);
    loop.advance(10);
    auto study = std::dynamic_pointer_cast<indicore::Study>(tf->tradeStudy());
    ASSERT_EQ(tf->tradeBars()->count(), 3);
    EXPECT_EQ(platform::CLng(study->getStudyValue("Volume", -1).value), 50);
    EXPECT_EQ(platform::CLng(study->getStudyValue("Volume", 0).value), 30);
}

// Bid and ask bars are not asked for here, so the stop writes just the one trade bar in progress
// and then releases the store.
TEST_F(TimeframeTest, StoppingTheTickerEndsItsTimeframes) {
    addBars();
    auto t = running();
    auto tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 0, false, false, 5);
    loop.advance(2);
    bars->writers.back()->setReady(true);
    reader().pushTrade(platform::Date(t0), 100, 1);
    log->clear();
    t->StopTicker();
    EXPECT_EQ(t->Timeframes(), nullptr);
    EXPECT_EQ(tf->Contract(), nullptr);
    EXPECT_EQ(only("WriteBar").size(), 1u);
    EXPECT_EQ(only("ReleaseDataStore").size(), 1u);
    std::weak_ptr<Timeframe> gone = tf;
    tf.reset();
    // Longer than the 60 ms for which the writer is kept, after which nothing may still hold the
    // timeframe, although the ticker itself is still referenced here.
    loop.advance(100);
    EXPECT_TRUE(gone.expired());
}

} // namespace

namespace {

// A connected event is only passed on as a notification. A lost connection is passed on as well
// and ends the load within the same call, even though none of the five bars asked for has come.
TEST_F(TimeframeTest, ReaderEventsOtherThanConnectedEndTheLoad) {
    addBars();
    bars->readyInsideFetch = false;
    bars->bars = {bar(t0 - 2 * Minute, 10, 12, 9, 11, 100)};
    auto t = running();
    auto tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 5, false, true);
    watch(*tf);
    loop.advance(2);
    auto& reader = *bars->readers.back();
    // Exclude-current-bar asks for bars up to the start of the bar in progress.
    EXPECT_EQ(static_cast<double>(reader.request.toTime),
              static_cast<double>(t->session()->BarStartTime(t->timestamp(), 1, TimePeriodMinutes)));
    reader.sendEvent(korvanesp::BarDataEventConnected, "connected");
    EXPECT_FALSE(tf->historicDataLoaded());
    reader.sendEvent(korvanesp::BarDataEventConnectionLostReconnecting, "gone");
    EXPECT_TRUE(tf->historicDataLoaded());
    EXPECT_EQ(only("N"), (std::vector<std::string>{"N 2206 connected", "N 2203 gone"}));
    // The reader is let go after BarsLoaded on this path.
    EXPECT_EQ((std::vector<std::string>(log->end() - 2, log->end())),
              (std::vector<std::string>{"BarsLoaded", "ReleaseDataStore"}));
    reader.ready();
    loop.advance(5); // a late Ready finds no load to run
    // The provider did have a bar to give, so a count of 0 shows that the late Ready fetched
    // nothing.
    EXPECT_EQ(tf->tradeBars()->count(), 0);
}

// A store code without a notification of its own on the timeframe is raised on the root object as
// a service provider error, and the timeframe's own event stays silent.
TEST_F(SavingTest, OtherStoreCodesGoToTheRoot) {
    std::vector<int32_t> codes;
    auto c = root->Notification.connect([&](const NotificationEvent& ev) { codes.push_back(ev.eventCode); });
    writer->sendEvent(korvanesp::BarDataEventRequestNotSupported, "odd");
    EXPECT_EQ(codes, (std::vector<int32_t>{ApiNotifyServiceProviderError}));
    EXPECT_TRUE(only("N").empty());
}

} // namespace

namespace {

TEST_F(TimeframeTest, ATimeframeAddedBeforeTheContractStartsWhenItArrives) {
    addRealtime();
    auto t = newTicker();
    auto tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 0);
    watch(*tf);
    EXPECT_EQ(tf->Contract(), nullptr);
    loop.advance(5);
    EXPECT_TRUE(only("state").empty()); // nothing starts without a contract
    // Starting the ticker gives the collection its contract, which hands it on to the timeframe
    // that was waiting; from there the load runs as for one added later.
    t->StartTicker(spec());
    EXPECT_NE(tf->Contract(), nullptr);
    loop.advance(2);
    EXPECT_EQ(only("state"), (std::vector<std::string>{"state 1", "state 2"}));
    reader().pushTrade(platform::Date(t0), 100, 1);
    EXPECT_EQ(tf->tradeBars()->count(), 1);
}

} // namespace

namespace {

TEST_F(TimeframeTest, ATimeframeWithNothingToFetchTakesTheTicksThatComeBeforeItsLoadIsAnnounced) {
    // Added to a running ticker, and added before the ticker knows its contract: in both, a tick that
    // arrives before the loop has run reaches the bars, and each tick reaches them once.
    addRealtime();
    for (bool beforeTheContract : {false, true}) {
        SCOPED_TRACE(beforeTheContract ? "added before the contract" : "added to a running ticker");
        auto t = newTicker();
        std::shared_ptr<Timeframe> tf;
        if (beforeTheContract) tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 0);
        t->StartTicker(spec());
        if (!beforeTheContract) tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 0);
        // Emptied after the start so that the comparison of the whole log below sees only the
        // timeframe's own announcements.
        log->clear();
        watch(*tf);
        auto closes = std::make_shared<ValueRecorder>();
        std::dynamic_pointer_cast<indicore::Study>(tf->tradeStudy())->addStudyValueListener(closes, "Close", 0);
        reader().pushTrade(platform::Date(t0), 100, 1);
        EXPECT_EQ(tf->tradeBars()->count(), 1);
        EXPECT_TRUE(only("state").empty()); // the load is still announced from the loop
        loop.advance(2);
        EXPECT_EQ(*log, (CallLog{"state 1", "state 2", "BarsLoaded"}));
        reader().pushTrade(platform::Date(t0 + 1.0 / 86400), 101, 1);
        EXPECT_EQ(closes->values, (std::vector<double>{100, 101}));
        // Two ticks in the bar and two closes recorded: a tick delivered through both the early
        // and the later path would raise this count.
        EXPECT_EQ(tf->tradeBars()->tickVolume(), 2);
        t->StopTicker();
        // The log is shared by both rounds, so the first ticker is stopped and its connections are
        // dropped before the second begins.
        connections.clear();
    }
}

TEST_F(TimeframeTest, TheTickersStopCompletesTheBarsInProgressBeforeItsTimeframesGo) {
    auto t = running();
    auto tf = t->Timeframes()->add(1, TimePeriodMinutes, "", 0, false, false, 0, true);
    auto removed = t->Timeframes()->add(2, TimePeriodMinutes, "", 0);
    loop.advance(2);
    auto record = [this](const char* name) {
        return [this, name](const std::shared_ptr<indicore::Bar>& bar) {
            log->push_back(std::string(name) + " " + std::to_string(bar->barNumber()) + " " + num(bar->closeValue()));
        };
    };
    connections.push_back(tf->tradeBars()->BarCompleted.connect(record("trade")));
    connections.push_back(tf->bidBars()->BarCompleted.connect(record("bid")));
    connections.push_back(tf->askBars()->BarCompleted.connect(record("ask")));
    connections.push_back(removed->tradeBars()->BarCompleted.connect(record("removed")));
    auto notices = t->Timeframes()->CollectionChanged.connect([this](const velmora::CollectionChangeEvent& ev) {
        log->push_back("change " + std::to_string(ev.changeType));
    });
    reader().pushBid(platform::Date(t0), 99.75, 1);
    reader().pushAsk(platform::Date(t0), 100.25, 1);
    reader().pushTrade(platform::Date(t0), 100, 1);
    // Opens the second trade bar, which the next trade takes to 102. Bid and ask had one tick each
    // and are still in their first bar, so three bars are in progress at the stop.
    reader().pushTrade(platform::Date(t0 + Minute), 101, 1);
    reader().pushTrade(platform::Date(t0 + Minute + 1.0 / 86400), 102, 1);
    // The completion of the first trade bar and this removal are logged too, so the log is emptied
    // before the stop.
    t->Timeframes()->remove(removed->key());
    log->clear();
    t->StopTicker();
    // Every bar in progress is complete before the first timeframe is taken out; the one taken out before
    // the stop completes nothing, as its bars may have gone on.
    std::vector<std::string> heard;
    // The ticker's own call to end its data is dropped, as its place in the order is not what is
    // tested.
    for (const auto& l : *log)
        if (l != "StopData") heard.push_back(l);
    // Each entry gives the kind, the bar's number and its close. The single change at the end is
    // the removal of the one timeframe left.
    EXPECT_EQ(heard, (std::vector<std::string>{"trade 2 102", "bid 1 99.75", "ask 1 100.25", "change 2"}));
}

} // namespace
