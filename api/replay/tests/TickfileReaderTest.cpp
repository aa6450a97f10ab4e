// The reader adapter's pacing on the virtual clock: waits by speed, firing slices, the restart delay,
// pause, resume and speed changes, the timestamp adjustment, and a stop from inside the provider's call.
#include "api/replay/TickfileReader.h"
#include "api/core/TickfileSpecifier.h"
#include "testing/ThreadState.h"
#include "testing/fakes/ScriptedTickfileProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using testsupport::ScriptedFile;
using testsupport::ScriptedTick;

// Dates are counted in days, so the half in T0 is half a day, and offsets in milliseconds have to
// be divided by MsPerDay before they are added.
constexpr platform::Date T0 = 46023.5;
constexpr double MsPerDay = 86400.0 * 1000.0;

// Gives the timestamp a number of milliseconds after T0: at(1000) is T0 plus 1000 / 86400000,
// about 0.0000116 of a day.
platform::Date at(double ms) {
    return T0 + ms / MsPerDay;
}

// One call the consumer received, stamped with the clock at the moment of delivery as well as the
// tick's own timestamp. Price or size is 0 where the kind carries none, as for High or Volume.
struct Delivery {
    int64_t micros;
    std::string kind;
    platform::Date timestamp;
    double price;
    int32_t size;
};

// Stands at the end of the chain: the scripted reader calls the adapter, and the adapter calls
// this. Every kind is flattened into one Delivery, so a test can compare order, time and content
// in a single list.
class RecordingConsumer : public korvanesp::IStreamingDataConsumer {
public:
    void Ask(platform::Date ts, double p, int32_t s) override { add("Ask", ts, p, s); }
    void Bid(platform::Date ts, double p, int32_t s) override { add("Bid", ts, p, s); }
    void High(platform::Date ts, double p) override { add("High", ts, p, 0); }
    void Low(platform::Date ts, double p) override { add("Low", ts, p, 0); }
    void OpenInterest(platform::Date ts, int32_t s) override { add("OpenInterest", ts, 0, s); }
    void PreviousClose(platform::Date ts, double p) override { add("PreviousClose", ts, p, 0); }
    void ResetMarketDepth(platform::Date ts, bool) override { add("ResetMarketDepth", ts, 0, 0); }
    void Trade(platform::Date ts, double p, int32_t s) override { add("Trade", ts, p, s); }
    void UpdateMktDepth(platform::Date ts, int32_t, int32_t, int32_t, double p, int32_t s) override {
        add("UpdateMktDepth", ts, p, s);
    }
    void UpdateMktDepthL2(platform::Date ts, int32_t, const std::string& mm, int32_t, int32_t, double p,
                          int32_t s) override {
        // The market maker's name goes into the kind, so the expected text is "UpdateMktDepthL2
        // MM"; position, operation and side are not recorded.
        add("UpdateMktDepthL2 " + mm, ts, p, s);
    }
    void Volume(platform::Date ts, int32_t s) override { add("Volume", ts, 0, s); }

    std::vector<Delivery> got;
    std::function<void()> onTick;

private:
    void add(std::string kind, platform::Date ts, double p, int32_t s) {
        // The delivery is stored before onTick runs, so a listener that tests got.size() counts
        // the tick it is being called for.
        got.push_back({platform::monotonicMicros(), std::move(kind), ts, p, s});
        if (onTick) onTick();
    }
};

class ServiceConsumer : public korvanesp::ITickfileInputServiceConsumer {
public:
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    void Ready(const korvanesp::TickfileSpecifier&, int32_t) override {}
    void TickfileReplayComplete() override {
        // Counted before the callback, so a stop made from onComplete does not lose the
        // completion.
        ++completions;
        if (onComplete) onComplete();
    }
    void ReplayProgress(platform::Date, int32_t, float) override {}

    int completions = 0;
    std::function<void()> onComplete;
};

