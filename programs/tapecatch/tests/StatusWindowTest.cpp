// The status window's form over a stand-in engine, on the virtual clock, with real tickers and timeframes:
// the connection events row by row, the lights handed to ticker listeners, the data signals, the log's
// texts and its length, the writer notifications, Stop, and closing, which stops the collection and waits
// for its writes.
#include "FakeCollector.h"

#include "api/ticker/tests/TickerFixture.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "programs/tapecatch/fTapecatchUI.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using tapecatch::ColorGreen;
using tapecatch::ColorRed;
using tapecatch::fTapecatchUI;
using tapecatchtest::FakeCollector;
using tapecatchtest::FakeTickerListener;
using uicommon::SystemColorButtonFace;

// Drives the form without any Qt widget: a test raises an event on the fake engine or calls a
// method of the form, then reads the field models and the log text back. The constructor attaches
// the form to the engine, so a test can raise events at once. The ticker helpers run real tickers,
// so the names in the log come from real contracts. Time moves only when a test advances the loop,
// which makes the log's times and the close's thirty seconds exact. Form, engine and log are
// shared by all steps of a test, so each step starts from what the last one left.
class StatusWindowTest : public tickertest::TickerTest {
protected:
    StatusWindowTest() {
        form = fTapecatchUI::create();
        form->tapecatch(engine);
        addRealtime();
    }

    // The log's lines without their times; the first line of the log follows an empty one.
    std::vector<std::string> lines() const {
        // Relies on the shape the form gives each line: CR LF, eight characters of time, two
        // blanks, then the message. For "\r\n13:04:05  m" the line starts at 2 and ends at 13, so
        // the message is the one character from 12. An empty log gives no lines. A line must have
        // at least those ten characters, and a message that itself held CR LF would come out as
        // two lines.
        std::vector<std::string> out;
        const std::string& text = form->LogText.Text();
        size_t at = 0;
        while ((at = text.find("\r\n", at)) != std::string::npos) {
            at += 2;
            // After the last line the search gives npos, the largest size_t, so the minimum falls
            // back to the end of the text.
            const size_t end = std::min(text.find("\r\n", at), text.size());
            out.push_back(text.substr(at + 10, end - at - 10));
        }
        return out;
    }
    // Reads and then empties the log, so that the next check sees only what was logged since. The
    // lines are copied out before the text is cleared.
    std::vector<std::string> takeLines() {
        auto out = lines();
        form->LogText.Text("");
        return out;
    }
    // A running ticker whose contract has this local symbol.
    std::shared_ptr<korvane::Ticker> ticker(const std::string& localSymbol,
                                            const std::function<void(korvane::Ticker&)>& configure = {}) {
        // Set before the start, because the contract is looked up under this symbol when the
        // ticker starts.
        contracts->localSymbols = {localSymbol};
        auto t = newTicker();
        // Runs between creation and start, so that settings such as tickfile writing are in place
        // when the ticker starts. The default is an empty function, which would throw if it were
        // called.
        if (configure) configure(*t);
        t->StartTicker(spec());
        return t;
    }
    std::shared_ptr<FakeTickerListener> listener(const std::string& localSymbol) {
        auto l = std::make_shared<FakeTickerListener>(ticker(localSymbol)->Contract());
        // Goes through the engine's event, as in a real collection, so the form itself decides
        // whether the listener gets a light. The listener is returned for the test to read its
        // index and raise its signals.
        engine->TickerListenerAdded(std::shared_ptr<tapecatch::TickerListener>(l));
        return l;
    }

    // Initialised before the constructor's body runs, which hands it to the form.
    std::shared_ptr<FakeCollector> engine = std::make_shared<FakeCollector>();
    std::shared_ptr<fTapecatchUI> form;
};

