// History requests on the connection: the OHLC and TICK requests byte for byte, the queue of 20, chunks,
// bar order, cancels, the end record, daylight-time changes inside a span, the ticks built from the tick
// records, the per-symbol lock, the replies that fail, and what a lost connection does to the tables.
#include "providers/quotetracker/tests/QuoteTestSupport.h"

#include "platform/ErrorNumbers.h"
#include "sessions/GlobalsClass.h"
#include "spinterfaces/ProviderRecords.h"
#include "spinterfaces/TickfileRecords.h"
#include "testing/ZoneTest.h"

namespace tickferry::test {
namespace {

using testsupport::QtBar;
using testsupport::QtRecord;
using testsupport::QtTick;
using velmora::TimePeriodUnits;

// Drives history requests through a connected client against a fake quote program and checks the
// text sent, the bars and ticks delivered and the state left in the client's tables. A request
// takes a lock on its symbol and an entry, goes out or queues, and is filled from reply records
// until an end record comes; bars are then read back by handle, while ticks are passed on as they
// arrive. Tests call qt.settle() after a request or a reply and before they check its results.
// Local time is UTC and the program speaks Eastern time, four hours behind in July.
platform::Date at(int y, int mo, int d, int h, int mi, int s = 0) {
    return platform::Date(platform::DateSerial(y, mo, d) + platform::TimeSerial(h, mi, s));
}

std::string when(platform::Date d) {
    return platform::FormatDate(d, "yyyy-mm-dd hh:nn:ss");
}

// Keeps the callbacks as text in the order they came, so one comparison proves both what the
// reader was told and that it was told nothing else.
class BarSink : public HistoricalBarReceiver {
public:
    void barsReady() override { calls.push_back("barsReady"); }
    void notifyNoData(const std::string& text) override { calls.push_back("noData " + text); }
    void lockAcquired(int32_t id) override {
        calls.push_back("lockAcquired " + std::to_string(id));
        if (onAcquired) onAcquired(id);
    }
    void waitingForLock(int32_t id) override { calls.push_back("waiting " + std::to_string(id)); }
    std::vector<std::string> calls;
    std::function<void(int32_t)> onAcquired;
};

// Writes a tick as name, price, size and time, such as "last 10.5 5 13:30:00", and the close of
// the replay as "end", so order and completeness are checked together.
class TickRecorder : public HistoricalTickReceiver {
public:
    void addTick(const Tick& t) override {
        // Indexed by TickType, so the order must follow the values of that enumeration.
        static const char* names[] = {"None", "bid", "ask", "last", "volume", "prevClose", "high", "low", "oi"};
        texts.push_back(std::string(names[t.TickType]) + " " + platform::CStr(t.Price) + " " + std::to_string(t.size) +
                        " " + platform::FormatDate(t.timestamp, "hh:nn:ss"));
    }
    void noMoreTicks() override { texts.emplace_back("end"); }
    void lockAcquired(int32_t id) override { texts.push_back("lockAcquired " + std::to_string(id)); }
    void waitingForLock(int32_t id) override { texts.push_back("waiting " + std::to_string(id)); }
    std::vector<std::string> texts;
};

// A from of 0 leaves the start to be worked out from the number of bars; a number of 0 asks for
// what lies between from and to.
korvanesp::BarDataSpecifier barsOf(const std::string& symbol, int32_t length, TimePeriodUnits units,
                                   platform::Date from, platform::Date to, int32_t number) {
    korvanesp::BarDataSpecifier s;
    s.contract = contractFor(symbol);
    s.barLength = length;
    s.barUnit = units;
    s.fromTime = from;
    s.toTime = to;
    s.maxNumberOfBars = number;
    return s;
}

// One-minute bars, Eastern, from h:m for n minutes of 2006-07-05.
std::vector<QtBar> minuteBars(int h, int m, int n) {
    std::vector<QtBar> out;
    for (int i = 0; i < n; ++i) {
        // Counting in minutes carries over the hour: 10:20 plus 50 gives 11:10. The date is fixed,
        // so the bars must end before midnight.
        const int total = h * 60 + m + i;
        char t[32];
        std::snprintf(t, sizeof t, "05072006%02d%02d00", total / 60, total % 60);
        // Each open is one higher than the one before, so rising opens prove time order.
        out.push_back({t, 10.0 + i, 11.0 + i, 9.0 + i, 10.5 + i, 100 + i});
    }
    return out;
}

// The zone is a member, so it is set before the constructor body connects, and it is restored only
// after q is destroyed because q is declared after it.
class History : public QuoteFixture {
public:
    History() { q = connected(); }
    struct Read {
        std::vector<std::string> times;
        std::vector<double> opens;
    };
    // Reads the bars of a completed request to the end. The read that returns false also frees the
    // entry and its lock, so a handle can be read this way only once.
    Read readAll(int32_t handle) {
        Read r;
        platform::Date ts{0};
        int32_t len = 0, vol = 0, tv = 0, oi = 0;
        TimePeriodUnits units{};
        double o = 0, h = 0, l = 0, c = 0;
        while (q->readHistoricalBar(handle, ts, len, units, o, h, l, c, vol, tv, oi)) {
            r.times.push_back(when(ts));
            r.opens.push_back(o);
        }
        return r;
    }
    size_t ohlcRequests() const { return qt.core.requestsWith("<ReqType>OHLC"); }
    testsupport::ScopedZone utc{"UTC0"};
    std::shared_ptr<QTAPI> q;
    std::shared_ptr<BarSink> sink = std::make_shared<BarSink>();
    int32_t lockId = 0;
};

TEST_F(History, RequestsAreWrittenByteForByte) {
    qt.core.holdHistory = true;
    // One hundred one-minute bars that end at 16:00 UTC, 12:00 Eastern, begin at 10:20. That start
    // is computed from the count.
    EXPECT_EQ(q->requestHistoricalBarData(barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 100),
                                          sink, lockId),
              0);
    qt.settle();
    // rfind picks the last request in the stream. The comparison runs to the end of what was
    // received, so it also checks the closing ff and that nothing follows it.
    EXPECT_EQ(qt.core.received.substr(qt.core.received.rfind("<GetHistory>")),
              "<GetHistory><ReqType>OHLC</ReqType><Symbol>ES</Symbol><FREQ>1</FREQ><FROM>2006/07/05 "
              "10:20:00</FROM><TO>2006/07/05 12:00:00</TO><RTH>NO</RTH></GetHistory>" +
                  ff);
    // Hours go out as minutes, longer units as a count with a letter. Each case has its own
    // symbol, because replies are held and a repeated symbol would have to wait for the lock.
    const struct {
        const char* symbol;
        int32_t length;
        TimePeriodUnits units;
        const char* freq;
    } cases[] = {{"H", 1, velmora::TimePeriodHours, "<FREQ>60</FREQ>"},
                 {"D", 2, velmora::TimePeriodDays, "<FREQ>2D</FREQ>"},
                 {"W", 1, velmora::TimePeriodWeeks, "<FREQ>1W</FREQ>"},
                 {"M", 1, velmora::TimePeriodMonths, "<FREQ>1M</FREQ>"},
                 {"Y", 1, velmora::TimePeriodYears, "<FREQ>1Y</FREQ>"}};
    for (const auto& c : cases) {
        int32_t id = 0;
        q->requestHistoricalBarData(barsOf(c.symbol, c.length, c.units, at(2006, 1, 1, 0, 0), at(2006, 7, 5, 16, 0), 0),
                                    std::make_shared<BarSink>(), id);
        qt.settle();
        EXPECT_NE(qt.core.requests.back().find(std::string("<Symbol>") + c.symbol + "</Symbol>" + c.freq),
                  std::string::npos)
            << c.freq;
    }
    korvanesp::TickfileSpecifier t;
    t.Contract = contractFor("NQ");
    t.From = at(2006, 7, 5, 13, 30);
    t.To = at(2006, 7, 5, 14, 0);
    int32_t tickLock = 0;
    // The start sent is 09:29, a minute before the 09:30 asked for. Records from that minute set
    // the last known prices and volume and are not passed on.
    EXPECT_EQ(q->requestHistoricalTickData(t, std::make_shared<TickRecorder>(), tickLock), 0);
    qt.settle();
    EXPECT_EQ(qt.core.received.substr(qt.core.received.rfind("<GetHistory>")),
              "<GetHistory><ReqType>TICK</ReqType><Symbol>NQ</Symbol><FROM>2006/07/05 09:29:00</FROM><TO>2006/07/05 "
              "10:00:00</TO></GetHistory>" +
                  ff);
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(History, TheTwentyFirstRequestWaitsUntilAnyEnd) {
    qt.core.holdHistory = true;
    std::vector<std::shared_ptr<BarSink>> sinks;
    // Twenty requests may be out at once. The one after them still gets an entry and its handle,
    // 20, but waits in the queue.
    for (int i = 0; i < 21; ++i) {
        sinks.push_back(std::make_shared<BarSink>());
        int32_t id = 0;
        EXPECT_EQ(q->requestHistoricalBarData(barsOf("S" + std::to_string(i), 1, velmora::TimePeriodMinutes,
                                                     at(2006, 7, 5, 14, 0), at(2006, 7, 5, 16, 0), 0),
                                              sinks.back(), id),
                  i);
    }
    qt.settle();
    EXPECT_EQ(ohlcRequests(), 20u);
    EXPECT_EQ(q->outstandingRequests(), 20);
    EXPECT_EQ(q->queuedRequests(), 1);
    // S7 is not the oldest request, yet its end makes room: the queued S20 goes out in its place
    // and the number outstanding stays at 20.
    qt.core.send(testsupport::qtEndFrame("S7")); // an end with no bars
    qt.settle();
    EXPECT_EQ(ohlcRequests(), 21u);
    EXPECT_NE(qt.core.requests.back().find("<Symbol>S20</Symbol>"), std::string::npos);
    EXPECT_EQ(q->outstandingRequests(), 20);
    EXPECT_EQ(sinks[7]->calls, std::vector<std::string>{"noData No data available"});
    EXPECT_FALSE(q->barEntries()[7].inUse);
}

TEST_F(History, ShortRepliesAskAgainForTheRestAndBarsReadBackOldestFirst) {
    for (const bool newestFirst : {false, true}) {
        SCOPED_TRACE(newestFirst);
        qt.core.barHistory = {{"ES", minuteBars(10, 20, 100)}};
        // The window 10:20 to 12:00 holds 100 bars and the first reply brings 60, from 11:00 on.
        // The other 40 are asked for with 11:00 as the new end.
        qt.core.barsPerReply = 60;
        qt.core.newestFirst = newestFirst;
        qt.core.allRequests.clear();
        auto s = std::make_shared<BarSink>();
        int32_t id = 0;
        const int32_t h = q->requestHistoricalBarData(
            barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 100), s, id);
        qt.settle();
        ASSERT_EQ(qt.core.allRequests.size(), 2u);
        EXPECT_NE(qt.core.allRequests[1].find("<FROM>2006/07/05 10:20:00</FROM><TO>2006/07/05 11:00:00</TO>"),
                  std::string::npos);
        EXPECT_EQ(s->calls, std::vector<std::string>{"barsReady"}); // once, after the last chunk
        const Read r = readAll(h);
        ASSERT_EQ(r.times.size(), 100u);
        EXPECT_EQ(r.times.front(), "2006-07-05 14:20:00");
        EXPECT_EQ(r.times.back(), "2006-07-05 15:59:00");
        EXPECT_TRUE(std::is_sorted(r.opens.begin(), r.opens.end()));
        EXPECT_FALSE(q->barEntries()[static_cast<size_t>(h)].inUse); // the read past the end freed it
        EXPECT_FALSE(q->lockManager().entry(id).inUse);
    }
}

// A live timeframe asks for its bars up to the end of the bar in progress: that bar's start plus its
// length, less a microsecond. Whatever minute of the day that is, the window sent holds as many bars as
// were asked for, the bar in progress the last of them.
TEST_F(History, BarsUpToTheEndOfTheBarInProgressAreAsManyAsAskedForInEveryMinute) {
    qt.core.barHistory = {{"ES", minuteBars(10, 0, 120)}}; // 10:00 to 11:59 Eastern, 14:00 to 15:59 here
    // Ten bars back from 14:10 start at 14:01, still inside the history, and 15:59 is its last
    // bar. The windows on the way cross the hour at 15:00.
    for (int minute = 14 * 60 + 10; minute < 16 * 60; ++minute) {
        const platform::Date inProgress = at(2006, 7, 5, minute / 60, minute % 60, 30);
        SCOPED_TRACE(when(inProgress));
        const platform::Date to = periodix::BarEndTime(inProgress, 1, velmora::TimePeriodMinutes);
        qt.core.allRequests.clear();
        auto s = std::make_shared<BarSink>();
        int32_t id = 0;
        const int32_t h = q->requestHistoricalBarData(barsOf("ES", 1, velmora::TimePeriodMinutes, 0, to, 10), s, id);
        qt.settle();
        ASSERT_EQ(qt.core.allRequests.size(), 1u);
        // For 14:10 the window is 10:01:00 to 10:11:00 Eastern: from the start of the bar nine
        // earlier to the end of the bar in progress, which is given a microsecond short of 10:11
        // and goes out as 10:11:00. An end cut down to 10:10:00 would leave out the bar in
        // progress.
        const platform::Date first = at(2006, 7, 5, (minute - 9) / 60 - 4, (minute - 9) % 60);
        const platform::Date end = at(2006, 7, 5, (minute + 1) / 60 - 4, (minute + 1) % 60);
        const std::string window = "<FROM>" + platform::FormatDate(first, "yyyy\\/mm\\/dd hh\\:nn\\:ss") +
                                   "</FROM><TO>" + platform::FormatDate(end, "yyyy\\/mm\\/dd hh\\:nn\\:ss") + "</TO>";
        EXPECT_NE(qt.core.allRequests[0].find(window), std::string::npos) << qt.core.allRequests[0];
        const Read r = readAll(h);
        ASSERT_EQ(r.times.size(), 10u);
        EXPECT_EQ(r.times.front(), when(at(2006, 7, 5, (minute - 9) / 60, (minute - 9) % 60)));
        EXPECT_EQ(r.times.back(), when(at(2006, 7, 5, minute / 60, minute % 60)));
    }
}

TEST_F(History, NoNumberOfBarsIsNeverAskedAgain) {
    qt.core.barHistory = {{"ES", minuteBars(10, 20, 100)}};
    // Ten of a hundred bars come. With no number to fall short of, the reply counts as complete
    // and no second request follows.
    qt.core.barsPerReply = 10;
    const int32_t h = q->requestHistoricalBarData(
        barsOf("ES", 1, velmora::TimePeriodMinutes, at(2006, 7, 5, 14, 0), at(2006, 7, 5, 16, 0), 0), sink, lockId);
    qt.settle();
    EXPECT_EQ(ohlcRequests(), 1u);
    EXPECT_EQ(sink->calls, std::vector<std::string>{"barsReady"});
    EXPECT_EQ(readAll(h).times.size(), 10u);
}

TEST_F(History, AnEndWithoutBarsFreesEntryAndLock) {
    auto second = std::make_shared<BarSink>();
    int32_t secondId = 0;
    q->requestHistoricalBarData(barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 10), sink,
                                lockId);
    // Here -1 means that no request was made: the first reader holds the symbol, and this one is
    // put in the queue for its lock.
    EXPECT_EQ(q->requestHistoricalBarData(barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 10),
                                          second, secondId),
              -1);
    qt.settle(); // no history for ES: HE only
    EXPECT_EQ(sink->calls, std::vector<std::string>{"noData No data available"});
    EXPECT_FALSE(q->barEntries()[0].inUse);
    // Being handed the lock sends nothing by itself. The count of requests stays at one until the
    // new holder asks.
    EXPECT_EQ(second->calls, (std::vector<std::string>{"waiting " + std::to_string(secondId),
                                                       "lockAcquired " + std::to_string(secondId)}));
    EXPECT_EQ(ohlcRequests(), 1u);
}