class ReaderAdapterTest : public testsupport::ThreadStateTest {
protected:
    // The provider reader and the adapter hold each other until the stop, as in a replay.
    ~ReaderAdapterTest() override {
        // The adapter is null if a test never called make. Some tests have stopped it already, so
        // a second stop has to do no harm.
        if (adapter) adapter->stopReplay();
    }
    // An adapter over a scripted reader of the one file, opened and ready to start.
    void make(ScriptedFile file, int32_t speed) {
        file.filename = "f";
        reader = std::make_shared<testsupport::ScriptedTickfileReader>(std::vector<ScriptedFile>{file}, nullptr,
                                                                       service, testsupport::makeCallLog(), 1);
        adapter = std::make_shared<korvane::TickfileReader>();
        // Both directions must be wired before ReplayTickfile opens the file: the reader delivers
        // into the adapter, and the adapter asks the reader for ticks.
        reader->dataConsumer = adapter;
        adapter->dataConsumer(consumer);
        adapter->serviceProviderReader(reader);
        adapter->replaySpeed(speed);
        korvane::TickfileSpecifier s;
        s.filename = "f";
        adapter->ReplayTickfile(s);
    }
    // The values are offsets from T0, not intervals between ticks: {0, 10000, 10000} puts the
    // second and third ticks at the same time. Prices run 100, 101 and so on, which tells the
    // ticks apart.
    static ScriptedFile gaps(std::vector<double> ms) {
        ScriptedFile f;
        for (size_t i = 0; i < ms.size(); ++i)
            f.ticks.push_back({at(ms[i]), 100.0 + double(i), 1});
        return f;
    }
    double deliveredMs(size_t i) const { return double(consumer->got.at(i).micros) / 1000.0; }

    std::shared_ptr<RecordingConsumer> consumer = std::make_shared<RecordingConsumer>();
    std::shared_ptr<ServiceConsumer> service = std::make_shared<ServiceConsumer>();
    std::shared_ptr<testsupport::ScriptedTickfileReader> reader;
    std::shared_ptr<korvane::TickfileReader> adapter;
};

// A positive speed divides the gap, so 1000 ms at speed 2 waits 500. A negative speed gives a
// fixed wait whatever the gap: -100 waits 100 ms for gaps of 0 and 5000 alike. Waits under 5 ms
// are dropped, which is why 4.4 gives 0 and 4.6 gives 5, and why -4 gives 0 but -5 gives 5. Speed
// 0 and a gap that runs backwards wait for nothing.
TEST_F(ReaderAdapterTest, TheWaitBetweenTwoTicksFollowsTheSpeed) {
    struct Case {
        int32_t speed;
        double gapMs;
        double waitMs;
    } cases[] = {
        {1, 4.4, 0},   {1, 4.6, 5},   {2, 1000, 500}, {-100, 0, 100}, {-100, 5000, 100}, {0, 1000, 0},
        {-1, 1000, 0}, {-2, 1000, 0}, {-3, 1000, 0},  {-4, 1000, 0},  {1, -1000, 0},     {-5, 1000, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " gap " + std::to_string(c.gapMs));
        // The consumer is shared by all the cases, while make builds a new reader and adapter for
        // each.
        consumer->got.clear();
        make(gaps({0, c.gapMs}), c.speed);
        adapter->startReplay();
        loop.advance(10000);
        ASSERT_EQ(consumer->got.size(), 2u);
        EXPECT_DOUBLE_EQ(deliveredMs(1) - deliveredMs(0), c.waitMs);
        // Parts this adapter and its reader before the next make replaces them; the destructor
        // reaches only the last pair.
        adapter->stopReplay();
    }
}

