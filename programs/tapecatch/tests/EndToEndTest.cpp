// The real tapecatch as a child process without a window, against the fake workstation listening on
// 127.0.0.1, which streams the first records of the sample morning: after its script, SIGTERM ends the
// program with status 0, and what it recorded replays to the ticks the workstation sent, from tick files
// and from the information base (SQLite in a temporary folder, with the instrument); /nwt records no ticks
// and /nwb no bars.
#include "api/contracts/Contract.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/core/TickfileSpecifier.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "dbaccess/Connection.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/QtLoop.h"
#include "platform/Variant.h"
#include "providers/infobase/InfobaseContractInfoServiceProvider.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "testing/ThreadState.h"
#include "testing/fakes/SampleWorkstation.h"
#include "ui/common/tests/support/TestApplication.h"
#include "velmora/UtilityGlobals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; collect copies the variables to the child.
extern char** environ;

#ifndef TAPECATCH_EXECUTABLE
#error "TAPECATCH_EXECUTABLE names the program under test"
#endif
#ifndef TAPECATCH_SAMPLE
#error "TAPECATCH_SAMPLE names the sample tick file"
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::SampleTick;

// A tick as the test compares it: its kind, price and size as text.
std::string describe(const SampleTick& t) {
    // The blanks stay where a part is empty: a high at 1500.25 without a size reads "H 1500.25 "
    // with a blank at its end. Heard::hear builds the same form, so the two lists can be compared
    // as text.
    return std::string(1, t.type) + " " + t.price + " " + t.size;
}

std::vector<std::string> describeAll(const std::vector<SampleTick>& ticks) {
    std::vector<std::string> out;
    for (const auto& t : ticks)
        out.push_back(describe(t));
    return out;
}

