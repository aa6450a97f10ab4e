// One conversion run: the specifiers a command-line contract gives, the lookup's outcomes, the settings each
// new ticker gets, the contract label, the checks before a start, and Stop during a run of three files.
#include "programs/tapemill/tests/TapemillFixture.h"

#include "api/common/QuoteListener.h"
#include "api/contracts/Contract.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/replay/Tapemill.h"
#include "api/replay/TickfileSelector.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "platform/Format.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/ITickfileWriter.h"
#include "spinterfaces/TickfileFormatIds.h"
#include "testing/fakes/FakeTickfileSelector.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using platform::Date;
using platform::makeDate;

// The fake lookup's contract, as the tick-file list describes it.
const std::string Described = "localsymbol=KXM8; symbol=KX; ";

// What one specifier must hold. A range fills both times and leaves entireSession false; a session
// gives a moment inside it as from, an empty Date as to, and entireSession true.
struct Expected {
    Date from;
    Date to;
    bool entireSession;
    std::string filename;
};

// now is the test clock's time for the case, since the start of a session and the default end of a
// range are both worked out from it.
struct SpecifierCase {
    const char* commandLine;
    Date now;
    std::vector<Expected> specifiers;
};

// Adds a scripted file selection to the shared fixture, whose start() runs a command line and
// whose loop, clock, sink and contracts the tests steer by hand.
class ConversionRun : public tapemilltest::TapemillTest {
protected:
    // The maker is set through a free function and not on the form, so without this reset the next
    // test would get this test's files from its dialog.
    ~ConversionRun() override { korvane::setTickfileSelectorMaker(nullptr); }

    // A window run's controller, from a selection dialog that chooses these files.
    void chooseFiles(std::vector<korvane::TickfileSpecifier> files) {
        // The list is captured by copy because the maker is held after chooseFiles has returned.
        korvane::setTickfileSelectorMaker([files] {
            auto selector = std::make_shared<testsupport::FakeTickfileSelector>();
            selector->chosen = files;
            // Plays the person at the dialog. With an empty list nothing is confirmed, which is
            // how chooseFiles({}) gives tests a replay controller to raise events on without
            // choosing a file.
            selector->user = [](testsupport::FakeTickfileSelector& s) {
                if (!s.chosen.empty()) s.confirm();
            };
            return selector;
        });
        form->SelectTickfilesClick();
    }

    // The lookup is asked for item 1, while the rows of the form's TickfileList are counted from
    // 0.
    std::shared_ptr<korvane::Contract> foundContract() const { return form->contractLookup()->item(1); }

