// The fake providers that later issues test against: each sends every event code of its role to the
// consumer it was given, with its own handle, and behaves in the modes the tests of those issues need.
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IBarDataConsumer.h"
#include "spinterfaces/IBarDataInputServiceConsumer.h"
#include "spinterfaces/IBarDataOutputServiceConsumer.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "spinterfaces/IRealtimeDataInputServiceConsumer.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "testing/fakes/FakeBarDataProvider.h"
#include "testing/fakes/FakeOrderSubmissionProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "testing/fakes/FakeTickfileProvider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// One consumer of every kind, writing what it hears into a log.
class Consumers : public korvanesp::IStreamingDataConsumer,
                  public korvanesp::IRealtimeDataInputServiceConsumer,
                  public korvanesp::IBarDataConsumer,
                  public korvanesp::IBarDataInputServiceConsumer,
                  public korvanesp::IBarDataOutputServiceConsumer,
                  public korvanesp::ITickfileInputServiceConsumer,
                  public korvanesp::ITickfileOutputServiceConsumer,
                  public korvanesp::IOrderSubmissionSrvcConsumer {
public:
    // The list is shared, not copied: a fake given the same one writes its calls into it too, so
    // one vector shows calls and callbacks in the order they happened.
    explicit Consumers(std::shared_ptr<CallLog> callLog) : log(std::move(callLog)) {}
    // Writes code and handle as "2012@5" and drops the message, so the tests check which code came
    // with which handle but not its text.
    void event(int32_t code, int32_t handle) { log->push_back(std::to_string(code) + "@" + std::to_string(handle)); }

    void Ask(platform::Date, double, int32_t) override { log->push_back("Ask"); }
    void Bid(platform::Date, double, int32_t) override { log->push_back("Bid"); }
    void High(platform::Date, double) override {}
    void Low(platform::Date, double) override {}
    void OpenInterest(platform::Date, int32_t) override {}
    void PreviousClose(platform::Date, double) override {}
    void ResetMarketDepth(platform::Date, bool) override {}
    // std::to_string prints six decimals, so a price of 100.25 is logged as "Trade 100.250000";
    // expected texts must spell out the zeros.
    void Trade(platform::Date, double price, int32_t) override { log->push_back("Trade " + std::to_string(price)); }
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double, int32_t) override {
        log->push_back("Depth");
    }
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double, int32_t) override {}
    void Volume(platform::Date, int32_t) override {}

    // Every NotifyEvent of the interfaces above has the same three arguments.
    void NotifyEvent(int32_t code, const std::string&, int32_t handle) override { event(code, handle); }

    void Bar(const korvanesp::BarData& data, int32_t, velmora::TimePeriodUnits) override {
        log->push_back("Bar " + std::to_string(data.closeValue));
    }
    // The overloads of Ready differ only in their arguments, so each logs its own text: "Ready",
    // "Ready true" or "Ready false", and "Ready tickfile". The lower-case ready further down is
    // another method and logs nothing.
    void Ready() override { log->push_back("Ready"); }
    void BarDataComplete() override { log->push_back("BarDataComplete"); }
    void Progress(int32_t, float) override {}
    void Ready(bool value) override { log->push_back(value ? "Ready true" : "Ready false"); }
    void OutputBarfileCreated(const std::string&) override {}
    void Ready(const korvanesp::TickfileSpecifier&, int32_t) override { log->push_back("Ready tickfile"); }
    void TickfileReplayComplete() override { log->push_back("TickfileReplayComplete"); }
    void ReplayProgress(platform::Date, int32_t, float) override {}
    void OutputTickfileCreated(const std::string&) override {}

    void cancelTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>&) override {}
    void executionDetails(const std::shared_ptr<korvanesp::IContractSpecifier>&,
                          const std::shared_ptr<korvanesp::IExecution>&) override {}
    void notReady() override {}
    void orderStatus(const std::string&, korvanesp::OrderStatuses) override {}
    void preFill(const std::string&, double&, int32_t&) override {}
    void ready() override {}
    void rejectOrder(const std::string&, const std::string&) override {}
    void requestTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>&, bool) override {}

    std::shared_ptr<CallLog> log;
};

