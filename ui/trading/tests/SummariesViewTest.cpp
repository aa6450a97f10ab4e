// The summaries' views on Qt (offscreen, or a real display when there is one): the cells and lines they
// show, the clicks, keys and header clicks they pass on, the in-cell editor over its cell, and their
// pictures at the default and a larger font.
#include "DialogFixture.h"

#include "platform/Twips.h"
#include "ui/common/tests/support/CaptionCheck.h"
#include "ui/trading/ExecutionsSummaryWidget.h"
#include "ui/trading/OrdersSummaryWidget.h"
#include "ui/trading/tests/SummaryFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvaneui::ExecutionsSummary;
using korvaneui::ExecutionsSummaryWidget;
using korvaneui::OrdersSummary;
using korvaneui::OrdersSummaryWidget;
using namespace korvane; // NOLINT(google-build-using-namespace)

// A morning's worth of trading on two tickers: working, filled and closed brackets, with their fills.
struct Morning {
    // The summaries start to watch before the first ticker exists, so their rows and lines come
    // from live events. The executions summary is optional; the orders summary is needed in any
    // case.
    explicit Morning(OrdersSummary& orders, ExecutionsSummary* executions = nullptr) {
        orders.monitorWorkspace(market.workspace);
        if (executions) executions->monitorWorkspace(market.workspace);
        es = market.ticker("ESM7");
        aapl = market.ticker("AAPL");
        // The fixture starts a ticker at bid 4500 and ask 4500.25, so a buy limit at 4499 stays
        // unfilled and this bracket keeps working.
        working = market.bracket(es, 4499, 4495, 4505);
        // An entry price of 0 makes the fixture send a market order. Neither the stop at 4496 nor
        // the target at 4504 is reached by the quotes below, so the bracket stays open. The bid of
        // 4501.50 is five ticks above the 4500.25 ask: 62.50 for one contract at 12.50 a tick.
        filled = market.bracket(es, 0, 4496, 4504);
        market.quote(*es, 'A', 4500.25); // the market entry fills
        market.quote(*es, 'B', 4501.5);  // and shows a profit
        // The stop price of 0 leaves the stop order out, so this plex has an entry and a target
        // only. Its bid of 4503.25 passes the target at 4503. With the entry of the bracket above,
        // that makes three fills in all: two buys and one sell.
        closed = market.bracket(aapl, 0, 0, 4503);
        market.quote(*aapl, 'A', 4500.25);
        market.quote(*aapl, 'B', 4503.25); // the target fills
        market.quote(*aapl, 'B', 4502.75);
    }
    // Declared first so that it is destroyed last: the tickers and plexes held below are let go
    // before the market stops its tickers and clears the readers.
    summarytest::Market market;
    std::shared_ptr<Ticker> es, aapl;
    std::shared_ptr<OrderPlex> working, filled, closed;
};

class SummariesView : public dialogtest::DialogTest {
protected:
    // Reads through the view's model, so the text checked is what Qt is given to draw and not what
    // the control stores.
    static QString cellText(uicommon::GridWidget& view, int32_t row, int32_t col) {
        return view.model()->index(row, col).data().toString();
    }
    // The point is in viewport coordinates, which is why the clicks in these tests go to the
    // viewport and not to the view itself.
    static QPoint cellCentre(uicommon::GridWidget& view, int32_t row, int32_t col) {
        return view.visualRect(view.model()->index(row, col)).center();
    }
};

