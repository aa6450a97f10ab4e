// The trading desk as a person runs it, in-process: its command line; the sample morning replayed at full
// speed while a bracket is placed through the ticket's own actions and filled by the simulated broker, the
// ticker's position manager agreeing with the fills and the orders and executions summaries with both, the chart with
// the timeframe and the ladder saying why it is empty, with its pictures at the default and a larger font (and from the
// screen under a display server); and the desk live against the fake workstation on 127.0.0.1, whose depth fills the
// ladder and which fills a bracket placed through the ticket.
#include "TradingDesk.h"

#include "api/common/EnumTexts.h"
#include "api/contracts/Contract.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/workspace/WorkSpace.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/QtLoop.h"
#include "providers/tws/EngineRegistry.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ThreadState.h"
#include "testing/fakes/FakeWorkstation.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/trading/DOMDisplayWidget.h"
#include "ui/trading/ExecutionsSummary.h"
#include "ui/trading/ExecutionsSummaryWidget.h"
#include "ui/trading/KorvaneChartWidget.h"
#include "ui/trading/OrderTicket.h"
#include "ui/trading/OrderTicketWidget.h"
#include "ui/trading/OrdersSummary.h"
#include "ui/trading/OrdersSummaryWidget.h"
#include "velmora/NumberText.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using desk::DeskOptions;
using desk::TradingDesk;