TEST_F(ReaderAdapterTest, EveryKindIsPassedOnWithItsFieldsAndTheFirstTickWaitsForNothing) {
    ScriptedFile f;
    const korvanesp::TickTypes kinds[] = {korvanesp::TickTypeBid,
                                          korvanesp::TickTypeAsk,
                                          korvanesp::TickTypeLast,
                                          korvanesp::TickTypeHigh,
                                          korvanesp::TickTypeLow,
                                          korvanesp::TickTypePrevClose,
                                          korvanesp::TickTypeVolume,
                                          korvanesp::TickTypeOpenInterest,
                                          korvanesp::TickTypeMarketDepth,
                                          korvanesp::TickTypeMarketDepthL2,
                                          korvanesp::TickTypeMarketDepthReset};
    int i = 0;
    // The initialisers in braces are evaluated left to right, so the price uses i before the size
    // increments it: the first tick is 10 and 20, the eighth 17 and 27. All share one timestamp an
    // hour after T0, yet must arrive within the first millisecond.
    for (auto k : kinds)
        f.ticks.push_back({at(1000.0 * 3600), 10.0 + i, 20 + i++, k});
    make(f, 1);
    const int64_t start = nowMs();
    adapter->startReplay();
    loop.advance(1);
    const std::vector<std::string> expected = {"Bid",
                                               "Ask",
                                               "Trade",
                                               "High",
                                               "Low",
                                               "PreviousClose",
                                               "Volume",
                                               "OpenInterest",
                                               "UpdateMktDepth",
                                               "UpdateMktDepthL2 MM",
                                               "ResetMarketDepth"};
    ASSERT_EQ(consumer->got.size(), expected.size());
    for (size_t j = 0; j < expected.size(); ++j) {
        EXPECT_EQ(consumer->got[j].kind, expected[j]);
        EXPECT_EQ(consumer->got[j].micros / 1000, start + 1);
    }
    EXPECT_EQ(consumer->got[0].price, 10.0);
    EXPECT_EQ(consumer->got[0].size, 20);
    EXPECT_EQ(consumer->got[7].size, 27); // open interest
    EXPECT_EQ(consumer->got[5].price, 15.0);
}

// Each fire costs 0.5 ms of virtual time, so 100 ticks need about 50 ms. Slices of some 20 ms
// split that into three, hence two breaks.
TEST_F(ReaderAdapterTest, SpeedZeroDeliversInSlicesOfAboutTwentyMilliseconds) {
    ScriptedFile f = gaps(std::vector<double>(100, 0));
    f.microsPerFire = 500;
    make(f, 0);
    adapter->startReplay();
    loop.advance(1000);
    ASSERT_EQ(consumer->got.size(), 100u);
    // Within a slice ticks follow each fire; a new slice begins after the 1 ms timer.
    int breaks = 0;
    double sliceStart = deliveredMs(0);
    for (size_t i = 1; i < consumer->got.size(); ++i) {
        const double gap = deliveredMs(i) - deliveredMs(i - 1);
        // Ticks in one slice are 0.5 ms apart, and across a break 1.5 ms: the 1 ms timer plus the
        // next fire. The limit lies between the two.
        if (gap > 0.75) {
            ++breaks;
            EXPECT_NEAR(deliveredMs(i - 1) - sliceStart, 20.5, 1.0);
            EXPECT_NEAR(gap, 1.5, 0.01);
            sliceStart = deliveredMs(i);
        }
    }
    EXPECT_EQ(breaks, 2);
    EXPECT_EQ(service->completions, 1);
}

// The ticks after the one at 300 ms are 1 ms apart, too short to wait for, so they run as a burst
// of 40 fires of 1 ms. The slice ends after about 20 ms, and the next begins after the 300 ms of
// the timer that started it, plus 1 ms for the fire.
TEST_F(ReaderAdapterTest, AfterALongBurstTheNextSliceWaitsTheDelayOfTheTimerThatBeganIt) {
    std::vector<double> ms = {0, 300};
    for (int i = 1; i <= 40; ++i)
        ms.push_back(300 + i);
    ScriptedFile f = gaps(ms);
    f.microsPerFire = 1000;
    make(f, 1);
    adapter->startReplay();
    loop.advance(5000);
    ASSERT_EQ(consumer->got.size(), ms.size());
    EXPECT_NEAR(deliveredMs(1) - deliveredMs(0), 300 + 1, 0.01); // the fire that received it took 1 ms
    size_t longGaps = 0;
    // Starts at 2 because the first long gap, the true wait of 300 ms, has been checked above.
    for (size_t i = 2; i < ms.size(); ++i) {
        const double gap = deliveredMs(i) - deliveredMs(i - 1);
        if (gap > 100) {
            ++longGaps;
            EXPECT_NEAR(gap, 301, 0.01);
        }
    }
    EXPECT_EQ(longGaps, 1u);
}