TEST_F(StatusWindowTest, StartsWithItsCaptionAndEmptyLights) {
    EXPECT_EQ(fTapecatchUI::Caption(), "Korvane Tapecatch Version 2.5");
    EXPECT_EQ(form->Width(), 5250);
    EXPECT_EQ(form->Height(), 2250);
    EXPECT_EQ(form->ConnectionLabel.Text(), "Conn");
    EXPECT_EQ(form->StopButton.Text(), "Stop");
    EXPECT_TRUE(form->StopButton.Enabled());
    EXPECT_EQ(form->ConnectionStatusText.BackColor(), SystemColorButtonFace);
    // Every light starts in the button colour, which stands for no data; the tests below expect
    // the same colour after a signal ends or the lights are cleared.
    for (int i = 0; i < fTapecatchUI::MaxLights; ++i) {
        EXPECT_EQ(form->DataLightText[static_cast<size_t>(i)].BackColor(), SystemColorButtonFace);
        EXPECT_EQ(form->DataLightText[static_cast<size_t>(i)].Width(), 255);
    }
    // Four columns of four, top to bottom, then left to right.
    EXPECT_EQ(form->ShortNameText[1].Left(), form->ShortNameText[0].Left());
    // Index 1 lies below index 0, and index 4 is the top of the second column. Index 3 is
    // therefore the lowest of the first column, and the log has to lie below it.
    EXPECT_GT(form->ShortNameText[1].Top(), form->ShortNameText[0].Top());
    EXPECT_EQ(form->ShortNameText[4].Top(), form->ShortNameText[0].Top());
    EXPECT_GT(form->ShortNameText[4].Left(), form->ShortNameText[0].Left());
    EXPECT_GT(form->LogText.Top(), form->ShortNameText[3].Top());
    EXPECT_TRUE(form->LogText.Text().empty());
}

TEST_F(StatusWindowTest, ConnectionEventsRowByRow) {
    const auto red = std::optional<uicommon::OleColor>(ColorRed);
    const auto green = std::optional<uicommon::OleColor>(ColorGreen);
    // The rows run in order on one form, so each starts from the state the row before it left. The
    // first "Reconnecting" row, for example, finds a red light and a disabled Stop button from the
    // failed connect: it must leave the light red but enable the button.
    const struct {
        const char* name;
        std::function<void()> raise;
        std::optional<uicommon::OleColor> light; // none: unchanged
        std::vector<std::string> log;
        std::optional<bool> stop; // none: unchanged
    } rows[] = {
        {"connected", [&] { engine->connected(); }, green, {"Connected ok to realtime data source"}, true},
        {"connectFailed", [&] { engine->connectFailed("refused"); }, red, {"Connect failed: refused"}, false},
        {"Reconnecting", [&] { engine->Reconnecting(); }, std::nullopt, {"Reconnecting to realtime data source"}, true},
        {"ConnectionClosed",
         [&] { engine->ConnectionClosed(); },
         red,
         {"Connection to realtime data source closed"},
         false},
        {"connected again", [&] { engine->connected(); }, green, {"Connected ok to realtime data source"}, true},
        {"TWS closed, reconnecting",
         [&] { engine->connectionToTWSClosed(true); },
         red,
         {"Connection to TWS closed", "Attempting to reconnect"},
         std::nullopt},
        {"Reconnecting", [&] { engine->Reconnecting(); }, std::nullopt, {"Reconnecting to realtime data source"}, true},
        {"TWS closed", [&] { engine->connectionToTWSClosed(false); }, red, {"Connection to TWS closed"}, false},
    };
    for (const auto& row : rows) {
        // Light and button are read before the event, since a row without a value expects them to
        // stay as they were.
        const auto lightBefore = form->ConnectionStatusText.BackColor();
        const bool stopBefore = form->StopButton.Enabled();
        row.raise();
        EXPECT_EQ(form->ConnectionStatusText.BackColor(), row.light.value_or(lightBefore)) << row.name;
        EXPECT_EQ(takeLines(), row.log) << row.name;
        EXPECT_EQ(form->StopButton.Enabled(), row.stop.value_or(stopBefore)) << row.name;
    }
}