TEST_F(History, CancelsWhileQueuedAndAtTheProgram) {
    qt.core.holdHistory = true;
    // 30 bars of the 100 asked for make a short reply, which would lead to a second request if S0
    // were not cancelled.
    qt.core.barHistory = {{"S0", minuteBars(10, 20, 30)}};
    std::vector<std::shared_ptr<BarSink>> sinks;
    std::vector<int32_t> ids(21, 0);
    for (int i = 0; i < 21; ++i) {
        sinks.push_back(std::make_shared<BarSink>());
        q->requestHistoricalBarData(
            barsOf("S" + std::to_string(i), 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 100), sinks.back(),
            ids[static_cast<size_t>(i)]);
    }
    qt.settle();
    // Queued: taken out, entry and lock freed, never sent.
    q->cancelHistoricalBarData(20, ids[20], sinks[20]);
    EXPECT_EQ(q->queuedRequests(), 0);
    EXPECT_FALSE(q->barEntries()[20].inUse);
    EXPECT_FALSE(q->lockManager().entry(ids[20]).inUse);
    // At the program, with a bar already in: marked; its later bars are dropped and its end frees it with
    // no call and no further chunk.
    qt.core.send(testsupport::qtBarFrame("S0", minuteBars(11, 0, 1)[0]));
    qt.settle();
    q->cancelHistoricalBarData(0, ids[0], sinks[0]);
    // The entry has to stay until the end record, since the program goes on sending and a bar for
    // a symbol with no entry is a fatal error.
    EXPECT_TRUE(q->barEntries()[0].inUse);
    EXPECT_TRUE(q->barEntries()[0].cancelled);
    qt.core.answerHeld(1);
    qt.settle();
    EXPECT_FALSE(q->barEntries()[0].inUse);
    EXPECT_FALSE(q->barEntries()[0].cancelled);
    EXPECT_FALSE(q->lockManager().entry(ids[0]).inUse);
    EXPECT_TRUE(sinks[0]->calls.empty());
    // Still 20 sent: there was no second chunk for S0, and the slot it gave up had nothing to take
    // because the queued request was cancelled too.
    EXPECT_EQ(ohlcRequests(), 20u);
    EXPECT_EQ(q->outstandingRequests(), 19);
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(History, ACancelWithNoEntryTouchesOnlyTheCallersLock) {
    auto waiter = std::make_shared<BarSink>();
    int32_t waiterId = 0;
    qt.core.holdHistory = true;
    q->requestHistoricalBarData(barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 10), sink,
                                lockId);
    // "es" is the same symbol at the program, so the same lock.
    EXPECT_EQ(q->requestHistoricalBarData(barsOf("es", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 10),
                                          waiter, waiterId),
              -1);
    EXPECT_EQ(waiterId, lockId);
    // The waiter gives up: withdrawn from the queue, the holder keeps the lock.
    q->cancelHistoricalBarData(-1, waiterId, waiter);
    EXPECT_TRUE(q->lockManager().holdsLock(lockId, sink));
    EXPECT_FALSE(q->lockManager().entry(lockId).waiters);
    // A stale id from a reader that no longer holds it changes nothing either.
    q->cancelHistoricalBarData(-1, lockId, waiter);
    EXPECT_TRUE(q->lockManager().holdsLock(lockId, sink));
    // The end of ES frees its lock, which would go to a reader still in the queue.
    qt.core.answerHeld();
    qt.settle();
    EXPECT_TRUE(waiter->calls.size() == 1u); // waiting only: never handed the lock
    EXPECT_TRUE(common->fatalErrors.empty());
}

