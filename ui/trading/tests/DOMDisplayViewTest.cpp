// The depth ladder's view offscreen: the grid fills it and shows the model's cells, it repaints at most
// once a frame while depth pours in, and a picture of it is saved at the default font and at 1.5 times it
// (TK_SCREENSHOT_DIR, or "screenshots/" under the working folder).
#include "ui/trading/DOMDisplayWidget.h"

#include "api/ticker/tests/TickerFixture.h"
#include "ui/trading/tests/DialogFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

using korvaneui::DOMDisplay;
using korvaneui::DOMDisplayWidget;
using namespace tickertest; // NOLINT(google-build-using-namespace)

// Puts the ladder into a real widget and compares what the view shows with the model behind it,
// down to pixel colours, for which OLE colours are unpacked with red in the lowest byte. Two
// clocks are involved: the fixture's loop, advanced by hand, drives the ladder's centring, while
// painting follows real time. Tests therefore show the view, feed the ladder, and let a few real
// frames pass before they look at anything.
QColor oleToQColor(uint32_t ole) {
    return {static_cast<int>(ole & 0xFF), static_cast<int>((ole >> 8) & 0xFF), static_cast<int>((ole >> 16) & 0xFF)};
}

class LadderView : public TickerTest {
protected:
    LadderView() {
        // Widgets need an application object, so it is made before a test can build a view.
        dialogtest::application();
        realtime->depthByPosition = realtime->depthOtherForm = true;
    }
    // Quotes come before the attach, giving the ladder its base of 100.0, and depth after it,
    // since depth reaches the ladder only once attached.
    std::shared_ptr<Ticker> feed() {
        auto t = running();
        reader().pushTrade(t0, 100.0, 3);
        reader().pushBid(t0, 99.75, 4);
        reader().pushAsk(t0, 100.25, 6);
        display.ticker(t);
        reader().pushDepth(t0, 0, DOMInsert, DOMBid, 99.75, 4);
        reader().pushDepth(t0, 1, DOMInsert, DOMBid, 99.5, 12);
        reader().pushDepth(t0, 2, DOMInsert, DOMBid, 99.25, 20);
        reader().pushDepth(t0, 0, DOMInsert, DOMAsk, 100.25, 6);
        reader().pushDepth(t0, 1, DOMInsert, DOMAsk, 100.5, 9);
        reader().pushDepth(t0, 2, DOMInsert, DOMAsk, 100.75, 15);
        loop.advance(10); // centred
        return t;
    }
    // Waits five rounds of slightly more than a frame each, so that a repaint held back to the
    // next frame has been carried out.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(DOMDisplayWidget::FrameMillisecs + 4);
            QCoreApplication::processEvents();
        }
    }
    // Outlives the view in each test, which is a local built on a reference to it.
    DOMDisplay display;
};

