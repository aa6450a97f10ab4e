// Tapemill end to end on the real libraries: a SQLite information base in a temporary folder (reached
// through XDG_CONFIG_HOME and XDG_DATA_HOME) that holds the sample's instrument; the window, offscreen,
// converts the sample tick file into the database with one-minute bars; then the real program, run as a
// child process without a window, converts the stored morning back into a tick file, and the quote
// program's history (a fake on 127.0.0.1) into another; bad command lines end it with 2.
#include "programs/tapemill/MainForm.h"
#include "programs/tapemill/MainWindow.h"
#include "programs/tapemill/tests/TapemillFixture.h"

#include "dataobjects/trading/SharedConnection.h"
#include "dbaccess/Connection.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/QtLoop.h"
#include "providers/quotetracker/Globals.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeQuoteProgram.h"
#include "tools/sampleinstrument/SampleInstrument.h"
#include "ui/trading/FileOpenDialog.h"
#include "ui/trading/TickfileSelectorDialog.h"
#include "ui/trading/fTickfileSelectorDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace {

// Makes the one application object on first use. QApplication keeps a reference to argc and uses
// argv for as long as it lives, so both are static, and the object is never deleted.
QApplication& application() {
    static int argc = 1;
    static char name[] = "tapemill_e2e_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// One tick of a V4 tick file: its type, its time to the millisecond, its price in ticks and its size.
struct Tick {
    char type = 0;
    int64_t ms = 0;
    // Price divided by the tick size, as a whole number, so that prices compare exactly. It stays
    // 0 for the types that carry only a size.
    int64_t ticks = 0;
    int64_t size = 0;
    bool operator==(const Tick&) const = default;
};

// Lets a failed comparison print the tick in readable form.
std::ostream& operator<<(std::ostream& out, const Tick& t) {
    return out << t.type << "@" << t.ms << " " << t.ticks << "x" << t.size;
}

std::vector<Tick> readTicks(const std::string& path, double tickSize = 0.25) {
    std::ifstream in(path);
    std::vector<Tick> ticks;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // The number goes up for each line read, empty ones included, so the first two lines are
        // dropped whatever they hold.
        if (++number <= 2 || line.empty()) continue; // the heading and the contract
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string v; std::getline(fields, v, ',');)
            f.push_back(v);
        Tick t;
        // The first field is a time in days. Multiplying by 86400000 gives milliseconds, and
        // rounding takes away the error of the decimal fraction.
        t.ms = std::llround(std::stod(f.at(0)) * 86400000.0);
        t.type = f.at(2).at(0);
        // These two types have their size where the others have the price; for the others a size
        // may follow as a fifth field, or be absent and stay 0.
        if (t.type == 'V' || t.type == 'I') {
            t.size = std::stoll(f.at(3));
        } else {
            t.ticks = std::llround(std::stod(f.at(3)) / tickSize);
            if (f.size() > 4) t.size = std::stoll(f.at(4));
        }
        ticks.push_back(t);
    }
    return ticks;
}

// The one tick file written into a folder.
std::string onlyFile(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.push_back(e.path().string());
    // Several files give an empty string just as none does, so the callers' single check for empty
    // catches both.
    return files.size() == 1 ? files[0] : std::string();
}

// One minute's bar, with prices as whole ticks so that bars read from the database and bars worked
// out from the file can be compared with ==.
struct Minute {
    int64_t start = 0;                              // ms
    int64_t open = 0, high = 0, low = 0, close = 0; // in ticks
    bool operator==(const Minute&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Minute& m) {
    return out << m.start << " " << m.open << "/" << m.high << "/" << m.low << "/" << m.close;
}

// Builds the bars the database is expected to hold. The ticks must be in time order, because the
// first trade of a minute gives its open and the last its close.
std::vector<Minute> minutesOf(const std::vector<Tick>& ticks) {
    std::map<int64_t, Minute> minutes;
    for (const auto& t : ticks) {
        if (t.type != 'T') continue;
        // Whole-number division drops the part within the minute: 125000 ms becomes 2 and then
        // 120000.
        const int64_t start = t.ms / 60000 * 60000;
        // Inserts only for the first trade of a minute. A later trade gets the entry already
        // there, so open is never overwritten.
        auto [it, added] = minutes.try_emplace(start, Minute{start, t.ticks, t.ticks, t.ticks, t.ticks});
        auto& m = it->second;
        m.high = std::max(m.high, t.ticks);
        m.low = std::min(m.low, t.ticks);
        m.close = t.ticks;
    }
    std::vector<Minute> out;
    // The map runs in order of start time, the same order as the query that reads the stored bars.
    for (const auto& [start, m] : minutes)
        out.push_back(m);
    return out;
}

// status is the exit code of a child that ended by itself, and -1 for one that crashed or had to
// be killed.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class EndToEnd : public ::testing::Test {
protected:
    // The application has to exist before a fixture is built, because the fixture has a Qt loop as
    // a member.
    static void SetUpTestSuite() { application(); }

