// The whole road on both backends: the sample tick file replayed by the replay controller into a ticker that
// records into the information base, then the recorded stretch replayed from the database, with the contract
// the information base itself describes, through a second ticker. Both tickers must hear the same ticks.
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/core/TickfileSpecifier.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "platform/Date.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "providers/infobase/InfobaseContractInfoServiceProvider.h"
#include "providers/infobase/InfobaseHistDataServiceProvider.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/TickfileFormatIds.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/TestDatabase.h"
#include "testing/ThreadState.h"
#include "testing/WaitUntil.h"
#include "testing/fakes/FakeCommonConsumer.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "testing/fakes/RecordingConsumers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// No time is kept here, so the comparison of the two tickers covers kind, price, size and order.
// Times are compared further down, on the readers' raw ticks.
struct HeardTick {
    std::string kind;
    double price = 0;
    int32_t size = 0;
};

// Every quote a ticker passes on.
class TickRecorder : public korvane::QuoteListener {
public:
    void ask(const korvane::QuoteEvent& ev) override { hear("Ask", ev); }
    void bid(const korvane::QuoteEvent& ev) override { hear("Bid", ev); }
    void high(const korvane::QuoteEvent& ev) override { hear("High", ev); }
    void low(const korvane::QuoteEvent& ev) override { hear("Low", ev); }
    void openInterest(const korvane::QuoteEvent& ev) override { hear("OpenInterest", ev); }
    void previousClose(const korvane::QuoteEvent& ev) override { hear("PreviousClose", ev); }
    void trade(const korvane::QuoteEvent& ev) override { hear("Trade", ev); }
    void volume(const korvane::QuoteEvent& ev) override { hear("Volume", ev); }
    // All eight kinds of quote end in this one list, so their order relative to each other is
    // kept, not just the order within a kind.
    void hear(const char* kind, const korvane::QuoteEvent& ev) { ticks.push_back({kind, ev.price, ev.size}); }
    std::vector<HeardTick> ticks;
};

class RoundTripTest : public testsupport::DatabaseTest {
public:
    void SetUp() override {
        testsupport::DatabaseTest::SetUp();
        if (IsSkipped()) return;
        scaffa::setConfigFolder(db().folder() + "/config");
        scaffa::config().setting("connectionstring", db().connectionString());
        ledgerly::resetSharedConnection(platform::libraryKey);
        // The clock starts at 8:00, half an hour before the stretch that is later asked of the
        // database.
        loop.setNow(platform::makeDate(2007, 4, 13, 8, 0, 0));
        auto e = ledgerly::createExchangeFactory()->makeNew();
        e->name("GLOBEX");
        e->ApplyEdit();
        // The contract queries in the tests find this instrument by KX, GLOBEX, USD and 200706, so
        // those values must change together with it.
        auto i = ledgerly::createInstrumentFactory()->makeNew();
        i->name("KX Jun 07");
        i->shortName("KXM7");
        i->symbol("KX");
        i->category("FUT");
        i->month("200706");
        i->exchange("GLOBEX");
        i->currencyCode("USD");
        i->TickSize(0.25);
        i->TickValue(platform::Currency::fromScaled(125000));
        i->priceMultiplier(1);
        i->sessionStartTime(platform::TimeSerial(8, 30, 0));
        i->sessionEndTime(platform::TimeSerial(15, 15, 0));
        i->defaultTradeQuantity(1);
        i->ApplyEdit();
        root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(tapereel::createTickfileServiceProvider());
        // The store is a member of the fixture and not a temporary like its neighbours, because a
        // test has to ask it how many writers are still open.
        root->ServiceProviders()->add(store);
        root->ServiceProviders()->add(vaultine::createContractInfoServiceProvider());
    }
    void TearDown() override {
        // The API object goes first, so that what it holds is let go while the shared connection
        // and the configuration are still in place.
        root.reset();
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
    }