// Turns pairs of hex digits into bytes. A space is one character while the loop steps by two, so i
// goes back one and the next pass starts just after the space.
std::string fromHex(std::string_view hexText) {
    std::string out;
    for (size_t i = 0; i + 1 < hexText.size(); i += 2) {
        if (hexText[i] == ' ') {
            --i;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(hexText.substr(i, 2)), nullptr, 16));
    }
    return out;
}

TEST_F(History, FramesWrittenByHandAreRead) {
    // HO: ES at 05/07/2006 11:59:00 Eastern, open 1500.25, high 1501, low 1499.5, close 1500.75, volume 42.
    const std::string ho = fromHex("48 4f 47 00"
                                   "01 00 45 53 00"
                                   "0f 00 30 35 30 37 32 30 30 36 31 31 35 39 30 30"
                                   "07 00 00 00 00 00 00 71 97 40"
                                   "0c 00 00 00 00 00 00 74 97 40"
                                   "0d 00 00 00 00 00 00 6e 97 40"
                                   "1f 00 00 00 00 00 00 73 97 40"
                                   "06 00 2a 00 00 00");
    const std::string he = fromHex("48 45 09 00 01 00 45 53 00");
    qt.core.holdHistory = true;
    const int32_t h = q->requestHistoricalBarData(
        barsOf("ES", 1, velmora::TimePeriodMinutes, at(2006, 7, 5, 14, 0), at(2006, 7, 5, 16, 0), 0), sink, lockId);
    qt.settle();
    qt.core.send(ho + he);
    qt.settle();
    platform::Date ts{0};
    int32_t len = 0, vol = 0, tv = 0, oi = 0;
    TimePeriodUnits units{};
    double o = 0, hi = 0, lo = 0, c = 0;
    ASSERT_TRUE(q->readHistoricalBar(h, ts, len, units, o, hi, lo, c, vol, tv, oi));
    EXPECT_EQ(when(ts), "2006-07-05 15:59:00");
    EXPECT_EQ(std::vector<double>({o, hi, lo, c}), std::vector<double>({1500.25, 1501, 1499.5, 1500.75}));
    EXPECT_EQ(vol, 42);
    // This read past the last bar frees the entry and its lock before the tick request for the
    // same symbol is made.
    EXPECT_FALSE(q->readHistoricalBar(h, ts, len, units, o, hi, lo, c, vol, tv, oi));

    // HT: ES at 05/07/2006 09:30:00 Eastern, bid 1500.25, ask 1500.5, last 1500.25, volume 900.
    const std::string ht = fromHex("48 54 3d 00"
                                   "01 00 45 53 00"
                                   "02 00 00 00 00 00 00 71 97 40"
                                   "03 00 00 00 00 00 00 72 97 40"
                                   "04 00 00 00 00 00 00 71 97 40"
                                   "06 00 84 03 00 00"
                                   "0f 00 30 35 30 37 32 30 30 36 30 39 33 30 30 30");
    korvanesp::TickfileSpecifier t;
    t.Contract = contractFor("ES");
    t.From = at(2006, 7, 5, 13, 30);
    t.To = at(2006, 7, 5, 14, 0);
    auto rec = std::make_shared<TickRecorder>();
    int32_t tickLock = 0;
    q->requestHistoricalTickData(t, rec, tickLock);
    qt.settle();
    // The same end record closes a tick request. The last comes out with size 0, as there is no
    // earlier volume to take a difference from.
    qt.core.send(ht + he);
    qt.settle();
    EXPECT_EQ(rec->texts, (std::vector<std::string>{"bid 1500.25 0 13:30:00", "ask 1500.5 0 13:30:00",
                                                    "last 1500.25 0 13:30:00", "volume 0 900 13:30:00", "end"}));
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(History, TheLockOfAReaderThatIsGoneIsHandedOnAtItsEnd) {
    qt.core.holdHistory = true;
    auto gone = std::make_shared<BarSink>();
    int32_t goneId = 0;
    q->requestHistoricalBarData(barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 10), gone,
                                goneId);
    EXPECT_EQ(q->requestHistoricalBarData(barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 10),
                                          sink, lockId),
              -1);
    // The reader goes before its request is answered. Its lock must still pass to the waiter, or
    // the symbol would stay locked for good.
    gone.reset();
    qt.settle();
    qt.core.answerHeld(); // no bars: the entry is released with nobody to tell
    qt.settle();
    EXPECT_EQ(sink->calls.back(), "lockAcquired " + std::to_string(lockId));
    EXPECT_TRUE(q->lockManager().holdsLock(lockId, sink));
}