    EndToEnd() {
        config = folder.path + "/config";
        data = folder.path + "/data";
        // Set in the constructor, before a test body can open the information base, so that the
        // libraries in this process use the temporary folder too.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    // Runs before the members are destroyed, so the connection is let go while the folder with its
    // database still exists.
    ~EndToEnd() override { ledgerly::resetSharedConnection(platform::libraryKey); }

    // The program run as a child, with the test's folders, until it ends.
    Outcome runTapemill(const QStringList& args, int timeoutMs = 120000) {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        // The folders are handed to the child explicitly, so it works on the same database as the
        // test.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(data));
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(QString::fromStdString(folder.path));
        child.start(QStringLiteral(TAPEMILL_EXE), args);
        Outcome outcome;
        // The fake quote program answers on this thread's loop: keep it running while the child works.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Takes turns: up to 20 ms waiting for the child, then 5 ms for this thread's loop. One
        // long wait would leave the child's requests to the fake unanswered until the time ran
        // out.
        while (child.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < until) {
            child.waitForFinished(20);
            loop.runFor(5);
        }
        // A child still running at the limit is killed and then waited for, so that its output can
        // be collected and its status becomes -1.
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
        outcome.status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        outcome.out = child.readAllStandardOutput().toStdString();
        outcome.err = child.readAllStandardError().toStdString();
        return outcome;
    }

    bool runUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done() && std::chrono::steady_clock::now() < until)
            loop.runFor(5);
        // Asks once more after the loop, so a condition that came true in the last turn still
        // counts.
        return done();
    }

    // Opens the database file directly, apart from the shared connection, to see what was really
    // stored.
    std::shared_ptr<dbaccess::Connection> database() {
        return dbaccess::openConnection("sqlite:" + data + "/tradingkit/infobase.sqlite");
    }

    // Declared first, so it is destroyed last, after the loop and the thread state that may still
    // be in use.
    tapemilltest::TemporaryFolder folder;
    std::string config;
    std::string data;
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState;
};

// Answers the file-open dialog with the sample.
class SampleFile : public korvaneui::FileOpenDialog {
public:
    std::optional<std::string> show(QWidget*, const korvaneui::FileOpenRequest&) override {
        // Counted so that the test can tell that the file came through this dialog, and only once.
        ++shown;
        return std::string(TAPEMILL_SAMPLE);
    }
    int shown = 0;
};

// Symbol, local symbol and security type come first, in that order; the program is also run with
// an exchange and a currency added at the end.
const QStringList SampleContract = {"KX", "KXM7", "FUT", "200706"};

