// The ticker grid's view on Qt (offscreen, or a real display when there is one): the cells it shows, the
// row-header clicks it passes on, its repaints paced to a frame while the sample tick file replays at full
// speed into three tickers of one workspace, and its picture at the default and a larger font.
#include "DialogFixture.h"

#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "platform/Format.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/trading/TickerGridWidget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>

#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef TICKERGRID_SAMPLE
#error "TICKERGRID_SAMPLE names the sample tick file"
#endif

namespace {

using korvaneui::TickerGrid;
using korvaneui::TickerGridWidget;

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    // Tests pass a view's viewport here, because a Qt scroll area paints its contents there and
    // not in its own frame. The counter must stay alive while it counts; Qt drops a destroyed
    // filter by itself, so it may go before the widget does.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    // One paint event counts once, however many cells it redraws. Returning false lets the event
    // travel on to the widget; true would swallow it and the grid would stay blank.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// What a ticker last reported, heard beside the grid.
class LastQuote : public korvane::QuoteListener, public korvane::PriceChangeListener {
public:
    void bid(const korvane::QuoteEvent& ev) override { set(TickerGrid::ColBid, TickerGrid::ColBidSize, ev); }
    void ask(const korvane::QuoteEvent& ev) override { set(TickerGrid::ColAsk, TickerGrid::ColAskSize, ev); }
    void trade(const korvane::QuoteEvent& ev) override { set(TickerGrid::ColLast, TickerGrid::ColLastSize, ev); }
    // Volume has a size and no price column, and it does not raise the quotes count.
    void volume(const korvane::QuoteEvent& ev) override { cells[TickerGrid::ColVolume] = std::to_string(ev.size); }
    void Change(const korvane::PriceChangeEvent& ev) override {
        cells[TickerGrid::ColChange] = ev.ChangeString;
        // The percentage is compared with the grid as text, so this format has to give the same
        // characters as the grid's own cell.
        cells[TickerGrid::ColChangePercent] = platform::FormatNumber(ev.ChangePercent, "0.0");
        ++changes;
    }
    void set(int32_t priceCol, int32_t sizeCol, const korvane::QuoteEvent& ev) {
        // The price is taken as the ticker's own display string, so the later comparison is text
        // against text and no rounding comes into it.
        cells[priceCol] = ev.priceString.str();
        cells[sizeCol] = std::to_string(ev.size);
        ++quotes;
    }
    // Keyed by grid column. A column the ticker has not reported has no entry, so the check that
    // walks this map leaves it out.
    std::map<int32_t, std::string> cells;
    int quotes = 0;
    int changes = 0;
};

// Holds the workspace, the tickers and the fake provider whose readers stand for the market. A
// test builds its own widget, hands the control to fillWithFakeTickers, and can then push further
// quotes through the readers.
class TickerGridViewTest : public dialogtest::DialogTest {
protected:
    // Three tickers running on the fake real-time reader, each with a few quotes.
    void fillWithFakeTickers(TickerGrid& control) {
        // The order matters: contract rows and provider must be in place before a ticker starts,
        // and the control watches the workspace before the first ticker is added to it.
        addContracts();
        contracts->rows = {{"KXM7"}};
        root->ServiceProviders()->add(realtime);
        workspace = root->WorkSpaces()->add("W");
        control.monitorWorkspace(workspace);
        double price = 1450;
        for (int i = 0; i < 3; ++i) {
            auto t = workspace->Tickers()->add(false);
            t->StartTicker(root->newContractSpecifier("KXM7", "KX", "GLOBEX", korvane::SecTypeFuture));
            tickers.push_back(t);
            // The last reader is the one the ticker just started has opened, so it must be fetched
            // before the next StartTicker adds another.
            auto& r = *realtime->readers.back();
            r.dataConsumer->PreviousClose(t0, 1450);
            r.pushBid(t0, price, 12 + i);
            r.pushAsk(t0, price + 0.25, 7 + i);
            // With the close at 1450, the second ticker trades at 1450.75 - 1.5 = 1449.25, a
            // change of -0.75. The first trades at 1450.25 (+0.25) and the third at 1451.75
            // (+1.75), so both colours of the change cell appear.
            r.pushTrade(t0, price + (i == 1 ? -1.5 : 0.25), 2);
            r.pushVolume(t0, 1200 * (i + 1));
            price += 0.75;
        }
    }
    // Runs after the test body's widget is gone but while the base fixture's root still exists.
    // The tickers stop first, and the readers that feed them are cleared afterwards.
    ~TickerGridViewTest() override {
        for (const auto& t : tickers)
            t->StopTicker();
        realtime->readers.clear();
    }

