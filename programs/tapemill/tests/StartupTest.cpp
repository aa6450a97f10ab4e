// The program's start: the usage box, the command line's checks and messages, what the switches set, the
// providers registered and the fatal-error report.
#include "programs/tapemill/tests/TapemillFixture.h"

#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/quotetracker/QTTickfileServiceProvider.h"
#include "providers/tickfile/TickfileServiceProvider.h"

#include <functional>

namespace {

using tapemill::MainForm;
using tapemilltest::Box;

// Both lines and blanks count here, down to the line break the text opens with. The same constant
// is expected as the second box after a refused command line and as the one box after /?, so a
// change of wording in usageText() needs the same change here.
const std::string Usage = "\r\ntapemill [symbol  localSymbol|NOLOCALSYMBOL sectype "
                          "\r\n                month|NOMONTH exchange currency [strike] [right]]"
                          "\r\n                [/from:yyyymmdd[hhmmss]] "
                          "\r\n                [/to:yyyymmdd[hhmmss]] "
                          "\r\n                [/sessions:n[,m]]"
                          "\r\n                [/inFormat:inputTickfileFormat"
                          "\r\n                [/outpath:path]"
                          "\r\n                [/noUI]  [/run]"
                          "\r\n                [/QTserver:[server][,port]]"
                          "\r\n"
                          "\r\nNotes:"
                          "\r\n   If /from is supplied, /sessions is ignored."
                          "\r\n   If /from is not supplied, /to is ignored."
                          "\r\n   In /sessions, n is the number of sessions to supply, and m"
                          "\r\n      is the number of sessions before current to start at."
                          "\r\n      m defaults to 1. If m is zero, the current session is"
                          "\r\n      supplied."
                          "\r\n   In /QTserver, port defaults to 16240.";

// Expected wherever /sessions: is followed by something that does not fit, such as 0, x or a comma
// with nothing after it. A bare /sessions: gets a shorter message, which is written out in the
// table.
const std::string SessionsMessage =
    "Error - sessions should be /sessions:n[,m] where n and m are integers, n>=1 and m>=0";
// Expected once a comma is given without a usable port: "host,abc" has a port that is no number,
// and "," has nothing on either side.
const std::string QtServerMessage = "Error - qtserver should be /qtserver:[server[,port] where server is a computer "
                                    "name or address, and port is an integer (port >0)";

// Adds nothing to the fixture but a suite name. A test normally changes env first, then calls
// start(), which builds a new MainForm from env, hands it the command line and runs what is due on
// the loop. It then reads the form's state and the boxes kept in sink. As the form is given env
// when it is built, a provider or setting changed after start() comes too late for the load.
class Startup : public tapemilltest::TapemillTest {};

// The other tests compare boxes with the same constant, so when this one fails too, the wording
// has changed and not the handling of the command line.
TEST_F(Startup, TheUsageTextIsExact) {
    EXPECT_EQ(tapemill::usageText(), Usage);
}

// A refused command line: its message, then the usage; the program ends with 2.
struct Refusal {
    // The arguments as one string, without the program's name in front.
    const char* commandLine;
    // A std::string, so that a row can hold either a literal or one of the shared messages above.
    std::string message;
};

// Every row gets a new form, and a row passes only if start() is false, the form has ended with
// the refusal status, and exactly two boxes came in the right order.
TEST_F(Startup, RefusedCommandLinesShowTheirMessageThenTheUsageAndEndWithTwo) {
    // The date rows tell two checks apart. 1234567 has seven digits and 2008030x a letter, so they
    // fail on form. 20081301 has eight digits and passes that check, then fails as a date because
    // there is no month 13; 20080230 and the time 246000 fail in the same way. The row with both
    // /from and a bad /sessions shows that /sessions is still checked when /from is there to
    // override it.
    const Refusal cases[] = {
        {"/run", "Error - no symbol argument supplied"},
        // Headless: no window to show a box in, but the reason is still given.
        {"/noUI /run", "Error - no symbol argument supplied"},
        {"/noUI", "Error - no symbol argument supplied"},
        {"KX /run /from:1234567", "Error - from  1234567 not in format yyyymmdd[hhmmss]"},
        // With neither flag too: a range from day 0 would convert nothing.
        {"KX /from:1234567", "Error - from  1234567 not in format yyyymmdd[hhmmss]"},
        {"KX /from:2008030x", "Error - from  2008030x not in format yyyymmdd[hhmmss]"},
        {"KX /from:20080305 /to:200803", "Error - to  200803 not in format yyyymmdd[hhmmss]"},
        {"KX /from:20081301", "20081301 is not a valid date and time (format yyyymmdd[hhmmss])"},
        {"KX /noUI /from:20081301", "20081301 is not a valid date and time (format yyyymmdd[hhmmss])"},
        {"KX /noUI /from:20080230", "20080230 is not a valid date and time (format yyyymmdd[hhmmss])"},
        {"KX /from:20080305246000", "20080305246000 is not a valid date and time (format yyyymmdd[hhmmss])"},
        {"KX /sessions:0", SessionsMessage},
        {"KX /sessions:x", SessionsMessage},
        {"KX /sessions:2,-1", SessionsMessage},
        {"KX /sessions:2,", SessionsMessage},
        {"KX /sessions:", "Error - sessions should be /sessions:n[,m]"},
        {"KX /from:20080305 /sessions:x", SessionsMessage},
        {"/qtserver:host,abc", QtServerMessage},
        {"/qtserver:,", QtServerMessage},
        {"KX", "Error - /from or /sessions must be given with a contract"},
        {"KX KXM8 FUT 200806 NOWHERE USD /sessions:1", "Error - 'NOWHERE' is not a valid exchange code"},
        {"KX KXM8 FOP 200806 GLOBEX USD abc /sessions:1", "Error - strike abc is not a number"},
        {"/outformat:Nonsense", "Error - outformat Nonsense is not a supported output format"},
        {"/outformat:\"korvane v4\"", "Error - outformat korvane v4 is not a supported output format"},
    };
    for (const auto& c : cases) {
        // The sink belongs to the test and outlives each form, so without this the second row
        // would find four boxes instead of two.
        sink->boxes.clear();
        EXPECT_FALSE(start(c.commandLine)) << c.commandLine;
        EXPECT_TRUE(form->ended()) << c.commandLine;
        EXPECT_EQ(form->exitStatus(), tapemill::ExitRefusedCommandLine) << c.commandLine;
        // Comparing the whole vector checks count, order, titles and icons at once. The rows leave
        // the icon out, so both boxes must come with BoxIcon::None.
        EXPECT_EQ(sink->boxes, (std::vector<Box>{{c.message, "Tapemill"}, {Usage, "Usage"}})) << c.commandLine;
        // A refused line must not have gone on to ask for contract details. The empty() test has
        // to come first, because back() on an empty container is undefined.
        EXPECT_TRUE(contracts->log->empty() || contracts->log->back() != "contracts: RequestContractDetails")
            << c.commandLine;
    }
}

// The line also holds a malformed /from and a /run. On its own that /from would be refused with a
// message of its own, so a single usage box and ExitCompleted prove that /? takes precedence over
// the other checks.
TEST_F(Startup, AQuestionMarkShowsOnlyTheUsageAndEndsWithNothingLookedUp) {
    // Keeps this value if Ended is never raised, so that a missing signal is not taken for a
    // status.
    int ended = -1;
    // Built by hand instead of through the fixture's start(), which leaves no moment between
    // building the form and starting it to connect to Ended.
    form = std::make_unique<MainForm>(env);
    auto c = form->Ended.connect([&](int status) { ended = status; });
    // The loop is not advanced afterwards, so the signal has to be raised inside start() itself
    // for the next check to pass.
    EXPECT_FALSE(form->start("KX KXM8 FUT 200806 /? /from:1234567 /run"));
    EXPECT_EQ(ended, tapemill::ExitCompleted);
    EXPECT_EQ(sink->boxes, (std::vector<Box>{{Usage, "Usage"}}));
    EXPECT_EQ(form->contractLookup(), nullptr);
}

// An empty command line is not an error: the window opens with its defaults, although /run or
// /noUI without a symbol is refused.
TEST_F(Startup, NoArgumentsOpenTheWindowEmptyWithNoOutputFormat) {
    ASSERT_TRUE(start(""));
    EXPECT_TRUE(sink->boxes.empty());
    EXPECT_FALSE(form->ended());
    EXPECT_EQ(form->TickfileList.ListCount(), 0);
    EXPECT_EQ(form->FormatList.Text(), "(None)");
    EXPECT_EQ(form->outputFormatId(), "");
    // The output path is the working folder: the program's own folder is read-only once installed.
    EXPECT_EQ(form->outputPath(), folder.path);
    // The box stays empty although outputPath() already gives the working folder, so the default
    // is not shown to the user as if it had been typed.
    EXPECT_EQ(form->OutputPathText.Text(), "");
    EXPECT_EQ(form->QTPortText.Text(), "16240");
    // An ASSERT, because item(1) below must not be read from a shorter list. Entry 0 is "(None)",
    // so the first real format stands at 1.
    ASSERT_GE(form->FormatList.ListCount(), 3);
    EXPECT_EQ(form->FormatList.item(1).text, "Korvane SQLDB");
    std::vector<std::string> types, rights;
    for (const auto& i : form->TypeCombo.items())
        types.push_back(i.text);
    for (const auto& i : form->RightCombo.items())
        rights.push_back(i.text);
    // The order is compared as well as the texts. These are also the texts by which the window's
    // tests look up a type to pick.
    EXPECT_EQ(types, (std::vector<std::string>{"Stock", "Future", "Option", "Futures Option", "Cash", "Index"}));
    EXPECT_EQ(rights, (std::vector<std::string>{"Call", "Put"}));
}

// Handles follow the order of registration, so the names read by rising handle give that order.
TEST_F(Startup, TheFiveProvidersAreRegisteredInOrderUnderTheirOwnNames) {
    ASSERT_TRUE(start(""));
    const auto& providers = *form->root()->ServiceProviders();
    std::vector<std::string> names;
    // Asks for one handle more than there are providers. Handle 5 must give an empty name, which
    // proves that no sixth provider was registered.
    for (int32_t handle = 0; handle < 6; ++handle)
        names.push_back(providers.providerName(platform::libraryKey, handle));
    EXPECT_EQ(names, (std::vector<std::string>{"Korvane SQLDB Tickfile Service Provider", "Tapereel", "Tickferry(TF)",
                                               "contracts", "Korvane Historic Data Service Provider", ""}));
    // The database provider is asked first, and claims the empty format as its own.
    EXPECT_EQ(form->root()->SupportedInputTickfileFormats().front().name, "Korvane SQLDB");
    const auto& qt = *form->quoteTracker();
    EXPECT_EQ(qt.ConnectionRetryIntervalSecs(), 10);
}

// What a command line that is accepted sets.
struct Accepted {
    const char* commandLine;
    // Gets the form as const, so a check can read what the command line set but cannot change it.
    std::function<void(const MainForm&)> check;
};

// Each row must start without any box and leave the form as its check expects. Rows without a
// contract show that a switch can be given alone to preset the window.
TEST_F(Startup, AcceptedSwitchesSetTheirItems) {
    // Gives a day without a time, as the form keeps the two apart: 20080305143000 becomes 5 March
    // 2008 in fromDate() and 14:30:00 in fromTime().
    const auto at = [](int32_t y, int32_t mo, int32_t d) { return platform::DateSerial(y, mo, d); };
    const Accepted cases[] = {
        {"KX /from:20080305143000",
         [&](const MainForm& f) {
             EXPECT_EQ(f.fromDate(), at(2008, 3, 5));
             EXPECT_EQ(f.fromTime(), platform::TimeSerial(14, 30, 0));
         }},
        {"KX /from:20080305 /to:20080306113100",
         [&](const MainForm& f) {
             // With eight digits there is no time part, and fromTime() stays at the empty Date,
             // which is midnight.
             EXPECT_EQ(f.fromTime(), platform::Date{});
             EXPECT_EQ(f.toDate(), at(2008, 3, 6));
             EXPECT_EQ(f.toTime(), platform::TimeSerial(11, 31, 0));
         }},
        // /to alone is ignored, even badly formed.
        {"KX /sessions:1 /to:rubbish", [](const MainForm& f) { EXPECT_EQ(f.toDate(), platform::Date{}); }},
        {"/to:rubbish", [](const MainForm& f) { EXPECT_FALSE(f.ended()); }},
        {"KX /sessions:3",
         [](const MainForm& f) {
             EXPECT_EQ(f.sessions(), 3);
             // With m left out, sessionsBack() is 1. The next row gives m as 0, which must be kept
             // and not mistaken for a missing value.
             EXPECT_EQ(f.sessionsBack(), 1);
         }},
        {"KX /sessions:3,0",
         [](const MainForm& f) {
             EXPECT_EQ(f.sessions(), 3);
             EXPECT_EQ(f.sessionsBack(), 0);
         }},
        {"KX /sessions:2.6,1.4",
         [](const MainForm& f) {
             // Fractions are rounded, not cut off: 2.6 becomes 3, where cutting would give 2, and
             // 1.4 becomes 1.
             EXPECT_EQ(f.sessions(), 3);
             EXPECT_EQ(f.sessionsBack(), 1);
         }},
        {"/qtserver:quotes.example",
         [](const MainForm& f) {
             EXPECT_EQ(f.QTServerText.Text(), "quotes.example");
             EXPECT_EQ(f.QTPortText.Text(), "16240");
         }},
        {"/qtserver:,16300",
         [](const MainForm& f) {
             // The server may be left out as long as a port follows the comma. Without a comma, as
             // in the row before, the port box keeps 16240.
             EXPECT_EQ(f.QTServerText.Text(), "");
             EXPECT_EQ(f.QTPortText.Text(), "16300");
         }},
        {"/qtserver:quotes.example,16300",
         [](const MainForm& f) {
             EXPECT_EQ(f.QTServerText.Text(), "quotes.example");
             EXPECT_EQ(f.QTPortText.Text(), "16300");
         }},
        {"/outpath:/some/where",
         [](const MainForm& f) {
             EXPECT_EQ(f.OutputPathText.Text(), "/some/where");
             EXPECT_EQ(f.outputPath(), "/some/where");
         }},
        {"/outformat:\"Korvane V4\"",
         [](const MainForm& f) {
             // The quotes hold the blank inside the value and are not part of the name. Case
             // matters: the refusals above include the same name in lower case.
             EXPECT_EQ(f.FormatList.Text(), "Korvane V4");
             EXPECT_EQ(f.outputFormatId(), "urn:tradingkit:names.tickfileformats.KorvaneV4");
         }},
        {"/informat:\"QuoteTracker Streaming\"",
         [](const MainForm& f) { EXPECT_EQ(f.inputFormatName(), "QuoteTracker Streaming"); }},
        {"KX nolocalsymbol FUT nomonth GLOBEX USD /sessions:1 /run",
         [](const MainForm& f) {
             // Stops this check before the dereference below. Inside a lambda an ASSERT leaves
             // only the lambda, so the loop goes on with the next row.
             ASSERT_NE(f.contractLookup(), nullptr);
             const auto& spec = *f.contractLookup()->ContractSpecifier();
             // The two placeholder words keep their positions on the line but leave their fields
             // empty, and they are accepted in lower case.
             EXPECT_EQ(spec.localSymbol(), "");
             EXPECT_EQ(spec.expiry(), "");
             EXPECT_EQ(spec.symbol(), "KX");
             EXPECT_EQ(spec.sectype(), korvane::SecTypeFuture);
             EXPECT_EQ(spec.exchange(), "GLOBEX");
             EXPECT_EQ(spec.currencyCode(), "USD");
             EXPECT_TRUE(f.runFlag());
         }},
        {"KX KXM8 FOP 200806 GLOBEX USD 2100 put /sessions:1",
         [](const MainForm& f) {
             const auto& spec = *f.contractLookup()->ContractSpecifier();
             EXPECT_EQ(spec.strike(), 2100);
             EXPECT_EQ(spec.right(), korvane::OptPut);
             EXPECT_EQ(spec.sectype(), korvane::SecTypeFuturesOption);
         }},
        {"KX KXM8 stk /sessions:1",
         [](const MainForm& f) {
             // A contract may stop after the type. What is left out stays neutral: no strike and
             // OptNone for the right.
             const auto& spec = *f.contractLookup()->ContractSpecifier();
             EXPECT_EQ(spec.strike(), 0);
             EXPECT_EQ(spec.right(), korvane::OptNone);
             EXPECT_EQ(spec.sectype(), korvane::SecTypeStock);
         }},
    };
    for (const auto& c : cases) {
        sink->boxes.clear();
        EXPECT_TRUE(start(c.commandLine)) << c.commandLine;
        EXPECT_TRUE(sink->boxes.empty()) << c.commandLine << ": " << (sink->boxes.empty() ? "" : sink->boxes[0].text);
        // The expectations inside check() do not name the row, so the trace adds the command line
        // to their failures.
        SCOPED_TRACE(c.commandLine);
        c.check(*form);
    }
}

TEST_F(Startup, AProviderThatIsNotInstalledEndsTheLoadThroughTheFatalErrorReport) {
    // A factory that returns an empty pointer stands for a provider that is not installed.
    env.providers.tickfiles = [] { return std::shared_ptr<tapereel::TickfileServiceProvider>(); };
    EXPECT_FALSE(start("KX /sessions:1"));
    EXPECT_EQ(form->exitStatus(), tapemill::ExitFailed);
    // This is a failure of the program and not of the command line, so there is one box with the
    // critical icon and no usage after it.
    EXPECT_EQ(sink->boxes, (std::vector<Box>{{"A fatal error has occurred. The program will close\r\n"
                                              "Error number: 998\r\n"
                                              "Description: The Korvane Tickfile Service Provider is not installed.\r\n"
                                              "Source: Tapemill.MainForm::Form_Load",
                                              "Fatal error", tapemill::BoxIcon::Critical}}));
    // Nothing after the failing step is registered, and no contract is asked for.
    EXPECT_EQ(form->root()->ServiceProviders()->providerName(platform::libraryKey, 1), "");
    EXPECT_EQ(form->contractLookup(), nullptr);
}

// Joining has to be undone by the command line's parser, so the test checks the joined text and
// then starts a form with it.
TEST_F(Startup, TheProgramsArgumentsAreJoinedWithQuotesWhereTheyHoldBlanks) {
    const char* argv[] = {"tapemill", "KX", "/outformat:Korvane V4", "/outpath:/a b/c", "two words", "/say:\"hi\" x"};
    const std::string line = tapemill::joinCommandLine(6, argv);
    // The program's name is dropped. In a switch the quotes go round the value after the colon,
    // while a plain argument is quoted whole. A quote inside a quoted value is doubled, so "hi" x
    // becomes """hi"" x" once the outer quotes are added.
    EXPECT_EQ(line, "KX /outformat:\"Korvane V4\" /outpath:\"/a b/c\" \"two words\" /say:\"\"\"hi\"\" x\"");
    ASSERT_TRUE(start(line + " /sessions:1"));
    EXPECT_EQ(form->outputFormatId(), "urn:tradingkit:names.tickfileformats.KorvaneV4");
    EXPECT_EQ(form->outputPath(), "/a b/c");
    // A dash serves as well as a slash, and case does not matter. Without either mark, noUI is an
    // ordinary argument.
    EXPECT_TRUE(tapemill::hasNoUISwitch("KX -noui"));
    EXPECT_FALSE(tapemill::hasNoUISwitch("KX noUI"));
}

} // namespace