// A round trip: the sample goes into the database, its bars are checked there, and the program
// must then write a file whose ticks equal the sample's, one by one and in order.
TEST_F(EndToEnd, TheSampleGoesIntoTheDatabaseThroughTheWindowAndComesBackOutOfTheProgram) {
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(sampleinstrument::storeSampleInstrument());
    const auto sample = readTicks(TAPEMILL_SAMPLE);
    // Guards the comparisons below, which would mean nothing if the sample were read as empty or
    // nearly so.
    ASSERT_GT(sample.size(), 5000u);

    // The window: the sample chosen through the selection dialog, into the database, with 1-minute bars.
    {
        auto sink = std::make_shared<tapemilltest::CapturingSink>();
        tapemill::Environment env;
        env.messages = sink;
        env.workingFolder = folder.path;
        tapemill::MainForm form(env);
        ASSERT_TRUE(form.start(""));
        auto files = std::make_shared<SampleFile>();
        // Installing returns the maker that was there before, which is put back at the end of the
        // block.
        const auto previous = korvaneui::installTickfileSelectionDialogue(files);
        tapemill::MainWindow window(form);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // Queued before the click, because the click opens a modal dialog and does not return
        // until it is closed. The timer fires in the dialog's own loop and presses its buttons.
        QTimer::singleShot(0, [] {
            auto* dialog = dynamic_cast<korvaneui::fTickfileSelectorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("AddTickfileButton")), Qt::LeftButton);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
        });
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("SelectTickfilesButton")), Qt::LeftButton);
        EXPECT_EQ(files->shown, 1);
        ASSERT_EQ(form.TickfileList.ListCount(), 1);
        auto* formats = window.findChild<QListWidget*>(QStringLiteral("FormatList"));
        // The row is found by its text, so the test does not depend on the order of the formats.
        formats->setCurrentRow(form.FormatList.IndexOfText("Korvane SQLDB"));
        EXPECT_EQ(form.outputFormatId(), "urn:tradingkit:names.tickfileformats.KorvaneSQL");
        window.findChild<QCheckBox*>(QStringLiteral("EnableCheck0"))->click();
        EXPECT_TRUE(form.Periods[0].EnableCheck.isChecked());
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("ConvertButton")), Qt::LeftButton);
        // A run with a window does not end the program, so its end is read from the log text.
        const auto completed = [&] {
            return form.StatusText.Text().find("Tickfile conversion completed") != std::string::npos;
        };
        ASSERT_TRUE(runUntil(completed)) << form.StatusText.Text();
        EXPECT_TRUE(sink->boxes.empty());
        EXPECT_FALSE(form.ended());
        korvane::setTickfileSelectorMaker(previous);
    }
    // The form and window are gone by now; dropping the shared connection as well leaves the file
    // to the separate connection below and to the child processes.
    ledgerly::resetSharedConnection(platform::libraryKey);

    // The stored one-minute trade bars are the sample's minutes.
    {
        auto db = database();
        // Sorted by time because the bars are compared position by position.
        const auto rows = db->execute("SELECT DateTime, openprice, highprice, lowprice, closeprice FROM bardata "
                                      "WHERE BarType = 0 AND BarLengthMinutes = 1 ORDER BY DateTime");
        std::vector<Minute> stored;
        for (const auto& r : rows.rows) {
            // Stored prices are divided by the same 0.25 that readTicks uses and rounded, so
            // floating-point error cannot spoil the comparison.
            stored.push_back({r.at(0).asDateTime().ms, std::llround(r.at(1).asReal() / 0.25),
                              std::llround(r.at(2).asReal() / 0.25), std::llround(r.at(3).asReal() / 0.25),
                              std::llround(r.at(4).asReal() / 0.25)});
        }
        EXPECT_EQ(stored, minutesOf(sample));
        EXPECT_GT(db->execute("SELECT COUNT(*) FROM tickdata").rows.at(0).at(0).asInteger(), 100);
    }

    // The stored morning out again as a V4 file, by the program without a window.
    for (const QStringList& contract : {SampleContract, SampleContract + QStringList{"GLOBEX", "USD"}}) {
        // The number of arguments, 4 or 6, gives each pass its own folder; otherwise the second
        // would find two files and onlyFile would return nothing.
        const std::string out = folder.path + "/v4-" + std::to_string(contract.size());
        std::filesystem::create_directories(out);
        const auto outcome =
            runTapemill(contract + QStringList{"/from:20070413083000", "/to:20070413113100", "/outformat:Korvane V4",
                                               QString::fromStdString("/outpath:" + out), "/noUI"});
        SCOPED_TRACE(outcome.out + outcome.err);
        EXPECT_EQ(outcome.status, 0);
        // The line break is part of the text sought, so the message has to end its line.
        EXPECT_NE(outcome.out.find("  Contract details received\n"), std::string::npos);
        EXPECT_NE(outcome.out.find("  Tickfile conversion completed\n"), std::string::npos);
        // Message texts go to standard error in a run without a window, so an empty one means that
        // nothing was reported.
        EXPECT_EQ(outcome.err, "");
        const std::string file = onlyFile(out);
        ASSERT_FALSE(file.empty());
        const auto back = readTicks(file);
        EXPECT_EQ(back.size(), sample.size());
        size_t same = 0;
        // Counts how many ticks agree from the start. A failure then prints the first pair that
        // differs instead of two lists of thousands.
        while (same < back.size() && same < sample.size() && back[same] == sample[same])
            ++same;
        // Where one list has ended, an empty Tick is printed in its place, so the message does not
        // read past the end.
        EXPECT_EQ(same, sample.size()) << "first difference: " << (same < back.size() ? back[same] : Tick{}) << " for "
                                       << (same < sample.size() ? sample[same] : Tick{});
    }
}

// DDMMYYYYHHMMSS, in the quote program's Eastern time, of a local wall-clock time.
std::string easternText(platform::Date local) {
    const platform::Date eastern = tickferry::gLocalToEastern(local);
    // Fourteen digits and the terminator need 15 characters.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d%02d%02d%02d", platform::Day(eastern), platform::Month(eastern),
                  platform::Year(eastern), platform::Hour(eastern), platform::Minute(eastern),
                  platform::Second(eastern));
    return buf;
}