TEST_F(History, TheBarsOfAReaderThatIsGoneAreDroppedAtTheirEndAndNoMoreAskedFor) {
    qt.core.barHistory = {{"ES", minuteBars(15, 50, 3)}};
    qt.core.holdHistory = true;
    auto gone = std::make_shared<BarSink>();
    int32_t goneId = 0;
    const int32_t h = q->requestHistoricalBarData(
        barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 20, 0), 10), gone, goneId);
    q->requestHistoricalBarData(barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 20, 0), 10), sink,
                                lockId);
    gone.reset();
    qt.settle();
    qt.core.answerHeld(); // three bars of ten: a reader still there would be asked for the rest
    qt.settle();
    EXPECT_EQ(ohlcRequests(), 1u);
    EXPECT_EQ(sink->calls.back(), "lockAcquired " + std::to_string(lockId));
    EXPECT_TRUE(q->lockManager().holdsLock(lockId, sink));
    // Reading to the end is what frees an entry, and nobody is left to read, so the end record has
    // to free it.
    EXPECT_FALSE(q->barEntries()[static_cast<size_t>(h)].inUse);
}

TEST_F(History, BarsAcrossAChangeOfDaylightTimeAreEachConvertedOnTheirOwn) {
    // 2006-10-29 06:00 UTC: 02:00 EDT becomes 01:00 EST.
    qt.core.barHistory = {{"ES", {{"29102006000000", 1, 1, 1, 1, 1}, {"29102006030000", 2, 2, 2, 2, 2}}}};
    const int32_t h = q->requestHistoricalBarData(
        barsOf("ES", 1, velmora::TimePeriodHours, at(2006, 10, 29, 4, 0), at(2006, 10, 29, 9, 0), 0), sink, lockId);
    qt.settle();
    // Midnight is still daylight time, four hours behind UTC, and gives 04:00; 03:00 is standard
    // time, five behind, and gives 08:00. One offset for the whole reply would put one of them an
    // hour out.
    EXPECT_EQ(readAll(h).times, (std::vector<std::string>{"2006-10-29 04:00:00", "2006-10-29 08:00:00"}));
}