TEST_F(SummariesView, TheGridShowsTheTreeAndTheEditorOpensOverTheCellClicked) {
    OrdersSummaryWidget widget;
    widget.resize(1100, 400);
    Morning morning(widget.control());
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    auto& view = widget.grid();
    auto& control = widget.control();
    EXPECT_EQ(view.geometry(), QRect(0, 0, 1100, 400));
    EXPECT_EQ(cellText(view, 0, 0), QStringLiteral("Symbol"));
    // The captions take rows 0 to 2, one row of them for each kind of row beneath, so the data
    // start at row 3. AAPL comes there although its ticker was added second.
    EXPECT_EQ(cellText(view, 2, 7), QStringLiteral("Rem Qty"));
    EXPECT_EQ(cellText(view, 3, 0), QStringLiteral("AAPL"));
    EXPECT_EQ(view.rowSpan(3, 0), 4) << "the symbol shows once for its group: position, plex, entry, target";
    const int32_t entry = control.orderRow(morning.working->indexApplication(), 0);
    EXPECT_EQ(cellText(view, entry, OrdersSummary::ColPrice), QStringLiteral("4499.00"));
    const int32_t filledRow = control.plexRow(morning.filled->indexApplication());
    // The bracket is in profit at the last bid, so its figure has the colour for gains.
    EXPECT_EQ(view.model()->index(filledRow, OrdersSummary::ColProfit).data(Qt::ForegroundRole).value<QColor>(),
              QColor(67, 126, 11));

    // A click on the limit price: the row is selected and the editor covers the cell, its text selected.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      cellCentre(view, entry, OrdersSummary::ColPrice));
    // The click landed on an order's row, yet the item selected is the plex the order belongs to.
    EXPECT_EQ(control.selectedItem(), morning.working);
    auto& editor = widget.editor();
    ASSERT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.text(), QStringLiteral("4499.00"));
    EXPECT_EQ(editor.selectedText(), QStringLiteral("4499.00"));
    EXPECT_EQ(widget.focusWidget(), &editor);
    // The cell's rectangle is relative to the viewport and the editor's geometry to the whole
    // widget, so the cell is translated before the two are compared.
    const QRect cell = view.visualRect(view.model()->index(entry, OrdersSummary::ColPrice))
                           .translated(view.viewport()->mapTo(&widget, QPoint(0, 0)));
    EXPECT_TRUE(cell.contains(editor.geometry())) << "the editor lies inside its cell";
    EXPECT_LE(cell.width() - editor.width(), 4);

    // Escape drops what was typed; Enter sends it.
    QTest::keyClicks(&editor, QStringLiteral("4498"));
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_FALSE(editor.isVisible());
    // The order itself is asked, not just the cell: nothing may have been sent on Escape.
    EXPECT_EQ(morning.working->entryOrder()->limitPrice(), 4499);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      cellCentre(view, entry, OrdersSummary::ColPrice));
    ASSERT_TRUE(editor.isVisible());
    // The editor opens with its text selected, so typing replaces 4499.00; otherwise the keys
    // would be added to the old price.
    QTest::keyClicks(&editor, QStringLiteral("4498.5"));
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(widget.focusWidget(), &view);
    // The new price must arrive in the order first and then come back to the cell, formatted to
    // two decimals.
    EXPECT_EQ(morning.working->entryOrder()->limitPrice(), 4498.5);
    EXPECT_EQ(cellText(view, entry, OrdersSummary::ColPrice), QStringLiteral("4498.50"));

    // Column 1 of a plex row collapses it.
    const int32_t plexRow = control.plexRow(morning.working->indexApplication());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(view, plexRow, 1));
    // Collapsing hides rows without removing them, so the row numbers taken earlier still hold.
    EXPECT_TRUE(view.isRowHidden(entry));
    EXPECT_FALSE(view.isRowHidden(plexRow));
}

TEST_F(SummariesView, TheEditorFollowsItsCellWhenTheGridScrolls) {
    OrdersSummaryWidget widget;
    // Low enough that the rows do not fit and the view can scroll; the assertion on the scroll
    // bar's maximum below guards this.
    widget.resize(900, 180);
    Morning morning(widget.control());
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    auto& view = widget.grid();
    const int32_t row = widget.control().orderRow(morning.filled->indexApplication(), 2); // its target
    // The click is a real one at a place in the viewport, so the row has to be in sight first.
    view.scrollTo(view.model()->index(row, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(view, row, OrdersSummary::ColPrice));
    ASSERT_TRUE(widget.editor().isVisible());
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    // Worked out anew at each call, because scrolling moves the cell's rectangle.
    const auto cellNow = [&] {
        return view.visualRect(view.model()->index(row, OrdersSummary::ColPrice))
            .translated(view.viewport()->mapTo(&widget, QPoint(0, 0)));
    };
    EXPECT_TRUE(cellNow().contains(widget.editor().geometry()));
    const int32_t before = widget.control().EditText.Top();
    // The scroll position must be at least 2 here, since Qt stops at the minimum and the editor
    // would then move by less. Scrolling up moves the contents down, so the editor's top grows by
    // two row heights.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() - 2); // two rows up
    EXPECT_TRUE(cellNow().contains(widget.editor().geometry())) << "placed again over its cell";
    EXPECT_EQ(widget.control().EditText.Top(), before + 2 * uicommon::GridModel::DefaultRowHeight);
}

TEST_F(SummariesView, TheExecutionsListShowsItsLinesAndSortsOnAHeaderClick) {
    OrdersSummaryWidget orders;
    ExecutionsSummaryWidget widget;
    widget.resize(600, 250);
    // The brackets need an orders summary to watch them, so one is made here, but it is never
    // shown.
    Morning morning(orders.control(), &widget.control());
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    auto& list = widget.list();
    EXPECT_EQ(list.geometry(), QRect(0, 0, 600, 250));
    EXPECT_EQ(list.toolTip(), QStringLiteral("Filled orders"));
    // One line per fill: the market entry on ESM7, and the entry and the target on AAPL.
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.headerItem()->text(3), QStringLiteral("Quant"));
    // The columns take percentages of the list's width: at 600 pixels 25 percent is 150, 10
    // percent 60 and 23 percent 138. After the resize to 800 the first becomes 200.
    EXPECT_EQ(list.columnWidth(0), 600 * 25 / 100);
    EXPECT_EQ(list.columnWidth(5), 600 * 10 / 100);
    EXPECT_EQ(list.columnWidth(6), 600 * 23 / 100);
    // Before any click the list is sorted by its last column, downwards.
    EXPECT_EQ(list.header()->sortIndicatorSection(), 6);
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The header receives mouse events on its own viewport. The point lies five pixels inside the
    // left edge of section 2 and halfway down.
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(list.header()->sectionViewportPosition(2) + 5, list.header()->height() / 2));
    EXPECT_EQ(widget.control().ExecutionsList.SortKey(), ExecutionsSummary::ColAction);
    // Sorted upwards by action, the two buys come first and the one sell last.
    EXPECT_EQ(list.topLevelItem(0)->text(2), QStringLiteral("BUY"));
    EXPECT_EQ(list.topLevelItem(2)->text(2), QStringLiteral("SELL"));
    widget.resize(800, 250);
    EXPECT_EQ(list.columnWidth(0), 800 * 25 / 100) << "a resize sets the shares again";
}