    // Runs posted calls and moves the virtual clock until the condition holds (or a minute of wall time).
    bool wait(const std::function<bool()>& condition) {
        // The limit is measured on the steady clock because the loop's own clock is virtual and
        // moves only when told to.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            // Pending calls run before the condition is tested, and the clock moves only after the
            // test fails, so a condition that already holds costs no virtual time.
            loop.runPending();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            loop.advance(10);
            // The short real sleep gives the worker threads time to run; advancing the virtual
            // clock alone would not.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Replays one specifier at full speed into a ticker heard by the recorder; `prepare` sets the ticker up.
    void replay(const korvane::TickfileSpecifier& spec, const std::shared_ptr<TickRecorder>& recorder,
                const std::function<void(const std::shared_ptr<korvane::Ticker>&)>& prepare = {}) {
        auto mill = root->Tickers()->createTapemill();
        mill->replaySpeed(0);
        bool completed = false;
        std::vector<std::string> notes;
        // The ticker is set up and the recorder attached at the moment of allocation, so recording
        // is on and the listener is in place before the ticks flow. The handlers capture locals by
        // reference and are connected before StartReplay.
        auto allocated = mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
            if (prepare) prepare(t);
            t->addQuoteListener(recorder);
        });
        auto done = mill->ReplayCompleted.connect([&] { completed = true; });
        auto noted = mill->Notification.connect(
            [&](const korvane::NotificationEvent& ev) { notes.push_back(platform::CStr(ev.eventMessage)); });
        mill->TickfileSpecifier(spec);
        mill->StartReplay();
        // This is an EXPECT and not an ASSERT, so stopReplay still runs after a timeout. The last
        // notification is printed as a hint to what went wrong.
        EXPECT_TRUE(wait([&] { return completed; })) << (notes.empty() ? "" : notes.back());
        mill->stopReplay();
    }

    // Every tick a provider's reader delivers for the specifier, read straight through.
    template <class Provider>
    std::vector<testsupport::Tick> readAll(const std::shared_ptr<Provider>& provider,
                                           const korvanesp::TickfileSpecifier& spec) {
        // Each call gets its own set of consumers, so ticks, completions and errors of one reading
        // do not mix with another's. The provider passed in is linked to this set.
        auto common = std::make_shared<testsupport::FakeCommonConsumer>();
        auto input = std::make_shared<testsupport::RecordingInputConsumer>();
        auto data = std::make_shared<testsupport::RecordingDataConsumer>();
        provider->Link(common, 9);
        auto r = provider->CreateTickfileReader(data, input, "");
        r->ReplayTickfile(spec);
        // Any call starting with "Ready" will do, with or without a value behind it. A fatal error
        // ends the wait as well and is then caught by the check after the loop.
        const auto ready = [&] {
            for (const auto& call : input->calls)
                if (call.rfind("Ready", 0) == 0) return true;
            return !common->fatalErrors.empty();
        };
        EXPECT_TRUE(wait(ready));
        // Ticks are pulled one request at a time until the input reports completion or an error.
        // The bound of a million keeps a reader that never completes from hanging the test; a
        // longer file would be cut short by it.
        for (int n = 0; n < 1000000 && input->completions == 0 && common->fatalErrors.empty(); ++n)
            r->FireNextTick();
        EXPECT_TRUE(common->fatalErrors.empty());
        r->CloseInputFile();
        return data->ticks;
    }

    platform::ManualLoop loop;
    testsupport::ThreadStateGuard threadState; // the study library is registered per thread
    std::shared_ptr<vaultine::TickfileServiceProvider> store = vaultine::createTickfileServiceProvider();
    std::shared_ptr<korvane::KorvaneAPI> root;
};