TEST_F(History, ALaterChunkAcrossAChangeTakesItsOwnOffset) {
    // The first chunk (Sunday evening) lies in standard time; its one bar leaves two to fetch, and bar
    // times skip the weekend, so the next chunk reaches back into Friday's daylight time.
    qt.core.barHistory = {{"ES", {{"27102006190000", 1, 1, 1, 1, 1}, {"29102006190000", 2, 2, 2, 2, 2}}}};
    const int32_t h = q->requestHistoricalBarData(
        barsOf("ES", 1, velmora::TimePeriodHours, 0, at(2006, 10, 30, 3, 0), 3), sink, lockId);
    qt.settle();
    // The first two requests bring one bar each and leave one to fetch; the third finds none. The
    // two that came can still be read.
    EXPECT_EQ(ohlcRequests(), 3u);
    EXPECT_EQ(readAll(h).times, (std::vector<std::string>{"2006-10-27 23:00:00", "2006-10-30 00:00:00"}));
}

// A frame the client must refuse and the error it must report. The name becomes part of the test's
// name, where googletest takes only letters, digits and underscores.
struct BadReply {
    const char* name;
    std::string frame;
    int32_t number;
    const char* description;
};

class BadReplies : public History, public ::testing::WithParamInterface<BadReply> {};