    std::shared_ptr<testsupport::FakeRealtimeDataProvider> realtime =
        std::make_shared<testsupport::FakeRealtimeDataProvider>("realtime");
    std::shared_ptr<korvane::WorkSpace> workspace;
    std::vector<std::shared_ptr<korvane::Ticker>> tickers;
    platform::Date t0 = 46023.5;
};

TEST_F(TickerGridViewTest, TheViewShowsTheCellsAndPassesRowHeaderClicksOn) {
    TickerGridWidget widget;
    widget.resize(900, 300);
    fillWithFakeTickers(widget.control());
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    auto& view = widget.grid();
    EXPECT_EQ(view.geometry(), QRect(0, 0, 900, 300));
    const auto* table = view.model();
    // The grid has its 25 rows whatever the number of tickers. Row 0 carries the captions and the
    // three tickers stand in rows 1 to 3.
    EXPECT_EQ(table->rowCount(), 25);
    EXPECT_EQ(table->columnCount(), 23);
    EXPECT_EQ(table->index(0, TickerGrid::ColVolume).data().toString(), QStringLiteral("Volume"));
    EXPECT_EQ(table->index(2, TickerGrid::ColBid).data().toString(), QStringLiteral("1450.75"));
    EXPECT_EQ(table->index(2, TickerGrid::ColChange).data().toString(), QStringLiteral("-0.75"));
    // Red marks the falling second ticker, green in the next line the rising first one.
    EXPECT_EQ(table->index(2, TickerGrid::ColChange).data(Qt::BackgroundRole).value<QColor>(), QColor(235, 68, 68));
    EXPECT_EQ(table->index(1, TickerGrid::ColChange).data(Qt::BackgroundRole).value<QColor>(), QColor(67, 126, 11));

    // Ctrl held on two row headers selects both; a plain click on a cell clears them.
    const auto headerOf = [&](int row) { return view.visualRect(table->index(row, 0)).center(); };
    // Row headers are ordinary cells of column 0, so the clicks go to the viewport, whose
    // coordinates visualRect uses. The plain click selects row 1 and the Ctrl click adds row 3
    // without filling in row 2 between them.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, headerOf(1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, headerOf(3));
    EXPECT_TRUE(widget.control().isRowSelected(1));
    EXPECT_FALSE(widget.control().isRowSelected(2));
    EXPECT_TRUE(widget.control().isRowSelected(3));
    EXPECT_TRUE(table->index(3, TickerGrid::ColBid).data(Qt::FontRole).value<QFont>().bold());
    // The clicked cell lies in row 2, which was not selected, so this shows that a click elsewhere
    // clears the other rows too.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(table->index(2, TickerGrid::ColAsk)).center());
    EXPECT_FALSE(widget.control().isRowSelected(1));
    EXPECT_FALSE(widget.control().isRowSelected(3));
}

// Writes straight into the control's grid, without tickers, and counts the dataChanged signals the
// view's model sends.
TEST_F(TickerGridViewTest, CellChangesWithinAFrameReachTheViewOnce) {
    TickerGridWidget widget;
    auto& grid = widget.control().Grid;
    QSignalSpy changed(widget.grid().model(), &QAbstractItemModel::dataChanged);
    // The loop does not return to the event loop, so no frame timer can fire between two writes.
    for (int i = 0; i < 1000; ++i)
        grid.TextMatrix(1 + i % 3, TickerGrid::ColBid, std::to_string(1000 + i));
    // The first shows at once, the others at the frame's end, together.
    EXPECT_LE(changed.count(), 1);
    // Three frame lengths leave room for a late timer, and the wait runs the event loop the timer
    // needs.
    QTest::qWait(3 * TickerGridWidget::FrameMilliseconds);
    ASSERT_EQ(changed.count(), 2);
    // The arguments of dataChanged are the top left and bottom right index, so one signal spans
    // rows 1 to 3.
    const auto range = changed.last();
    EXPECT_EQ(range.at(0).toModelIndex().row(), 1);
    EXPECT_EQ(range.at(1).toModelIndex().row(), 3);
    // The last write has i = 999, and 1 + 999 % 3 is row 1 with the text 1999: the latest value
    // wins within a frame.
    EXPECT_EQ(widget.grid().model()->index(1, TickerGrid::ColBid).data().toString(), QStringLiteral("1999"));

    // Unpaced, each change is its own.
    widget.grid().setFrameInterval(0);
    changed.clear();
    for (int i = 0; i < 10; ++i)
        grid.TextMatrix(1, TickerGrid::ColAsk, std::to_string(i));
    EXPECT_EQ(changed.count(), 10);
}

// A tick in every turn of the event loop: paced, the grid still paints at most once a frame.
TEST_F(TickerGridViewTest, ATickInEveryTurnOfTheLoopPaintsAtMostOnceAFrame) {
    TickerGridWidget widget;
    widget.resize(900, 200);
    fillWithFakeTickers(widget.control());
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Lets the paints caused by showing and filling the window pass before the counter is
    // installed.
    QTest::qWait(50);
    PaintCounter counter(widget.grid().viewport());
    auto& reader = *realtime->readers.front();
    int ticks = 0;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] {
        ++ticks;
        // Prices run from 1400 to 1409.75 and start over, so two ticks in a row never carry the
        // same price and there is a new text to show each time.
        reader.pushBid(t0, 1400 + 0.25 * (ticks % 40), 1 + ticks % 9);
    });
    QElapsedTimer elapsed;
    elapsed.start();
    // A zero interval makes the timer fire whenever the loop has dealt with its pending events.
    feed.start(0);
    QTest::qWait(500);
    feed.stop();
    const qint64 ms = elapsed.elapsed();
    // Without many more ticks than frames the paint limit below would hold even for an unpaced
    // grid.
    EXPECT_GT(ticks, 100);
    // For 500 ms the limit is 500 * 60 / 1000 + 2 = 32 paints. The measured time is used because
    // qWait may overrun.
    EXPECT_LE(counter.paints, static_cast<int>(ms * 60 / 1000) + 2)
        << counter.paints << " paints in " << ms << " ms for " << ticks << " ticks";
    std::printf("%d ticks in %lld ms, %d paints\n", ticks, static_cast<long long>(ms), counter.paints);
}