TEST_F(StatusWindowTest, MessageEventsAreLogged) {
    engine->errorMessage(502, "Couldn't connect to TWS");
    korvane::InfoEvent info;
    // The data is a variant, so text and numbers both have to reach the log: the string as it
    // stands, the integer 42 as "42".
    info.data = platform::Variant(std::string("Collecting ESM7"));
    engine->Info(info);
    info.data = platform::Variant(int32_t{42});
    engine->Info(info);
    engine->NotifyMessage(2104, "Market data farm connection is OK");
    engine->ServiceProviderError(1100, "Broker", "Connectivity lost");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Error 502: Couldn't connect to TWS", "Collecting ESM7", "42",
                                                 "Notification 2104: Market data farm connection is OK",
                                                 "Service provider error (Broker): 1100: Connectivity lost"}));
    // Each line: CR LF, the time of the loop's clock, two blanks, the message.
    loop.advance((13 * 3600 + 4 * 60 + 5) * 1000);
    // The clock has moved 47,045 seconds on from midnight, which is 13:04:05. The log is emptied
    // first so that its whole text can be compared, the leading CR LF included.
    form->LogText.Text("");
    form->log("m");
    EXPECT_EQ(form->LogText.Text(), "\r\n13:04:05  m");
}

TEST_F(StatusWindowTest, TickerListenersTakeTheLightsInTurnUpToSixteen) {
    std::vector<std::shared_ptr<FakeTickerListener>> listeners;
    // One listener more than there are lights. The symbols run from ESA7 to ESQ7, as 'A' + 16 is
    // 'Q', so the one refused is ESQ7.
    for (int i = 0; i < 17; ++i)
        listeners.push_back(listener("ES" + std::string(1, static_cast<char>('A' + i)) + "7"));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(listeners[static_cast<size_t>(i)]->displayIndex(), i);
        EXPECT_EQ(form->ShortNameText[static_cast<size_t>(i)].Text(),
                  listeners[static_cast<size_t>(i)]->contract()->specifier()->localSymbol());
        // Exactly one registration: a second would deliver each data signal to the form twice.
        EXPECT_EQ(listeners[static_cast<size_t>(i)]->listeners.size(), 1u);
    }
    EXPECT_EQ(form->lightsInUse(), 16);
    auto& last = *listeners.back();
    // The index -1 marks a listener without a light. The form doesn't register with it either, so
    // its signals never arrive.
    EXPECT_EQ(last.displayIndex(), -1);
    EXPECT_TRUE(last.listeners.empty());
    EXPECT_EQ(takeLines(), std::vector<std::string>{"Can't display ticker for ESQ7"});

    // The data signals: the light and, with data flowing, the connection light.
    engine->ConnectionClosed();
    // The connection light is red from the event just before, so the green below can only come
    // from the data signal.
    listeners[5]->on();
    EXPECT_EQ(form->DataLightText[5].BackColor(), ColorGreen);
    EXPECT_EQ(form->ConnectionStatusText.BackColor(), ColorGreen);
    listeners[5]->off();
    EXPECT_EQ(form->DataLightText[5].BackColor(), SystemColorButtonFace);
    // Data stopping for one ticker says nothing about the connection, so its light stays green.
    EXPECT_EQ(form->ConnectionStatusText.BackColor(), ColorGreen);
    // A listener without a light changes nothing, even when told of the window.
    engine->ConnectionClosed();
    // Called on the form directly, because this listener has nobody registered to pass a signal
    // on. Its index of -1 must not be used to pick a light.
    form->signalOn({listeners.back()});
    form->signalOff({listeners.back()});
    for (const auto& light : form->DataLightText)
        EXPECT_EQ(light.BackColor(), SystemColorButtonFace);
    EXPECT_EQ(form->ConnectionStatusText.BackColor(), ColorRed);

    // A workstation connection closed for good clears the lights: the next listener takes index 0.
    listeners[2]->on();
    // While a reconnect is under way the sixteen lights stay assigned; only the call with false
    // gives them up. Light 2 was switched on first to show that its colour is cleared along with
    // the names.
    engine->connectionToTWSClosed(true);
    EXPECT_EQ(form->lightsInUse(), 16);
    engine->connectionToTWSClosed(false);
    EXPECT_EQ(form->lightsInUse(), 0);
    EXPECT_EQ(form->DataLightText[2].BackColor(), SystemColorButtonFace);
    for (const auto& name : form->ShortNameText)
        EXPECT_EQ(name.Text(), "");
    auto next = listener("NQM7");
    EXPECT_EQ(next->displayIndex(), 0);
    EXPECT_EQ(form->ShortNameText[0].Text(), "NQM7");
}

