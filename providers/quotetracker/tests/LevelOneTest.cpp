// Level-1 subscriptions: the table and its handles, how records reach the subscribed entries (in the
// order ask, bid, last, ...), what an unsubscribed or reused entry does, record times, and the records
// that fail the reply.
#include "providers/quotetracker/tests/QuoteTestSupport.h"

#include "testing/ZoneTest.h"

namespace tickferry::test {
namespace {

using testsupport::QtRecord;

// Drives a connected QTAPI with hand-built records and checks what reaches the receivers. Tests
// subscribe sinks, send framed records through the fixture's core, let them settle, and compare
// the ticks the sinks noted or the fatal errors reported to common. The constructor connects
// before a test body runs, so a body can subscribe at once. Sinks keep what they noted from one
// record to the next, which is why several tests clear them in between.
class LevelOne : public QuoteFixture {
public:
    LevelOne() { q = connected(); }
    // Returns the handle that unsubscribeFromL1Quotes takes; it doubles as the index into
    // l1Entries().
    int32_t subscribe(const std::string& symbol, const std::shared_ptr<TickSink>& s) {
        return q->subscribeToL1Quotes(contractFor(symbol), s);
    }
    void deliver(const QtRecord& r, const char* type = "L1") {
        qt.core.send(r.frame(type));
        qt.settle();
    }
    std::shared_ptr<QTAPI> q;
    std::shared_ptr<TickSink> sink = std::make_shared<TickSink>();
};

TEST_F(LevelOne, EachKindIsDeliveredOnceInItsOrderWithItsStoredCompanion) {
    subscribe("ES", sink);
    // Fields 2 and 9 are bid price and size, 3 and 10 ask price and size. The bid fields stand
    // first here, yet the ask tick is expected first: the order comes from the kinds, not from the
    // record.
    deliver(QtRecord().text(1, "ES").number(2, 10.25).integer(9, 5).number(3, 10.5).integer(10, 6));
    EXPECT_EQ(sink->texts, (std::vector<std::string>{"ask 10.5 6", "bid 10.25 5"}));
    sink->texts.clear();
    deliver(QtRecord().text(1, "ES").integer(9, 7)); // a new bid size alone: the last bid price with it
    EXPECT_EQ(sink->texts, std::vector<std::string>{"bid 10.25 7"});
}

TEST_F(LevelOne, AllKindsInOneRecordAndS1AsL1) {
    subscribe("ES", sink);
    deliver(QtRecord()
                .text(1, "ES")
                .integer(28, 9)
                .integer(6, 100)
                .number(8, 9.5)
                .number(13, 9.75)
                .number(12, 11)
                .number(4, 10.5)
                .integer(11, 2)
                .number(3, 10.75)
                .integer(10, 1),
            "S1");
    // No bid field was sent, so no bid tick is expected. High, low and prevClose carry 0 as size
    // (field 12 gives "high 11 0"), while volume and oi carry 0 as price and their count as size
    // (field 6 gives "volume 0 100").
    EXPECT_EQ(sink->texts, (std::vector<std::string>{"ask 10.75 1", "last 10.5 2", "high 11 0", "low 9.75 0",
                                                     "prevClose 9.5 0", "volume 0 100", "oi 0 9"}));
}

TEST_F(LevelOne, ATimeAloneIsStoredAndCarriedByTheNextTicks) {
    testsupport::ScopedZone utc("UTC0");
    subscribe("ES", sink);
    // Field 15 is read as day, month, year, then time, in New York time: 4 July 2006 12:00, four
    // hours behind UTC in summer, so 16:00 is expected.
    deliver(QtRecord().text(1, "ES").fixedText(15, "04072006120000", 14));
    EXPECT_TRUE(sink->ticks.empty());
    deliver(QtRecord().text(1, "ES").number(4, 10).integer(11, 1));
    ASSERT_EQ(sink->ticks.size(), 1u);
    EXPECT_NEAR(sink->ticks[0].timestamp, platform::DateSerial(2006, 7, 4) + platform::TimeSerial(16, 0, 0), 1e-9);
}

TEST_F(LevelOne, TimesFarFromTodayAreConverted) {
    testsupport::ScopedZone utc("UTC0");
    subscribe("ES", sink);
    // January noon is five hours behind UTC (17:00), July noon four (16:00), so the summer-time
    // rule must still be applied in the years 3000 and 9999.
    deliver(QtRecord().text(1, "ES").fixedText(15, "01013000120000", 14).number(2, 1).integer(9, 1));
    deliver(QtRecord().text(1, "ES").fixedText(15, "01079999120000", 14).number(2, 2).integer(9, 1));
    ASSERT_EQ(sink->ticks.size(), 2u);
    EXPECT_NEAR(sink->ticks[0].timestamp, platform::makeDate(3000, 1, 1, 17), 1e-9);
    EXPECT_NEAR(sink->ticks[1].timestamp, platform::makeDate(9999, 7, 1, 16), 1e-9);
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(LevelOne, TheOffsetFollowsAChangeOfEitherZone) {
    testsupport::ScopedZone london("Europe/London");
    subscribe("ES", sink);
    // London changes on the last Sunday of March (2010-03-28), New York two weeks before (03-14).
    struct Case {
        const char* eastern;
        platform::Date local;
    };
    // The gap between the zones is five hours while both are on winter time (12:00 gives 17:00),
    // four once New York alone has changed (16:00), and five again when London has followed
    // (17:00). An offset kept from the case before would fail the next.
    const Case cases[] = {
        {"10032010120000", platform::DateSerial(2010, 3, 10) + platform::TimeSerial(17, 0, 0)},
        {"20032010120000", platform::DateSerial(2010, 3, 20) + platform::TimeSerial(16, 0, 0)},
        {"30032010120000", platform::DateSerial(2010, 3, 30) + platform::TimeSerial(17, 0, 0)},
    };
    for (const auto& c : cases) {
        sink->ticks.clear();
        deliver(QtRecord().text(1, "ES").fixedText(15, c.eastern, 14).number(2, 1).integer(9, 1));
        ASSERT_EQ(sink->ticks.size(), 1u);
        EXPECT_NEAR(sink->ticks[0].timestamp, c.local, 1e-9) << c.eastern;
    }
}

TEST_F(LevelOne, TheTableGrowsByTenAndHandlesAreIndexes) {
    std::vector<int32_t> handles;
    for (int i = 0; i < 12; ++i)
        handles.push_back(subscribe("S" + std::to_string(i), sink));
    EXPECT_EQ(handles[0], 0);
    EXPECT_EQ(handles[11], 11);
    // Handles 0 to 10 fill eleven entries; handle 11 needs one more, and growth by ten makes 21.
    EXPECT_EQ(q->l1Entries().size(), 21u);
}

TEST_F(LevelOne, LowerCaseSymbolsAreSubscribedUpperAndMatchInEitherCase) {
    subscribe("es", sink);
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<Symbols>\"ES\"</Symbols>"), 1u);
    deliver(QtRecord().text(1, "es").number(2, 1).integer(9, 1));
    deliver(QtRecord().text(1, "ES").number(2, 2).integer(9, 1));
    EXPECT_EQ(sink->texts, (std::vector<std::string>{"bid 1 1", "bid 2 1"}));
}

TEST_F(LevelOne, AnUnsubscribedEntryStoresAndDropsAndIsReusedAfterAMinuteCleared) {
    const int32_t h = subscribe("ES", sink);
    deliver(QtRecord().text(1, "ES").number(2, 5).integer(9, 5));
    q->unsubscribeFromL1Quotes(h);
    sink->texts.clear();
    // The entry still matches its symbol, so this record is stored without a tick and without the
    // failure an unknown symbol brings.
    deliver(QtRecord().text(1, "ES").number(2, 6).integer(9, 6));
    EXPECT_TRUE(sink->texts.empty());
    EXPECT_TRUE(common->fatalErrors.empty());
    EXPECT_EQ(q->l1Entries()[0].bidPrice, 6);

    auto other = std::make_shared<TickSink>();
    EXPECT_EQ(subscribe("NQ", other), 1); // under a minute: another entry
    loop.advance(60000);
    auto third = std::make_shared<TickSink>();
    EXPECT_EQ(subscribe("YM", third), 0); // a minute on: handle 0 again, and cleared
    // A bid size alone is sent, so the price in the tick is whatever the entry holds: 0 shows that
    // the 6 stored for ES was cleared.
    deliver(QtRecord().text(1, "YM").integer(9, 3));
    EXPECT_EQ(third->texts, std::vector<std::string>{"bid 0 3"});
}

TEST_F(LevelOne, EverySubscribedEntryOfASymbolGetsItsRecords) {
    auto second = std::make_shared<TickSink>();
    subscribe("ES", sink);
    subscribe("ES", second);
    deliver(QtRecord().text(1, "ES").number(4, 7).integer(11, 1));
    EXPECT_EQ(sink->texts, std::vector<std::string>{"last 7 1"});
    EXPECT_EQ(second->texts, std::vector<std::string>{"last 7 1"});
}

TEST_F(LevelOne, TheSymbolIsUnsubscribedOnlyWhenItsLastSubscriberStops) {
    auto second = std::make_shared<TickSink>();
    const int32_t first = subscribe("ES", sink);
    const int32_t other = subscribe("es", second);
    subscribe("NQ", std::make_shared<TickSink>());
    qt.settle();
    // The "es" subscription counts as the same symbol, so one subscriber is left and no UNSUB may
    // go out yet.
    q->unsubscribeFromL1Quotes(first);
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("UNSUB"), 0u);
    deliver(QtRecord().text(1, "ES").number(4, 7).integer(11, 1));
    EXPECT_TRUE(sink->texts.empty());
    EXPECT_EQ(second->texts, std::vector<std::string>{"last 7 1"});
    q->unsubscribeFromL1Quotes(other);
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<L1Quotes><ReqType>UNSUB</ReqType><Symbols>\"ES\"</Symbols></L1Quotes>"), 1u);
    EXPECT_EQ(qt.core.requestsWith("UNSUB"), 1u);
    EXPECT_TRUE(common->fatalErrors.empty());
}