// The 20 seconds spent paused outlast the 10 second wait, so a timer left running would show up as
// a second delivery. On resuming, the rest of the wait is not served.
TEST_F(ReaderAdapterTest, PauseStopsTheWaitAndResumePassesTheTickOnAMillisecondLater) {
    make(gaps({0, 10000}), 1);
    adapter->startReplay();
    loop.advance(100);
    ASSERT_EQ(consumer->got.size(), 1u);
    adapter->pauseReplay();
    EXPECT_EQ(adapter->State(), 2);
    loop.advance(20000);
    EXPECT_EQ(consumer->got.size(), 1u);
    const int64_t resumed = nowMs();
    adapter->startReplay();
    loop.advance(1);
    ASSERT_EQ(consumer->got.size(), 2u);
    EXPECT_EQ(consumer->got[1].micros / 1000, resumed + 1);
}

// At speed 4 the gap of 10000 ms would be a wait of 2500, but the tick already waiting is passed
// on after 1 ms. The third has the same timestamp and follows at once.
TEST_F(ReaderAdapterTest, ASpeedChangeReconsidersAWaitingTickAMillisecondLater) {
    make(gaps({0, 10000, 10000}), 1);
    adapter->startReplay();
    loop.advance(100);
    ASSERT_EQ(consumer->got.size(), 1u);
    const int64_t changed = nowMs();
    adapter->replaySpeed(4);
    loop.advance(1);
    ASSERT_EQ(consumer->got.size(), 3u);
    EXPECT_EQ(consumer->got[1].micros / 1000, changed + 1);
}

TEST_F(ReaderAdapterTest, TheAdjustmentMovesWithTheReportedProgress) {
    make(gaps({0, 0, 0}), 0);
    adapter->TimestampAdjustmentStart(0);
    adapter->TimestampAdjustmentEnd(3600);
    EXPECT_DOUBLE_EQ(adapter->TimestampAdjustmentEnd(), 3600);
    consumer->onTick = [&] {
        // Progress is set while the first tick is being delivered, so that tick keeps its
        // timestamp and the next one moves: half way from 0 to 3600 seconds is 1800.
        if (consumer->got.size() == 1) adapter->percentComplete(50);
    };
    adapter->startReplay();
    loop.advance(10);
    ASSERT_EQ(consumer->got.size(), 3u);
    EXPECT_DOUBLE_EQ(consumer->got[0].timestamp, T0);
    // A double near 46023.5 resolves steps of roughly 0.6 microseconds when read as days, so the
    // tolerance cannot be much tighter than this.
    EXPECT_NEAR((consumer->got[1].timestamp - T0) * 86400.0, 1800.0, 1e-6);
}

TEST_F(ReaderAdapterTest, AStopInsideTheEndOfInputEndsTheSliceWithoutAnotherProviderCall) {
    make(gaps({0, 0}), 0);
    service->onComplete = [&] { adapter->stopReplay(); };
    adapter->startReplay();
    loop.advance(100);
    EXPECT_EQ(consumer->got.size(), 2u);
    // Two fires deliver the ticks and the third finds the end of the input, where the stop is
    // made.
    EXPECT_EQ(reader->fireCount, 3u);
    EXPECT_TRUE(reader->closed);
    EXPECT_EQ(adapter->State(), 0);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(ReaderAdapterTest, AStopFromATicksListenerAsksTheProviderForNothingMore) {
    make(gaps({0, 0, 0, 0}), 0);
    consumer->onTick = [&] {
        if (consumer->got.size() == 2) adapter->stopReplay();
    };
    adapter->startReplay();
    loop.advance(100);
    EXPECT_EQ(consumer->got.size(), 2u);
    EXPECT_EQ(reader->fireCount, 2u);
}

TEST_F(ReaderAdapterTest, AFireThatDeliversNothingLeavesTheReplayWaitingUntilTheSpeedIsSet) {
    ScriptedFile f = gaps({0, 0, 0});
    // The scripted entry makes the second fire return without a tick. With nothing delivered no
    // timer is set, and the replay stands still.
    f.ticks.insert(f.ticks.begin() + 1, ScriptedTick{T0, 0, 0, testsupport::ScriptedNothing});
    make(f, 0);
    adapter->startReplay();
    loop.advance(1000);
    EXPECT_EQ(consumer->got.size(), 1u);
    EXPECT_EQ(reader->fireCount, 2u);
    // Setting the speed to the value it already has is enough to start the fires again.
    adapter->replaySpeed(0);
    loop.advance(1000);
    EXPECT_EQ(consumer->got.size(), 3u);
    EXPECT_EQ(service->completions, 1);
}

} // namespace
