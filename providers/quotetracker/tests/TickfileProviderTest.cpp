// The tick-file provider and its readers: the format it offers, a replay paced by FireNextTick with its
// progress reports, an empty history, the connection's notifications, closing, and a replay that
// survives a lost connection tick for tick.
#include "providers/quotetracker/tests/QuoteTestSupport.h"

#include "providers/quotetracker/QTTickfileReader.h"
#include "providers/quotetracker/QTTickfileServiceProvider.h"
#include "spinterfaces/ITickfileReader.h"
#include "testing/ZoneTest.h"
#include "testing/fakes/RecordingConsumers.h"

namespace tickferry::test {
namespace {

using testsupport::QtTick;

// Times are in UTC, the zone the fixture sets. Eastern time is four hours behind in July, so
// at(13, 30) is 09:30 in the program's history.
platform::Date at(int h, int mi) {
    return platform::Date(platform::DateSerial(2006, 7, 5) + platform::TimeSerial(h, mi, 0));
}

// A trade every second from 09:30:00 Eastern, each one a new bid too.
std::vector<QtTick> tradesFrom0930(int n) {
    std::vector<QtTick> out;
    // This record lies 30 seconds before the replay's start. It yields no ticks of its own, but
    // its ask of 10.25 is what the first replayed record brings out as an extra tick.
    out.push_back({"05072006092930", 9.75, 10.25, 10, 1000});
    for (int i = 0; i < n; ++i) {
        char t[32];
        // The index becomes the seconds, so n must not exceed 60. For i = 3 the record is at
        // 09:30:03 with a bid and a trade of 10.75 and a volume of 1004.
        std::snprintf(t, sizeof t, "050720060930%02d", i);
        out.push_back({t, 10.0 + 0.25 * i, 0, 10.0 + 0.25 * i, 1001 + i});
    }
    return out;
}

class Tickfiles : public QuoteFixture {
public:
    Tickfiles() {
        provider->providerKey("QTIB");
        provider->Link(common, 4);
    }
    korvanesp::TickfileSpecifier spec(const std::string& symbol = "ES") {
        korvanesp::TickfileSpecifier s;
        s.tickfileFormatID = gTickfileFormatId();
        s.Contract = contractFor(symbol);
        // The range is 09:30 to 10:00 Eastern, which leaves out the 09:29:30 record made by
        // tradesFrom0930.
        s.From = at(13, 30);
        s.To = at(14, 0);
        return s;
    }
    std::shared_ptr<korvanesp::ITickfileReader> reader() {
        auto r = provider->CreateTickfileReader(data, input, gTickfileFormatId());
        // A progress report for every tenth tick keeps the expected counts small.
        r->ReplayProgressEventFrequency(10);
        return r;
    }
    // Members are built in the order of their declaration, so the zone is in force before the
    // provider exists and outlasts it.
    testsupport::ScopedZone utc{"UTC0"};
    std::shared_ptr<QTTickfileServiceProvider> provider = createQTTickfileServiceProvider();
    std::shared_ptr<testsupport::RecordingInputConsumer> input =
        std::make_shared<testsupport::RecordingInputConsumer>();
    std::shared_ptr<testsupport::RecordingDataConsumer> data = std::make_shared<testsupport::RecordingDataConsumer>();
};

TEST_F(Tickfiles, WhatItOffers) {
    EXPECT_EQ(provider->Name(), "Tickferry(TF)");
    EXPECT_EQ(common->registered, (std::vector<std::pair<int32_t, int32_t>>{{4, 1}}));
    const auto formats = provider->SupportedFormats();
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].FormatType, korvanesp::StreamBased);
    // 28 is 4 + 8 + 16. It contains the 4 that Supports accepts below and lacks the 1 that it
    // refuses.
    EXPECT_EQ(formats[0].capabilities, 28);
    EXPECT_EQ(formats[0].FormalID, gTickfileFormatId());
    EXPECT_EQ(formats[0].name, "QuoteTracker Streaming");
    EXPECT_EQ(formats[0].FileExtension, "tck");
    EXPECT_TRUE(provider->Supports(4, ""));
    EXPECT_TRUE(provider->Supports(4, gTickfileFormatId()));
    EXPECT_FALSE(provider->Supports(1, gTickfileFormatId()));
    // The provider only reads: asking for a writer gives null and does not raise.
    EXPECT_EQ(provider->CreateTickfileWriter(nullptr, "", ""), nullptr);
    auto r = provider->CreateTickfileReader(data, input, "");
    EXPECT_EQ(r->FirstTickFileTime(), 0.0);
    EXPECT_EQ(r->tickfileSizeBytes(), 0);
    // A frequency below 1 cannot be kept; 0 reads back as 1.
    r->ReplayProgressEventFrequency(0);
    EXPECT_EQ(r->ReplayProgressEventFrequency(), 1);
    EXPECT_TRUE(r->Supports(4, ""));
}

