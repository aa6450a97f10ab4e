// Market depth through the ticker: the mode asked of the reader, requests and cancels, the ladder's
// cell events, raw events, resets and the replay of the ladders to late listeners.
#include "api/ticker/TickerReplayController.h"
#include "api/ticker/tests/TickerFixture.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

namespace tickertest {
namespace {

using testsupport::expectError;

// The expected mode comes from two things together. A reader with only one form gets that form's
// number for raw and processed events alike, 1 by position and 2 for the other. With both forms,
// raw events alone take 1, and processed or both take 2. Mode 0 means no depth is started, either
// because nothing is wanted or because the reader has neither form.
TEST_F(TickerTest, TheDepthModeFollowsWhatTheReaderOffersAndWhatIsWanted) {
    const struct {
        bool byPosition, otherForm;
        DOMEvents wanted;
        int32_t mode;
    } cases[] = {
        {true, true, DOMNoEvents, 0},   {true, true, DOMRawEvents, 1},   {true, true, DOMProcessedEvents, 2},
        {true, true, DOMBothEvents, 2}, {true, false, DOMRawEvents, 1},  {true, false, DOMProcessedEvents, 1},
        {false, true, DOMRawEvents, 2}, {false, true, DOMBothEvents, 2}, {false, false, DOMBothEvents, 0},
    };
    // The provider is added once, outside the loop, and each case builds its own ticker with
    // newTicker; running() would add the provider again on every turn.
    addRealtime();
    for (const auto& c : cases) {
        realtime->depthByPosition = c.byPosition;
        realtime->depthOtherForm = c.otherForm;
        auto t = newTicker();
        t->DOMEventsRequired(c.wanted);
        auto n = recordNotifications(*t);
        // Cleared for each case, or a notice from an earlier ticker would count as told here.
        log->clear();
        t->StartTicker(spec());
        EXPECT_EQ(reader().startMode, c.mode) << c.byPosition << c.otherForm << c.wanted;
        const bool told = std::count(log->begin(), log->end(), "N 916 Market depth not supported by service provider");
        // The notice is tied to the reader's lack of both forms, not to mode 0: the first row also
        // ends in mode 0, but only because no events are wanted, and must stay silent.
        EXPECT_EQ(told, !c.byPosition && !c.otherForm);
        t->StopTicker();
    }
}

// The refusals are thrown to the caller, unlike the one during replay, which arrives as a
// notification. Asking for no events makes sense only when depth is to be recorded, and recording
// needs an output tickfile, which running() does not set up by itself.
TEST_F(TickerTest, RequestMarketDepthRefusals) {
    auto t = running();
    const std::string source = "Korvane25.Ticker::requestMarketDepth";
    expectError([&] { t->RequestMarketDepth(DOMNoEvents, false); }, platform::errors::InvalidArgument, source,
                "writeToTickFile must be true if DOMEventsRequired=DOMNoevents");
    expectError([&] { t->RequestMarketDepth(DOMRawEvents, true); }, platform::errors::InvalidArgument, source,
                "Can't write market depth to tickfile: no output tickfile for this ticker");
    // The stop has to come last, since a stopped ticker answers with InvalidState and the two
    // checks above expect InvalidArgument.
    t->StopTicker();
    expectError([&] { t->RequestMarketDepth(DOMRawEvents, false); }, platform::errors::InvalidState, source,
                "Can't call requestMarketDepth on a dead ticker object");
}

TEST_F(TickerTest, ARequestDuringReplayIsRefusedByNotificationOneMillisecondLater) {
    auto t = newTicker();
    // The ticker reaches Running without StartTicker: it is marked as replaying, handed a contract
    // list, and only then is the list loaded.
    t->replayingTickfile(platform::libraryKey, true);
    auto list = root->NewContracts(spec());
    t->Contracts(platform::libraryKey, list);
    list->Load();
    ASSERT_EQ(t->State(), TickerStateRunning);
    auto n = recordNotifications(*t);
    log->clear();
    t->RequestMarketDepth(DOMBothEvents, false);
    // The call returns without throwing or notifying. The notice is put on the loop, so it shows
    // up only once the virtual clock has moved by a millisecond.
    EXPECT_TRUE(log->empty());
    loop.advance(1);
    EXPECT_EQ(*log, (CallLog{"N 916 Can't start market depth replay during tickfile replay"}));
}

TEST_F(TickerTest, RequestsStartTheModeTheReaderCanServe) {
    realtime->depthByPosition = true; // capability 2 only
    // running() also adds the provider, so the second ticker below is started by hand on the same
    // one. A second ticker is needed because the first already has its depth active.
    auto t = running();
    t->RequestMarketDepth(DOMRawEvents, false);
    EXPECT_EQ(log->back(), "StartMarketDepth 1");
    auto fresh = newTicker();
    fresh->StartTicker(spec());
    log->clear();
    fresh->RequestMarketDepth(DOMProcessedEvents, false);
    EXPECT_EQ(log->back(), "StartMarketDepth 1");
    // Already active: another request changes nothing.
    log->clear();
    fresh->RequestMarketDepth(DOMRawEvents, false);
    EXPECT_TRUE(log->empty());
    // The ignored request leaves the wanted events alone too: they stay processed and do not
    // become raw.
    EXPECT_EQ(fresh->DOMEventsRequired(), DOMProcessedEvents);
}

TEST_F(TickerTest, AReaderWithoutDepthStartsNothing) {
    auto t = running();
    auto n = recordNotifications(*t);
    t->RequestMarketDepth(DOMBothEvents, false);
    EXPECT_EQ(std::count(log->begin(), log->end(), "N 916 Market depth not supported by service provider"), 1);
    // rfind with position 0 can match only at the start of an entry, so this counts
    // StartMarketDepth with whatever mode number follows it.
    EXPECT_EQ(std::count_if(log->begin(), log->end(), [](auto& s) { return s.rfind("StartMarketDepth", 0) == 0; }), 0);
    // Still inactive: a cancel has nothing to stop.
    t->CancelMarketDepth(true);
    EXPECT_EQ(std::count(log->begin(), log->end(), "StopMarketDepth"), 0);
}

// Before the start there is no reader to ask, so the request is kept and applied by StartTicker.
// Both forms are offered and raw events are wanted, which gives mode 1.
TEST_F(TickerTest, ARequestBeforeTheStartRecordsTheWishForStartData) {
    realtime->depthByPosition = realtime->depthOtherForm = true;
    addRealtime();
    auto t = newTicker();
    t->RequestMarketDepth(DOMRawEvents, false);
    t->StartTicker(spec());
    EXPECT_EQ(reader().startMode, 1);
}

TEST_F(TickerTest, ACancelWaitsForTheLastDepthListener) {
    realtime->depthByPosition = realtime->depthOtherForm = true;
    auto t = running();
    t->RequestMarketDepth(DOMProcessedEvents, false);
    auto a = recorder("A");
    auto b = recorder("B");
    t->addMarketDepthListener(a);
    t->addMarketDepthListener(b);
    log->clear();
    // A plain cancel drops the wanted events at once but leaves the feed running while depth
    // listeners remain. Removing A still leaves B, so the stop is sent only when B goes.
    t->CancelMarketDepth();
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(t->DOMEventsRequired(), DOMNoEvents);
    t->removeMarketDepthListener(a.get());
    EXPECT_TRUE(log->empty());
    t->removeMarketDepthListener(b.get());
    EXPECT_EQ(*log, (CallLog{"StopMarketDepth"}));

    t->RequestMarketDepth(DOMProcessedEvents, false);
    t->addMarketDepthListener(a);
    log->clear();
    // With true the cancel does not wait: the feed stops although A is still listening.
    t->CancelMarketDepth(true);
    EXPECT_EQ(*log, (CallLog{"StopMarketDepth"}));
}

TEST_F(TickerTest, WithDepthRecordedACancelOnlyStopsTheEvents) {
    realtime->depthByPosition = realtime->depthOtherForm = true;
    auto files = addTickfiles();
    auto t = running([](Ticker& ticker) {
        ticker.writeToTickFile(true);
        ticker.outputTickfileFormat("F");
    });
    // No depth listener is attached in this test, so only the recording can hold the feed open
    // after the plain cancel. The forced cancel ends it even so.
    t->RequestMarketDepth(DOMBothEvents, true);
    log->clear();
    t->CancelMarketDepth();
    EXPECT_TRUE(log->empty());
    t->CancelMarketDepth(true);
    EXPECT_EQ(*log, (CallLog{"StopMarketDepth"}));
}

// A running ticker with processed (or other) depth events and the recorder on every depth list.
class DepthTest : public TickerTest {
protected:
    // The wanted events are set before the start, through the configure hook. The recorder sits on
    // both the processed and the raw list, so a test also sees which of the two stays silent. The
    // log is cleared last, which lets tests compare it whole.
    std::shared_ptr<Ticker> depthTicker(DOMEvents events) {
        auto t = running([&](Ticker& ticker) { ticker.DOMEventsRequired(events); });
        r = recorder();
        t->addMarketDepthListener(r);
        t->addRawMarketDepthListener(r);
        log->clear();
        return t;
    }
    std::shared_ptr<Recorder> r;
};

TEST_F(DepthTest, InsertsMoveRowsAndTheTopRowRaisesNothing) {
    auto t = depthTicker(DOMProcessedEvents);
    reader().pushDepth(t0, 0, DOMInsert, DOMAsk, 10.5, 3);
    EXPECT_TRUE(log->empty());
    reader().pushDepth(t0, 1, DOMInsert, DOMAsk, 10.75, 7);
    // A cell event names side, price and size but no row; side 0 is ask and 1 is bid.
    EXPECT_EQ(*log, (CallLog{"L.cell 0 10.75 7"}));
    log->clear();
    // Inserting at row 0 pushes 10.5 down to row 1 and 10.75 to row 2. The moved rows raise no
    // events, because cells are known by price and those prices have not changed.
    reader().pushDepth(t0, 0, DOMInsert, DOMAsk, 10.25, 1);
    EXPECT_TRUE(log->empty());
    const DepthLadder& ask = t->askLadder(platform::libraryKey);
    EXPECT_EQ(ask.lastPosition(), 2);
    EXPECT_EQ(ask.cell(0).price, 10.25);
    EXPECT_EQ(ask.cell(1).price, 10.5);
    EXPECT_EQ(ask.cell(2).price, 10.75);
    EXPECT_EQ(ask.cell(2).size, 7);
}

TEST_F(DepthTest, UpdatesClearAPriceThatLeftTheLadder) {
    auto t = depthTicker(DOMProcessedEvents);
    reader().pushDepth(t0, 0, DOMInsert, DOMAsk, 10.5, 3);
    reader().pushDepth(t0, 1, DOMInsert, DOMAsk, 10.75, 7);
    log->clear();
    // Row 1 goes from 10.75 to 11, so the old price is cleared with size 0 before the new one is
    // set. With the price unchanged, as in the next update, only the set is raised.
    reader().pushDepth(t0, 1, DOMUpdate, DOMAsk, 11.0, 2);
    EXPECT_EQ(*log, (CallLog{"L.cell 0 10.75 0", "L.cell 0 11 2"}));
    log->clear();
    reader().pushDepth(t0, 1, DOMUpdate, DOMAsk, 11.0, 5); // same price, new size
    EXPECT_EQ(*log, (CallLog{"L.cell 0 11 5"}));
    // Had the row above held the old price, only the set would be raised.
    log->clear();
    // Row 0 leaves 10.5, which is cleared, while its new price raises no set because it is the top
    // row. Row 1 then leaves 11, but row 0 now holds 11, so that cell is not cleared and only
    // 11.25 is set.
    reader().pushDepth(t0, 0, DOMUpdate, DOMAsk, 11.0, 1);
    reader().pushDepth(t0, 1, DOMUpdate, DOMAsk, 11.25, 4);
    EXPECT_EQ(*log, (CallLog{"L.cell 0 10.5 0", "L.cell 0 11.25 4"}));
}

TEST_F(DepthTest, DeletesKeepTheQuotedBestPriceAndClearOthers) {
    auto t = depthTicker(DOMProcessedEvents);
    // The quote makes 10 the best bid, which the delete of row 0 below depends on.
    reader().pushBid(t0, 10.0, 4);
    reader().pushDepth(t0, 0, DOMInsert, DOMBid, 10.0, 4);
    reader().pushDepth(t0, 1, DOMInsert, DOMBid, 9.75, 2);
    reader().pushDepth(t0, 2, DOMInsert, DOMBid, 9.5, 6);
    log->clear();
    reader().pushDepth(t0, 2, DOMDelete, DOMBid, 0, 0);
    EXPECT_EQ(*log, (CallLog{"L.cell 1 9.5 0"}));
    EXPECT_EQ(t->bidLadder(platform::libraryKey).lastPosition(), 1);
    log->clear();
    // The deleted price, 10, is still the quoted best bid, so its cell is not cleared. The row
    // below moves up: 9.75 becomes row 0 and is the only one left.
    reader().pushDepth(t0, 0, DOMDelete, DOMBid, 0, 0);
    EXPECT_TRUE(log->empty());
    EXPECT_EQ(t->bidLadder(platform::libraryKey).cell(0).price, 9.75);
    EXPECT_EQ(t->bidLadder(platform::libraryKey).lastPosition(), 0);
}

TEST_F(DepthTest, ALowerBidClearsTheOldBestCell) {
    auto t = depthTicker(DOMProcessedEvents);
    reader().pushBid(t0, 10.0, 1);
    log->clear();
    // Quotes raise cell events as well as depth rows do. The old best, 10, is cleared before 9.5
    // is set, with no row in the ladder at all.
    reader().pushBid(t0, 9.5, 4);
    EXPECT_EQ(*log, (CallLog{"L.cell 1 10 0", "L.cell 1 9.5 4"}));
}

TEST_F(DepthTest, RawEventsKeepTheLadderWithoutCellEvents) {
    auto t = depthTicker(DOMRawEvents);
    reader().pushDepth(t0, 0, DOMInsert, DOMAsk, 10.5, 3);
    reader().pushDepth(t0, 1, DOMInsert, DOMAsk, 10.75, 7);
    // A level 2 update reaches the raw listeners with its market maker but is not entered in the
    // ladder, so the bid side stays empty, shown by a last position of -1.
    t->UpdateMktDepthL2(t0, 0, "MM1", DOMInsert, DOMBid, 9, 9);
    EXPECT_EQ(*log, (CallLog{"L.raw 0 '' 0 0 10.5 3", "L.raw 1 '' 0 0 10.75 7", "L.raw 0 'MM1' 0 1 9 9"}));
    EXPECT_EQ(t->askLadder(platform::libraryKey).lastPosition(), 1);
    EXPECT_EQ(t->bidLadder(platform::libraryKey).lastPosition(), -1); // level 2 leaves the ladders alone
}

TEST_F(DepthTest, ResetsReachTheListenersAndLeaveTheRows) {
    auto t = depthTicker(DOMBothEvents);
    reader().pushDepth(t0, 0, DOMInsert, DOMAsk, 10.5, 3);
    auto e = t->DOMReset.connect([&](const MarketDepthEvent&) { log->push_back("event DOMReset"); });
    log->clear();
    t->ResetMarketDepth(t0, false);
    // The order is part of the check: processed listeners, then the DOMReset event, then raw
    // listeners. The ladder keeps its one row, at position 0.
    EXPECT_EQ(*log, (CallLog{"L.resetMarketDepth", "event DOMReset", "L.rawReset"}));
    EXPECT_EQ(t->askLadder(platform::libraryKey).lastPosition(), 0);
}

TEST_F(DepthTest, DepthForTheFileOnlyRaisesNothingAndALaterRequestReplaysTheBook) {
    realtime->depthByPosition = realtime->depthOtherForm = true;
    auto files = addTickfiles();
    auto t = running([](Ticker& ticker) {
        ticker.writeToTickFile(true);
        ticker.outputTickfileFormat("F");
    });
    t->RequestMarketDepth(DOMBothEvents, true);
    t->CancelMarketDepth(); // the feed goes on for the file, without events
    r = recorder();
    t->addMarketDepthListener(r);
    t->addRawMarketDepthListener(r);
    log->clear();
    reader().pushDepth(t0, 0, DOMInsert, DOMBid, 9.75, 2);
    reader().pushDepth(t0, 1, DOMInsert, DOMBid, 9.5, 1);
    reader().pushDepth(t0, 0, DOMInsert, DOMAsk, 10, 3);
    t->ResetMarketDepth(t0, false);
    // Only entries with the recorder's label are ruled out, since the fakes write to the same log.
    for (const auto& entry : *log)
        EXPECT_EQ(entry.rfind("L.", 0), std::string::npos) << entry;
    log->clear();
    // The feed is already running for the file, so no second StartMarketDepth is logged. Turning
    // events on replays the rows instead, bids before asks, each as a raw event followed by its
    // cell. The top rows are included here, and the rows are still present because the reset above
    // did not remove them.
    t->RequestMarketDepth(DOMProcessedEvents, true);
    EXPECT_EQ(*log, (CallLog{"L.raw 0 '' 0 1 9.75 2", "L.cell 1 9.75 2", "L.raw 1 '' 0 1 9.5 1", "L.cell 1 9.5 1",
                             "L.raw 0 '' 0 0 10 3", "L.cell 0 10 3"}));
    // A late depth listener gets the occupied cells, bid side first.
    log->clear();
    t->addMarketDepthListener(recorder("M"));
    EXPECT_EQ(*log, (CallLog{"M.cell 1 9.75 2", "M.cell 1 9.5 1", "M.cell 0 10 3"}));
}

TEST_F(DepthTest, TheTwentyFirstRowGrowsTheLadderWithoutLosingRows) {
    auto t = depthTicker(DOMProcessedEvents);
    // Each row gets its own size, from 1 to 21, so a row lost or moved while the ladder grows
    // would show in the last loop.
    for (int i = 0; i < 21; ++i)
        reader().pushDepth(t0, i, DOMInsert, DOMAsk, 10 + i * 0.25, i + 1);
    const DepthLadder& ask = t->askLadder(platform::libraryKey);
    EXPECT_EQ(ask.highestIndex(), 30);
    EXPECT_EQ(ask.lastPosition(), 20);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(ask.cell(i).size, i + 1);
}

TEST_F(DepthTest, ANegativePositionIsIgnoredAndLoggedAFarOneGrowsTheLadder) {
    auto t = depthTicker(DOMProcessedEvents);
    testsupport::LogCapture capture;
    reader().pushDepth(t0, -1, DOMInsert, DOMAsk, 10, 1);
    EXPECT_EQ(t->askLadder(platform::libraryKey).lastPosition(), -1);
    EXPECT_TRUE(capture.contains("negative position -1"));
    EXPECT_TRUE(log->empty());
    // The ladder is empty, yet row 57 is accepted and the last position jumps straight to it, with
    // no rows filled in between.
    reader().pushDepth(t0, 57, DOMInsert, DOMAsk, 12, 2);
    EXPECT_EQ(t->askLadder(platform::libraryKey).lastPosition(), 57);
    EXPECT_GT(t->askLadder(platform::libraryKey).highestIndex(), 57);
    EXPECT_EQ(t->askLadder(platform::libraryKey).cell(57).price, 12);
    EXPECT_EQ(*log, (CallLog{"L.cell 0 12 2"}));
}

TEST_F(DepthTest, DepthGoesToTheTickConsumersFirst) {
    auto t = depthTicker(DOMBothEvents);
    t->addStreamingDataConsumer(r, false);
    // Row 1 is used because an insert at row 0 raises no cell event. The one update is then seen
    // three times: by the tick consumer, the raw listener and the processed listener.
    reader().pushDepth(t0, 1, DOMInsert, DOMAsk, 10.75, 7);
    EXPECT_EQ(*log, (CallLog{"L.UpdateMktDepth 1 10.75 7", "L.raw 1 '' 0 0 10.75 7", "L.cell 0 10.75 7"}));
}

} // namespace
} // namespace tickertest