// Builds the log that one sender should leave. Both ends are included, so codes(2, 4, 7) gives
// "2@7", "3@7", "4@7"; with first above last the result is empty.
std::vector<std::string> codes(int32_t first, int32_t last, int32_t handle) {
    std::vector<std::string> out;
    for (int32_t c = first; c <= last; ++c)
        out.push_back(std::to_string(c) + "@" + std::to_string(handle));
    return out;
}

// Each provider gets a handle of its own, 3 to 6, so an event sent with another provider's handle
// would show. All share one log, which from the second provider on is cleared after the readers or
// writers are made and before their events are sent.
TEST(FakeProviders, EachSendsEveryCodeOfItsRole) {
    auto heard = makeCallLog();
    auto consumers = std::make_shared<Consumers>(heard);

    FakeRealtimeDataProvider feed("Feed");
    feed.handle = 3;
    auto reader =
        std::dynamic_pointer_cast<FakeRealtimeDataReader>(feed.CreateRealtimeDataReader(consumers, consumers));
    // The log isn't cleared before this loop, so the comparison also requires that making the
    // reader reports nothing to the consumers. The loop and codes both step through each integer
    // between the two ends, so a gap in the enumeration would not upset the match.
    for (int32_t c = korvanesp::RealtimeDataEventCantConnect; c <= korvanesp::RealtimeDataEventConnected; ++c)
        reader->sendEvent(c, "m");
    EXPECT_EQ(*heard, codes(korvanesp::RealtimeDataEventCantConnect, korvanesp::RealtimeDataEventConnected, 3));

    FakeBarDataProvider bars("Bars");
    bars.handle = 4;
    auto barReader = std::dynamic_pointer_cast<FakeBarDataReader>(bars.CreateBarDataReader(consumers, consumers));
    auto barWriter = std::dynamic_pointer_cast<FakeBarDataWriter>(bars.CreateBarDataWriter(consumers, nullptr, ""));
    heard->clear();
    for (int32_t c = korvanesp::BarDataEventCantConnect; c <= korvanesp::BarDataEventConnected; ++c) {
        barReader->sendEvent(c, "m");
        barWriter->sendEvent(c, "m");
    }
    // Reader and writer send each code in turn to the same log, so each text is expected twice in
    // a row before the next code.
    std::vector<std::string> twice;
    for (const auto& c : codes(korvanesp::BarDataEventCantConnect, korvanesp::BarDataEventConnected, 4)) {
        twice.push_back(c);
        twice.push_back(c);
    }
    EXPECT_EQ(*heard, twice);

    FakeTickfileProvider files("Files", {});
    files.handle = 5;
    auto fileReader =
        std::dynamic_pointer_cast<FakeTickfileReader>(files.CreateTickfileReader(consumers, consumers, ""));
    heard->clear();
    for (int32_t c = korvanesp::TickfileEventFileEmpty; c <= korvanesp::TickfileEventConnected; ++c)
        fileReader->sendEvent(c, "m");
    EXPECT_EQ(*heard, codes(korvanesp::TickfileEventFileEmpty, korvanesp::TickfileEventConnected, 5));

    FakeOrderSubmissionProvider broker("Broker");
    broker.handle = 6;
    // The returned submitter is not kept: this fake sends its events from the provider itself, to
    // the consumer handed over here, so this call must come before sendEvent.
    broker.CreateOrderSubmitter(consumers, nullptr);
    heard->clear();
    for (int32_t c = korvanesp::OrderSubmissionEventCantConnect; c <= korvanesp::OrderSubmissionEventConnected; ++c)
        broker.sendEvent(c, "m");
    EXPECT_EQ(*heard, codes(korvanesp::OrderSubmissionEventCantConnect, korvanesp::OrderSubmissionEventConnected, 6));
}