TEST_F(LadderView, TheGridFillsTheViewAndShowsTheLaddersCells) {
    DOMDisplayWidget view(display);
    view.resize(400, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto t = feed();
    settle();
    EXPECT_EQ(view.grid().geometry(), QRect(0, 0, 400, 600));
    // The view is 600 pixels high and the model counts 15 units to a pixel, so its height is 9000
    // units.
    EXPECT_EQ(display.visibleRows(), 600 * 15 / display.DOMGrid.RowHeight(1));
    auto& table = view.grid().tableModel();
    ASSERT_EQ(table.rowCount(), display.DOMGrid.Rows());
    const int row = display.priceToRow(99.5);
    EXPECT_EQ(table.data(table.index(row, 1), Qt::DisplayRole).toString(), QStringLiteral("12"));
    EXPECT_EQ(table.data(table.index(row, 1), Qt::BackgroundRole).value<QBrush>().color(),
              oleToQColor(DOMDisplay::BidBackColor));
    const int last = display.priceToRow(100.0);
    EXPECT_TRUE(table.data(table.index(last, 2), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(table.data(table.index(last, 0), Qt::DisplayRole).toString().toStdString(), t->formatPrice(100.0));
    // The last trade's row sits in the middle of the rows on show.
    const int middle = view.grid().rowAt(view.grid().viewport()->height() / 2);
    EXPECT_LE(std::abs(middle - last), 2); // visible rows count the frame and the header in
}

TEST_F(LadderView, DepthAtFullSpeedRepaintsAtMostOnceAFrameAndTheLastStateShows) {
    DOMDisplayWidget view(display);
    view.resize(400, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto t = feed();
    settle();
    // Taken after settling, so paints caused by showing and feeding the view are not counted.
    const int64_t before = view.paints();
    QElapsedTimer clock;
    clock.start();
    int32_t size = 1;
    int64_t updates = 0;
    while (clock.elapsed() < 500) {
        // Updates come in bursts of 200 between event passes, far more often than frames; a
        // repaint for each update would break the limit below.
        for (int i = 0; i < 200; ++i, ++updates) {
            reader().pushDepth(t0, 1, DOMUpdate, DOMBid, 99.5, size);
            // Sizes cycle from 1 to 50 and are never 0, so the cell stays filled.
            size = size % 50 + 1;
        }
        QCoreApplication::processEvents();
    }
    // The measured time is used because the last burst may run past 500 ms; at exactly 0.5 s the
    // limit is 30 + 2 = 32 paints.
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const int64_t paints = view.paints() - before;
    EXPECT_GT(updates, 1000);
    EXPECT_GT(paints, 0);
    EXPECT_LE(static_cast<double>(paints), seconds * 60.0 + 2) << paints << " paints in " << seconds << " s";
    settle();
    EXPECT_TRUE(display.DOMGrid.Redraw()); // idle again: drawing is back on
    auto& table = view.grid().tableModel();
    // The size the last update happened to leave is not fixed, so the view is compared with the
    // model instead of a number.
    EXPECT_EQ(table.data(table.index(display.priceToRow(99.5), 1), Qt::DisplayRole).toString().toStdString(),
              display.DOMGrid.TextMatrix(display.priceToRow(99.5), 1));
}

TEST_F(LadderView, PicturesAtTheDefaultFontAndOneAndAHalfTimesIt) {
    // Kept outside the loop: the ladder is fed once, and the second view opens on one that is
    // already filled.
    std::shared_ptr<Ticker> t;
    const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
    const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    ASSERT_TRUE(QDir().mkpath(dir));
    const struct {
        double scale;
        const char* file;
    } cases[] = {{1.0, "domdisplay.png"}, {1.5, "domdisplay-1.5x.png"}};
    for (const auto& c : cases) {
        DOMDisplayWidget view(display);
        QFont font = QApplication::font();
        font.setPointSizeF(font.pointSizeF() * c.scale);
        view.setFont(font);
        // A host that gives the control a larger font gives it the room for it.
        view.resize(static_cast<int>(360 * c.scale), static_cast<int>(480 * c.scale));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        if (!t) t = feed();
        // The rows hold the font's text.
        EXPECT_GE(view.grid().rowHeight(1), view.fontMetrics().height()) << c.file;
        loop.advance(10); // centred
        // The second pass skips feed(), so the last trade's row is put in the middle explicitly.
        display.DOMGrid.TopRow(display.priceToRow(100.0) - display.visibleRows() / 2);
        settle();
        const QImage image = view.grab().toImage();
        const QString path = QDir(dir).filePath(QString::fromLatin1(c.file));
        // An older picture is removed first, so a file found afterwards comes from this run.
        QFile::remove(path);
        ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
        // The filled Asks cell shows its colour.
        const QRect askCell = view.grid().visualRect(view.grid().model()->index(display.priceToRow(100.5), 3));
        ASSERT_TRUE(askCell.isValid());
        // The cell's rectangle is in viewport coordinates and the picture in the view's, hence the
        // mapping; two pixels inwards keeps clear of the cell's edge. The point is then scaled
        // because the image holds device pixels.
        const QPoint at = view.grid().viewport()->mapTo(&view, askCell.topLeft() + QPoint(2, 2));
        EXPECT_EQ(image.pixelColor(at * image.devicePixelRatio()), oleToQColor(DOMDisplay::AskBackColor)) << c.file;
    }
}

} // namespace