TEST_F(SummariesView, BothFitTheirCaptionsAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        // Kept outside the builder, which returns only the widget: the tickers and brackets have
        // to live on while the captions are checked.
        std::unique_ptr<Morning> morning;
        const auto orders = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                auto widget = std::make_unique<OrdersSummaryWidget>();
                widget->setWindowTitle(QStringLiteral("Orders summary"));
                morning = std::make_unique<Morning>(widget->control());
                const int32_t row = widget->control().orderRow(morning->working->indexApplication(), 1);
                widget->control().Grid.clickCell(row, OrdersSummary::ColMode);
                // Adds up the columns in twips and converts the sum to pixels, with 24 to spare,
                // so that no column is cut off in the picture.
                int32_t width = 0;
                for (int32_t c = 0; c < widget->control().Grid.Cols(); ++c)
                    width += widget->control().Grid.ColWidth(c);
                widget->resize(platform::fromTwips(width) + 24, widget->sizeHint().height());
                return widget;
            },
            scale, QStringLiteral("OrdersSummary"));
        EXPECT_FALSE(orders.screenshot.isEmpty()) << scale;
        for (const auto& problem : orders.problems)
            ADD_FAILURE() << "OrdersSummary@" << scale << "x " << problem;
        // Let go before the next builder replaces it, so that only one market exists at a time.
        morning.reset();

        std::unique_ptr<OrdersSummaryWidget> source;
        const auto executions = uicommontest::checkCaptions(
            [&]() -> std::unique_ptr<QWidget> {
                auto widget = std::make_unique<ExecutionsSummaryWidget>();
                widget->setWindowTitle(QStringLiteral("Executions summary"));
                source = std::make_unique<OrdersSummaryWidget>();
                morning = std::make_unique<Morning>(source->control(), &widget->control());
                // The columns take their shares of the width: room for the headers in this font.
                widget->resize(static_cast<int>(600 * scale), static_cast<int>(200 * scale));
                return widget;
            },
            scale, QStringLiteral("ExecutionsSummary"));
        EXPECT_FALSE(executions.screenshot.isEmpty()) << scale;
        for (const auto& problem : executions.problems)
            ADD_FAILURE() << "ExecutionsSummary@" << scale << "x " << problem;
        // The market reports to the control inside source, so it goes first. Left to the end of
        // the block, source would be destroyed before it, being declared later.
        morning.reset();
        source.reset();
    }
}

// On a display server (xvfb-run), both as real windows, grabbed from the screen.
TEST_F(SummariesView, RealWindowsOnTheScreen) {
    // The skip leaves the test at once. On the offscreen platform there is no screen to grab from.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no display server";
    OrdersSummaryWidget orders;
    ExecutionsSummaryWidget executions;
    Morning morning(orders.control(), &executions.control());
    orders.setWindowTitle(QStringLiteral("Orders summary"));
    executions.setWindowTitle(QStringLiteral("Executions summary"));
    const int32_t row = orders.control().orderRow(morning.working->indexApplication(), 0);
    orders.control().Grid.clickCell(row, OrdersSummary::ColPrice); // the editor open over the limit price
    orders.setGeometry(20, 20, 1150, 330);
    executions.setGeometry(20, 420, 640, 200); // apart: the screen is grabbed
    // The directory comes from the environment when it is named there, and is otherwise
    // "screenshots" under the current directory. mkpath also succeeds when it already exists.
    const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
    const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    ASSERT_TRUE(QDir().mkpath(dir));
    for (QWidget* w : std::vector<QWidget*>{&orders, &executions}) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    // Being exposed does not mean being painted, so the windows get a moment before the screen is
    // read.
    QTest::qWait(200);
    for (auto [w, name] :
         std::vector<std::pair<QWidget*, QString>>{{&orders, QStringLiteral("OrdersSummary-window.png")},
                                                   {&executions, QStringLiteral("ExecutionsSummary-window.png")}}) {
        // Takes the pixels from the screen by window id, so whatever lies over the window would be
        // in the picture.
        const QPixmap picture = w->screen()->grabWindow(w->winId());
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name), "PNG"));
    }
}

} // namespace