TEST_P(BadReplies, FailTheReplyLoopWithNothingFiled) {
    qt.core.holdHistory = true;
    // An ES request is open when the bad frame comes, so the test also shows that the failure ends
    // requests in progress.
    const int32_t h = q->requestHistoricalBarData(
        barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 10), sink, lockId);
    ASSERT_GE(h, 0);
    qt.settle();
    qt.core.send(GetParam().frame);
    qt.settle();
    ASSERT_EQ(common->fatalErrors.size(), 1u);
    EXPECT_EQ(hex(common->fatalErrors[0].number), hex(GetParam().number));
    EXPECT_EQ(common->fatalErrors[0].source, "Tickferry.QTAPI::mSocket_DataArrival");
    if (*GetParam().description) {
        EXPECT_EQ(common->fatalErrors[0].description, GetParam().description);
    }
    EXPECT_NE(q->connectionState(), ConnConnected);
    EXPECT_FALSE(q->barEntries()[static_cast<size_t>(h)].inUse); // ended with the connection, nothing read
    EXPECT_TRUE(sink->calls.empty());
}

// A bar or a tick with no entry gives a different error from an end with none. A time ahead of its
// symbol fails even though ES has an entry. The end is sent as nq and reported as NQ, so symbols
// are matched in upper case.
INSTANTIATE_TEST_SUITE_P(
    History, BadReplies,
    ::testing::Values(BadReply{"BarWithoutEntry", testsupport::qtBarFrame("ZZ", minuteBars(10, 0, 1)[0]),
                               platform::errors::InvalidArgument, ""},
                      BadReply{"TickWithoutEntry", testsupport::qtTickFrame("ZZ", {"05072006100000", 1, 2, 0, 0}),
                               platform::errors::InvalidArgument, ""},
                      BadReply{"TimeBeforeSymbol",
                               QtRecord().fixedText(15, "05072006100000", 14).text(1, "ES").frame("HO"),
                               qterr::ReplyFailed, ""},
                      BadReply{"EndWithoutEntry", testsupport::qtEndFrame("nq"), platform::errors::InvalidState,
                               "no entry for symbol: NQ"}),
    [](const ::testing::TestParamInfo<BadReply>& p) { return std::string(p.param.name); });

TEST_F(History, ARequestWhileNotConnectedIsFatal) {
    q->disconnect();
    EXPECT_EQ(q->requestHistoricalBarData(barsOf("ES", 1, velmora::TimePeriodMinutes, 0, at(2006, 7, 5, 16, 0), 10),
                                          sink, lockId),
              -1);
    ASSERT_EQ(common->fatalErrors.size(), 1u);
    EXPECT_EQ(hex(common->fatalErrors[0].number), "80040403");
    EXPECT_EQ(common->fatalErrors[0].description, "Not connected");
    EXPECT_EQ(common->fatalErrors[0].source, "Tickferry.QTAPI::requestHistoricalBarData");
    EXPECT_EQ(common->fatalErrors[0].handle, -1);
    // The failure comes before a lock is taken, so lockId keeps its value and the caller has
    // nothing to give back.
    EXPECT_EQ(lockId, 0);
}

class Ticks : public History {
public:
    // A handle of -1 asks for a new replay; the handle of a suspended one takes it up again. The
    // id goes in as well as out, so a resumed request presents the lock it already holds.
    int32_t request(const std::shared_ptr<TickRecorder>& r, int32_t& id, int32_t handle = -1) {
        korvanesp::TickfileSpecifier t;
        t.Contract = contractFor("ES");
        t.From = at(2006, 7, 5, 13, 30);
        t.To = at(2006, 7, 5, 14, 0);
        return q->requestHistoricalTickData(t, r, id, handle);
    }
    std::shared_ptr<TickRecorder> rec = std::make_shared<TickRecorder>();
};

// Rows are time, bid, ask, last and volume, in Eastern time; a zero yields no tick. The span asked
// for is 09:30 to 10:00, so two rows lie before it and the last sits on its end, which is not part
// of it.
const std::vector<QtTick> morning = {
    {"05072006092910", 10, 11, 10.5, 100}, // primes
    {"05072006092950", 10.25, 0, 0, 0},
    {"05072006093000", 0, 0, 10.5, 105}, // the first inside: the last bid and ask go first
    {"05072006093005", 0, 0, 10.5, 103}, // a falling volume
    {"05072006094500", 0, 11.25, 0, 0},
    {"05072006100000", 12, 0, 0, 0}, // at the end
};