// The sample morning replayed at full speed into three tickers of one workspace, through the replay
// controller and the tick-file provider: each row ends with what its ticker last reported, and the grid
// repaints at most once a frame however fast the ticks come.
TEST_F(TickerGridViewTest, ThreeTickersReplayingTheSampleEndWithTheirLastQuotes) {
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "Tick files");
    workspace = root->WorkSpaces()->add("Replay");
    TickerGridWidget widget;
    widget.resize(1200, 260);
    widget.control().monitorWorkspace(workspace);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    PaintCounter counter(widget.grid().viewport());

    // Sharing the listeners here keeps their counts readable after the tickers have closed. The
    // ticker pointers serve as keys and are not followed at the end.
    std::map<const korvane::Ticker*, std::shared_ptr<LastQuote>> heard;
    std::vector<std::string> mismatches;
    int checked = 0;
    int errors = 0;
    auto onError = root->Error.connect([&](const velmora::ErrorEvent&) { ++errors; });
    // A ticker gets its listener when it starts running and is compared with its row when it
    // closes. The handler refers to the locals above, so they are declared before the connection
    // and outlive it.
    auto watch = workspace->Tickers()->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
        auto t = std::dynamic_pointer_cast<korvane::Ticker>(ev.source);
        if (!t) return;
        if (ev.State == korvane::TickerStateRunning) {
            auto last = std::make_shared<LastQuote>();
            heard[t.get()] = last;
            t->addQuoteListener(last);
            t->addPriceChangeListener(last);
        } else if (ev.State == korvane::TickerStateClosing) {
            // The last moment the row is there: it must show what the ticker said last.
            const auto& grid = widget.control().Grid;
            // Row 0 is the caption row, so 0 can mean that no row carries the ticker's handle.
            // nextRow is one past the last row in use.
            int32_t row = 0;
            for (int32_t r = 1; r < widget.control().nextRow(); ++r)
                if (grid.RowData(r) == t->handle()) row = r;
            const auto& last = *heard.at(t.get());
            // A ticker that reported nothing would match trivially, so it is recorded as a
            // mismatch and left out of checked.
            if (row == 0 || last.quotes == 0 || last.changes == 0) {
                mismatches.push_back("no row or nothing heard for handle " + std::to_string(t->handle()));
                return;
            }
            for (const auto& [col, text] : last.cells)
                if (grid.TextMatrix(row, col) != text)
                    mismatches.push_back("handle " + std::to_string(t->handle()) + " column " + std::to_string(col) +
                                         ": '" + grid.TextMatrix(row, col) + "' != '" + text + "'");
            ++checked;
        }
    });

    std::vector<std::shared_ptr<korvane::Tapemill>> mills;
    int completed = 0;
    std::vector<platform::Connection> connections;
    for (int i = 0; i < 3; ++i) {
        auto mill = workspace->Tickers()->createTapemill();
        mill->replaySpeed(0);
        mill->useTickfileContracts(true);
        korvane::TickfileSpecifier spec;
        spec.filename = TICKERGRID_SAMPLE;
        mill->TickfileSpecifier(spec);
        // The connections are kept in the vector so that they last through the replay. The third
        // completion ends the loop.
        connections.push_back(mill->ReplayCompleted.connect([&] {
            if (++completed == 3) loop.quit();
        }));
        mills.push_back(mill);
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // Posting the starts makes them run inside the loop, so a replay that completes quickly cannot
    // ask it to quit before it runs. The lambda's copy keeps its mill alive until then.
    for (const auto& mill : mills)
        loop.post([mill] { mill->StartReplay(); });
    ASSERT_TRUE(loop.runFor(120000));
    const qint64 ms = elapsed.elapsed();
    // Handles Qt events still waiting when the loop quit, so that a late repaint is counted too.
    QCoreApplication::processEvents();

    EXPECT_EQ(errors, 0);
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(checked, 3);
    // The message is evaluated just when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    int quotes = 0;
    for (const auto& [t, last] : heard)
        quotes += last->quotes;
    EXPECT_GT(quotes, 3 * 3000);
    // A frame every 16 ms, and a few more for the rows that came and went.
    const int allowed = static_cast<int>(ms * 60 / 1000) + 1 + 12;
    EXPECT_LE(counter.paints, allowed) << counter.paints << " paints in " << ms << " ms for " << quotes << " quotes";
    std::printf("%d quotes replayed in %lld ms, %d paints (%.1f a second)\n", quotes, static_cast<long long>(ms),
                counter.paints, ms > 0 ? counter.paints * 1000.0 / static_cast<double>(ms) : 0.0);
    // Back at the first row below the captions: the closed tickers have left no rows behind.
    EXPECT_EQ(widget.control().nextRow(), 1);
    connections.clear();
}