// The one QApplication of the test process, built on the first call and handed back on later ones.
// It is never deleted. QApplication keeps references to the argument count and array it is given,
// so these are static and live as long as it does.
QApplication& application() {
    static int argc = 1;
    static char name[] = "tradingdesk_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Lets a class make the QApplication exist ahead of its other members: members are built in the
// order of declaration, so one of this type must stand before whatever needs Qt.
struct ApplicationFirst {
    ApplicationFirst() { application(); }
};

// The bar that starts `minutes` before a history request's end ("yyyymmdd hh:mm:ss"), as the workstation
// writes a bar's time.
std::string barTimeBefore(const std::string& end, int minutes) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    // The field widths cut the unbroken date, so 20070413 reads as 2007, 4 and 13. Unless six
    // numbers are found, the text "bad" goes out in place of a time.
    if (std::sscanf(end.c_str(), "%4d%2d%2d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) != 6) return "bad";
    // A Date counts days, so one minute is 1/1440 of it. An end of 20070413 15:51:30 with 3
    // minutes gives 15:48:00: the seconds are read but dropped, which puts each bar on a whole
    // minute. Going back past midnight reaches the day before without further work.
    const platform::Date start =
        platform::DateSerial(y, mo, d) + platform::TimeSerial(h, mi, 0) - platform::Date(minutes / 1440.0);
    // The written form has two spaces between date and time; the scan above accepts any run of
    // white space there.
    return velmora::formatTimestamp(start, 0, "yyyymmdd  hh\\:nn\\:ss");
}

// The window from the screen under a display server, else as the widget draws itself.
QPixmap grab(QWidget& window) {
    QPixmap picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window.screen())
        picture = window.screen()->grabWindow(window.winId());
    // A null picture stands for two cases: a platform other than xcb, and a screen grab that gave
    // nothing.
    return picture.isNull() ? window.grab() : picture;
}

// The folder named by TK_SCREENSHOT_DIR, or "screenshots" under the current directory when the
// variable is unset or empty. The folder and its missing parents are made on the way, since saving
// a pixmap does not create them.
QString screenshotDir() {
    const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
    const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    QDir().mkpath(dir);
    return dir;
}

TEST(DeskOptions, TheCommandLineNamesAReplayOrAWorkstation) {
    // One command line and what parse must make of it. In a row where ok is false only the error
    // text is compared, so its other values are mere fillers.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string tickfile, host;
        int port, clientId, speed;
        std::string error;
    };
    // The rows also pin the defaults: the sample file and speed 100 stand whenever they are not
    // given, even for a live desk. "h:70000" has the right shape, but its port is above 65535, the
    // highest there is, and it gets the same message as an address without a colon.
    const Case cases[] = {
        {{}, true, "sample", "", 0, 0, 100, ""},
        {{"other.tck", "--speed", "0"}, true, "other.tck", "", 0, 0, 0, ""},
        {{"--workstation", "127.0.0.1:7496", "--client-id", "7"}, true, "sample", "127.0.0.1", 7496, 7, 100, ""},
        {{"--workstation", "localhost:7496"},
         false,
         "",
         "",
         0,
         0,
         0,
         "a live desk needs both --workstation HOST:PORT and --client-id N"},
        {{"--workstation", "7496", "--client-id", "1"},
         false,
         "",
         "",
         0,
         0,
         0,
         "the workstation's address is HOST:PORT, not \"7496\""},
        {{"--workstation", "h:70000", "--client-id", "1"},
         false,
         "",
         "",
         0,
         0,
         0,
         "the workstation's address is HOST:PORT, not \"h:70000\""},
        {{"--client-id", "x"}, false, "", "", 0, 0, 0, "the client id is a whole number from 0, not \"x\""},
        {{"--speed", "-1"},
         false,
         "",
         "",
         0,
         0,
         0,
         "the speed is a whole number from 0 (as fast as it goes), not \"-1\""},
        {{"--contract", "ESM7:ES"},
         false,
         "",
         "",
         0,
         0,
         0,
         "the contract is LOCALSYMBOL:SYMBOL:EXCHANGE:TYPE:CURRENCY, not \"ESM7:ES\""},
        {{"--verbose"}, false, "", "", 0, 0, 0, "unknown argument \"--verbose\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        const auto o = DeskOptions::parse(c.args, "sample", error);
        // The assertion leaves the test on a mismatch, so below this line an empty result is an
        // expected refusal and the fields are read only from a result that exists.
        ASSERT_EQ(o.has_value(), c.ok) << error;
        if (!o) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(o->tickfile, c.tickfile);
        EXPECT_EQ(o->host, c.host);
        EXPECT_EQ(o->port, c.port);
        EXPECT_EQ(o->clientId, c.clientId);
        EXPECT_EQ(o->speed, c.speed);
        // A desk is live exactly when a host was given; no separate flag is expected.
        EXPECT_EQ(o->live(), !c.host.empty());
    }
}

// Fixture for the tests that open a whole desk. The engine registry and the study libraries are
// reached through static and free functions, not through an object the test owns, so they are set
// up before each test and cleared after it to keep one test's state out of the next.
class DeskTest : public ::testing::Test {
protected:
    DeskTest() {
        brokerlink::EngineRegistry::reset();
        indicore::AddStudyLibrary(indicata::createStudyLib());
    }
    // A test's own window is a local of the test body and is gone before this runs, so the
    // libraries are not removed under a living desk. main keeps the same order with an inner
    // block.
    ~DeskTest() override {
        indicore::RemoveAllStudyLibraries();
        brokerlink::EngineRegistry::reset();
    }
    // Turns the event loop in short slices until the condition holds or the time is up. The
    // condition is asked once more at the end, so one met during the last slice still counts. It
    // is called many times, and the replay test uses that to do work of its own in it.
    bool runUntil(const std::function<bool()>& done, int timeoutMs) {
        // The widening to 64 bits comes before the multiplication, so a long timeout in
        // milliseconds does not overflow as microseconds.
        const int64_t end = loop.monotonicMicros() + int64_t(timeoutMs) * 1000;
        while (!done() && loop.monotonicMicros() < end)
            loop.runFor(5);
        return done();
    }
    // Chooses a list row by the data value it carries, not by its position. If the value is
    // missing, the assertion returns from this helper alone: the failure is recorded, but the
    // calling test goes on.
    static void select(korvaneui::ListFieldModel& list, int32_t value) {
        const int32_t index = list.IndexOfData(value);
        ASSERT_GE(index, 0) << value;
        list.pick(index);
    }
    static DeskOptions replay(int32_t speed) {
        DeskOptions o;
        o.tickfile = TRADINGDESK_SAMPLE;
        o.speed = speed;
        return o;
    }

    // Must stay ahead of loop, so that the QApplication exists when the QtLoop is built, as in
    // main.
    ApplicationFirst app;
    platform::QtLoop loop;
    testsupport::ThreadStateGuard threadState;
};

TEST_F(DeskTest, AReplayedBracketIsFilledAndThePositionManagerAgreesWithTheFills) {
    TradingDesk window(replay(100));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Full speed, chosen in the window.
    auto& speeds = window.speedList();
    const int full = speeds.findText(QStringLiteral("Full speed"));
    ASSERT_GE(full, 0);
    speeds.setCurrentIndex(full);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is raised by hand to make the choice count as one.
    Q_EMIT speeds.activated(full);
    window.start();
    EXPECT_EQ(window.tapemill()->replaySpeed(), 0);

    auto& ticket = window.ticket().control();
    // Set from inside the trade handler and read after the replay. The shared pointers keep the
    // bracket, its position manager and the ticker readable once the desk has closed the ticker.
    std::shared_ptr<korvane::OrderPlex> plex;
    std::shared_ptr<korvane::PositionManager> pm;
    std::shared_ptr<korvane::Ticker> ticker;
    std::vector<platform::Connection> connections;
    bool placed = false;
    double multiplier = 0;
    std::unique_ptr<QPixmap> picture;
    // Called on each trade of the selected ticker but acts once, on the first trade that finds the
    // ticket ready: its button enabled, an ask shown and a bid above zero.
    auto placeOnce = [&] {
        if (placed || !window.selected()) return;
        const auto t = window.selected();
        if (!ticket.PlaceOrdersButton.Enabled() || ticket.AskText.Text().empty() || t->BidPrice() <= 0) return;
        // Set before anything is typed or clicked, so a trade that arrives while the orders are
        // being placed cannot start a second bracket.
        placed = true;
        ticker = t;
        pm = t->PositionManager();
        const double tick = t->Contract()->TickSize();
        multiplier = t->Contract()->multiplier();
        // A bracket as a trader types it: buy one at the ask, a stop 8 ticks under the bid, a target 8
        // ticks over the ask, and Place.
        ticket.page(0).PriceText.Text(ticket.AskText.Text());
        // Page 0 of the ticket is the entry, page 1 the stop and page 2 the target.
        select(ticket.page(1).TypeCombo, korvane::StopOrderTypeStop);
        ticket.page(1).StopPriceText.Text(t->formatPrice(t->BidPrice() - 8 * tick));
        select(ticket.page(2).TypeCombo, korvane::TargetOrderTypeLimit);
        // With a tick of 0.25, a bid of 1500.25 and an ask of 1500.50, the stop goes to 1498.25
        // and the target to 1502.50.
        ticket.page(2).PriceText.Text(t->formatPrice(t->AskPrice() + 8 * tick));
        ticket.placeClicked();
        auto active = t->defaultOrderContext()->activeOrderPlexes();
        // The newest bracket is the last active one. With none active the pointer stays null and
        // the assertion after the replay reports it; stepping back from the end of an empty
        // collection would not be valid.
        if (active->Count() > 0) plex = *(active->end() - 1);
    };
    // The summaries as the ticker's last moment leaves them, against its position manager and fills.
    std::vector<std::string> summaryMismatches;
    // Shows that the closing handler really ran. Without it, an empty list of mismatches would
    // also pass when nothing had been compared.
    bool summariesChecked = false;
    const auto& orders = window.orders().control();
    const auto& executions = window.executions().control();
    // Compares the text of one cell of the orders grid and notes a difference for later. A row
    // number of 0 or less means the row was not found and reads as "no row".
    const auto expectShown = [&](const std::string& what, int32_t row, int32_t col, const std::string& expected) {
        const std::string& shown = row > 0 ? orders.Grid.TextMatrix(row, col) : std::string("no row");
        if (shown != expected) summaryMismatches.push_back(what + ": '" + shown + "' != '" + expected + "'");
    };
    // The comparison has to happen at the closing state, in the midst of the replay, so the
    // handler only gathers its findings and the test judges them once the run is over.
    auto closing = window.workspace()->Tickers()->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
        if (ev.State != korvane::TickerStateClosing || !plex || !pm) return;
        summariesChecked = true;
        const int32_t position = orders.positionRow(pm->indexApplication());
        expectShown("position size", position, korvaneui::OrdersSummary::ColSize, std::to_string(pm->positionSize()));
        expectShown("session profit", position, korvaneui::OrdersSummary::ColProfit,
                    platform::FormatNumber(pm->profit().toDouble(), "0.00"));
        const std::shared_ptr<korvane::Order> roles[] = {plex->entryOrder(), plex->stoporder(), plex->targetOrder()};
        // The role number is both the index into this array and the key of the grid row: 0 for the
        // entry, 1 for the stop, 2 for the target. The two orders must stay alike.
        for (int32_t role = 0; role < 3; ++role) {
            const int32_t row = orders.orderRow(plex->indexApplication(), role);
            const korvane::Order& o = *roles[role];
            // Order rows share the grid's columns with position rows: here the status stands in
            // ColMaxProfit and the filled quantity in ColSize.
            expectShown("status", row, korvaneui::OrdersSummary::ColMaxProfit,
                        korvane::OrderStatusToString(o.status()));
            expectShown("filled", row, korvaneui::OrdersSummary::ColSize, std::to_string(o.quantityFilled()));
        }
        const auto& list = executions.ExecutionsList;
        // Equal counts together with the search for each execution id below show that the list
        // holds the ticker's executions and no others.
        if (list.LineCount() != ticker->Executions()->Count())
            summaryMismatches.push_back("executions listed " + std::to_string(list.LineCount()));
        for (const auto& fill : *ticker->Executions())
            if (list.FindLine(fill->execId()) < 0)
                summaryMismatches.push_back("fill " + fill->execId() + " not listed");
    });
    ASSERT_TRUE(runUntil(
        [&] {
            // No ticker is selected until the replay has brought one, so the subscription is made
            // on the first pass that finds it. The test for an empty list keeps it to one
            // subscription.
            if (window.selected() && connections.empty())
                connections.push_back(
                    window.selected()->trade.connect([&](const korvane::QuoteEvent&) { placeOnce(); }));
            // The picture halfway through the morning, once the bracket has closed.
            const auto& minutes = window.chart().control().timeframe();
            // Two executions mean the entry and one exit. The timeframe may still be null at this
            // point, so it is tested before its bars are counted, and a picture once taken stops
            // the block from running again.
            if (!picture && ticker && ticker->Executions()->Count() == 2 && minutes &&
                minutes->tradeStudy()->Bars()->count() >= 90) {
                window.replaySpeed(1); // held while the window paints
                QTest::qWait(100);
                picture = std::make_unique<QPixmap>(grab(window));
                // Back to full speed, or the rest of the morning would run in real time against
                // the 120-second limit.
                window.replaySpeed(0);
            }
            return window.replayCompleted();
        },
        120000));

    ASSERT_TRUE(placed);
    ASSERT_NE(plex, nullptr);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(plex->entryOrder()->status(), korvane::OrderStatusFilled);
    // The recorded prices decide which exit is reached, so either may fill, but not both and not
    // neither.
    const bool stopped = plex->stoporder()->status() == korvane::OrderStatusFilled;
    const bool targeted = plex->targetOrder()->status() == korvane::OrderStatusFilled;
    EXPECT_TRUE(stopped != targeted) << "one of the stop and the target fills";

    // The position manager's books are the fills': flat again, and its profit the fills' difference.
    const auto fills = ticker->Executions();
    ASSERT_EQ(fills->Count(), 2);
    // Sums of price times quantity for each side. Bought at 1500.50 and sold at 1502.50 with a
    // multiplier of 50, the profit comes to 100.
    double bought = 0, sold = 0;
    for (const auto& fill : *fills)
        (fill->action() == korvane::ActionBuy ? bought : sold) += fill->price() * fill->quantity();
    EXPECT_EQ(pm->positionSize(), 0);
    EXPECT_NEAR(pm->profit().toDouble(), (sold - bought) * multiplier, 1e-6);
    // One for the entry and one for the exit that filled, so the other exit has filled nothing.
    EXPECT_EQ(plex->entryOrder()->quantityFilled() + plex->stoporder()->quantityFilled() +
                  plex->targetOrder()->quantityFilled(),
              2);
    EXPECT_TRUE(summariesChecked);
    EXPECT_TRUE(summaryMismatches.empty()) << ::testing::PrintToString(summaryMismatches);
    QTest::qWait(300); // the position line is read a few times a second
    EXPECT_EQ(window.position().text().toStdString(),
              "Position 0   Profit " + platform::CStr(platform::Variant(pm->profit())));

    // The ladder says why it is empty; the chart drew the timeframe's bars.
    EXPECT_TRUE(window.depthNote().isVisible());
    EXPECT_EQ(window.depthNote().text(), QString::fromLatin1(TradingDesk::DepthDuringReplay));
    // The ladder is never given the ticker in a replay, which is why the note has to explain the
    // empty grid.
    EXPECT_FALSE(window.ladder().hasTicker());
    const auto& chart = window.chart().control();
    ASSERT_NE(chart.timeframe(), nullptr);
    EXPECT_EQ(window.chart().chart().model().chartPeriods()->count(), chart.timeframe()->tradeStudy()->Bars()->count());
    EXPECT_GT(chart.timeframe()->tradeStudy()->Bars()->count(), 100);
    EXPECT_EQ(ticket.OrderSimulationLabel.Text(), "Orders are simulated");

    ASSERT_TRUE(picture && !picture->isNull());
    EXPECT_TRUE(picture->save(QDir(screenshotDir()).filePath(QStringLiteral("TradingDesk-replay.png")), "PNG"));
    // The trade handler calls placeOnce, which is declared after connections and so would end
    // first; clearing the list here drops the handler while the lambda still exists.
    connections.clear();
}