TEST_F(StatusWindowTest, WriterNotificationsOfTickersAndTimeframes) {
    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto files = addTickfiles();
    auto t = ticker("ESM7", [](korvane::Ticker& k) {
        k.writeToTickFile(true);
        k.outputTickfileFormat("F");
        k.outputTickfilePath("/data");
    });
    // The ticker's own writer, heard once the engine tells of the ticker.
    engine->TickerAdded(t);
    // Raised on the fake writer itself, so that the news takes the whole way through the ticker to
    // the form. The table further down skips that way and calls notify directly.
    files->writers.back()->fileCreated("/data/ESM7.tck");
    files->writers.back()->setReady(true);
    EXPECT_EQ(takeLines(), (std::vector<std::string>{"Writing tickdata for ESM7 to /data/ESM7.tck",
                                                     "Tickfile writer ready for ESM7"}));

    // The length and the unit make up the "5-Minutes" in the expected lines.
    auto tf = t->Timeframes()->add(5, velmora::TimePeriodMinutes, "", 0);
    engine->TimeframeAdded(tf);
    // The source arrives as a plain object, and its kind decides the text: a timeframe speaks of
    // bars, a ticker of tickdata, and the engine, being neither, logs nothing. A completed write
    // logs nothing for either kind.
    const struct {
        std::shared_ptr<platform::Object> source;
        korvane::WriterNotifications action;
        std::vector<std::string> log;
    } cases[] = {
        {tf, korvane::WriterReady, {"5-Minutes bar writer ready for ESM7"}},
        {tf, korvane::WriterNotReady, {"5-Minutes bar writer not ready for ESM7"}},
        {tf, korvane::WriterFileCreated, {"Writing 5-Minutes bars for ESM7 to bars.db"}},
        {tf, korvane::WriterWriteOperationCompleted, {}},
        {t, korvane::WriterReady, {"Tickfile writer ready for ESM7"}},
        {t, korvane::WriterNotReady, {"Tickfile writer not ready for ESM7"}},
        {t, korvane::WriterFileCreated, {"Writing tickdata for ESM7 to bars.db"}},
        {t, korvane::WriterWriteOperationCompleted, {}},
        {engine, korvane::WriterReady, {}},
    };
    for (const auto& c : cases) {
        // The file name goes with every action, but only the file-created lines show it.
        form->notify({c.source, c.action, "bars.db"});
        EXPECT_EQ(takeLines(), c.log) << c.action;
    }
}

TEST_F(StatusWindowTest, TheLogKeepsItsNewest32000Characters) {
    // With a three-digit number a line takes 112 characters: 12 for CR LF, time and blanks, 3 for
    // the number and 97 here. A thousand lines come to about 112,000, well past the limit.
    const std::string message(97, 'x');
    size_t longest = 0;
    for (int i = 0; i < 1000; ++i) {
        form->log(std::to_string(i) + message);
        // Measured after each line, because the length goes up and down as old text is cut.
        longest = std::max(longest, form->LogText.Text().size());
    }
    // 32000 and the new line's CR LF, time and two blanks.
    EXPECT_LE(longest, 32000u + 2 + 8 + 2);
    // The lower bound shows that only the surplus is cut; a log that was emptied when full would
    // pass the upper bound alone.
    EXPECT_GT(longest, 31000u);
    const std::string& text = form->LogText.Text();
    EXPECT_EQ(text.substr(text.size() - 100), "999" + message);
    // The oldest characters went first, in the middle of a line.
    EXPECT_EQ(text.find("\r\n00:00:00  0x"), std::string::npos);

    // A message longer than the log keeps its end.
    std::string huge(40000, 'a');
    // The marked ending tells whether the end or the beginning of the message was kept.
    huge.replace(huge.size() - 3, 3, "end");
    form->log(huge);
    // Of 40,000 characters the first 8,000 go and 32,000 stay. The time in front is not counted in
    // that, so the line still starts like any other.
    EXPECT_EQ(form->LogText.Text(), "\r\n00:00:00  " + huge.substr(8000));

    // The first line follows an empty one; Logged gives each line as it is added.
    form->LogText.Text("");
    std::vector<std::string> heard;
    auto c = form->Logged.connect([&](const std::string& line) { heard.push_back(line); });
    form->log("first");
    EXPECT_EQ(form->LogText.Text(), "\r\n00:00:00  first");
    // What Logged hands out has the time and the two blanks, but not the CR LF in front.
    EXPECT_EQ(heard, std::vector<std::string>{"00:00:00  first"});
}