// A file that cannot be opened gives an empty string, so a failure message can include it without
// a check.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EndToEndTest : public ::testing::Test {
protected:
    // googletest makes a new fixture for each test, so every test has its own folder, database and
    // workstation. The order matters: the settings must name the database before the instrument is
    // stored in it.
    EndToEndTest() {
        uicommontest::application("tapecatch_tests");
        std::string pattern = (fs::temp_directory_path() / "tapecatch-e2e-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        database = folder + "/infobase.sqlite";
        fs::create_directories(folder + "/config/tradingkit");
        scaffa::setConfigFolder(folder + "/config/tradingkit");
        scaffa::config().setting("connectionstring", "sqlite:" + database);
        // The child is a separate process and sees only what is on disk. collect points its
        // XDG_CONFIG_HOME at the config folder above this one.
        scaffa::config().saveSettings();
        ledgerly::resetSharedConnection(platform::libraryKey);
        storeInstrument();
        {
            // The tests touch the workstation's core only while holding its mutex, because the
            // core is shared with the side that serves the socket.
            std::lock_guard lock(workstation.mutex());
            testsupport::answerAsSampleSource(workstation.core());
        }
        auto all = testsupport::readSampleTicks(TAPECATCH_SAMPLE);
        // Shortens the sample to its first 400 ticks. The file must hold at least that many, since
        // resize would fill up a shorter list with empty ticks that the comparisons then expect.
        all.resize(400);
        script = all;
    }
    ~EndToEndTest() override {
        // The shared connection is given up before its database file is removed. The error code
        // overload keeps a failed removal from throwing out of the destructor.
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    static void storeInstrument() {
        // The exchange is stored first because the instrument refers to it by name. The symbol,
        // category, month, exchange and currency must agree with the line collect writes to the
        // symbols file and with the contract replayFromDatabase asks for.
        auto exchange = ledgerly::createExchangeFactory()->makeNew();
        exchange->name("GLOBEX");
        exchange->ApplyEdit();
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
        i->sessionStartTime(platform::TimeSerial(0, 0, 0));
        i->sessionEndTime(platform::TimeSerial(23, 59, 0));
        i->defaultTradeQuantity(1);
        i->ApplyEdit();
    }

    // Starts tapecatch with these switches after the common ones, waits for its subscription, plays the
    // script, lets it record, sends SIGTERM and returns its exit status (-1 when it did not end as asked).
    int collect(const std::vector<std::string>& extra, bool withOutputPath = true) {
        const std::string symbols = folder + "/symbols.txt";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the child starts.
        std::ofstream(symbols) << "// the sample's instrument\r\nKX,KXM7,FUT,200706,GLOBEX,USD,0,\r\n";
        std::vector<std::string> args = {TAPECATCH_EXECUTABLE, "/symbs:" + symbols,
                                         "/server:127.0.0.1",  "/port:" + std::to_string(workstation.port()),
                                         "/clientid:5",        "/noUI"};
        if (withOutputPath) args.push_back("/outpath:" + folder + "/out");
        args.insert(args.end(), extra.begin(), extra.end());
        // The pointers lead into the strings of args, which must not change from here until the
        // child has been started. The null pointer ends the list, as posix_spawn requires.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The two folders are set first and inherited values of the same names are left out below,
        // so each name occurs once and the child keeps its settings and data inside the test's
        // folder.
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + folder + "/config", "XDG_DATA_HOME=" + folder + "/data"};
        for (char** e = environ; *e; ++e) {
            const std::string s = *e;
            // rfind with position 0 looks only at the start of the string, so this is a test for a
            // prefix.
            if (s.rfind("XDG_CONFIG_HOME=", 0) != 0 && s.rfind("XDG_DATA_HOME=", 0) != 0) env.push_back(s);
        }
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // Output goes to files, not pipes, so the child cannot block on a full pipe while nobody
        // reads.
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (folder + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&files, 2, (folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        // posix_spawn returns the error number itself; 0 means the child was started.
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return -1;
        }

        // Ticks sent before the subscription would have no receiver. The lock is taken anew for
        // each check, so the workstation can work in between.
        const bool subscribed = waitFor([&] {
            std::lock_guard lock(workstation.mutex());
            return !testsupport::sampleSubscriptions(workstation.core()).empty();
        });
        // A missing subscription is noted but does not end the method here, so the child is still
        // told to stop and is waited for.
        EXPECT_TRUE(subscribed) << readFile(folder + "/stdout.txt") << readFile(folder + "/stderr.txt");
        if (subscribed) {
            std::lock_guard lock(workstation.mutex());
            for (const auto& tick : script)
                testsupport::sendSampleTick(workstation.core(), tick);
        }
        // What was sent is on its way; the program records it as it comes.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ::kill(pid, SIGTERM);
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended. That
        // answer comes only once, and waitFor does not ask again after a success. The 60 seconds
        // exceed the 30 a closing window waits for its writes, so a slow end is still an orderly
        // one.
        const bool ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "tapecatch did not end after SIGTERM";
            return -1;
        }
        // Read only after the child has ended, when both files are complete.
        log = readFile(folder + "/stdout.txt");
        errors = readFile(folder + "/stderr.txt");
        // A child ended by a signal has no exit status and counts as -1, so a SIGTERM that was not
        // handled fails the test.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static bool waitFor(const std::function<bool()>& condition, int seconds = 60) {
        // The steady clock keeps the limit independent of changes to the system time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // One last check, for a condition that came true during the final pause.
        return condition();
    }

    std::vector<fs::path> tickfiles(const std::string& under = "/out") const {
        std::vector<fs::path> out;
        // The directory iterator would throw on a missing folder. Returning an empty list lets
        // tests state that nothing was written, even when the folder was not created.
        if (!fs::exists(folder + under)) return out;
        for (const auto& e : fs::recursive_directory_iterator(folder + under))
            if (e.is_regular_file()) out.push_back(e.path());
        return out;
    }
    int64_t tickRows() const {
        // Opens a connection of its own for each count; the tests call it after collect, when the
        // child has finished writing.
        auto conn = dbaccess::openConnection("sqlite:" + database);
        return conn->execute("SELECT COUNT(*) FROM tickdata").rows.at(0).at(0).asInteger();
    }
    int64_t barRows() const {
        auto conn = dbaccess::openConnection("sqlite:" + database);
        return conn->execute("SELECT COUNT(*) FROM bardata").rows.at(0).at(0).asInteger();
    }

    // The ticks stored in the information base, replayed through the trading library.
    std::vector<std::string> replayFromDatabase(platform::Date from, platform::Date to) {
        // Declared first, so the loop is destroyed last and is still there while the library's
        // objects go.
        platform::QtLoop loop;
        testsupport::ThreadStateGuard threadState;
        auto root = korvane::createKorvaneAPI();
        // Two providers over the same database are needed: one delivers the stored ticks, the
        // other describes the contract they belong to.
        root->ServiceProviders()->add(vaultine::createTickfileServiceProvider(), korvane::LogLevelNone, "Infobase");
        root->ServiceProviders()->add(vaultine::createContractInfoServiceProvider(), korvane::LogLevelNone,
                                      "Infobase contracts");
        auto runUntil = [&](const std::function<bool()>& condition) {
            // The condition is checked every 5 milliseconds from inside the running loop, which
            // quits as soon as it holds. The loop runs for at most 60 seconds and is not started
            // at all if the condition already holds.
            const auto timer = loop.setEvent(5, true, [&] {
                if (condition()) loop.quit();
            });
            if (!condition()) loop.runFor(60000);
            loop.killEvent(timer);
            return condition();
        };
        auto list =
            root->NewContracts(root->newContractSpecifier("", "KX", "GLOBEX", korvane::SecTypeFuture, "USD", "200706"));
        bool loaded = false;
        // Connected before Load, so the end is heard even if it comes during that call. The
        // connection is kept in c while the loop runs.
        auto c = list->NoMoreContractDetails.connect([&] { loaded = true; });
        list->Load();
        if (!runUntil([&] { return loaded; }) || list->Count() != 1) {
            ADD_FAILURE() << "the information base does not describe the instrument";
            return {};
        }
        // Writes each event down in the form describe gives a script tick, under the same type
        // letters. Highs, lows and closes carry no size there, so theirs is left out.
        class Heard : public korvane::QuoteListener {
        public:
            void ask(const korvane::QuoteEvent& ev) override { hear('A', ev, true); }
            void bid(const korvane::QuoteEvent& ev) override { hear('B', ev, true); }
            void trade(const korvane::QuoteEvent& ev) override { hear('T', ev, true); }
            void high(const korvane::QuoteEvent& ev) override { hear('H', ev, false); }
            void low(const korvane::QuoteEvent& ev) override { hear('L', ev, false); }
            void previousClose(const korvane::QuoteEvent& ev) override { hear('C', ev, false); }
            // A ticker starting a replay first clears what it shows, with zero prices and sizes: not ticks.
            void volume(const korvane::QuoteEvent& ev) override {
                if (ev.size != 0) ticks.push_back("V  " + std::to_string(ev.size));
            }
            void hear(char type, const korvane::QuoteEvent& ev, bool sized) {
                // Only a price and a size that are both zero mark the clearing; a tick with just
                // one of them at zero is kept.
                if (ev.price == 0 && ev.size == 0) return;
                // Prices are written with two decimals, so 1500.5 becomes "1500.50".
                ticks.push_back(std::string(1, type) + " " + platform::FormatNumber(ev.price, "0.00") + " " +
                                (sized ? std::to_string(ev.size) : std::string()));
            }
            std::vector<std::string> ticks;
        };
        auto heard = std::make_shared<Heard>();
        auto mill = root->Tickers()->createTapemill();
        mill->replaySpeed(0);
        bool completed = false;
        std::vector<platform::Connection> connections;
        // The listener is added as soon as the ticker is allocated, so it hears the replay from
        // its first tick.
        connections.push_back(mill->TickerAllocated.connect(
            [&](const std::shared_ptr<korvane::Ticker>& t) { t->addQuoteListener(heard); }));
        connections.push_back(mill->ReplayCompleted.connect([&] { completed = true; }));
        korvane::TickfileSpecifier stored;
        stored.tickfileFormatID = vaultine::formatId();
        stored.Contract = list->item(1);
        stored.From = from;
        stored.To = to;
        mill->TickfileSpecifier(stored);
        // Posted, so the replay starts inside the running loop and its end is awaited by runUntil
        // just below.
        loop.post([&] { mill->StartReplay(); });
        EXPECT_TRUE(runUntil([&] { return completed; }));
        mill->stopReplay();
        root->ServiceProviders()->RemoveAll();
        return heard->ticks;
    }

    testsupport::SocketWorkstation workstation{23};
    std::vector<SampleTick> script;
    std::string folder;
    std::string database;
    // log and errors are filled once the child has ended; if it could not be started or did not
    // end in time, they stay empty.
    std::string log;
    std::string errors;
};

