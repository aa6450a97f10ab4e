// Recording: the writer's reports, the stop with ticks still buffered, provider events, and what a ticker
// does when it cannot record.
#include "api/marketdata/TickfileWriter.h"
#include "api/ticker/tests/TickerFixture.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/EventCodes.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tickertest {
namespace {

// Follows ticks from a recording ticker to a fake tickfile writer: they are buffered until the
// writer is ready, then written in order, and the file is closed after the stop. If ticks are
// still buffered at the stop, the ticker keeps itself and its writer until the writer is ready or
// sixty seconds have passed. Provider events turn into notifications at once, but the stop that
// they cause waits for the loop, so tests advance it before checking the state. The remaining
// tests cover a ticker that finds no writer, prices that are dropped and handlers that throw.
class RecordingTest : public TickerTest {
protected:
    // Returns a running ticker whose writer is not ready yet, so each test decides when buffering
    // ends. The provider is added first because the start is what asks for a writer.
    std::shared_ptr<Ticker> recording() {
        files = addTickfiles();
        auto t = running([](Ticker& ticker) {
            ticker.writeToTickFile(true);
            ticker.outputTickfileFormat("F");
            ticker.outputTickfilePath("/data");
        });
        return t;
    }
    // Refers to the newest writer, so once a second ticker records, the first one's is no longer
    // reached. A recording ticker must have started before this is called, or the list is empty.
    testsupport::FakeTickfileWriter& writer() { return *files->writers.back(); }
    long count(const std::string& entry) const { return std::count(log->begin(), log->end(), entry); }
    // The match is case-sensitive: the fakes log both "WriteAsk" and "writeTrade", so counting all
    // writes takes both spellings.
    long countPrefix(const std::string& prefix) const {
        return std::count_if(log->begin(), log->end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
    std::shared_ptr<testsupport::FakeTickfileProvider> files;
};

TEST_F(RecordingTest, AWriterIsAskedForOnlyWhenRecording) {
    files = addTickfiles();
    addRealtime();
    log->clear();
    auto t = newTicker();
    t->StartTicker(spec());
    // A provider is at hand, so the missing request shows that the ticker did not ask, not that
    // nobody could answer.
    EXPECT_EQ(countPrefix("files: CreateTickfileWriter"), 0);
    EXPECT_EQ(t->tickfileWriter(platform::libraryKey), nullptr);
}

TEST_F(RecordingTest, FileCreatedThenReadyReachListenersThenTheEvent) {
    files = addTickfiles();
    addRealtime();
    auto t = newTicker();
    t->writeToTickFile(true);
    t->outputTickfileFormat("F");
    t->outputTickfilePath("/data");
    auto r = recorder();
    t->addTickfileWriterListener(r);
    // The same listener is added twice on purpose: registrations are not merged, and it hears each
    // report twice.
    t->addTickfileWriterListener(r);
    auto e = t->TickfileWriterNotification.connect([&](const WriterEvent& ev) {
        log->push_back("event " + std::to_string(ev.action) + " '" + ev.filename + "'");
    });
    log->clear();
    t->StartTicker(spec());
    EXPECT_EQ(count("files: CreateTickfileWriter F '/data'"), 1);
    EXPECT_EQ(count("Contract let"), 1);
    log->clear();
    writer().fileCreated("ES.tck");
    writer().setReady(true);
    // Each report goes to all the listeners before the event, and the first is finished before the
    // second begins. Action 2 carries the file name; action 0, for ready, has none.
    EXPECT_EQ(*log, (CallLog{"L.writer 2 'ES.tck'", "L.writer 2 'ES.tck'", "event 2 'ES.tck'", "L.writer 0 ''",
                             "L.writer 0 ''", "event 0 ''"}));
}

TEST_F(RecordingTest, TicksAreBufferedUntilTheProviderIsReady) {
    auto t = recording();
    reader().pushAsk(t0, 100, 1);
    reader().pushTrade(t0, 100.25, 2);
    EXPECT_EQ(t->tickfileWriter(platform::libraryKey)->bufferedTickCount(), 2);
    EXPECT_EQ(countPrefix("Write"), 0);
    // Becoming ready empties the buffer within this call; the volume pushed afterwards goes
    // straight to the writer.
    writer().setReady(true);
    EXPECT_EQ(t->tickfileWriter(platform::libraryKey)->bufferedTickCount(), 0);
    reader().pushVolume(t0, 5);
    CallLog writes = *log;
    // The log also holds calls that are not writes; what is left shows the buffered ask and trade
    // in arrival order, ahead of the volume.
    std::erase_if(writes, [](const std::string& s) { return s.rfind("Write", 0) != 0 && s.rfind("write", 0) != 0; });
    EXPECT_EQ(writes, (CallLog{"WriteAsk 100.000000 1", "writeTrade 100.250000 2", "writeVolume 0.000000 5"}));
}

TEST_F(RecordingTest, AWriterReadyDuringTheContractLetTakesEveryTickAtOnce) {
    files = addTickfiles();
    // The writer turns ready while it is being given the contract, thus before the start has
    // finished, and that readiness must not be lost.
    files->writersReadyOnContract = true;
    auto t = running([](Ticker& ticker) {
        ticker.writeToTickFile(true);
        ticker.outputTickfileFormat("F");
    });
    ASSERT_NE(t->tickfileWriter(platform::libraryKey), nullptr);
    EXPECT_TRUE(t->tickfileWriter(platform::libraryKey)->Ready());
    reader().pushAsk(t0, 100, 1);
    EXPECT_EQ(t->tickfileWriter(platform::libraryKey)->bufferedTickCount(), 0);
    EXPECT_EQ(count("WriteAsk 100.000000 1"), 1);
    t->StopTicker();
    EXPECT_EQ(count("CloseOutputFile"), 1);
}

TEST_F(RecordingTest, AStopWithBufferedTicksKeepsTheTickerForSixtySeconds) {
    auto t = recording();
    reader().pushAsk(t0, 100, 1);
    std::weak_ptr<Ticker> weak = t;
    auto n = recordNotifications(*t);
    t->StopTicker();
    EXPECT_EQ(t->State(), TickerStateStopped);
    // The ticker leaves the collection at the stop, even though it has to live on for its buffered
    // tick.
    EXPECT_EQ(root->Tickers()->Count(), 0);
    EXPECT_EQ(count("CloseOutputFile"), 0);
    // The test drops its own handle, its notification connection and the reader in turn; while one
    // of them remained, a living ticker would not prove that it keeps itself.
    t.reset();
    n = platform::Connection();
    realtime->readers.clear();    // the fake provider keeps its readers, and they their consumer
    ASSERT_FALSE(weak.expired()); // kept by itself, with its writer
    // One millisecond short of the sixty seconds, the file must still be open.
    loop.advance(59999);
    EXPECT_EQ(count("CloseOutputFile"), 0);
    auto kept = weak.lock();
    auto m = recordNotifications(*kept);
    // The strong reference served only to attach the handler and goes before the time runs out, so
    // it cannot be what keeps the ticker alive.
    kept.reset();
    testsupport::LogCapture capture;
    // This last millisecond ends the wait: the file is closed and the unwritten tick is reported.
    loop.advance(1);
    EXPECT_EQ(count("CloseOutputFile"), 1);
    // The tick never written is reported, not dropped in silence: to the listeners and in the log.
    EXPECT_EQ(countPrefix("N 907 Tickfile data store write fail: 1 buffered ticks"), 1);
    EXPECT_TRUE(capture.contains("1 buffered ticks were not written"));
    // The connection is let go before the check, so that it cannot prolong the ticker's life.
    m = platform::Connection();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(countPrefix("WriteAsk"), 0);
}

TEST_F(RecordingTest, ReadyAfterTheStopWritesTheTicksThenCloses) {
    auto t = recording();
    reader().pushAsk(t0, 100, 1);
    auto r = recorder();
    t->addTickfileWriterListener(r);
    t->StopTicker();
    log->clear();
    writer().setReady(false); // not yet: the file stays open and the ticks kept
    EXPECT_EQ(*log, (CallLog{"L.writer 1 ''"}));
    log->clear();
    writer().setReady(true);
    // The buffered tick is written and the file closed before listeners hear that the writer is
    // ready.
    EXPECT_EQ(*log, (CallLog{"WriteAsk 100.000000 1", "CloseOutputFile", "L.writer 0 ''"}));
    EXPECT_EQ(t->tickfileWriter(platform::libraryKey), nullptr);
    log->clear();
    // Runs past the time limit that the stop had set: the file is closed already and must not be
    // closed again.
    loop.advance(60000);
    EXPECT_EQ(count("CloseOutputFile"), 0);
}

TEST_F(RecordingTest, AStopWithNothingBufferedClosesAtOnce) {
    auto t = recording();
    // With the writer ready, the ask is written as it arrives, which leaves the stop nothing to
    // wait for.
    writer().setReady(true);
    reader().pushAsk(t0, 100, 1);
    t->StopTicker();
    EXPECT_EQ(count("CloseOutputFile"), 1);
    EXPECT_EQ(t->tickfileWriter(platform::libraryKey), nullptr);
}

TEST_F(RecordingTest, ProviderEvents) {
    auto t = recording();
    auto n = recordNotifications(*t);
    log->clear();
    writer().sendEvent(korvanesp::TickfileEventConnected, "m");
    EXPECT_EQ(*log, (CallLog{"N 909 Connected to tickfile data source: m"}));
    // Gives a queued stop its chance to run; the ticker still running afterwards shows that none
    // was queued.
    loop.advance(1);
    EXPECT_EQ(t->State(), TickerStateRunning);
    log->clear();
    writer().sendEvent(korvanesp::TickfileEventContractDoesNotExist, "disk full");
    EXPECT_EQ(log->front(), "N 907 Tickfile data store write fail(2009): disk full");
    // The notification comes inside the provider's call, but the stop does not: the ticker runs
    // until the loop advances.
    EXPECT_EQ(t->State(), TickerStateRunning);
    loop.advance(1);
    EXPECT_EQ(t->State(), TickerStateStopped);

    // The first ticker has stopped, so the connection failure needs a new one, and writer() now
    // means that one's writer.
    auto other = newTicker();
    other->writeToTickFile(true);
    other->outputTickfileFormat("F");
    other->StartTicker(spec());
    auto o = recordNotifications(*other);
    log->clear();
    writer().sendEvent(korvanesp::TickfileEventDataSourceCantConnect, "m");
    EXPECT_EQ(log->front(), "N 906 Can't connect to tickfile data source for output: m");
    loop.advance(1);
    EXPECT_EQ(other->State(), TickerStateStopped);
}

TEST_F(RecordingTest, EveryProviderCodeHasItsOutputNotificationAndOnlyConnectedLeavesTheTickerRunning) {
    files = addTickfiles();
    addRealtime();
    const std::string failed = "N 907 Tickfile data store write fail(";
    // The number in a failure text is the provider's code. Two rows have a text of their own
    // without it, the failed connection and the successful one. The last row is a contract
    // information code, reported as a plain write failure although it too says that a connection
    // failed.
    struct Case {
        int32_t code;
        std::string notification;
    } cases[] = {
        {korvanesp::TickfileEventFileEmpty, failed + "2000): m"},
        {korvanesp::TickfileEventFileInvalid, failed + "2001): m"},
        {korvanesp::TickfileEventFileVersionNotSupported, failed + "2002): m"},
        {korvanesp::TickfileEventInvalidContractDetails, failed + "2003): m"},
        {korvanesp::TickfileEventNoContractDetails, failed + "2004): m"},
        {korvanesp::TickfileEventFileDoesNotExist, failed + "2005): m"},
        {korvanesp::TickfileEventDataSourceCantConnect, "N 906 Can't connect to tickfile data source for output: m"},
        // Not the input side's 906: on the output side only a failed connection has its own text.
        {korvanesp::TickfileEventDataSourceNotResponding, failed + "2007): m"},
        {korvanesp::TickfileEventRetryingConnection, failed + "2008): m"},
        {korvanesp::TickfileEventContractDoesNotExist, failed + "2009): m"},
        {korvanesp::TickfileEventConnectionLostReconnecting, failed + "2010): m"},
        {korvanesp::TickfileEventConnectionLost, failed + "2011): m"},
        {korvanesp::TickfileEventConnected, "N 909 Connected to tickfile data source: m"},
        {korvanesp::ContractInfoEventCantConnect, failed + "2100): m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Each code gets a fresh ticker, because all but one of them stop it.
        auto t = newTicker();
        t->writeToTickFile(true);
        t->outputTickfileFormat("F");
        t->StartTicker(spec());
        ASSERT_EQ(t->State(), TickerStateRunning);
        auto n = recordNotifications(*t);
        log->clear();
        writer().sendEvent(c.code, "m");
        // Comparing the whole log shows that the event raises this one notification and nothing
        // else before the loop runs.
        EXPECT_EQ(*log, CallLog{c.notification});
        loop.advance(1);
        EXPECT_EQ(t->State(), c.code == korvanesp::TickfileEventConnected ? TickerStateRunning : TickerStateStopped);
        // Needed for the connected row, whose ticker still runs; for the others it is a second
        // stop.
        t->StopTicker();
    }
}

TEST_F(RecordingTest, ANotificationAfterTheStopStaysWithTheTicker) {
    auto t = recording();
    // The unwritten tick keeps the writer attached after the stop, so its provider can still send
    // an event to the ticker.
    reader().pushAsk(t0, 100, 1);
    t->StopTicker();
    int relayed = 0;
    auto c = root->Tickers()->Notification.connect([&](const NotificationEvent&) { ++relayed; });
    auto n = recordNotifications(*t);
    log->clear();
    writer().sendEvent(korvanesp::TickfileEventContractDoesNotExist, "late");
    EXPECT_EQ(log->front(), "N 907 Tickfile data store write fail(2009): late");
    // The stopped ticker has left the collection, so the collection passes nothing on, while the
    // ticker's own handlers still hear it.
    EXPECT_EQ(relayed, 0);
    loop.advance(1);
    EXPECT_EQ(t->State(), TickerStateStopped);
}

TEST_F(RecordingTest, NoWriterForTheFormatGivesUpRecordingAndSaysSo) {
    addTickfiles();
    addRealtime();
    auto t = newTicker();
    t->writeToTickFile(true);
    // The provider at hand writes the format "F", so nobody takes "G".
    t->outputTickfileFormat("G");
    auto n = recordNotifications(*t);
    log->clear();
    t->StartTicker(spec());
    EXPECT_EQ(countPrefix("N 906 Can't connect to tickfile data source for output: no provider writes the format 'G'"),
              1);
    // The ticker clears the setting itself, so later ticks do not look for a writer; recording
    // fails, but the ticker runs on.
    EXPECT_FALSE(t->writeToTickFile());
    EXPECT_EQ(t->State(), TickerStateRunning);
    std::vector<std::string> errors;
    auto e = root->Error.connect([&](const velmora::ErrorEvent& ev) { errors.push_back(ev.errorMessage); });
    reader().pushAsk(t0, 100, 1);
    // Sends a depth reset as well as a quote, since both could reach the recording path.
    t->ResetMarketDepth(t0, false);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(t->AskPrice(), 100);
}

TEST_F(RecordingTest, DepthToAFileWithoutAWriterIsGivenUpAndSaidSo) {
    addRealtime();
    auto t = newTicker();
    // Only depth is asked for: recording itself is off and there is no tickfile provider, so the
    // depth has no file to go to.
    t->includeMarketDepthInTickfile(true);
    auto n = recordNotifications(*t);
    log->clear();
    t->StartTicker(spec());
    EXPECT_EQ(count("N 907 Can't write market depth to tickfile: no output tickfile for this ticker"), 1);
    EXPECT_FALSE(t->includeMarketDepthInTickfile());
    std::vector<std::string> errors;
    auto e = root->Error.connect([&](const velmora::ErrorEvent& ev) { errors.push_back(ev.errorMessage); });
    // With the setting cleared, a depth row passes without trying to write and raises no error.
    reader().pushDepth(t0, 0, DOMInsert, DOMAsk, 10, 1);
    EXPECT_TRUE(errors.empty());
}

// A price that is no number is a fault of the feed: the ticker drops it with a log entry, and nobody hears
// of it, the tick file included. An infinite quote taken would have shut out every quote after it.
TEST_F(RecordingTest, APriceThatIsNoNumberIsDroppedWithALogEntryAndNotRecorded) {
    auto t = recording();
    writer().setReady(true);
    auto r = recorder();
    t->addQuoteListener(r);
    t->addStreamingDataConsumer(r, false);
    // One function for each way a price enters the ticker, so every bad value is tried on all six.
    const std::function<void(double)> ticks[] = {
        [&](double p) { t->Ask(t0, p, 1); },   [&](double p) { t->Bid(t0, p, 1); },
        [&](double p) { t->Trade(t0, p, 1); }, [&](double p) { t->High(t0, p); },
        [&](double p) { t->Low(t0, p); },      [&](double p) { t->PreviousClose(t0, p); },
    };
    testsupport::LogCapture capture;
    log->clear();
    for (double p : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        for (const auto& tick : ticks)
            tick(p);
    // A quote listener, a streaming consumer and a ready writer are attached, so an empty log
    // means that none of them was reached.
    EXPECT_EQ(*log, CallLog{});
    // Three values through six functions make 18 drops, with one log entry for each.
    EXPECT_EQ(capture.entries().size(), 18u);
    EXPECT_TRUE(capture.contains("Infinity"));
    // Dropped ticks still count as received.
    EXPECT_EQ(t->tickNumber(), 18);

    for (const auto& tick : ticks)
        tick(100);
    // Had infinity been kept as the ask, half of it would be infinite too and 100 would fail the
    // quote filter.
    EXPECT_EQ(t->AskPrice(), 100);
    EXPECT_EQ(t->BidPrice(), 100);
    EXPECT_EQ(t->TradePrice(), 100);
    EXPECT_EQ(t->highPrice(), 100);
    EXPECT_EQ(t->lowPrice(), 100);
    EXPECT_EQ(t->closePrice(), 100);
    // One write for each of the six ticks of 100, and none from the dropped ones.
    EXPECT_EQ(countPrefix("Write") + countPrefix("write"), 6);
}

// A price past what a tick file keeps (its 15 digits of the largest doubles round above the largest) is
// dropped as one that is no number. Taken, the largest double would have shut out every later quote of
// its kind.
TEST_F(RecordingTest, APriceBeyondWhatATickFileKeepsIsDroppedAsOneThatIsNoNumber) {
    auto t = recording();
    writer().setReady(true);
    const std::function<void(double)> ticks[] = {
        [&](double p) { t->Ask(t0, p, 1); },   [&](double p) { t->Bid(t0, p, 1); },
        [&](double p) { t->Trade(t0, p, 1); }, [&](double p) { t->High(t0, p); },
        [&](double p) { t->Low(t0, p); },      [&](double p) { t->PreviousClose(t0, p); },
    };
    constexpr double largest = std::numeric_limits<double>::max();
    testsupport::LogCapture capture;
    log->clear();
    // The literal is below the largest double, about 1.7976931348623157e308, yet at fifteen digits
    // it becomes 1.79769313486232e308, which is above it. The negative value shows that the limit
    // holds on both sides of zero.
    for (double p : {largest, std::nextafter(largest, 0.0), 1.7976931348623152e308, -largest})
        for (const auto& tick : ticks)
            tick(p);
    EXPECT_EQ(*log, CallLog{});
    // Four values through six functions make 24 entries.
    ASSERT_EQ(capture.entries().size(), 24u);
    EXPECT_TRUE(capture.contains("is no price: the tick is dropped"));

    for (const auto& tick : ticks)
        tick(100);
    // Half of the largest double is about 9e307, so a stored one would have refused this 100.
    EXPECT_EQ(t->AskPrice(), 100);
    EXPECT_EQ(t->BidPrice(), 100);
    EXPECT_EQ(t->TradePrice(), 100);
    EXPECT_EQ(t->highPrice(), 100);
    EXPECT_EQ(t->lowPrice(), 100);
    EXPECT_EQ(t->closePrice(), 100);
    EXPECT_EQ(countPrefix("Write") + countPrefix("write"), 6);
    // The largest price a tick file keeps is a price.
    t->PreviousClose(t0, 1.797693134862315e308);
    // The price is kept unrounded, although it lies just under the literal refused above.
    EXPECT_EQ(t->closePrice(), 1.797693134862315e308);
}

TEST_F(RecordingTest, AnErrorInAWriterNotificationHandlerIsReportedAsTheClients) {
    auto t = recording();
    std::vector<std::string> errors;
    auto e = root->Error.connect([&](const velmora::ErrorEvent& ev) { errors.push_back(ev.errorMessage); });
    // The handler throws on each call; the connection is kept in a local so that it stays attached
    // for both reports.
    auto h =
        t->TickfileWriterNotification.connect([](const WriterEvent&) { throw platform::Error(5, "client", "no"); });
    writer().setReady(true);
    writer().fileCreated("x");
    // The readiness and the file name each raise the event, which makes two equal errors: the
    // first throw neither detaches the handler nor escapes into the writer's call.
    EXPECT_EQ(errors, (std::vector<std::string>(2, "no (thrown by a handler of Ticker.TickfileWriterNotification)")));
}

} // namespace
} // namespace tickertest