TEST_F(DeskTest, TheDeskFitsItsCaptionsAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        // The check is given a function that builds the window, not a finished one. Each window is
        // run at full speed until more than 60 bars are in, so the captions are measured beside
        // real prices.
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                auto window = std::make_unique<TradingDesk>(replay(0));
                window->start();
                runUntil(
                    [&] {
                        return window->selected() && window->chart().control().timeframe() &&
                               window->chart().control().timeframe()->tradeStudy()->Bars()->count() > 60;
                    },
                    60000);
                window->replaySpeed(1); // the rest of the morning at its own pace, for the picture
                return window;
            },
            scale, QStringLiteral("TradingDesk"));
        EXPECT_FALSE(report.screenshot.isEmpty()) << scale;
        // Each problem is its own failure with the scale in its text, so one run lists them all
        // for both sizes.
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "TradingDesk@" << scale << "x " << problem;
    }
}

// Live against the fake workstation on 127.0.0.1: the contract, history, prices and depth come from it, the
// ladder fills with its book, and a bracket placed through the ticket goes to it and is filled there.
TEST_F(DeskTest, LiveOnTheWorkstationTheLadderFillsWithItsDepth) {
    using testsupport::Fields;
    // Declared before the desk, so it is destroyed after it and the window never outlives its
    // workstation.
    testsupport::SocketWorkstation tws{23};
    {
        // The same mutex guards the later count of received messages. The inner block releases it
        // before the desk is made.
        std::lock_guard lock(tws.mutex());
        tws.core().onMessage = [idSent = false](testsupport::FakeWorkstation& w, const Fields& m) mutable {
            if (!idSent) {
                // Sent once, on the first message of whatever kind, ahead of the answer to that
                // message. The flag lives in the handler itself, hence the mutable lambda.
                w.send({"9", "1", "1"});
                idSent = true;
            }
            // The tick size 0.25 and the multiplier 50 given here are what the ladder's rows and
            // the expected profit further down rest on.
            if (m[0] == "9" && m[9] == "ESM7")
                w.send({"10", "2", "ES", "FUT", "20070615", "0", "", "GLOBEX", "USD", "ESM7", "ES", "ES", "1", "0.25",
                        "50", "LMT,MKT,STP,DAY,GTC", "GLOBEX", "1"});
            // The provider's closing look-up, which no contract answers.
            if (m[0] == "9" && m[9].empty()) w.send({"4", "2", "-1", "200", "No security definition"});
            if (m[0] == "20") { // history: the three minutes before the request's end
                Fields answer{"17", "2", m[2], "3"};
                // Oldest bar first: for a request ending at 15:51:00 the bars start at 15:48,
                // 15:49 and 15:50. Each adds eight fields, which must agree with the count of 3 in
                // the header.
                for (int back = 3; back >= 1; --back)
                    for (const std::string& f :
                         {barTimeBefore(m[13], back), std::string("1500"), std::string("1501"), std::string("1499.75"),
                          std::string("1500.5"), std::string("10"), std::string("1500.25"), std::string("0")})
                        answer.push_back(f);
                w.send(answer);
            }
            if (m[0] == "3") { // an order: submitted; once the bracket's last is sent, the entry and target fill
                w.send({"3", "5", m[2], "Submitted", "0", "1", "0", "0", "0", "0", "5"});
                // This field is "1" on the bracket's last order, the target. The three ids follow
                // one another, so a target of 3 means entry 1 and stop 2.
                if (m[24] == "1") {
                    const int32_t target = std::stoi(m[2]);
                    const std::string entry = std::to_string(target - 2), stop = std::to_string(target - 1);
                    // Reports one fill as two messages under the same order id: first the
                    // execution, then the order's Filled status with nothing remaining.
                    auto fill = [&w](const std::string& id, const std::string& execId, const std::string& side,
                                     const std::string& price) {
                        w.send({"11",
                                "4",
                                id,
                                "ES",
                                "FUT",
                                "20070615",
                                "0",
                                "",
                                "GLOBEX",
                                "USD",
                                "ESM7",
                                execId,
                                "20070413  15:51:00",
                                "U1",
                                "GLOBEX",
                                side,
                                "1",
                                price,
                                "77",
                                "5",
                                "0"});
                        w.send({"3", "5", id, "Filled", "1", "0", price, "77", "0", price, "5"});
                    };
                    fill(entry, "E1", "BUY", "1500.5");
                    fill(m[2], "T1", "SELL", "1502.5");
                    // With the target filled the stop is no longer wanted, so it is reported as
                    // cancelled, not filled.
                    w.send({"4", "2", stop, "202", "Order Canceled"});
                }
            }
            if (m[0] == "1") { // bid, ask, trade
                w.send({"1", "3", m[2], "1", "1500.25", "30", "1"});
                w.send({"1", "3", m[2], "2", "1500.5", "20", "1"});
                w.send({"1", "3", m[2], "4", "1500.25", "2", "0"});
            } else if (m[0] == "10") { // depth: position, operation, side (1 bid), price, size
                // Every line is sent as operation "0", an insert. Positions count from the best
                // price outward, separately for bids and asks.
                const auto depth = [&](const char* p, const char* side, const char* price, const char* size) {
                    w.send({"12", "1", m[2], p, "0", side, price, size});
                };
                depth("0", "1", "1500.25", "30");
                depth("1", "1", "1500", "12");
                depth("2", "1", "1499.75", "40");
                depth("0", "0", "1500.5", "20");
                depth("1", "0", "1500.75", "9");
            }
        };
    }
    DeskOptions o;
    o.host = "127.0.0.1";
    o.port = tws.port();
    o.clientId = 7;
    TradingDesk window(o);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.start();
    auto& ladder = window.ladder();
    // The size shown at a price, or empty text when the price has no row on the ladder yet, so the
    // wait below can ask before any depth has come.
    const auto sizeAt = [&](double price, int32_t col) {
        const int32_t row = ladder.priceToRow(price);
        return row >= 1 && row <= ladder.ladderRows() ? ladder.DOMGrid.TextMatrix(row, col) : std::string();
    };
    // This is the last depth line the fake sends. Messages arrive in order, so once it shows, the
    // other four can be checked without waiting.
    ASSERT_TRUE(runUntil([&] { return sizeAt(1500.75, korvaneui::DOMDisplay::ColAsks) == "9"; }, 10000))
        << window.status().text().toStdString();
    EXPECT_EQ(sizeAt(1500.25, korvaneui::DOMDisplay::ColBids), "30");
    EXPECT_EQ(sizeAt(1500.0, korvaneui::DOMDisplay::ColBids), "12");
    EXPECT_EQ(sizeAt(1499.75, korvaneui::DOMDisplay::ColBids), "40");
    EXPECT_EQ(sizeAt(1500.5, korvaneui::DOMDisplay::ColAsks), "20");
    EXPECT_FALSE(window.depthNote().isVisible());
    ASSERT_NE(window.selected(), nullptr);
    EXPECT_EQ(window.selected()->State(), korvane::TickerStateRunning);
    EXPECT_FALSE(window.speedList().isEnabled());
    EXPECT_EQ(window.ticket().control().OrderSimulationLabel.Text(), "Orders are LIVE !!");
    auto& ticket = window.ticket().control();
    ASSERT_TRUE(runUntil([&] { return ticket.PlaceOrdersButton.Enabled(); }, 5000));
    // The workstation sent "1500.5"; the ticket shows it with the two decimals of its own price
    // format.
    EXPECT_EQ(ticket.AskText.Text(), "1500.50");

    // A bracket through the ticket goes to the workstation, which fills its entry and its target.
    const auto ticker = window.selected();
    const auto pm = ticker->PositionManager();
    // The fake fills at its fixed 1500.5 and 1502.5 whatever is typed here, so keep these prices
    // and its fills in step.
    ticket.page(0).PriceText.Text("1500.50");
    select(ticket.page(1).TypeCombo, korvane::StopOrderTypeStop);
    ticket.page(1).StopPriceText.Text("1499.00");
    select(ticket.page(2).TypeCombo, korvane::TargetOrderTypeLimit);
    ticket.page(2).PriceText.Text("1502.50");
    ticket.placeClicked();
    ASSERT_TRUE(runUntil([&] { return ticker->Executions()->Count() == 2; }, 5000));
    const auto placed = [&] {
        std::lock_guard lock(tws.mutex());
        return tws.core().messagesWithId("3").size();
    }();
    EXPECT_EQ(placed, 3U); // entry, stop and target
    // The position is also 0 before the entry fills. Asking for a profit other than 0 as well
    // tells flat after the trade from flat before it.
    ASSERT_TRUE(runUntil([&] { return pm->positionSize() == 0 && pm->profit().toDouble() != 0; }, 5000));
    EXPECT_DOUBLE_EQ(pm->profit().toDouble(), (1502.5 - 1500.5) * 50);
    // The chart starts from the workstation's history.
    const auto& chart = window.chart().control();
    ASSERT_NE(chart.timeframe(), nullptr);
    ASSERT_TRUE(runUntil([&] { return chart.timeframe()->historicDataLoaded(); }, 10000));
    // At least three, since the live trade may have opened a bar after the history's own.
    EXPECT_GE(window.chart().chart().model().chartPeriods()->count(), 3);
    QTest::qWait(100);
    const QPixmap picture = grab(window);
    EXPECT_TRUE(picture.save(QDir(screenshotDir()).filePath(QStringLiteral("TradingDesk-live.png")), "PNG"));
}

} // namespace