TEST_F(TickerGridViewTest, TheGridFitsItsCaptionsAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        const auto report = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                auto widget = std::make_unique<TickerGridWidget>();
                widget->setWindowTitle(QStringLiteral("Ticker grid"));
                // An empty list marks the first call. Later calls cannot use fillWithFakeTickers,
                // which would add the provider and the workspace "W" a second time.
                if (tickers.empty()) {
                    fillWithFakeTickers(widget->control());
                } else {
                    // Next scale: the same tickers shown again in a new grid.
                    workspace = root->WorkSpaces()->add("W" + std::to_string(tickers.size()));
                    widget->control().monitorWorkspace(workspace);
                    for (int i = 0; i < 3; ++i) {
                        auto t = workspace->Tickers()->add(false);
                        t->StartTicker(root->newContractSpecifier("KXM7", "KX", "GLOBEX", korvane::SecTypeFuture));
                        tickers.push_back(t);
                        auto& r = *realtime->readers.back();
                        r.dataConsumer->PreviousClose(t0, 1450);
                        r.pushBid(t0, 1450 + i, 12);
                        r.pushAsk(t0, 1450.25 + i, 7);
                        // The term 2 * (i % 2) takes 2 off the second ticker alone: 1450.25,
                        // 1449.25 and 1452.25, so one row shows a fall.
                        r.pushTrade(t0, 1450.25 + i - 2 * (i % 2), 2);
                        r.pushVolume(t0, 1200 * (i + 1));
                    }
                }
                // Clicking the row header of row 2 puts a selected row, with its bold text, into
                // the picture.
                widget->control().Grid.clickCell(2, 0);
                widget->resize(widget->sizeHint());
                return widget;
            },
            scale, QStringLiteral("TickerGrid"));
        EXPECT_FALSE(report.screenshot.isEmpty()) << scale;
        for (const auto& problem : report.problems)
            ADD_FAILURE() << "TickerGrid@" << scale << "x " << problem;
    }
}

// On a display server (xvfb-run), the grid as a real window, grabbed from the screen.
TEST_F(TickerGridViewTest, ARealWindowOnTheScreen) {
    // Grabbing from the screen needs a window the X server really shows; on other platforms the
    // test is skipped.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no display server";
    TickerGridWidget widget;
    widget.setWindowTitle(QStringLiteral("Ticker grid"));
    fillWithFakeTickers(widget.control());
    widget.control().Grid.clickCell(1, 0);
    widget.resize(widget.sizeHint());
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Gives the paced repaint and the display server time to put the finished grid on the screen.
    QTest::qWait(200);
    const QPixmap picture = widget.screen()->grabWindow(widget.winId());
    ASSERT_FALSE(picture.isNull());
    const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
    // Without the environment variable the picture goes to "screenshots" under the current
    // directory. mkpath also succeeds when the directory is there already.
    const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(picture.save(QDir(dir).filePath(QStringLiteral("TickerGrid-window.png")), "PNG"));
}

} // namespace