    // Compares whole messages, so a line that merely contains the text does not count.
    bool logHas(const std::string& line) const {
        const auto lines = tapemilltest::logMessages(*form);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// Each case fixes the clock, runs the command line and compares the specifiers, the list rows and
// the log with what that moment must give.
TEST_F(ConversionRun, ACommandLineContractGivesOneSpecifierPerRangeOrSession) {
    const Date wednesday = makeDate(2008, 3, 5, 14, 30, 15);
    const Date saturday = makeDate(2008, 3, 8, 10, 0, 0);
    // In /sessions:n[,m], m is how many sessions back to begin, 1 when left out, and n how many to
    // take from there onwards. On Wednesday 5 March, /sessions:2,3 begins on Friday 29 February
    // and takes that day and Monday 3 March. /sessions:5 begins on 4 March and stops at the
    // current session, so only two of the five remain. Each moment keeps the clock's time of day.
    const SpecifierCase cases[] = {
        // /from makes one range, whatever /sessions says; without /to it ends a minute after now.
        {"KX /from:20080305093000 /sessions:5",
         wednesday,
         {{makeDate(2008, 3, 5, 9, 30, 0), makeDate(2008, 3, 5, 14, 31, 15), false,
           "2008-03-05 09:30:00-2008-03-05 14:31:15 " + Described}}},
        {"KX /from:20080304 /to:20080305113100",
         wednesday,
         {{makeDate(2008, 3, 4), makeDate(2008, 3, 5, 11, 31, 0), false,
           "2008-03-04-2008-03-05 11:31:00 " + Described}}},
        // Sessions later than the current one are never asked for.
        {"KX /sessions:5",
         wednesday,
         {{makeDate(2008, 3, 4, 14, 30, 15), Date{}, true, "Session (2008-03-04 14:30:15) " + Described},
          {wednesday, Date{}, true, "Session (2008-03-05 14:30:15) " + Described}}},
        {"KX /sessions:3,0", wednesday, {{wednesday, Date{}, true, "Session (2008-03-05 14:30:15) " + Described}}},
        // Sessions are counted over weekdays: three and two sessions back from a Wednesday.
        {"KX /sessions:2,3",
         wednesday,
         {{makeDate(2008, 2, 29, 14, 30, 15), Date{}, true, "Session (2008-02-29 14:30:15) " + Described},
          {makeDate(2008, 3, 3, 14, 30, 15), Date{}, true, "Session (2008-03-03 14:30:15) " + Described}}},
        // On a Monday the session before is the Friday's, not the Sunday's.
        {"KX /sessions:2",
         monday(),
         {{makeDate(2008, 2, 29, 14, 30, 15), Date{}, true, "Session (2008-02-29 14:30:15) " + Described},
          {monday(), Date{}, true, "Session (2008-03-03 14:30:15) " + Described}}},
        // A weekend moment stands for the Friday before it.
        {"KX /sessions:1,0",
         saturday,
         {{makeDate(2008, 3, 7, 10, 0, 0), Date{}, true, "Session (2008-03-07 10:00:00) " + Described}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // Must come before start(), which works out the ranges from the current time.
        clock = c.now;
        ASSERT_TRUE(start(c.commandLine));
        const auto& specs = form->commandLineSpecifiers();
        // Stops the test on a different count, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(specs.size(), c.specifiers.size());
        for (size_t i = 0; i < specs.size(); ++i) {
            // Dates convert to days, so 1e-8 is just under a millisecond (0.864 ms): enough for
            // rounding in the arithmetic, yet a single second off, about 1.2e-5, still fails.
            EXPECT_NEAR(static_cast<double>(specs[i].From), static_cast<double>(c.specifiers[i].from), 1e-8) << i;
            EXPECT_NEAR(static_cast<double>(specs[i].To), static_cast<double>(c.specifiers[i].to), 1e-8) << i;
            EXPECT_EQ(specs[i].EntireSession, c.specifiers[i].entireSession) << i;
            EXPECT_EQ(specs[i].filename, c.specifiers[i].filename) << i;
            // Compares pointers: every specifier must share the very contract object the lookup
            // holds, not an equal copy.
            EXPECT_EQ(specs[i].Contract, foundContract()) << i;
            // None of these command lines has /informat, so no input format is named.
            EXPECT_EQ(specs[i].tickfileFormatID, "") << i;
            EXPECT_EQ(form->TickfileList.item(static_cast<int32_t>(i)).text, c.specifiers[i].filename) << i;
        }
        // The whole log is compared, so an extra line, or one left from the case before, fails
        // here.
        EXPECT_EQ(tapemilltest::logMessages(*form), std::vector<std::string>{"Contract details received"});
        EXPECT_EQ(form->ContractDetailsText.Text(), foundContract()->ToString());
    }
}

// The switch takes the format's display name and the specifier carries the identifier that belongs
// to it.
TEST_F(ConversionRun, TheInputFormatIsMatchedByItsExactName) {
    ASSERT_TRUE(start("KX /sessions:1 /informat:\"QuoteTracker Streaming\""));
    EXPECT_EQ(form->commandLineSpecifiers().at(0).tickfileFormatID,
              std::string("urn:tradingkit:names.tickfileformats.quotetrackerstreaming"));
    // A name differing in case matches nothing: the database provider claims the empty identifier.
    ASSERT_TRUE(start("KX /sessions:1 /informat:\"quotetracker streaming\""));
    // start() still succeeds for an input name that matches nothing; an unknown /outformat, by
    // contrast, is refused as a bad command line.
    EXPECT_EQ(form->commandLineSpecifiers().at(0).tickfileFormatID, "");
}

// ended tells whether the outcome of the lookup also ends the program. In the cases below it does
// with /noUI or /run; otherwise the window stays open with the line in its log.
struct LookupCase {
    std::vector<std::string> found;
    const char* commandLine;
    std::string logged;
    bool ended;
};

TEST_F(ConversionRun, ALookupThatFindsNoneOrSeveralLogsItAndStartsNothing) {
    const LookupCase cases[] = {
        {{"KXH8", "KXM8"}, "KX FUT /sessions:1", "Unique contract not specified", false},
        {{"KXH8", "KXM8"}, "KX FUT /sessions:1 /noUI", "Unique contract not specified", true},
        {{}, "KX KXZ9 FUT /sessions:1 /run", "No contract found: localsymbol=KXZ9; symbol=KX; sectype=Future; ", true},
        {{}, "KX KXZ9 FUT /sessions:1", "No contract found: localsymbol=KXZ9; symbol=KX; sectype=Future; ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // The symbols the fake lookup will find have to be in place before start(), which sets the
        // lookup going.
        contracts->localSymbols = c.found;
        // The result is not asserted, because some of these cases end the program and others do
        // not; ended() is checked instead.
        start(c.commandLine);
        EXPECT_EQ(tapemilltest::logMessages(*form), std::vector<std::string>{c.logged});
        EXPECT_TRUE(form->commandLineSpecifiers().empty());
        EXPECT_EQ(form->ended(), c.ended);
        // A scripted run that ends says why, in a box as well as in the log.
        EXPECT_EQ(sink->texts(), c.ended ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
        // The sink is shared by all the cases, so its boxes are emptied before the next one
        // compares them.
        sink->boxes.clear();
        if (c.ended) {
            EXPECT_EQ(form->exitStatus(), tapemill::ExitFailed);
        }
        // A command-line run begins from the loop and not inside start(), so the loop has to turn
        // before the missing controller proves that nothing was started.
        loop.advance(50);
        EXPECT_EQ(form->replayController(), nullptr);
    }
}

// Raises TickerAllocated by hand on tickers made here, so the settings can be checked without
// replaying a file.
TEST_F(ConversionRun, EachNewTickerGetsTheOutputSettingsAndTheEnabledBarPeriods) {
    ASSERT_TRUE(start("/outformat:\"Korvane V4\" /outpath:/out"));
    chooseFiles({});
    // Periods is counted from 0. Entries 1 and 3 hold 5 and 60 minutes when the form starts, which
    // is why the timeframes below are named 5min and 60min.
    form->Periods[1].EnableCheck.Value(1);
    form->Periods[1].IncludeBidAndAskCheck.Value(1);
    form->Periods[3].EnableCheck.Value(1);
    auto ticker = form->root()->Tickers()->add(false);
    form->replayController()->TickerAllocated(ticker);
    EXPECT_EQ(form->currentTicker(), ticker);
    EXPECT_EQ(ticker->outputTickfilePath(), "/out");
    // The command line used the display name, which has a space; the identifier is looked up by
    // the name without one.
    EXPECT_EQ(ticker->outputTickfileFormat(), korvanesp::formatIdentifier("KorvaneV4"));
    EXPECT_TRUE(ticker->writeToTickFile());
    EXPECT_TRUE(ticker->includeMarketDepthInTickfile());
    // The text after << is evaluated only when the check fails, so boxes[0] is not touched while
    // the list is empty.
    ASSERT_TRUE(sink->boxes.empty()) << sink->boxes[0].text;
    // Periods left unticked add no timeframe.
    ASSERT_EQ(ticker->Timeframes()->Count(), 2);
    ASSERT_NE(ticker->Timeframes()->item("5min"), nullptr);
    EXPECT_EQ(ticker->Timeframes()->item("5min")->barLength(), 5);
    EXPECT_EQ(ticker->Timeframes()->item("60min")->barLength(), 60);

    // "(None)": no tick file, and the bars all the same.
    form->FormatList.pick(0);
    // A second ticker is needed because the form's settings are applied as a ticker is allocated;
    // the new choice in FormatList is seen on this one.
    auto second = form->root()->Tickers()->add(false);
    form->replayController()->TickerAllocated(second);
    EXPECT_EQ(second->outputTickfileFormat(), "");
    EXPECT_FALSE(second->writeToTickFile());
    EXPECT_EQ(second->Timeframes()->Count(), 2);
    ticker->StopTicker();
    second->StopTicker();
}

// The Expiry line depends on the contract's type and not on whether there is an expiry: for the
// future it stays, with nothing after the colon.
TEST_F(ConversionRun, TheContractLabelHasAnExpiryLineExceptForAStock) {
    struct Case {
        const char* commandLine;
        std::string label;
    };
    const Case cases[] = {
        {"KX KXM8 STK /sessions:1", "Symbol:   KX\r\nType:     Stock\r\nExchange: "},
        {"KX KXM8 FUT /sessions:1", "Symbol:   KX\r\nType:     Future\r\nExpiry:   \r\nExchange: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ASSERT_TRUE(start(c.commandLine));
        // Choosing nothing leaves the row that the command line put into the list, and the event
        // below refers to that row.
        chooseFiles({});
        // The event takes the mode by reference and a handler may change it, so it is a variable
        // that can be checked afterwards.
        auto mode = korvane::ReplayContinue;
        // Announces file 0 as a run would. The file name passed is empty, yet the log line must
        // name the file, so its text has to come from the list row with that index.
        form->replayController()->QueryReplayNextTickfile(0, "", 0, foundContract(), mode);
        EXPECT_EQ(form->ReplayContractLabel.Text(), c.label);
        EXPECT_EQ(form->TickfileList.ListIndex(), 0);
        EXPECT_EQ(tapemilltest::logMessages(*form).back(), "Converting " + form->TickfileList.item(0).text);
        EXPECT_EQ(mode, korvane::ReplayContinue);
    }
}

// Follows the buttons from before the run, when the chooser is still enabled, to a run that is
// held waiting for its data.
TEST_F(ConversionRun, ACommandLineRunDisablesTheChooserAndClearUntilItEnds) {
    // The quote program's history, from a server that does not answer: the run waits for it.
    ASSERT_TRUE(start("KX /sessions:1 /informat:\"QuoteTracker Streaming\" /qtserver:127.0.0.9,16240"));
    EXPECT_TRUE(form->SelectTickfilesButton.Enabled());
    // The run begins here, from the loop; straight after start() the chooser was still enabled.
    loop.advance(10);
    ASSERT_TRUE(sink->boxes.empty()) << sink->boxes[0].text;
    ASSERT_TRUE(form->running());
    // Kept so that the check after the click can show the same controller object is still in
    // place.
    const auto controller = form->replayController();
    EXPECT_FALSE(form->SelectTickfilesButton.Enabled());
    EXPECT_FALSE(form->ClearTickfileListButton.Enabled());
    EXPECT_FALSE(form->QTServerText.Enabled());
    // A click that reaches the form all the same replaces nothing.
    form->SelectTickfilesClick();
    EXPECT_EQ(form->replayController(), controller);
}

TEST_F(ConversionRun, AHeadlessRunOfAFileThatCannotBeReplayedEndsWithOne) {
    // The information base does not know the contract the lookup found: its file cannot be replayed.
    ASSERT_TRUE(start("KX /sessions:1 /noUI"));
    // Waits a bounded time: 4000 passes with a sleep of 1 ms each give at least four real seconds
    // before the check below fails instead of the test hanging.
    for (int i = 0; i < 4000 && !form->ended(); ++i) {
        loop.advance(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(form->ended());
    EXPECT_EQ(form->exitStatus(), tapemill::ExitFailed);
    const auto lines = tapemilltest::logMessages(*form);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        // rfind with position 0 looks only at the start of the line, so this asks whether the line
        // begins with the text; the contract's description after it is left open.
        return l.rfind("Notification 915: The specified contract does not exist: ", 0) == 0;
    })) << form->StatusText.Text();
    // The completion line is the last one even though the file failed, so success can be told only
    // from the exit status.
    EXPECT_EQ(lines.back(), "Tickfile conversion completed");
}

TEST_F(ConversionRun, AHeadlessRunWhoseOutputIsNotStoredInTimeEndsWithOneNamingWhatIsPending) {
    // A writer of the tick-file provider that stays open stands for output that is never finished.
    std::shared_ptr<tapereel::TickfileServiceProvider> files;
    // Replaces the provider factory and keeps hold of what it makes, so the test can open a writer
    // on the same provider the form waits for.
    env.providers.tickfiles = [&] { return files = tapereel::createTickfileServiceProvider(); };
    // Short, to keep the test quick; the message below gives the same limit in seconds, 200 ms as
    // 0.2.
    env.storageTimeoutMs = 200;
    ASSERT_TRUE(start("KX /sessions:1 /noUI"));
    // A consumer that ignores every notice, because the writer is opened only to be counted as
    // pending.
    class Quiet : public korvanesp::ITickfileOutputServiceConsumer {
        void Ready(bool) override {}
        void NotifyEvent(int32_t, const std::string&, int32_t) override {}
        void OutputTickfileCreated(const std::string&) override {}
    };
    // The variable keeps the writer alive and open past the time limit; it is the one writer that
    // the message counts.
    auto open =
        files->CreateTickfileWriter(std::make_shared<Quiet>(), korvanesp::formatIdentifier("KorvaneV4"), folder.path);
    for (int i = 0; i < 4000 && !form->ended(); ++i) {
        loop.advance(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(form->ended());
    EXPECT_EQ(form->exitStatus(), tapemill::ExitFailed);
    const std::string text =
        "Error - the converted data was not all stored within 0.2 seconds; still pending: 1 tick-file writer(s)";
    EXPECT_EQ(sink->texts(), std::vector<std::string>{text});
    EXPECT_EQ(tapemilltest::logMessages(*form).back(), text);
    // Closed only after the checks, since closing it sooner would leave nothing pending to report.
    open->CloseOutputFile();
}

// set puts one bad value into an otherwise usable form, and message is the exact text that must
// name it.
struct BoxCase {
    std::function<void(tapemill::MainForm&)> set;
    std::string message;
};

TEST_F(ConversionRun, ConvertRefusesABadBoxNamingItAndStartsNoRun) {
    // The messages count periods from 1 and the array from 0, so Periods[2] is reported as Period
    // 3. Each period case also ticks the check box of the period it spoils.
    const BoxCase cases[] = {
        {[](tapemill::MainForm& f) { f.QTPortText.Text("abc"); },
         "Error - QT Port abc is not a port number (1 to 65535)"},
        {[](tapemill::MainForm& f) { f.QTPortText.Text("70000"); },
         "Error - QT Port 70000 is not a port number (1 to 65535)"},
        {[](tapemill::MainForm& f) {
             f.AdjustTimestampsCheck.Value(1);
             f.AdjustSecondsEndText.Text("x");
         },
         "Error - timestamp adjustment End x is not a number of seconds"},
        {[](tapemill::MainForm& f) {
             f.Periods[2].EnableCheck.Value(1);
             f.Periods[2].BarLengthText.Text("1.5");
         },
         "Error - Period 3 bar length 1.5 is not a whole number of minutes from 1 to 1440"},
        {[](tapemill::MainForm& f) {
             f.Periods[0].EnableCheck.Value(1);
             f.Periods[0].BarLengthText.Text("0");
         },
         "Error - Period 1 bar length 0 is not a whole number of minutes from 1 to 1440"},
        {[](tapemill::MainForm& f) {
             f.Periods[1].EnableCheck.Value(1);
             f.Periods[1].SaveIntervalText.Text("3");
         },
         "Error - Period 2 save interval 3 is not a whole number of seconds from 5 to 86400"},
    };
    const std::string sample = TAPEMILL_SAMPLE;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        sink->boxes.clear();
        ASSERT_TRUE(start(""));
        // The specifier names only the format and the path: no contract, no times and no whole
        // session.
        chooseFiles({{korvanesp::formatIdentifier("KorvaneV4"), sample, nullptr, Date{}, Date{}, false}});
        // Shows that Convert was available before the bad value went in, so the refusal below is
        // due to that value and not to a missing file.
        ASSERT_TRUE(form->ConvertButton.Enabled());
        c.set(*form);
        form->ConvertClick();
        EXPECT_EQ(sink->texts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(form->running());
        EXPECT_TRUE(form->ConvertButton.Enabled());
        EXPECT_FALSE(form->StopButton.Enabled());
        // Not even the line that announces the start of a conversion may be logged, because the
        // boxes are checked first.
        EXPECT_TRUE(tapemilltest::logMessages(*form).empty());
        // With a window a bad box is only reported, and the user can correct it and press Convert
        // again.
        EXPECT_FALSE(form->ended());
    }
    // From the command line a bad port ends the program.
    sink->boxes.clear();
    // The host before the comma is left out and only the port is given. start() accepts the line;
    // the port is refused by the time the loop has turned.
    ASSERT_TRUE(start("KX /sessions:1 /qtserver:,0 /noUI"));
    loop.advance(10);
    EXPECT_EQ(sink->texts(), std::vector<std::string>{"Error - QT Port 0 is not a port number (1 to 65535)"});
    EXPECT_TRUE(form->ended());
    // The same message that leaves the window open ends a run without one, with the status of a
    // refused command line and not that of a failed conversion.
    EXPECT_EQ(form->exitStatus(), tapemill::ExitRefusedCommandLine);
}

// Counts the trades each ticker passes on.
class TradeCounter : public korvane::QuoteListener {
public:
    void trade(const korvane::QuoteEvent&) override {
        ++trades;
        // Called after the count is raised, so the callback gets the number including this trade.
        // The test for an empty function is needed because calling one throws.
        if (onTrade) onTrade(trades);
    }
    int trades = 0;
    std::function<void(int)> onTrade;
};

// Stop must end only the file being played. The same file is used three times, so the trades
// counted for each can be compared directly.
TEST_F(ConversionRun, StopDuringTheFirstOfThreeFilesGoesOnWithTheSecond) {
    ASSERT_TRUE(start(""));
    const korvane::TickfileSpecifier file{
        korvanesp::formatIdentifier("KorvaneV4"), TAPEMILL_SAMPLE, nullptr, Date{}, Date{}, false};
    chooseFiles({file, file, file});
    ASSERT_EQ(form->TickfileList.ListCount(), 3);
    std::vector<std::shared_ptr<TradeCounter>> counters;
    // Connected before Convert is clicked, so every ticker has its counter before its first tick,
    // and counters[i] belongs to file i.
    auto allocated = form->replayController()->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        counters.push_back(std::make_shared<TradeCounter>());
        t->addQuoteListener(counters.back());
    });
    // Stop as the first file is about to play its ticks.
    auto next = form->replayController()->QueryReplayNextTickfile.connect(
        [&](int32_t index, const std::string&, int32_t, const std::shared_ptr<korvane::Contract>&,
            korvane::ReplayContinueModes&) {
            // Only the first file is stopped; without this test the second and third would be
            // stopped too.
            if (index != 0) return;
            // The state of the buttons during a run is checked inside the event, because by the
            // time the loop below ends they have changed back.
            EXPECT_TRUE(form->StopButton.Enabled());
            EXPECT_FALSE(form->SelectTickfilesButton.Enabled());
            EXPECT_FALSE(form->ClearTickfileListButton.Enabled());
            EXPECT_TRUE(form->ReplayProgressBar.Visible());
            form->StopClick();
        });
    form->ConvertClick();
    for (int i = 0; i < 20000 && !logHas("Tickfile conversion completed"); ++i)
        loop.advance(5);
    ASSERT_TRUE(logHas("Tickfile conversion completed"));
    // Three tickers mean that the files after the stopped one were still opened.
    ASSERT_EQ(counters.size(), 3u);
    EXPECT_GE(counters[1]->trades, 1949);
    // Fewer trades in the first file show that Stop cut it short, and equal counts in the other
    // two show that it had no effect on them.
    EXPECT_LT(counters[0]->trades, counters[1]->trades);
    EXPECT_EQ(counters[2]->trades, counters[1]->trades);
    const auto lines = tapemilltest::logMessages(*form);
    // The stopped file counts as well, because its line is logged when it is announced and not
    // when it is finished.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Converting " + std::string(TAPEMILL_SAMPLE)), 3);
    EXPECT_EQ(lines.front(), "Tickfile conversion started");
    EXPECT_FALSE(form->running());
    EXPECT_FALSE(form->ReplayProgressBar.Visible());
    EXPECT_TRUE(form->ConvertButton.Enabled());
    EXPECT_FALSE(form->StopButton.Enabled());
    EXPECT_EQ(form->ReplayContractLabel.Text(), "");
    EXPECT_FALSE(form->ended());
}

} // namespace