TEST_F(StatusWindowTest, StopStopsTheCollectionAndConnectedEnablesItAgain) {
    engine->startCollection();
    engine->connected();
    // Log and calls are emptied after the start, so that the checks below see only what the click
    // did.
    form->LogText.Text("");
    engine->calls.clear();
    form->StopButton_Click();
    EXPECT_EQ(engine->calls, std::vector<std::string>{"stopCollection"});
    EXPECT_FALSE(form->StopButton.Enabled());
    // Neither red nor green: a stop by the user is not shown as a lost connection.
    EXPECT_EQ(form->ConnectionStatusText.BackColor(), SystemColorButtonFace);
    EXPECT_EQ(takeLines(), std::vector<std::string>{"Data collection stopped by user"});
    engine->connected();
    EXPECT_TRUE(form->StopButton.Enabled());
}

// Closing the window stops the collection and waits for its writes, so that the last minute of ticks and
// bars is stored before the program ends.
TEST_F(StatusWindowTest, ClosingStopsTheCollectionAndWaitsForTheWrites) {
    engine->startCollection();
    engine->calls.clear();
    int done = 0;
    form->close([&] { ++done; });
    EXPECT_EQ(engine->calls, std::vector<std::string>{"stopCollection"});
    EXPECT_TRUE(form->closing());
    // One second short of the limit, so the callback can only come from the stored writes below.
    loop.advance(29000);
    EXPECT_EQ(done, 0);
    engine->WritesStored();
    EXPECT_EQ(done, 1);
    // A second close after the first has finished must not run its callback, neither through
    // another WritesStored nor through a timer left behind, which the sixty seconds would let
    // expire. The log stays empty because nothing timed out.
    form->close([&] { ++done; });
    engine->WritesStored();
    loop.advance(60000);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(lines().empty());
}

TEST_F(StatusWindowTest, AfterThirtySecondsTheCloseLogsWhatIsPendingAndEnds) {
    engine->startCollection();
    // What the engine reports as pending is named in the log line, joined by a comma and a blank.
    engine->pending = {"ESM7 ticks", "ESM7 5-Minutes bars"};
    int done = 0;
    form->close([&] { ++done; });
    // Pins the limit to the millisecond: nothing at 29,999, the end at 30,000.
    loop.advance(29999);
    EXPECT_EQ(done, 0);
    loop.advance(1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"Still writing after 30 seconds: ESM7 ticks, ESM7 5-Minutes bars"});
    // Writes stored after the timeout must not run the callback a second time.
    engine->WritesStored();
    EXPECT_EQ(done, 1);
}

TEST_F(StatusWindowTest, ACloseAfterStopWaitsForTheStopsWritesAndAnIdleEngineClosesAtOnce) {
    engine->startCollection();
    form->StopButton_Click();
    int done = 0;
    // The collection is already stopped here, but its writes are still open, so the close may not
    // finish at once.
    form->close([&] { ++done; });
    EXPECT_EQ(done, 0);
    engine->WritesStored();
    EXPECT_EQ(done, 1);

    auto idle = fTapecatchUI::create();
    auto idleEngine = std::make_shared<FakeCollector>();
    idle->tapecatch(idleEngine);
    int idleDone = 0;
    // This engine was never started and has nothing to wait for, so the callback runs inside
    // close, without the loop advancing.
    idle->close([&] { ++idleDone; });
    EXPECT_EQ(idleDone, 1);
}

// The engine's objects hold the window's listener, but not the window: it goes when its owners let it go.
TEST_F(StatusWindowTest, TheEnginesObjectsDoNotKeepTheWindowAlive) {
    auto l = listener("ESM7");
    auto t = ticker("ESM8");
    engine->TickerAdded(t);
    // The form has been handed to the engine, a listener and a ticker by now. The fixture's
    // pointer is the only owner left, so the weak pointer expires after the reset only if none of
    // them holds the form.
    std::weak_ptr<fTapecatchUI> weak = form;
    form.reset();
    EXPECT_TRUE(weak.expired());
    // Neither call has an expectation: they check that events raised after the form is gone don't
    // reach into it.
    l->on();
    engine->connected();
}

} // namespace