TEST_F(Ticks, OnlyTheSpanPassesPrimedByTheMinuteBefore) {
    qt.core.tickHistory = {{"ES", morning}};
    EXPECT_EQ(request(rec, lockId), 0);
    qt.settle();
    // Before 09:30 the bid becomes 10.25, the ask 11 and the volume 100. The first row inside
    // brings those two prices out at 13:30:00, then the last with size 105 - 100 = 5, then the
    // volume. At 103 the volume has fallen, so no trade is passed, only the volume. The bid of 12
    // at 10:00 is left out.
    EXPECT_EQ(rec->texts, (std::vector<std::string>{"bid 10.25 0 13:30:00", "ask 11 0 13:30:00", "last 10.5 5 13:30:00",
                                                    "volume 0 105 13:30:00", "volume 0 103 13:30:05",
                                                    "ask 11.25 0 13:45:00", "end"}));
    EXPECT_FALSE(q->tickEntries()[0].inUse);
    EXPECT_FALSE(q->lockManager().entry(lockId).inUse);
}

TEST_F(Ticks, AWholeSessionIsAskedForByTheContractsSessionTimes) {
    korvanesp::TickfileSpecifier t;
    t.Contract = contractFor("ES");
    t.Contract->SessionStartTime(platform::TimeSerial(13, 30, 0));
    t.Contract->SessionEndTime(platform::TimeSerial(20, 0, 0));
    t.From = at(2006, 7, 5, 15, 45);
    t.EntireSession = true;
    qt.core.holdHistory = true;
    q->requestHistoricalTickData(t, rec, lockId);
    qt.settle();
    // From lies in mid-session and To is not set, so the session's own times decide: 13:30 UTC
    // less the priming minute is 09:29 Eastern, and 20:00 is 16:00.
    EXPECT_NE(qt.core.requests.back().find("<FROM>2006/07/05 09:29:00</FROM><TO>2006/07/05 16:00:00</TO>"),
              std::string::npos)
        << qt.core.requests.back();
}

TEST_F(Ticks, TheFirstVolumeIsNoTradeOfTheWholeDay) {
    // Nothing primes this replay, so the volume of 5000 has no earlier one to subtract. Its last
    // gets size 0 instead of 5000, and the next gets 5002 - 5000 = 2.
    qt.core.tickHistory = {{"ES", {{"05072006093000", 10, 11, 10.5, 5000}, {"05072006093001", 0, 0, 10.75, 5002}}}};
    request(rec, lockId);
    qt.settle();
    EXPECT_EQ(rec->texts, (std::vector<std::string>{"bid 10 0 13:30:00", "ask 11 0 13:30:00", "last 10.5 0 13:30:00",
                                                    "volume 0 5000 13:30:00", "last 10.75 2 13:30:01",
                                                    "volume 0 5002 13:30:01", "end"}));
}

TEST_F(Ticks, ACancelledRequestPassesNothingAndItsEndIsSilent) {
    qt.core.tickHistory = {{"ES", morning}};
    qt.core.holdHistory = true;
    const int32_t h = request(rec, lockId);
    qt.settle();
    q->cancelHistoricalTickData(h, lockId, rec);
    // The answer still arrives after the cancel. The entry takes it in and passes nothing on, and
    // the end record frees entry and lock without telling the reader.
    qt.core.answerHeld();
    qt.settle();
    EXPECT_TRUE(rec->texts.empty());
    EXPECT_FALSE(q->tickEntries()[0].inUse);
    EXPECT_FALSE(q->lockManager().entry(lockId).inUse);
}

TEST_F(Ticks, ALostConnectionSuspendsTheReplayWhichResumesWhereItStopped) {
    qt.core.tickHistory = {{"ES", morning}};
    qt.core.stopAfterFrames = 4; // up to the falling volume, no end
    const int32_t h = request(rec, lockId);
    qt.settle();
    const std::vector<std::string> before = rec->texts;
    // Four records give five ticks: two only prime, the third gives bid, ask, last and volume, the
    // fourth a volume.
    ASSERT_EQ(before.size(), 5u);
    qt.drop();
    qt.settle();
    // Unlike a bar request, a tick request keeps its entry through the loss, since ticks already
    // given to the reader must not be given twice.
    EXPECT_TRUE(q->tickEntries()[0].suspended);
    EXPECT_TRUE(q->lockManager().holdsLock(lockId, rec));
    loop.advance(10000);
    qt.settle();
    ASSERT_EQ(q->connectionState(), ConnConnected);
    qt.core.stopAfterFrames = 0;
    EXPECT_EQ(request(rec, lockId, h), h);
    qt.settle();
    // It asks from the second of the last record received, with no priming minute, since the entry
    // still holds the prices and the volume. That second is covered by both requests, yet its
    // volume of 103 appears once.
    EXPECT_NE(qt.core.requests.back().find("<FROM>2006/07/05 09:30:05</FROM>"), std::string::npos);
    EXPECT_EQ(rec->texts, (std::vector<std::string>{"bid 10.25 0 13:30:00", "ask 11 0 13:30:00", "last 10.5 5 13:30:00",
                                                    "volume 0 105 13:30:00", "volume 0 103 13:30:05",
                                                    "ask 11.25 0 13:45:00", "end"}));
    EXPECT_TRUE(common->fatalErrors.empty());
}

