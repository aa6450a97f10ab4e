// The replay controller against the scripted tick-file provider: files in order, contracts, the client's
// answers, provider event codes, refusals, pause and resume, and progress.
#include "api/replay/Tapemill.h"
#include "api/contracts/ContractInternal.h"
#include "api/core/ServiceProviderError.h"
#include "api/ticker/tests/TickerFixture.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/EventCodes.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bar.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ErrorAssertions.h"
#include "testing/fakes/ScriptedTickfileProvider.h"

#include <gtest/gtest.h>

namespace tickertest {
namespace {

using testsupport::expectError;
using testsupport::ScriptedFile;

// Dates count days, so the .5 puts the first tick at noon, exactly on a minute. Five ticks 100 ms
// apart span 0.4 s and so share one minute bar, which the timeframe test at the end relies on.
constexpr platform::Date T0 = 46023.5;

// One provider, one controller and one list of event strings serve each test. Because the
// controller's signals write to the same list, a test can check the order between them as well as
// their number. Trades and progress go to lists of their own, so their volume does not disturb
// positions in the event list.
class ReplayTest : public TickerTest {
protected:
    ReplayTest() {
        // Format R can be read but not written, so asking for a writer of it yields none. The
        // provider starts with no files; play() fills in the script later.
        korvanesp::TickfileFormatSpecifier f;
        f.capabilities = 36;
        f.FormalID = "R";
        f.name = "R";
        provider = std::make_shared<testsupport::ScriptedTickfileProvider>(
            "replay", std::vector<korvanesp::TickfileFormatSpecifier>{f}, std::vector<ScriptedFile>{}, log);
        root->ServiceProviders()->add(provider);
        mill = root->Tickers()->createTapemill();
        connections.push_back(mill->Notification.connect([this](const NotificationEvent& ev) {
            events.push_back("N " + std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
        }));
        // The mode is passed by reference and is the client's answer. With no answer function set,
        // the handler leaves it as the controller passed it, and the file replays. The query is
        // logged before the answer is given, so a cancelled file still shows its Q entry.
        connections.push_back(mill->QueryReplayNextTickfile.connect(
            [this](int32_t i, const std::string& name, int32_t size, const std::shared_ptr<Contract>& c,
                   ReplayContinueModes& mode) {
                events.push_back("Q " + std::to_string(i) + " " + name + " " + std::to_string(size) +
                                 (c ? " contract" : ""));
                if (answer) mode = answer(i);
            }));
        connections.push_back(mill->ReplayCompleted.connect([this] { events.push_back("completed"); }));
        connections.push_back(mill->TickfileCompleted.connect([this](int32_t i, const std::string& name) {
            events.push_back("done " + std::to_string(i) + " " + name);
        }));
        // The time kept is that of the test clock, not the tick's own timestamp, which lets tests
        // tell a timer's events from those raised as the reader reports.
        connections.push_back(mill->ReplayProgressEvent.connect([this](platform::Date, int32_t played, float) {
            progress.push_back({nowMs(), played});
        }));
        // The trade listener is attached at allocation, ahead of the file's first tick, so no
        // trade is missed. Since "allocated" is the first entry of a replay, events.at(1) in the
        // tests is whatever happened straight after the first file got its ticker.
        connections.push_back(mill->TickerAllocated.connect([this](const std::shared_ptr<Ticker>& t) {
            events.push_back("allocated");
            tickerConnections.push_back(t->trade.connect([this](const QuoteEvent& ev) { trades.push_back(ev.price); }));
        }));
    }
    // The replay is stopped first, while the lists that the handlers write to still exist;
    // whatever the stop raises is still recorded harmlessly.
    ~ReplayTest() override {
        mill->stopReplay();
        connections.clear();
    }

    // A file of n trades, 100 ms apart, priced from `first` up in steps of 0.25.
    ScriptedFile file(const std::string& name, int n, double first, bool withContract = true) {
        // file("a", 3, 100) holds trades at 100, 100.25 and 100.5. Quarter steps have exact binary
        // values, so tests can compare prices with plain equality. The size of 1000 is what the Q
        // entries show.
        ScriptedFile f;
        f.filename = name;
        f.sizeBytes = 1000;
        // The offset is in seconds and is divided by 86400 to become a fraction of a day. The
        // third value is the trade's size, seen again as the 1 in the writeTrade log lines.
        for (int i = 0; i < n; ++i)
            f.ticks.push_back({T0 + i * 0.1 / 86400.0, first + 0.25 * i, 1});
        // Without this the file says nothing of its contract, and the controller must take the one
        // kept from an earlier file or give up on the file.
        if (withContract) f.specifier = std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(spec());
        return f;
    }
    // Sets the provider's script and the controller's list from the same files, so that names
    // match on both sides. The list setter is refused while a ticker is allocated, so a second
    // call needs the earlier replay to have ended or been stopped. Opening happens inside
    // StartReplay; ticks arrive as the test advances the loop.
    void play(std::vector<ScriptedFile> files) {
        provider->files = files;
        std::vector<TickfileSpecifier> specs;
        for (const auto& f : files) {
            TickfileSpecifier s;
            s.tickfileFormatID = "R";
            s.filename = f.filename;
            specs.push_back(s);
        }
        mill->TickfileSpecifiers(specs);
        mill->StartReplay();
    }
    // Counts entries that begin with the prefix: "done " matches the end of any file, "done 0 a"
    // that of the first file named a.
    long count(const std::string& prefix) const {
        return std::count_if(events.begin(), events.end(), [&](const auto& s) { return s.rfind(prefix, 0) == 0; });
    }

    std::shared_ptr<testsupport::ScriptedTickfileProvider> provider;
    std::shared_ptr<Tapemill> mill;
    std::vector<std::string> events;
    std::vector<double> trades;
    std::vector<std::pair<int64_t, int32_t>> progress;
    // Called with the file's index in the list. Left empty, it means no answer from the client,
    // and the controller's own default stands.
    std::function<ReplayContinueModes(int32_t)> answer;
    std::vector<platform::Connection> connections;
    std::vector<platform::Connection> tickerConnections;
};

// The loop is never advanced, so completion has to be raised inside StartReplay itself. The later
// stop must not add a second one.
TEST_F(ReplayTest, AnEmptyListCompletesAtOnceAndAStopWithNothingReplayingRaisesNothing) {
    mill->StartReplay();
    EXPECT_EQ(events, std::vector<std::string>{"completed"});
    mill->stopReplay();
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ReplayTest, ThreeFilesBackToBackReachTheTickerWithEveryTickOnceAndInOrder) {
    // Only the first file names its contract: the later ones replay with it.
    play({file("a", 5, 100), file("b", 5, 200, false), file("c", 5, 300, false)});
    loop.advance(2000);
    const std::vector<double> expected = {100,    100.25, 100.5, 100.75, 101,   200,    200.25, 200.5,
                                          200.75, 201,    300,   300.25, 300.5, 300.75, 301};
    EXPECT_EQ(trades, expected);
    EXPECT_EQ(count("Q "), 3);
    EXPECT_EQ(events.at(1), "Q 0 a 1000 contract");
    EXPECT_EQ(count("done "), 3);
    EXPECT_EQ(events.back(), "completed");
    // While a file replays, its ticker counts in the root's collection. Zero here shows that each
    // one was given back, not just that the controller let go of its own reference.
    EXPECT_EQ(root->Tickers()->Count(), 0);
    EXPECT_EQ(mill->Ticker(), nullptr);
    // The list can be replayed again from its start.
    trades.clear();
    // No list is set again: the controller keeps its specifiers after completing and goes back to
    // index 0.
    mill->StartReplay();
    loop.advance(2000);
    EXPECT_EQ(trades, expected);
}

// Three files cover the three sources of a contract: a names its own, b names none and falls back
// on a's, and c names a different one, which must win over the contract kept from before.
TEST_F(ReplayTest, ALaterFileWithoutContractInformationIsAskedAboutWithTheContractOfTheFileBefore) {
    struct Asked {
        std::shared_ptr<Contract> contract;
        std::shared_ptr<ContractSpecifier> loadedWith;
    };
    std::vector<Asked> asked;
    // The ticker's specifier is read during the query, while it still belongs to the file being
    // asked about. This handler runs beside the fixture's and writes to a local list, so the
    // replay has to finish before the test returns.
    connections.push_back(mill->QueryReplayNextTickfile.connect(
        [&](int32_t, const std::string&, int32_t, const std::shared_ptr<Contract>& c, ReplayContinueModes&) {
            asked.push_back({c, mill->Ticker()->Contracts()->ContractSpecifier()});
        }));
    auto a = file("a", 2, 100);
    auto c = file("c", 2, 300, false);
    c.specifier =
        std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(root->newContractSpecifier("ESM7", "ES", "GLOBEX", 2));
    play({a, file("b", 2, 200, false), c});
    loop.advance(2000);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(events.at(1), "Q 0 a 1000 contract");
    EXPECT_EQ(count("Q 1 b 1000 contract"), 1);
    // The first file's list is made from its own specifier, the second's from the first file's contract,
    // the third's from its own again: the kept contract is only the last resort.
    EXPECT_EQ(asked[0].loadedWith, std::dynamic_pointer_cast<ContractSpecifier>(a.specifier));
    ASSERT_NE(asked[0].contract, nullptr);
    // Comparing shared pointers compares objects: b is loaded with the very specifier held by a's
    // contract. The contracts themselves are compared by symbol below, since b's own look-up may
    // produce a separate object.
    EXPECT_EQ(asked[1].loadedWith, asked[0].contract->specifier());
    ASSERT_NE(asked[1].contract, nullptr);
    EXPECT_EQ(asked[1].contract->specifier()->localSymbol(), asked[0].contract->specifier()->localSymbol());
    EXPECT_EQ(asked[2].loadedWith, std::dynamic_pointer_cast<ContractSpecifier>(c.specifier));
    // Each reader is given the contract its query carried.
    ASSERT_EQ(provider->readers.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(provider->readers[i]->settledContract,
                  std::dynamic_pointer_cast<korvanesp::IContract>(asked[i].contract))
            << i;
    EXPECT_EQ(trades, (std::vector<double>{100, 100.25, 200, 200.25, 300, 300.25}));
}

TEST_F(ReplayTest, AReplayedTickerRecordsThroughItsControllerAndALiveOneThroughAControllerOfItsRoot) {
    // The ticker's root and the controller's root each have a provider that writes "F": which one makes a
    // writer shows the road the ticker took. The controller takes its tickers from the first root but is
    // bound to the second, which also reads the files and answers the contract look-ups.
    auto own = addTickfiles();
    auto other = createKorvaneAPI();
    korvanesp::TickfileFormatSpecifier r;
    r.capabilities = 36;
    r.FormalID = "R";
    auto reading = std::make_shared<testsupport::ScriptedTickfileProvider>(
        "replay2", std::vector<korvanesp::TickfileFormatSpecifier>{r}, std::vector<ScriptedFile>{file("a", 3, 100)},
        log);
    other->ServiceProviders()->add(reading);
    other->ServiceProviders()->add(std::make_shared<ContractProvider>(log));
    korvanesp::TickfileFormatSpecifier f;
    f.capabilities = 1;
    f.FormalID = "F";
    auto writing = std::make_shared<testsupport::FakeTickfileProvider>(
        "elsewhere", std::vector<korvanesp::TickfileFormatSpecifier>{f}, log);
    other->ServiceProviders()->add(writing);

    // Two roots are in play here. This controller is created by the first root and then bound to
    // the second before it starts, so that the readers, contract look-ups and writers it asks for
    // come from there.
    auto replaying = root->Tickers()->createTapemill();
    replaying->korvaneAPI(platform::libraryKey, other);
    // Recording is switched on as the ticker is allocated, before its file opens. Format and path
    // are handed on unchanged, which is why the log line expected below ends in F '/rec'.
    auto allocated = replaying->TickerAllocated.connect([](const std::shared_ptr<Ticker>& t) {
        t->writeToTickFile(true);
        t->outputTickfileFormat("F");
        t->outputTickfilePath("/rec");
    });
    TickfileSpecifier s;
    s.tickfileFormatID = "R";
    s.filename = "a";
    replaying->TickfileSpecifier(s);
    log->clear();
    replaying->StartReplay();
    loop.advance(1000);
    // The count matches whole log lines, and the prefix names the provider. The first root's
    // provider also writes F, so its empty writer list is the other half of the proof.
    EXPECT_EQ(std::count(log->begin(), log->end(), "elsewhere: CreateTickfileWriter F '/rec'"), 1);
    EXPECT_TRUE(own->writers.empty());
    // The writer reports to the replayed ticker, which kept its three trades for it past its stop.
    ASSERT_EQ(writing->writers.size(), 1u);
    log->clear();
    writing->writers[0]->setReady(true);
    EXPECT_EQ(*log, (CallLog{"writeTrade 100.000000 1", "writeTrade 100.250000 1", "writeTrade 100.500000 1",
                             "CloseOutputFile"}));

    addRealtime();
    // A ticker not owned by a controller finds its writer through its own root, whose provider
    // logs as "files". The other root's provider must still have just the one writer from the
    // replay.
    auto live = newTicker();
    live->writeToTickFile(true);
    live->outputTickfileFormat("F");
    log->clear();
    live->StartTicker(spec());
    EXPECT_EQ(std::count(log->begin(), log->end(), "files: CreateTickfileWriter F ''"), 1);
    EXPECT_EQ(writing->writers.size(), 1u);
    ASSERT_NE(live->tickfileWriter(platform::libraryKey), nullptr);
}

// A replay that records completes only once its recording is stored: the file's ticks, kept by the ticker
// for a writer not ready when the file ends, are written and the file closed before ReplayCompleted.
TEST_F(ReplayTest, AReplayThatRecordsCompletesOnlyOnceItsRecordingIsWrittenAndClosed) {
    auto writing = addTickfiles();
    auto recording = mill->TickerAllocated.connect([](const std::shared_ptr<Ticker>& t) {
        t->writeToTickFile(true);
        t->outputTickfileFormat("F");
    });
    play({file("a", 3, 100)});
    loop.advance(1000);
    // The end of the file and the end of the replay are separate events: "done" comes when the
    // ticks run out, "completed" waits for the writer to accept them.
    EXPECT_EQ(count("done 0 a"), 1);
    EXPECT_EQ(count("completed"), 0) << "the writer has not taken the ticks yet";
    ASSERT_EQ(writing->writers.size(), 1u);
    log->clear();
    writing->writers[0]->setReady(true);
    EXPECT_EQ(*log, (CallLog{"writeTrade 100.000000 1", "writeTrade 100.250000 1", "writeTrade 100.500000 1",
                             "CloseOutputFile"}));
    // Closing the output does not raise completion from inside setReady; it follows on a later
    // turn of the loop, hence the short advance. The longer advance after it shows that completion
    // is not raised twice.
    EXPECT_EQ(count("completed"), 0);
    loop.advance(20);
    EXPECT_EQ(count("completed"), 1);
    loop.advance(1000);
    EXPECT_EQ(count("completed"), 1);
}

// A replay started again while the last one's recording is still being stored completes in its turn:
// each replay says so once.
TEST_F(ReplayTest, AReplayStartedWhileTheLastOnesRecordingIsStoredCompletesToo) {
    auto writing = addTickfiles();
    auto recording = mill->TickerAllocated.connect([](const std::shared_ptr<Ticker>& t) {
        t->writeToTickFile(true);
        t->outputTickfileFormat("F");
    });
    play({file("a", 3, 100)});
    loop.advance(1000);
    // The first file is done, so a new start is accepted although its writer is still not ready.
    // Two tickers with two writers are now pending, and neither completion may be lost or merged
    // into the other.
    mill->StartReplay();
    loop.advance(1000);
    EXPECT_EQ(count("done 0 a"), 2);
    ASSERT_EQ(writing->writers.size(), 2u);
    EXPECT_EQ(count("completed"), 0);
    for (const auto& writer : writing->writers)
        writer->setReady(true);
    loop.advance(20);
    EXPECT_EQ(count("completed"), 2);
}

TEST_F(ReplayTest, AControllersWriterComesFromTheFirstProviderThatWritesTheFormat) {
    auto f = file("a", 2, 100);
    // A file that is never ready keeps its ticker allocated, which gives the test a ticker to pass
    // to createTickfileWriter.
    f.readyOnReplay = false;
    play({f});
    auto ticker = mill->Ticker();
    ASSERT_NE(ticker, nullptr);
    EXPECT_EQ(mill->createTickfileWriter(platform::libraryKey, ticker, "R", ""), nullptr); // capabilities 36: read only
    auto own = addTickfiles();
    // Both providers offer the same formats, so the order in which they were added to the root is
    // the sole ground for choosing between them.
    auto second = std::make_shared<testsupport::FakeTickfileProvider>("files2", own->formats, log);
    root->ServiceProviders()->add(second);
    log->clear();
    EXPECT_NE(mill->createTickfileWriter(platform::libraryKey, ticker, "F", "/x"), nullptr);
    // The first provider that writes the format makes the writer, with the ticker as its consumer.
    EXPECT_EQ(own->writers.size(), 1u);
    EXPECT_TRUE(second->writers.empty());
    auto r = recorder();
    // The listener is attached to the ticker, yet the event is sent from the writer. Its arrival
    // in the log proves that the writer was made with this ticker as its consumer.
    ticker->addTickfileWriterListener(r);
    log->clear();
    own->writers[0]->fileCreated("x.tck");
    EXPECT_EQ(*log, CallLog{"L.writer 2 'x.tck'"});
}

TEST_F(ReplayTest, SettersAreRefusedWhileATickerIsAllocated) {
    // The limit itself is refused: 50 fails and 51 is accepted. For the frequency the limit is
    // allowed: -1 fails and 0 is accepted, where 0 turns progress events off.
    expectError([&] { mill->ReplayProgressEventIntervalMillisecs(50); }, platform::errors::InvalidArgument,
                "Korvane25.Tapemill::(Let)ReplayProgressEventIntervalMillisecs", "Value must be greater than 50");
    mill->ReplayProgressEventIntervalMillisecs(51);
    expectError([&] { mill->ReplayProgressEventFrequency(-1); }, platform::errors::InvalidArgument,
                "Korvane25.Tapemill::(Let)ReplayProgressEventFrequency", "Value cannot be less than 0");
    mill->ReplayProgressEventFrequency(0);
    expectError([&] { mill->PauseReplay(); }, platform::errors::InvalidState, "Korvane25.Tapemill::PauseReplay",
                "Tickfile is not replaying");
    expectError([&] { mill->SkipTickfile(); }, platform::errors::InvalidState, "Korvane25.Tapemill::SkipTickfile",
                "Tickfile is not replaying");

    auto f = file("a", 5, 100);
    f.readyOnReplay = false; // the file waits with its ticker allocated
    play({f});
    // The values are within range wherever a range applies, so the refusal comes from the
    // allocated ticker alone. The frequency setter reports InvalidArgument for it where the others
    // report InvalidState, and the single-file setter reports under the name of the list setter.
    struct Case {
        std::function<void()> call;
        int32_t number;
        const char* procedure;
    } cases[] = {
        {[&] { mill->ReplayProgressEventFrequency(5); }, platform::errors::InvalidArgument,
         "(Let)ReplayProgressEventFrequency"},
        {[&] { mill->ReplayProgressEventIntervalMillisecs(100); }, platform::errors::InvalidState,
         "(Let)ReplayProgressEventIntervalMillisecs"},
        {[&] { mill->TickfileSpecifier({}); }, platform::errors::InvalidState, "(Let)TickfileSpecifiers"},
        {[&] { mill->TickfileSpecifiers({}); }, platform::errors::InvalidState, "(Let)TickfileSpecifiers"},
        {[&] { mill->TimestampAdjustmentStart(1); }, platform::errors::InvalidState, "(Let)TimestampAdjustmentStart"},
        {[&] { mill->TimestampAdjustmentEnd(1); }, platform::errors::InvalidState, "(Let)TimestampAdjustmentEnd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        expectError(c.call, c.number, std::string("Korvane25.Tapemill::") + c.procedure,
                    "Tickfile is already replaying");
    }
    mill->replaySpeed(3); // never refused
    EXPECT_EQ(mill->replaySpeed(), 3);
    // Two of the refused calls passed an empty list. A count still at 1 shows that a refusal
    // leaves the list as it was.
    EXPECT_EQ(mill->tickfileCount(platform::libraryKey), 1);
}

TEST_F(ReplayTest, ProviderEventCodesBecomeNotificationsAndTheirConsequences) {
    // movesOn says whether the event ends the file. For a missing file, 901 is raised and just b's
    // 200 and 200.25 arrive; for a connected one, 909 is raised and a's three trades come before
    // them.
    struct Case {
        int32_t code;
        const char* notification; // empty: none of the controller's own
        bool movesOn;
    } cases[] = {
        {korvanesp::TickfileEventFileEmpty, "N 901 Empty tickfile: a", true},
        {korvanesp::TickfileEventFileInvalid, "N 902 Not a valid tickfile: a", true},
        {korvanesp::TickfileEventFileVersionNotSupported, "N 903 Tickfile version not supported: a", true},
        {korvanesp::TickfileEventInvalidContractDetails, "N 904 Tickfile contains invalid contract details: a", true},
        {korvanesp::TickfileEventNoContractDetails, "N 905 Tickfile contains no contract details: a", true},
        {korvanesp::TickfileEventFileDoesNotExist, "N 901 Empty tickfile: a", true},
        {korvanesp::TickfileEventDataSourceCantConnect, "N 906 Can't connect to tickfile data source: a", true},
        {korvanesp::TickfileEventDataSourceNotResponding, "N 906 Tickfile data source not responding: a", true},
        {korvanesp::TickfileEventRetryingConnection, "N 908 Retrying connection to tickfile data source: a", false},
        {korvanesp::TickfileEventContractDoesNotExist, "N 915 The specified contract does not exist: a", true},
        {korvanesp::TickfileEventConnectionLostReconnecting, "", false},
        {korvanesp::TickfileEventConnectionLost, "", false},
        {korvanesp::TickfileEventConnected, "N 909 Connected to tickfile: a", false},
    };
    std::vector<std::string> rootNotes;
    connections.push_back(root->Notification.connect([&](const NotificationEvent& ev) {
        rootNotes.push_back(std::to_string(ev.eventCode) + " " + platform::CStr(ev.eventMessage));
    }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        events.clear();
        trades.clear();
        rootNotes.clear();
        auto a = file("a", 3, 100);
        a.eventsOnReplay = {c.code};
        // A file that is to be abandoned is never made ready, so its trades cannot arrive by
        // themselves. If the controller failed to move on, the replay would hang and b's trades
        // would be missing.
        a.readyOnReplay = !c.movesOn;
        play({a, file("b", 2, 200)});
        loop.advance(1000);
        if (*c.notification) {
            EXPECT_EQ(events.at(1), c.notification);
            EXPECT_EQ(count("N "), 1);
            EXPECT_TRUE(rootNotes.empty());
        } else {
            // A lost connection raises nothing on the controller. It goes to the root instead,
            // which stores the provider's code and message as its last error and raises the
            // general 900.
            EXPECT_EQ(count("N "), 0);
            auto error = root->getServiceProviderError();
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->errorCode(), c.code);
            EXPECT_EQ(error->message(), "provider says " + std::to_string(c.code));
            EXPECT_EQ(error->serviceProviderName(), "replay");
            EXPECT_EQ(rootNotes, std::vector<std::string>{"900 A Service Provider error has occurred"});
        }
        if (c.movesOn) {
            EXPECT_EQ(trades, (std::vector<double>{200, 200.25}));
        } else {
            EXPECT_EQ(trades, (std::vector<double>{100, 100.25, 100.5, 200, 200.25}));
        }
        EXPECT_EQ(events.back(), "completed");
        EXPECT_EQ(root->Tickers()->Count(), 0);
    }
}

TEST_F(ReplayTest, FilesThatFailToOpenAtTheEndOfTheListCompleteTheReplayOnceAndAtOnce) {
    // One failing file tests the end of the list by itself; two test that the failure of the first
    // leads to the second without raising completion in between. Both rounds use the same
    // controller, so the first must leave it ready to start again.
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        events.clear();
        std::vector<ScriptedFile> files;
        for (int i = 0; i < failing; ++i) {
            auto f = file(std::string(1, char('a' + i)), 3, 100);
            f.eventsOnReplay = {2005};
            f.readyOnReplay = false;
            files.push_back(f);
        }
        play(files);
        // Nothing waits on the clock: the end is known inside StartReplay.
        EXPECT_EQ(count("completed"), 1);
        EXPECT_EQ(events.back(), "completed");
        EXPECT_EQ(count("N 901 Empty tickfile: "), failing);
        EXPECT_EQ(root->Tickers()->Count(), 0);
        EXPECT_EQ(mill->Ticker(), nullptr);
        // Ten further seconds of loop time would bring out a completion that had also been queued
        // for later.
        loop.advance(10000);
        EXPECT_EQ(count("completed"), 1);
    }
}

TEST_F(ReplayTest, AFileWithoutAnyContractGives905AndGivesItsTickerBack) {
    // The file without a contract comes first, so there is none kept from before to fall back on.
    // Its ticker is already allocated when this is found out, so it has to be given back before b
    // starts.
    play({file("a", 3, 100, false), file("b", 2, 200)});
    loop.advance(1000);
    EXPECT_EQ(events.at(1), "N 905 Contract details must be supplied for tickfile: a");
    EXPECT_EQ(trades, (std::vector<double>{200, 200.25}));
    EXPECT_EQ(root->Tickers()->Count(), 0);
}

TEST_F(ReplayTest, AFileWhoseFormatNoProviderReadsIsPassedOver) {
    // The provider does have a file named a, so the unknown format X is the one reason it is
    // passed over. play() cannot be used because it gives each file format R.
    provider->files = {file("a", 3, 100), file("b", 2, 200)};
    TickfileSpecifier unknown;
    unknown.tickfileFormatID = "X";
    unknown.filename = "a";
    TickfileSpecifier known;
    known.tickfileFormatID = "R";
    known.filename = "b";
    mill->TickfileSpecifiers({unknown, known});
    mill->StartReplay();
    loop.advance(1000);
    EXPECT_EQ(trades, (std::vector<double>{200, 200.25}));
    // A ticker is allocated for the unreadable file too, before a reader is sought, so passing it
    // over must also return that ticker.
    EXPECT_EQ(count("allocated"), 2);
    EXPECT_EQ(root->Tickers()->Count(), 0);
}

TEST_F(ReplayTest, CancelThisFileGoesToTheNextFileOnceAndTheDeferredStopSkipsNothingMore) {
    // Cancelling from inside the query moves on to b while the stop of a's ticker is still to
    // come. Were that stop to act on the current file, b would lose trades or be skipped; its
    // three prices and the three queries rule this out.
    answer = [](int32_t i) { return i == 0 ? ReplayCancelThisFile : ReplayContinue; };
    play({file("a", 3, 100), file("b", 3, 200), file("c", 1, 300)});
    loop.advance(2000);
    EXPECT_EQ(trades, (std::vector<double>{200, 200.25, 200.5, 300}));
    EXPECT_EQ(count("Q "), 3);
    EXPECT_EQ(events.back(), "completed");
    EXPECT_EQ(root->Tickers()->Count(), 0);
}

TEST_F(ReplayTest, CancelAllFilesEndsTheReplayAndALaterStartReplaysFromTheFirstFile) {
    answer = [](int32_t) { return ReplayCancelAllFiles; };
    play({file("a", 3, 100), file("b", 3, 200)});
    loop.advance(100);
    EXPECT_EQ(events.back(), "completed");
    EXPECT_TRUE(trades.empty());
    // Completion is checked before the ticker's return, as the two need not happen on the same
    // turn of the loop.
    loop.advance(100);
    EXPECT_EQ(root->Tickers()->Count(), 0);
    // An empty function makes the handler leave the mode alone again, so the second start plays
    // both files from the first one on.
    answer = nullptr;
    events.clear();
    mill->StartReplay();
    loop.advance(2000);
    EXPECT_EQ(trades, (std::vector<double>{100, 100.25, 100.5, 200, 200.25, 200.5}));
}

TEST_F(ReplayTest, AReaderDroppedLaterLeavesTheTickerUntilTheNextStartGivesItBack) {
    // An answer that is none of the three leaves the file waiting.
    answer = [](int32_t i) { return i == 0 ? static_cast<ReplayContinueModes>(7) : ReplayContinue; };
    play({file("a", 3, 100), file("b", 2, 200)});
    loop.advance(100);
    EXPECT_TRUE(trades.empty());
    // The event arrives after the query, not while the file is opening. The same code during
    // opening moves on by itself; here the reader goes but the ticker stays, so Ticker() is not
    // null while SkipTickfile is refused.
    provider->readers.front()->sendEvent(korvanesp::TickfileEventContractDoesNotExist, "gone");
    EXPECT_EQ(events.back(), "N 915 The specified contract does not exist: a");
    EXPECT_NE(mill->Ticker(), nullptr);
    expectError([&] { mill->SkipTickfile(); }, platform::errors::InvalidState);
    // This start gives back the leftover ticker and goes on with b, not with a again, so just b's
    // two prices are seen.
    mill->StartReplay();
    loop.advance(1000);
    EXPECT_EQ(trades, (std::vector<double>{200, 200.25}));
    EXPECT_EQ(events.back(), "completed");
    EXPECT_EQ(root->Tickers()->Count(), 0);
}

TEST_F(ReplayTest, ResumeAfterPauseReachesARunningTicker) {
    // At speed 1 the ticks keep their recorded spacing, which lets the test stop the clock between
    // the second and the third.
    mill->replaySpeed(1);
    play({file("a", 5, 100)});
    loop.advance(150); // two ticks, 100 ms apart
    ASSERT_EQ(trades.size(), 2u);
    auto ticker = mill->Ticker();
    mill->PauseReplay();
    EXPECT_EQ(ticker->State(), TickerStatePaused);
    EXPECT_EQ(mill->readerState(platform::libraryKey), 2);
    loop.advance(1000);
    EXPECT_EQ(trades.size(), 2u);
    // On a paused ticker StartReplay resumes and does not begin again. A restart would repeat 100
    // and 100.25 in the list; the five prices appear once each.
    mill->StartReplay();
    EXPECT_EQ(ticker->State(), TickerStateRunning);
    loop.advance(1000);
    EXPECT_EQ(trades, (std::vector<double>{100, 100.25, 100.5, 100.75, 101}));
}

TEST_F(ReplayTest, AtSpeedZeroProgressComesFromTheTimerOnly) {
    auto f = file("a", 100, 100);
    f.microsPerFire = 10000; // the provider takes 10 ms a tick: about a second in all
    play({f});
    loop.advance(3000);
    ASSERT_EQ(trades.size(), 100u);
    ASSERT_GE(progress.size(), 2u);
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i].first % 500, 0) << i;
    EXPECT_GT(progress.back().second, 0);
}

TEST_F(ReplayTest, AtSpeedTwoEachProviderReportIsAProgressEventAndNoTimerRuns) {
    mill->replaySpeed(2);
    play({file("a", 100, 100)});
    loop.advance(10000);
    ASSERT_EQ(trades.size(), 100u);
    std::vector<int32_t> played;
    for (const auto& p : progress)
        played.push_back(p.second);
    // The reader reports every 25 ticks here, with no report at the hundredth. The exact list also
    // excludes a timer, which would have added repeated values between these.
    EXPECT_EQ(played, (std::vector<int32_t>{25, 50, 75}));
}

TEST_F(ReplayTest, APauseFromATradeListenerKeepsTheProgressTimerRepeatingTheLatestReport) {
    auto f = file("a", 100, 100);
    f.microsPerFire = 10000;
    play({f});
    // The fixture's own trade listener was connected first, so trades already holds the current
    // trade: the pause falls inside the fortieth. After resuming, the size passes 40 and the
    // condition does not hold again.
    auto pauser = mill->Ticker()->trade.connect([&](const QuoteEvent&) {
        if (trades.size() == 40 && mill->readerState(platform::libraryKey) == 1) mill->PauseReplay();
    });
    loop.advance(3000);
    ASSERT_EQ(trades.size(), 40u);
    ASSERT_GE(progress.size(), 4u);
    const auto last = progress.back();
    // Two equal values in a row show the timer still firing during the pause. They stay at 30, not
    // 40, because the pause came within the fortieth trade, before that report.
    EXPECT_EQ(progress[progress.size() - 2].second, last.second);
    EXPECT_EQ(last.second, 30); // the reader reports every 10 ticks at speed 0
    mill->StartReplay();
    loop.advance(3000);
    EXPECT_EQ(trades.size(), 100u);
}

TEST_F(ReplayTest, WithFrequencyZeroTheReaderReportsEveryTenTicksButNoEventIsRaised) {
    mill->ReplayProgressEventFrequency(0);
    mill->replaySpeed(2);
    play({file("a", 30, 100)});
    // While a reader exists the getter answers with the reader's interval, 10, although 0 was set.
    // Speed 2 keeps the timer out of the way, so an empty progress list shows that the reports
    // themselves were suppressed.
    EXPECT_EQ(mill->ReplayProgressEventFrequency(), 10);
    loop.advance(10000);
    ASSERT_EQ(trades.size(), 30u);
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(mill->ReplayProgressEventFrequency(), 0); // no reader now: the stored value
}

TEST_F(ReplayTest, AFileThatStoresItsContractReplaysWithItWhenAskedToWithoutAnyLookUp) {
    // The look-up is never answered here: a file that needs it waits, and its trades never come.
    contracts->answer = false;
    auto stored = [this](double tickSize) {
        auto c = createContract();
        c->specifier(platform::libraryKey, root->newContractSpecifier("KXM7", "KX", "ECBOT", 2));
        c->TickSize(platform::libraryKey, tickSize);
        c->multiplier(platform::libraryKey, 50);
        c->Description(platform::libraryKey, "From the file");
        return c;
    };
    // storedTickSize selects the file's shape: above 0 a stored contract with that tick size, 0
    // just a specifier, below 0 a stored contract whose tick size is 0. For "stored, not asked to
    // use it" the look-up is requested, never answered, and no trade comes.
    struct Case {
        const char* name;
        bool use;
        double storedTickSize; // 0: no stored contract, only the specifier
        bool lookedUp;
        bool replayed;
    } cases[] = {
        {"stored and used", true, 0.25, false, true},
        {"stored, not asked to use it", false, 0.25, true, false},
        {"only a specifier", true, 0, true, false},
        // Checked as a looked-up contract is: the ticker refuses a tick size of 0.
        {"stored with no tick size", true, -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A look-up left unanswered by the previous case would otherwise be taken for one made by
        // this case.
        contracts->pending.reset();
        trades.clear();
        std::shared_ptr<Contract> settled;
        auto query = mill->QueryReplayNextTickfile.connect([&](int32_t, const std::string&, int32_t,
                                                               const std::shared_ptr<Contract>& contract,
                                                               ReplayContinueModes&) { settled = contract; });
        auto a = file("a", 3, 100, c.storedTickSize == 0);
        std::shared_ptr<Contract> fromFile;
        if (c.storedTickSize != 0) {
            fromFile = stored(c.storedTickSize < 0 ? 0 : c.storedTickSize);
            a.contract = std::dynamic_pointer_cast<korvanesp::IContract>(fromFile);
        }
        mill->useTickfileContracts(c.use);
        play({a});
        loop.advance(1000);
        EXPECT_EQ(contracts->pending != nullptr, c.lookedUp);
        EXPECT_EQ(!trades.empty(), c.replayed);
        if (c.replayed) {
            EXPECT_EQ(trades, (std::vector<double>{100, 100.25, 100.5}));
            // The same object, not an equal one, is expected in the query and in the reader: the
            // stored contract is used directly.
            EXPECT_EQ(settled, fromFile);
            EXPECT_EQ(provider->readers.back()->settledContract, a.contract);
            EXPECT_EQ(events.back(), "completed");
        }
        // Cases whose file is still waiting keep a ticker allocated, and the next round's list
        // setter would be refused without this stop.
        mill->stopReplay();
    }
}

TEST_F(ReplayTest, ATimeframeAddedWhenTheTickerRunsHasEveryTickWithoutAPause) {
    indicore::AddStudyLibrary(indicata::createStudyLib());
    std::shared_ptr<Timeframe> minutes;
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<Ticker>& t) {
        // The handler is stored in the ticker's own signal. A shared pointer captured there would
        // make the ticker keep itself alive, so it holds a weak one and locks it when called.
        std::weak_ptr<Ticker> weak = t;
        tickerConnections.push_back(t->stateChange.connect([&, weak](const velmora::StateChangeEvent& ev) {
            auto ticker = weak.lock();
            // The ticker can enter the running state more than once; the check on minutes adds the
            // timeframe on the first occasion only.
            if (ev.State == TickerStateRunning && ticker && !minutes)
                minutes = ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0);
        }));
    }));
    std::vector<double> completed;
    auto a = file("a", 5, 100);
    play({a});
    // The ticker is already running when StartReplay returns, before the loop has delivered a
    // tick. That leaves time to connect to the bars and is why the bar can open at the file's
    // first price.
    ASSERT_NE(minutes, nullptr);
    auto c = minutes->tradeBars()->BarCompleted.connect(
        [&](const std::shared_ptr<indicore::Bar>& bar) { completed.push_back(bar->openValue()); });
    loop.advance(2000);
    ASSERT_EQ(trades.size(), 5u);
    // One minute's bar with all five trades, from the file's first; the end of the file completes it.
    ASSERT_EQ(minutes->tradeBars()->count(), 1);
    EXPECT_EQ(minutes->tradeBars()->openValue(0), platform::Variant(100.0));
    EXPECT_EQ(minutes->tradeBars()->tickVolume(0), 5);
    EXPECT_EQ(completed, std::vector<double>{100});
    // Takes out the library added at the top, so that it does not stay registered for tests that
    // run later in the same process.
    indicore::RemoveAllStudyLibraries();
}

} // namespace
} // namespace tickertest