// A receiver that runs the event loop from inside its tick, as a handler that yields does.
class YieldingSink : public TickSink {
public:
    explicit YieldingSink(platform::ManualLoop& l) : loop(l) {}
    void notifyTick(const Tick& t) override {
        // The tick is noted before the loop runs; the other way round, ticks delivered from inside
        // doEvents would be listed ahead of this one.
        TickSink::notifyTick(t);
        loop.doEvents();
    }
    platform::ManualLoop& loop;
};

TEST_F(LevelOne, BytesArrivingWhileATickIsOutWaitForTheirTurn) {
    auto yielding = std::make_shared<YieldingSink>(loop);
    subscribe("ES", yielding);
    // Each record yields two ticks, and the loop runs inside the first, so the next arrival may
    // come in between them. Handling it at once would put "ask 2 2" ahead of "bid 1 1".
    for (int i = 1; i <= 3; ++i) {
        // A large frame ahead of each record makes the buffer grow under the frame being handled.
        qt.core.send(testsupport::qtFrame("ZZ", std::string(5000, 'z')) +
                     QtRecord().text(1, "ES").number(3, i).integer(10, i).number(2, i).integer(9, i).frame());
        qt.pump(); // each in an arrival of its own
    }
    loop.doEvents();
    EXPECT_EQ(yielding->texts,
              (std::vector<std::string>{"ask 1 1", "bid 1 1", "ask 2 2", "bid 2 2", "ask 3 3", "bid 3 3"}));
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(LevelOne, NothingIsDeliveredAfterATickEndsTheConnection) {
    class Closing : public TickSink {
    public:
        void notifyTick(const Tick& t) override {
            TickSink::notifyTick(t);
            // Held weakly, so the sink does not keep the connection alive. The call comes while
            // the ticks of a record are still being handed out.
            if (auto q = connection.lock()) q->disconnect();
        }
        std::weak_ptr<QTAPI> connection;
    };
    auto closing = std::make_shared<Closing>();
    closing->connection = q;
    subscribe("ES", closing);
    subscribe("NQ", sink);
    // The ES ask tick comes first and ends the connection. Still pending then are the ES bid, the
    // NQ record in the same frame and the NQ record in a second frame; none of them may arrive.
    qt.core.send(QtRecord()
                     .text(1, "ES")
                     .number(2, 1)
                     .integer(9, 1)
                     .number(3, 2)
                     .integer(10, 1)
                     .text(1, "NQ")
                     .number(2, 1)
                     .integer(9, 1)
                     .frame() +
                 QtRecord().text(1, "NQ").number(2, 1).integer(9, 1).frame());
    qt.settle();
    EXPECT_EQ(closing->texts, std::vector<std::string>{"ask 2 1"});
    EXPECT_TRUE(sink->texts.empty());
}

TEST_F(LevelOne, AReaderThatIsGoneGetsNothing) {
    subscribe("ES", sink);
    sink.reset(); // the table holds readers weakly
    deliver(QtRecord().text(1, "ES").number(4, 7).integer(11, 1));
    // The entry outlives its reader, so the symbol is still known and the record does not fail for
    // want of an entry.
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(LevelOne, RecordsThatFailTheReply) {
    struct Case {
        QtRecord record;
        std::string description;
    };
    const Case cases[] = {
        {QtRecord().text(1, "XYZ").number(2, 1), "No entry for symbol XYZ exists"},
        {QtRecord().number(2, 1).text(1, "ES"), "A level-1 record does not begin with its symbol"},
        {QtRecord().text(1, "ES").fixedText(15, "01132006120000", 14), "Type mismatch"},
        {QtRecord().text(1, "ES").integer(200, 1), "Field id 200 is not described"},
    };
    for (const auto& c : cases) {
        // A failed record ends the connection, so each case needs a new one; a new consumer makes
        // fatalErrors[0] the error of this case.
        testsupport::resetThreadState();
        common = std::make_shared<testsupport::FakeCommonConsumer>();
        q = connected();
        subscribe("ES", sink);
        deliver(c.record);
        // One fatal error is expected, its number in hex chosen by description: 80040402 for the
        // missing entry, 0000000D for the date with month 13, 80040200 for the other two.
        ASSERT_EQ(fatals(), std::vector<std::string>{(c.description.starts_with("No entry") ? "80040402"
                                                      : c.description == "Type mismatch"    ? "0000000D"
                                                                                            : "80040200") +
                                                     std::string(" Tickferry.QTAPI::mSocket_DataArrival -1")})
            << c.description;
        EXPECT_EQ(common->fatalErrors[0].description, c.description);
        EXPECT_EQ(q->connectionState(), ConnNotConnected); // a connected connection is disconnected
        EXPECT_FALSE(q->hasSocket());
    }
}

} // namespace
} // namespace tickferry::test