TEST_P(RoundTripTest, TheSampleRecordedIntoTheDatabaseReplaysAsTheSameTicksInOrder) {
    korvane::TickfileSpecifier file;
    file.filename = std::string(VAULTINE_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck";
    file.tickfileFormatID = korvanesp::formatIdentifier("KorvaneV4");
    auto played = std::make_shared<TickRecorder>();
    // The first replay alone gets a prepare function, so this ticker records and the one that
    // replays from the database does not. The format id is what sends the recording to the
    // information base.
    replay(file, played, [](const std::shared_ptr<korvane::Ticker>& t) {
        t->writeToTickFile(true);
        t->outputTickfileFormat(vaultine::formatId());
    });
    // Two empty lists would compare as equal, so the sample has to have yielded a fair number of
    // ticks first.
    ASSERT_GT(played->ticks.size(), 5000u);
    // The stopped ticker hands its writer what it kept; the writer's last row goes in as it closes.
    ASSERT_TRUE(wait([&] { return store->writerCount() == 0 && vaultine::drainingAccessors() == 0; }));

    auto list =
        root->NewContracts(root->newContractSpecifier("", "KX", "GLOBEX", korvane::SecTypeFuture, "USD", "200706"));
    bool loaded = false;
    // The handler is connected before Load, which may then finish at any moment.
    auto c = list->NoMoreContractDetails.connect([&] { loaded = true; });
    list->Load();
    ASSERT_TRUE(wait([&] { return loaded; }));
    ASSERT_EQ(list->Count(), 1);
    korvane::TickfileSpecifier stored;
    stored.tickfileFormatID = vaultine::formatId();
    // The list counts from 1, so item(1) is the single contract found.
    stored.Contract = list->item(1);
    ASSERT_TRUE(stored.Contract);
    EXPECT_DOUBLE_EQ(stored.Contract->TickSize(), 0.25);
    // The range has to enclose the whole recording. A tick outside 8:30 to 12:00 would be missing
    // from the replay and the counts would differ.
    stored.From = platform::makeDate(2007, 4, 13, 8, 30, 0);
    stored.To = platform::makeDate(2007, 4, 13, 12, 0, 0);
    auto heard = std::make_shared<TickRecorder>();
    replay(stored, heard);

    // The sizes are asserted before the loop because played's index is used on both lists.
    ASSERT_EQ(heard->ticks.size(), played->ticks.size());
    for (size_t n = 0; n < played->ticks.size(); ++n) {
        const auto& a = played->ticks[n];
        const auto& b = heard->ticks[n];
        ASSERT_EQ(b.kind, a.kind) << n;
        ASSERT_DOUBLE_EQ(b.price, a.price) << n << " " << a.kind;
        ASSERT_EQ(b.size, a.size) << n << " " << a.kind;
    }

    // Beneath the tickers, the stored stream is the file's stream record for record, times to the millisecond.
    korvanesp::TickfileSpecifier fromFile;
    fromFile.filename = file.filename;
    fromFile.tickfileFormatID = file.tickfileFormatID;
    // New providers are made for the raw readings because readAll links the one it is given to its
    // own consumers, while those added to root are already in use there.
    const auto original = readAll(tapereel::createTickfileServiceProvider(), fromFile);
    korvanesp::TickfileSpecifier fromStore;
    fromStore.tickfileFormatID = stored.tickfileFormatID;
    // The raw reader takes the service provider interface, so the same contract is passed on under
    // that type.
    fromStore.Contract = std::dynamic_pointer_cast<korvanesp::IContract>(stored.Contract);
    fromStore.From = stored.From;
    fromStore.To = stored.To;
    const auto restored = readAll(vaultine::createTickfileServiceProvider(), fromStore);
    ASSERT_GT(original.size(), 5000u);
    ASSERT_EQ(restored.size(), original.size());
    for (size_t n = 0; n < original.size(); ++n) {
        ASSERT_EQ(restored[n].kind, original[n].kind) << n;
        ASSERT_DOUBLE_EQ(restored[n].price, original[n].price) << n;
        ASSERT_EQ(restored[n].size, original[n].size) << n;
        // Times are in days, so 0.0011 / 86400 is 1.1 milliseconds: a difference of one whole
        // millisecond passes, with a little room for floating point, and two do not.
        ASSERT_NEAR(restored[n].timestamp, original[n].timestamp, 0.0011 / 86400.0) << n << " " << original[n].kind;
    }
}

// A program that ends in its ReplayCompleted handler loses nothing: the replay completes only once the tick
// file the first file's ticker wrote is closed with all its ticks, and the information base holds every
// tick the last file's ticker recorded. The child process ends at that moment, without a destructor.
TEST_P(RoundTripTest, AProcessEndedAtReplayCompletedFindsEveryRecordedTickStored) {
    korvane::TickfileSpecifier file;
    file.filename = std::string(VAULTINE_SAMPLE_DATA) + "/tickfiles/KXM7-20070413-083000.tck";
    file.tickfileFormatID = korvanesp::formatIdentifier("KorvaneV4");
    const std::string folder = db().folder() + "/recorded";
    // Each process opens a connection of its own, and the child inherits no worker of an earlier test (a
    // thread that a fork does not copy).
    ledgerly::resetSharedConnection(platform::libraryKey);
    ASSERT_TRUE(wait([] { return vaultine::drainingAccessors() == 0; }));
    // The lambda runs in the child process that EXPECT_EXIT starts. Nothing it changes in memory
    // comes back, so the checks afterwards rely on the database and the folder alone.
    const auto recordAndEnd = [&] {
        auto mill = root->Tickers()->createTapemill();
        mill->replaySpeed(0);
        int files = 0;
        auto allocated = mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
            t->writeToTickFile(true);
            // The counter picks the format by order of allocation: the first ticker, seeing 0,
            // writes a tick file and the next writes to the information base. Both play the same
            // sample.
            t->outputTickfileFormat(files++ == 0 ? file.tickfileFormatID : vaultine::formatId());
            t->outputTickfilePath(folder);
        });
        // _Exit ends the process without destructors or flushing of streams, so anything still
        // buffered when the replay reports completion would be lost and show up as missing ticks.
        auto done = mill->ReplayCompleted.connect([] { std::_Exit(0); });
        mill->TickfileSpecifiers({file, file});
        mill->StartReplay();
        // The condition never holds, so this merely drives the loop until the handler ends the
        // process. If a minute passes first, exit code 1 makes the test fail and not hang.
        wait([] { return false; });
        std::_Exit(1);
    };
    EXPECT_EXIT(recordAndEnd(), ::testing::ExitedWithCode(0), "");
    // The parent lets go of its connection once more and reads what the child left through a new
    // one.
    ledgerly::resetSharedConnection(platform::libraryKey);

    korvanesp::TickfileSpecifier fromFile;
    fromFile.filename = file.filename;
    fromFile.tickfileFormatID = file.tickfileFormatID;
    const auto original = readAll(tapereel::createTickfileServiceProvider(), fromFile);
    ASSERT_GT(original.size(), 5000u);

    auto list =
        root->NewContracts(root->newContractSpecifier("", "KX", "GLOBEX", korvane::SecTypeFuture, "USD", "200706"));
    bool loaded = false;
    auto c = list->NoMoreContractDetails.connect([&] { loaded = true; });
    list->Load();
    ASSERT_TRUE(wait([&] { return loaded; }));
    ASSERT_EQ(list->Count(), 1);
    korvanesp::TickfileSpecifier fromStore;
    fromStore.tickfileFormatID = vaultine::formatId();
    fromStore.Contract = std::dynamic_pointer_cast<korvanesp::IContract>(list->item(1));
    fromStore.From = platform::makeDate(2007, 4, 13, 8, 30, 0);
    fromStore.To = platform::makeDate(2007, 4, 13, 12, 0, 0);
    // Just one of the two tickers recorded here, so an equal count means that no tick was lost and
    // none was stored twice.
    EXPECT_EQ(readAll(vaultine::createTickfileServiceProvider(), fromStore).size(), original.size());

    std::vector<std::filesystem::path> written;
    // The search goes through subfolders, so the test does not depend on how the writer arranges
    // or names its files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) written.push_back(entry.path());
    // Exactly one file: the ticker that recorded into the information base must leave none in the
    // folder, although it was given the same path.
    ASSERT_EQ(written.size(), 1u);
    // The specifier is reused with the new name alone, since the first ticker recorded in the same
    // format as the sample.
    fromFile.filename = written[0].string();
    EXPECT_EQ(readAll(tapereel::createTickfileServiceProvider(), fromFile).size(), original.size());
}