TEST_F(EndToEndTest, TicksIntoTickFilesAndBarsIntoTheInformationBase) {
    ASSERT_EQ(collect({}), 0) << errors;
    EXPECT_NE(log.find("Connected ok to realtime data source"), std::string::npos) << log;
    const auto files = tickfiles();
    ASSERT_EQ(files.size(), 1u) << log;
    EXPECT_EQ(files[0].parent_path().filename(), "KXM7");
    // Reading the recorded file back must give the script exactly: the same ticks, in the same
    // order, with none missing or added.
    EXPECT_EQ(describeAll(testsupport::readSampleTicks(files[0].string())), describeAll(script));
    EXPECT_NE(log.find("Writing tickdata for KXM7 to " + files[0].string()), std::string::npos) << log;
    // The window's form heard the timeframes' writers too, and the stop stored the bars in progress.
    EXPECT_NE(log.find("5-Minutes bar writer ready for KXM7"), std::string::npos) << log;
    EXPECT_NE(log.find("Writing 1-Minutes bars for KXM7 to "), std::string::npos) << log;
    EXPECT_GT(barRows(), 0) << log;
    EXPECT_EQ(tickRows(), 0);
}

TEST_F(EndToEndTest, TicksIntoTheInformationBaseWithoutBars) {
    // Dates count in days, so 1.0 / 1440 is one minute. The range begins a minute before the run
    // and ends a minute after it, so ticks at its edges are not cut off.
    const platform::Date from = velmora::getTimestamp() - 1.0 / 1440;
    ASSERT_EQ(collect({"/outformat:Korvane SQLDB", "/nwb"}), 0) << errors;
    const platform::Date to = velmora::getTimestamp() + 1.0 / 1440;
    EXPECT_TRUE(tickfiles().empty());
    EXPECT_GT(tickRows(), 0) << log;
    EXPECT_EQ(barRows(), 0);
    std::vector<std::string> expected;
    for (const auto& t : script)
        expected.push_back(t.type == 'V' ? "V  " + t.size : describe(t));
    // A replaying ticker passes its first volume on twice (a tick file replayed does the same): a volume
    // equal to the one just before it is no new tick.
    auto heard = replayFromDatabase(from, to);
    // Stepping i back after an erase makes the loop look at the same place again, so three equal
    // volumes in a row shrink to one. The script is not thinned out in this way, so it must not
    // hold two equal volumes in a row itself.
    for (size_t i = 1; i < heard.size(); ++i)
        if (heard[i][0] == 'V' && heard[i] == heard[i - 1])
            heard.erase(heard.begin() + static_cast<std::ptrdiff_t>(i--));
    EXPECT_EQ(heard, expected);
}

TEST_F(EndToEndTest, WithoutAnOutputPathTheFilesGoToTheTickfileProvidersFolder) {
    // Without /outpath nothing may appear under /out. The file is looked for below the
    // XDG_DATA_HOME that collect gave the child.
    ASSERT_EQ(collect({"/nwb"}, false), 0) << errors;
    EXPECT_TRUE(tickfiles().empty());
    const auto files = tickfiles("/data/tradingkit/tickfiles");
    ASSERT_EQ(files.size(), 1u) << log;
    EXPECT_EQ(describeAll(testsupport::readSampleTicks(files[0].string())), describeAll(script));
}

TEST_F(EndToEndTest, NoWriteTicksRecordsNoTicks) {
    ASSERT_EQ(collect({"/nwt"}), 0) << errors;
    // Shows that the program did connect, so the missing ticks below are the effect of /nwt and
    // not of a failed start.
    EXPECT_NE(log.find("Connected ok to realtime data source"), std::string::npos) << log;
    EXPECT_TRUE(tickfiles().empty()) << log;
    EXPECT_EQ(tickRows(), 0);
}

} // namespace