// Under UTC: 2007-03-11 01:30 EST to 04:30 EDT, across the change at 07:00 UTC.
class TicksAcrossAChange : public Ticks {
public:
    // 06:30 UTC is 01:30 EST and 08:30 is 04:30 EDT, so two hours look like three on the program's
    // clock. A resumed call uses the same reader and lock id.
    int32_t requestSpan(int32_t handle = -1) {
        korvanesp::TickfileSpecifier t;
        t.Contract = contractFor("ES");
        t.From = at(2007, 3, 11, 6, 30);
        t.To = at(2007, 3, 11, 8, 30);
        return q->requestHistoricalTickData(t, rec, lockId, handle);
    }
    const std::vector<QtTick> span = {
        {"11032007012945", 10, 11, 0, 100}, // primes
        {"11032007014500", 0, 0, 10.5, 105}, {"11032007031500", 0, 0, 10.75, 107},
        {"11032007034500", 0, 0, 11, 110},   {"11032007043000", 0, 0, 12, 120}, // at the end
    };
    // 01:45 EST is 06:45 UTC and 03:15 EDT is 07:15, half an hour later. The sizes are differences
    // in volume: 105 - 100, 107 - 105 and 110 - 107.
    const std::vector<std::string> expected = {
        "bid 10 0 06:45:00",     "ask 11 0 06:45:00",     "last 10.5 5 06:45:00",
        "volume 0 105 06:45:00", "last 10.75 2 07:15:00", "volume 0 107 07:15:00",
        "last 11 3 07:45:00",    "volume 0 110 07:45:00", "end"};
};

TEST_F(TicksAcrossAChange, EachTickIsConvertedOnItsOwn) {
    qt.core.tickHistory = {{"ES", span}};
    requestSpan();
    qt.settle();
    EXPECT_NE(qt.core.requests.back().find("<FROM>2007/03/11 01:29:00</FROM><TO>2007/03/11 04:30:00</TO>"),
              std::string::npos)
        << qt.core.requests.back();
    EXPECT_EQ(rec->texts, expected);
}

TEST_F(TicksAcrossAChange, AResumedReplayAsksFromTheProgramsOwnSecond) {
    qt.core.tickHistory = {{"ES", span}};
    qt.core.stopAfterFrames = 3; // up to 03:15 EDT, no end
    const int32_t h = requestSpan();
    qt.settle();
    qt.drop();
    qt.settle();
    loop.advance(10000);
    qt.settle();
    qt.core.stopAfterFrames = 0;
    EXPECT_EQ(requestSpan(h), h);
    qt.settle();
    // The last record came at 03:15 EDT, 07:15 UTC. With the offset of the span's start it would
    // go out as 02:15, a time that does not exist on that day.
    EXPECT_NE(qt.core.requests.back().find("<FROM>2007/03/11 03:15:00</FROM>"), std::string::npos)
        << qt.core.requests.back();
    // The size of 3 at 07:45 is 110 less the 107 seen before the loss, so the suspended entry has
    // to keep its volume.
    EXPECT_EQ(rec->texts, expected);
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(History, ARequestEndingAtTheChangeAsksForTheEasternTimeAfterIt) {
    qt.core.holdHistory = true;
    q->requestHistoricalBarData(
        barsOf("ES", 1, velmora::TimePeriodHours, at(2007, 3, 11, 5, 0), at(2007, 3, 11, 7, 0), 0), sink, lockId);
    qt.settle();
    // At 07:00 UTC the clock jumps from 02:00 to 03:00, so the end goes out as 03:00. The start is
    // still five hours behind and goes out as 00:00.
    EXPECT_NE(qt.core.requests.back().find("<FROM>2007/03/11 00:00:00</FROM><TO>2007/03/11 03:00:00</TO>"),
              std::string::npos)
        << qt.core.requests.back();
}

TEST_F(History, ALostConnectionEndsBarRequestsButKeepsCompleteOnesAndTheLocks) {
    qt.core.barHistory = {{"ES", minuteBars(10, 20, 10)}, {"NQ", minuteBars(10, 20, 10)}};
    auto done = std::make_shared<BarSink>();
    int32_t doneId = 0;
    const int32_t complete = q->requestHistoricalBarData(
        barsOf("NQ", 1, velmora::TimePeriodMinutes, at(2006, 7, 5, 14, 0), at(2006, 7, 5, 16, 0), 0), done, doneId);
    qt.settle();
    // Set only now, so that NQ is complete but unread when the connection goes, while ES has three
    // bars and no end.
    qt.core.stopAfterFrames = 3;
    const int32_t h = q->requestHistoricalBarData(
        barsOf("ES", 1, velmora::TimePeriodMinutes, at(2006, 7, 5, 14, 0), at(2006, 7, 5, 16, 0), 0), sink, lockId);
    qt.settle();
    qt.drop();
    qt.settle();
    EXPECT_EQ(q->outstandingRequests(), 0);
    EXPECT_FALSE(q->barEntries()[static_cast<size_t>(h)].inUse);
    // The reader keeps its lock through the loss and can ask again with the same id without
    // waiting.
    EXPECT_TRUE(q->lockManager().holdsLock(lockId, sink));
    EXPECT_EQ(readAll(complete).times.size(), 10u);
    loop.advance(10000);
    qt.settle();
    qt.core.stopAfterFrames = 0;
    const int32_t again = q->requestHistoricalBarData(
        barsOf("ES", 1, velmora::TimePeriodMinutes, at(2006, 7, 5, 14, 0), at(2006, 7, 5, 16, 0), 0), sink, lockId);
    qt.settle();
    // Ten and not thirteen: the three bars of the broken reply went with their entry.
    EXPECT_EQ(readAll(again).times.size(), 10u); // each bar once
    EXPECT_TRUE(common->fatalErrors.empty());
}

} // namespace
} // namespace tickferry::test