TEST(FakeProviders, BarReaderModes) {
    auto heard = makeCallLog();
    auto consumers = std::make_shared<Consumers>(heard);
    FakeBarDataProvider provider("Bars", heard);
    korvanesp::BarData bar;
    bar.closeValue = 7;
    // Two bars: the first FireNextBar delivers one, deliverBar the other, and the next FireNextBar
    // finds none left and reports BarDataComplete. Both close at 7, so the log shows how many
    // came, not which.
    provider.bars = {bar, bar};

    auto sync = std::dynamic_pointer_cast<FakeBarDataReader>(provider.CreateBarDataReader(consumers, consumers));
    // Drops whatever making the reader logged, as this provider is given the log too.
    heard->clear();
    sync->FetchBars({});
    sync->FireNextBar();
    sync->deliverBar(); // outside FireNextBar, as data that arrive later
    sync->FireNextBar();
    EXPECT_EQ(*heard, (CallLog{"FetchBars", "Ready", "FireNextBar", "Bar 7.000000", "Bar 7.000000", "FireNextBar",
                               "BarDataComplete"}));

    // Set before the second reader is made. Were Ready still sent inside FetchBars, the explicit
    // ready call below would put it in the log a second time.
    provider.readyInsideFetch = false;
    auto later = std::dynamic_pointer_cast<FakeBarDataReader>(provider.CreateBarDataReader(consumers, consumers));
    heard->clear();
    later->FetchBars({});
    later->ready();
    EXPECT_EQ(*heard, (CallLog{"FetchBars", "Ready"}));

    auto writer = std::dynamic_pointer_cast<FakeBarDataWriter>(provider.CreateBarDataWriter(consumers, nullptr, ""));
    heard->clear();
    writer->setReady(true);
    writer->setReady(false);
    writer->WriteBar(bar, korvanesp::BarTypeBid, 5, velmora::TimePeriodMinutes);
    // The expected text fixes BarTypeBid as 1 and TimePeriodMinutes as 2, on either side of the
    // length 5.
    EXPECT_EQ(*heard, (CallLog{"Ready true", "Ready false", "WriteBar 1 5 2"}));
}

TEST(FakeProviders, RealtimeReaderAnswersSupportsAndPushesTicks) {
    auto heard = makeCallLog();
    auto consumers = std::make_shared<Consumers>(heard);
    FakeRealtimeDataProvider provider("Feed", heard);
    provider.depthByPosition = true;
    auto reader =
        std::dynamic_pointer_cast<FakeRealtimeDataReader>(provider.CreateRealtimeDataReader(consumers, consumers));
    EXPECT_TRUE(reader->Supports(2));
    EXPECT_FALSE(reader->Supports(1));
    // The fake needs no contract here; it records the mode it is given in startMode.
    reader->StartData(nullptr, 1);
    EXPECT_EQ(reader->startMode, 1);
    heard->clear();
    reader->pushTrade(0, 100.25, 3);
    // The consumer logs only the word "Depth", so the comparison shows that the call arrived, not
    // with which values.
    reader->pushDepth(0, 0, 0, 1, 100, 5);
    EXPECT_EQ(*heard, (CallLog{"Trade 100.250000", "Depth"}));
}

TEST(FakeProviders, TickfileReaderOpensReplaysAndEnds) {
    auto heard = makeCallLog();
    auto consumers = std::make_shared<Consumers>(heard);
    FakeTickfileProvider provider("Files", {}, heard);
    // A single tick, so the first FireNextTick delivers it at 10.5 and the second ends the replay
    // with TickfileReplayComplete.
    provider.ticks = {{1, 10.5, 1}};
    auto reader =
        std::dynamic_pointer_cast<FakeTickfileReader>(provider.CreateTickfileReader(consumers, consumers, ""));
    heard->clear();
    korvanesp::TickfileSpecifier spec;
    spec.filename = "a.tck";
    reader->ReplayTickfile(spec);
    reader->FireNextTick();
    reader->FireNextTick();
    // ReplayTickfile answers before it returns: first event 2012, then Ready. The handle is -1
    // because this test sets none on the provider.
    EXPECT_EQ(*heard, (CallLog{"ReplayTickfile a.tck", "2012@-1", "Ready tickfile", "FireNextTick", "Trade 10.500000",
                               "FireNextTick", "TickfileReplayComplete"}));
}

} // namespace