TEST_F(Tickfiles, AReplayPacedByTheConsumerWithProgressBeforeEveryTenthTick) {
    qt.core.tickHistory = {{"ES", tradesFrom0930(8)}};
    // Holding the history back separates the connection's notifications and Ready from the arrival
    // of the first tick.
    qt.core.holdHistory = true;
    auto r = reader();
    r->ReplayTickfile(spec());
    r->FireNextTick(); // nothing yet: waits for the next tick
    qt.settle();
    EXPECT_EQ(input->calls, (std::vector<std::string>{"NotifyEvent 2012 Connected to data source", "Ready 0"}));
    EXPECT_TRUE(data->ticks.empty());
    qt.core.answerHeld();
    qt.settle();
    ASSERT_EQ(data->ticks.size(), 1u); // the pending one, at once
    EXPECT_EQ(data->texts()[0], "Bid 10 0");
    // The call made before the history arrived has already produced one tick. The limit of 100
    // ends the loop should the completion never come.
    int fired = 1;
    while (input->completions == 0 && fired < 100) {
        r->FireNextTick();
        ++fired;
    }
    // 8 records: the first gives the primed ask, a bid, a trade and a volume; each later one a bid, a
    // trade and a volume.
    EXPECT_EQ(data->ticks.size(), 4u + 7u * 3u);
    // 4 + 7 * 3 makes 25 ticks, so reports fall due at the 10th and the 20th, and the 30th is
    // never reached.
    ASSERT_EQ(input->progress.size(), 2u);
    EXPECT_EQ(input->progress[0].eventsPlayed, 10);
    EXPECT_EQ(input->progress[1].eventsPlayed, 20);
    EXPECT_EQ(input->progress[0].percent, 0.0f);
    EXPECT_EQ(input->calls.back(), "TickfileReplayComplete");
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(Tickfiles, ProgressComesBeforeItsTick) {
    qt.core.tickHistory = {{"ES", tradesFrom0930(4)}};
    auto r = reader();
    std::vector<size_t> progressAtTick;
    // Each tick notes how many reports had come by then, which shows the order of the two
    // consumers' calls.
    data->onTick = [&](const auto&) { progressAtTick.push_back(input->progress.size()); };
    r->ReplayTickfile(spec());
    qt.settle();
    for (int i = 0; i < 10; ++i)
        r->FireNextTick();
    ASSERT_EQ(progressAtTick.size(), 10u);
    EXPECT_EQ(progressAtTick[8], 0u);
    EXPECT_EQ(progressAtTick[9], 1u); // the 10th tick's report came before it
    ASSERT_EQ(input->progress.size(), 1u);
    // The first record gives ticks 1 to 4, the one at 13:30:01 gives 5 to 7 and the one at
    // 13:30:02 gives 8 to 10, so the report carries the tenth tick's time.
    EXPECT_EQ(platform::FormatDate(input->progress[0].timestamp, "hh:nn:ss"), "13:30:02");
}

TEST_F(Tickfiles, AnEmptyHistoryCompletesWithoutATick) {
    auto r = reader();
    r->ReplayTickfile(spec());
    // The call is left pending until the empty answer arrives, which then completes the replay in
    // place of a tick.
    r->FireNextTick();
    qt.settle();
    EXPECT_TRUE(data->ticks.empty());
    EXPECT_EQ(input->calls.back(), "TickfileReplayComplete");
    // Each further call after the end reports completion again, hence the count of 2.
    r->FireNextTick();
    EXPECT_EQ(input->completions, 2);
}

TEST_F(Tickfiles, ConnectionNotificationsAndClosing) {
    auto never = provider->CreateTickfileReader(data, input, "");
    never->CloseInputFile(); // never sent: nothing to cancel
    EXPECT_TRUE(common->fatalErrors.empty());
    auto r = reader();
    qt.core.holdHistory = true;
    r->ReplayTickfile(spec());
    qt.settle();
    qt.drop();
    qt.settle();
    qt.refuse(true);
    // The first retry is refused and gives 2008; the second, another 10 seconds later, succeeds
    // and gives 2012. Entry 1 of the calls is "Ready 0".
    loop.advance(10000);
    qt.settle();
    qt.refuse(false);
    loop.advance(10000);
    qt.settle();
    EXPECT_EQ(input->calls[0], "NotifyEvent 2012 Connected to data source");
    EXPECT_EQ(input->calls[2], "NotifyEvent 2010 Lost connection to QT (reconnecting)");
    EXPECT_EQ(input->calls[3].substr(0, 20), "NotifyEvent 2008 Con");
    EXPECT_EQ(input->calls[4], "NotifyEvent 2012 Connected to data source");
    // Ready belongs to the replay and not to the connection, so reconnecting does not repeat it.
    // The ticks are asked for again, because the held answer was lost with the old connection.
    EXPECT_EQ(std::count(input->calls.begin(), input->calls.end(), "Ready 0"), 1);
    EXPECT_EQ(qt.core.requestsWith("<ReqType>TICK"), 2u);
    r->CloseInputFile();
    // Closing the last reader ends the connection and must report that before the consumer is let
    // go.
    EXPECT_EQ(input->calls.back(), "NotifyEvent 2011 Lost connection to QT");
    EXPECT_TRUE(provider->readers(platform::libraryKey).empty());
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(Tickfiles, ALogonAgainOnALiveConnectionDoesNotAskForTheTicksTwice) {
    qt.core.tickHistory = {{"ES", tradesFrom0930(3)}};
    qt.core.holdHistory = true;
    auto r = reader();
    r->ReplayTickfile(spec());
    qt.settle();
    qt.core.sendXml("DE", testsupport::defaultFieldsXml()); // the program has the client log on again
    qt.settle();
    EXPECT_EQ(qt.core.requestsWith("<LOGIN>"), 2u);
    EXPECT_EQ(qt.core.requestsWith("<ReqType>TICK"), 1u);
    qt.core.answerHeld();
    qt.settle();
    while (input->completions == 0 && data->ticks.size() < 100)
        r->FireNextTick();
    // Three records give 4 + 2 * 3 = 10 ticks; a second request for the history would have shown
    // up as more.
    EXPECT_EQ(data->ticks.size(), 4u + 2u * 3u); // each tick once
    EXPECT_EQ(std::count(input->calls.begin(), input->calls.end(), "NotifyEvent 2012 Connected to data source"), 1);
    EXPECT_TRUE(common->fatalErrors.empty());
}

TEST_F(Tickfiles, AConnectionThatFailsForGoodIs2006) {
    qt.refuse(true);
    // With an interval of 0 there is no retry, so the failure is final and is the only
    // notification.
    provider->ConnectionRetryIntervalSecs(0);
    auto r = reader();
    r->ReplayTickfile(spec());
    qt.settle();
    ASSERT_EQ(input->calls.size(), 1u);
    EXPECT_EQ(input->calls[0].substr(0, 17), "NotifyEvent 2006 ");
}

TEST_F(Tickfiles, AReplayBrokenByALostConnectionIsTheSameAsAnUndisturbedOne) {
    qt.core.tickHistory = {{"ES", tradesFrom0930(12)}};
    auto undisturbed = reader();
    undisturbed->ReplayTickfile(spec());
    qt.settle();
    while (input->completions == 0)
        undisturbed->FireNextTick();
    // The undisturbed replay is the yardstick: 12 records give 4 + 11 * 3 = 37 ticks.
    const auto expected = data->texts();
    undisturbed->CloseInputFile();

    // Both replays share the fixture's consumers, so what the first one left must go. A completion
    // count left above 0 would end the second loop before it began.
    data->ticks.clear();
    input->calls.clear();
    input->completions = 0;
    // The program falls silent partway through the history, so the connection is lost with some
    // records received and others still to come.
    qt.core.stopAfterFrames = 6;
    auto r = reader();
    r->ReplayTickfile(spec());
    qt.settle();
    r->FireNextTick();
    qt.drop();
    qt.settle();
    // The limit is lifted before the reconnection so that the rest of the history can arrive.
    qt.core.stopAfterFrames = 0;
    loop.advance(10000);
    qt.settle();
    // The new request starts at 09:30:04 and not at 09:30:00. Ticks around that second must be
    // neither repeated nor left out for the texts to match.
    EXPECT_NE(qt.core.requests.back().find("<FROM>2006/07/05 09:30:04</FROM>"), std::string::npos); // resumed
    while (input->completions == 0)
        r->FireNextTick();
    EXPECT_EQ(data->texts(), expected);
    EXPECT_EQ(std::count(input->calls.begin(), input->calls.end(), "Ready 0"), 1);
    EXPECT_TRUE(common->fatalErrors.empty());
}

} // namespace
} // namespace tickferry::test