TEST_F(EndToEnd, TheQuoteProgramsHistoryIsConvertedIntoATickFile) {
    ASSERT_TRUE(sampleinstrument::storeSampleInstrument());
    // Closes this process's connection before the child opens the same database.
    ledgerly::resetSharedConnection(platform::libraryKey);
    testsupport::SocketQuoteProgram qt;
    const auto at = [](int32_t s) { return platform::makeDate(2007, 4, 13, 8, 30, s); };
    {
        // The fake's data is guarded by its mutex; the block ends the lock before the child
        // connects and asks for the history.
        std::lock_guard lock(qt.mutex());
        // Each row is a time, bid, ask, last price and running volume. A price of 0 must give no
        // tick of its kind.
        qt.core().tickHistory = {{"KXM7",
                                  {{easternText(at(10)), 1450.00, 1450.25, 1450.25, 100},
                                   {easternText(at(20)), 0, 0, 1450.50, 103},
                                   {easternText(at(30)), 1450.25, 1450.50, 0, 0}}}};
    }
    const std::string out = folder.path + "/qt";
    std::filesystem::create_directories(out);
    const auto outcome = runTapemill(
        SampleContract + QStringList{"/from:20070413083000", "/to:20070413083100", "/informat:QuoteTracker Streaming",
                                     QStringLiteral("/qtserver:127.0.0.1,%1").arg(qt.port()), "/outformat:Korvane V4",
                                     QString::fromStdString("/outpath:" + out), "/noUI"});
    SCOPED_TRACE(outcome.out + outcome.err);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("  Tickfile conversion completed\n"), std::string::npos);
    const std::string file = onlyFile(out);
    ASSERT_FALSE(file.empty());
    // Uses the same conversion as readTicks, so the times are equal to the millisecond.
    const auto ms = [&](int32_t s) { return std::llround(static_cast<double>(at(s)) * 86400000.0); };
    const auto ticks = readTicks(file);
    // Keeps bids, asks and trades only; the file may hold other types, which are not compared
    // here.
    std::vector<Tick> quotes;
    for (const auto& t : ticks)
        if (t.type == 'B' || t.type == 'A' || t.type == 'T') quotes.push_back(t);
    // The size of a trade is the rise in the running volume: 103 after 100 gives 3 for the second
    // trade, while the first has nothing before it and gets 0. The price 1450.50 is 5802 ticks of
    // 0.25.
    EXPECT_EQ(quotes, (std::vector<Tick>{{'B', ms(10), 5800, 0},
                                         {'A', ms(10), 5801, 0},
                                         {'T', ms(10), 5801, 0},
                                         {'T', ms(20), 5802, 3},
                                         {'B', ms(30), 5801, 0},
                                         {'A', ms(30), 5802, 0}}));

    // The same into the database: the program ends only once the rows are stored.
    const auto stored = runTapemill(
        SampleContract + QStringList{"/from:20070413083000", "/to:20070413083100", "/informat:QuoteTracker Streaming",
                                     QStringLiteral("/qtserver:127.0.0.1,%1").arg(qt.port()),
                                     "/outformat:Korvane SQLDB", "/noUI"});
    EXPECT_EQ(stored.status, 0) << stored.out << stored.err;
    // The one row stands for the whole minute of quotes, so a row of tickdata is not a single
    // tick.
    EXPECT_EQ(database()->execute("SELECT COUNT(*) FROM tickdata").rows.at(0).at(0).asInteger(), 1);
}

// Runs the real program, so that the exit status and both output streams are checked as a caller
// would see them.
TEST_F(EndToEnd, BadCommandLinesEndWithTwoTheirMessageAndTheUsage) {
    struct Case {
        QStringList args;
        std::string message;
    };
    // The first date has seven digits, which fits neither the 8 of a day nor the 14 of a day with
    // its time. In /sessions, n must be at least 1 although m may be 0.
    const Case cases[] = {
        {{"KX", "/from:1234567", "/noUI"}, "Error - from  1234567 not in format yyyymmdd[hhmmss]"},
        {{"/noUI", "/run"}, "Error - no symbol argument supplied"},
        {{"KX", "/sessions:0", "/noUI"},
         "Error - sessions should be /sessions:n[,m] where n and m are integers, n>=1 and m>=0"},
        {{"KX", "/sessions:1", "/outformat:V9", "/noUI"}, "Error - outformat V9 is not a supported output format"},
    };
    for (const auto& c : cases) {
        const auto outcome = runTapemill(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(outcome.status, 2);
        // The whole stream is compared: the message, then the usage, and nothing else.
        EXPECT_EQ(outcome.err, c.message + "\n" + tapemill::usageText() + "\n");
        // The log goes to standard output, so this shows that the line was refused before anything
        // was logged.
        EXPECT_EQ(outcome.out, "");
    }
    const auto usage = runTapemill({"/?", "/noUI"});
    // Asking for the usage is not a refusal: the same text goes to standard error, without a
    // message before it, and the status is 0.
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.err, tapemill::usageText() + "\n");
}

} // namespace