TEST_P(RoundTripTest, BarsOneTickersTimeframeSavesAreTheBarsAnotherTickersTimeframeLoads) {
    // The timeframes here build their bars through the study library, which has to be registered
    // on this thread before the first ticker is started.
    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto bars = vaultine::createHistDataServiceProvider();
    root->ServiceProviders()->add(bars);
    auto realtime = std::make_shared<testsupport::FakeRealtimeDataProvider>("realtime");
    root->ServiceProviders()->add(realtime);
    const auto minute = [](int m, int s) { return platform::makeDate(2007, 4, 13, 9, m, s); };
    loop.setNow(minute(0, 0));
    // Both tickers are started in the same way, on the same contract, and handed back once they
    // are running.
    const auto start = [&] {
        auto t = root->Tickers()->add(true);
        t->StartTicker(root->newContractSpecifier("", "KX", "GLOBEX", korvane::SecTypeFuture, "USD", "200706"));
        EXPECT_TRUE(wait([&] { return t->State() == korvane::TickerStateRunning; }));
        return t;
    };

    auto saving = start();
    auto saved = saving->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0, false, false, 5);
    // The ticks go in once the store has opened: the timeframe keeps a released writer only briefly. Heard
    // from the start, as the store can open while the writer is still being counted.
    bool storeOpen = false;
    auto opened = saved->BarWriterNotification.connect([&](const korvane::WriterEvent&) { storeOpen = true; });
    // Adding the timeframe is what creates the bar writer, so its count shows that saving has
    // begun.
    ASSERT_TRUE(wait([&] { return bars->writerCount() == 1; }));
    ASSERT_TRUE(testsupport::waitUntil(loop, [&] { return storeOpen; }));
    // The reader made last belongs to the ticker just started. The second ticker gets no ticks
    // pushed to it.
    auto& feed = *realtime->readers.back();
    // The trades fall into three minutes. The first opens at 1450.25, reaches 1451.00 and closes
    // at its low of 1449.75; the second runs from 1450.50 to 1452.25; the third has the single
    // trade at 1452.00. The volume figures rise from row to row.
    const struct {
        int minute, second;
        double price;
        int32_t volume;
    } trades[] = {{0, 5, 1450.25, 10},  {0, 40, 1451.00, 14}, {0, 55, 1449.75, 20},
                  {1, 10, 1450.50, 25}, {1, 50, 1452.25, 31}, {2, 15, 1452.00, 40}};
    for (const auto& t : trades) {
        // The clock is set to the tick's own time before it is pushed, and pending calls run
        // before the next one, so each trade is handled in its own minute.
        loop.setNow(minute(t.minute, t.second));
        feed.pushTrade(minute(t.minute, t.second), t.price, 1);
        feed.pushVolume(minute(t.minute, t.second), t.volume);
        loop.runPending();
    }
    // The third bar is still open at 9:02:15. It counts here, and it must be among the bars loaded
    // later although stopping the ticker cut it short.
    ASSERT_EQ(saved->tradeBars()->count(), 3);
    saving->StopTicker();
    ASSERT_TRUE(wait([&] { return bars->writerCount() == 0 && vaultine::drainingAccessors() == 0; }));

    // The clock is set again because the waits have moved it on. 9:02:30 lies within the minute of
    // the last saved bar.
    loop.setNow(minute(2, 30));
    auto loading = start();
    auto loaded = loading->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 10);
    ASSERT_TRUE(wait([&] { return loaded->historicDataLoaded(); }));
    const auto& a = *saved->tradeBars();
    const auto& b = *loaded->tradeBars();
    // Ten bars are asked for and three exist. As no tick reached the second ticker, the bars it
    // shows come from the store.
    ASSERT_EQ(b.count(), a.count());
    for (int32_t ref = 0; ref < a.count(); ++ref) {
        // Bars are addressed backwards from the latest: with three bars, ref 0, 1 and 2 become -2,
        // -1 and 0.
        const int32_t r = ref - a.count() + 1; // 0 the latest, -1 the one before ...
        EXPECT_EQ(platform::CDbl(b.openValue(r)), platform::CDbl(a.openValue(r))) << r;
        EXPECT_EQ(b.highValue(r), a.highValue(r)) << r;
        EXPECT_EQ(b.lowValue(r), a.lowValue(r)) << r;
        EXPECT_EQ(platform::CDbl(b.closeValue(r)), platform::CDbl(a.closeValue(r))) << r;
    }
    // The oldest bar is also checked against the trades themselves, since two equal sets of wrong
    // bars would pass the loop above.
    EXPECT_EQ(b.highValue(-2), 1451.00);
    EXPECT_EQ(b.lowValue(-2), 1449.75);
    loading->StopTicker();
    // Past the grace period in which a released bar writer still holds itself, so that it is gone before
    // the test ends, whatever the worker threads' timing was.
    loop.advance(1000);
    // The result is not checked: this is clearing up, and the comparison is already done.
    wait([&] { return vaultine::drainingAccessors() == 0; });
}

// The TEST_P bodies above run through this line, with the database backend as their parameter.
TK_INSTANTIATE_DATABASE_TEST(RoundTripTest);

} // namespace
