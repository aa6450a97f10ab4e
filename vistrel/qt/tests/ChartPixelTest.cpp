// The widget's pixels and its input, offscreen at a fixed size without antialiasing: what the image holds
// after a frame, which rectangles a frame repaints, and what dragging, the wheel and the keys do.
#include "platform/Date.h"
#include "ui/common/Twips.h"
#include "vistrel/BarSeries.h"
#include "vistrel/DataPointSeries.h"
#include "vistrel/LineSeries.h"
#include "vistrel/qt/Chart.h"
#include "vistrel/qt/ChartPainter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vistrel {
namespace {

// QApplication keeps references to argc and argv, so both are static and outlive this call. The
// first call creates the one application a process may have and later calls return it; it is not
// deleted.
QApplication& application() {
    static int argc = 1;
    static char name[] = "vistrelqt_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The two body colours have to equal those of the model's default bar style, because candles()
// uses that style unchanged. RegionBack is set by candles() itself.
constexpr int32_t UpBody = 0x1D9311;
constexpr int32_t DownBody = 0x043FC2;
constexpr int32_t RegionBack = 0xF0E0D0;

QColor colourOf(int32_t value) {
    return platform::toQColor(value);
}

// Dates count in days, so a minute is 1/1440: minute(90) is 10:30. Bars added from minute(0) on,
// one a minute, become periods 1, 2, 3, so minute(n) is period n + 1. The same n gives the same
// double, which lets points share a bar's period.
platform::Date minute(int n) {
    return platform::makeDate(2026, 3, 2, 9, 0) + n / 1440.0;
}

class ChartWidget : public ::testing::Test {
protected:
    // Fixes whatever would move pixels: without toolbar and scroll bar the chart area is the whole
    // 400 by 300, and 150 twips at 15 a pixel make 10 pixels. The first frame is flushed after the
    // window is exposed, so a test starts from a drawn image.
    void SetUp() override {
        application();
        chart = std::make_unique<Chart>();
        ChartModel& m = chart->model();
        m.showToolbar(false);
        m.showHorizontalScrollBar(false);
        m.twipsPerPixel(15.0);
        m.twipsPerBar(150); // 10 pixels a period
        chart->resize(400, 300);
        chart->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
        chart->flush();
    }

    // A region on a fixed 0..100 scale with an up bar at period 1 and a down bar at period 2.
    void candles() {
        region = chart->addRegion(100);
        auto style = chart->model().defaultRegionStyle();
        style->backColor(RegionBack);
        style->hasGrid(false);
        region->regionStyle(style);
        region->setVerticalScale(0, 100);
        // The default bar style stays as it is, so the bodies come out in UpBody and DownBody.
        bars = region->addBarSeries(0, 0, chart->model().defaultBarStyle());
        up = bars->add(minute(0));
        // The ticks run open, high, low, close: a body from 20 to 40 with wicks to 15 and 45.
        for (const double p : {20.0, 45.0, 15.0, 40.0})
            up.tick(p);
        down = bars->add(minute(1));
        // Here the close is under the open: a body from 70 down to 50 with wicks to 75 and 45.
        // Several tests pick prices inside 45..75 so that high and low stay put.
        for (const double p : {70.0, 75.0, 45.0, 50.0})
            down.tick(p);
        chart->flush();
    }

    // Asks the model where a period and value lie, so expectations follow its geometry instead of
    // fixed pixels. The x is the bar's middle, where the wick runs; tests that look at the body's
    // edge step 2 pixels aside. It dereferences region, so candles() or many() must have run.
    QPoint at(int32_t period, double value) const {
        const ChartModel& m = chart->model();
        return {static_cast<int>(std::lround(m.periodX(period))),
                static_cast<int>(std::lround(m.valueY(*region, value)))};
    }
    // Reads the chart's kept image, not the screen: a change shows here after a frame, and the
    // crosshair does not show at all.
    QColor pixel(QPoint p) const { return chart->image().pixelColor(p); }

    // A level line across the plot: x is relative, 0 to 100 from edge to edge, while y is a value
    // on the region's scale. It does not flush, so the caller can still change the line before its
    // first frame.
    ChartLine rule(double value, int32_t colour) {
        auto lines = region->addLineSeries(10, 0, chart->model().defaultLineStyle());
        ChartLine line = lines->add();
        line.color(colour);
        line.point1(region->newPoint(0, value, CoordsRelative, CoordsLogical));
        line.point2(region->newPoint(100, value, CoordsRelative, CoordsLogical));
        return line;
    }

    // Declared first, so it is destroyed after the handles below. Those are empty until candles()
    // or many() fills them, and many() leaves up and down unset.
    std::unique_ptr<Chart> chart;
    std::shared_ptr<ModelRegion> region;
    std::shared_ptr<BarSeries> bars;
    ChartBar up;
    ChartBar down;
};

TEST_F(ChartWidget, AChartWithoutRegionsShowsItsBackColourAndARegionItsOwn) {
    chart->model().chartBackColor(0x102030);
    chart->flush();
    EXPECT_EQ(pixel({1, 1}), colourOf(0x102030));
    // A system colour follows the widget's palette.
    QPalette palette = chart->palette();
    palette.setColor(QPalette::Base, QColor(0x12, 0x34, 0x56));
    chart->setPalette(palette);
    // The high bit marks a system colour and the low bits say which. The value is built unsigned
    // and then cast, as it is too large for a positive int32_t.
    chart->model().chartBackColor(static_cast<int32_t>(0x80000000U | platform::SysWindow));
    chart->flush();
    EXPECT_EQ(pixel({1, 1}), QColor(0x12, 0x34, 0x56));
    candles();
    EXPECT_EQ(pixel({1, 1}), colourOf(RegionBack));
    EXPECT_EQ(chart->image().size(), QSize(400, 300));
}

TEST_F(ChartWidget, CandleBodiesTakeTheUpAndDownColoursAtTheirCentres) {
    candles();
    EXPECT_EQ(pixel(at(1, 30)), colourOf(UpBody));
    // 44 lies between the close of 40 and the high of 45, where there is wick but no body.
    EXPECT_EQ(pixel(at(2, 60)), colourOf(DownBody));
    // The wicks reach high and low; beyond them is the region.
    EXPECT_EQ(pixel(at(1, 44)), colourOf(UpBody));
    // Three units above the high of 45, far enough that rounding to a row cannot bring the wick
    // into the pixel.
    EXPECT_EQ(pixel(at(1, 48)), colourOf(RegionBack));
    EXPECT_EQ(pixel(at(2, 80)), colourOf(RegionBack));
}

TEST_F(ChartWidget, ARuleAt50OnAFixedScaleLiesOnItsRow) {
    candles();
    rule(50, 0x0000FF);
    chart->flush();
    const int row = at(1, 50).y();
    // The only region fills the view, and 50 is halfway up 0..100, so the row is half the view's
    // height; the time axis is not part of that height.
    EXPECT_EQ(row, std::lround(chart->model().viewHeight() / 2.0));
    for (const int x : {5, 100, 250, chart->model().plotWidthPx() - 2})
        EXPECT_EQ(pixel({x, row}), colourOf(0x0000FF)) << x;
    // Two rows off on either side must be bare, which bounds the line's thickness as well as its
    // place.
    EXPECT_EQ(pixel({100, row - 2}), colourOf(RegionBack));
    EXPECT_EQ(pixel({100, row + 2}), colourOf(RegionBack));
}

TEST_F(ChartWidget, APeriodBackgroundFillsItsColumnOnly) {
    candles();
    region->setPeriodBackgroundColor(2, 0x00FFFF);
    chart->flush();
    // 95 is above the down bar's high of 75, so nothing but the background can colour this pixel.
    EXPECT_EQ(pixel(at(2, 95)), colourOf(0x00FFFF));
    EXPECT_EQ(pixel(at(2, 60)), colourOf(DownBody)); // series lie over it
    EXPECT_EQ(pixel(at(1, 95)), colourOf(RegionBack));
}

TEST_F(ChartWidget, NothingIsDrawnUnderAHiddenLine) {
    candles();
    ChartLine line = rule(90, 0x0000FF);
    // Hidden before any flush, so the line has never been in the image. At 90 it is also clear of
    // both bars, whose highest price is 75.
    line.hidden(true);
    chart->flush();
    const int row = at(1, 90).y();
    for (const int x : {5, 100, 250})
        EXPECT_EQ(pixel({x, row}), colourOf(RegionBack)) << x;
}

TEST_F(ChartWidget, NoValueIsDrawnForANonFiniteDataPoint) {
    candles();
    auto style = chart->model().defaultDataPointStyle();
    style->displayMode(DataPointDisplayModeHistogram);
    style->color(0x0000FF);
    auto points = region->addDataPointSeries(5, 0, style);
    // The times are those of the two bars, so the points fall on periods 1 and 2.
    points->add(minute(0)).value(std::nan(""));
    points->add(minute(1)).value(INFINITY);
    chart->flush();
    // 5 is below both lows, 15 and 45, so a histogram column rising from the bottom would be seen
    // here and a bar would not.
    EXPECT_EQ(pixel(at(1, 5)), colourOf(RegionBack));
    EXPECT_EQ(pixel(at(2, 5)), colourOf(RegionBack));
}

// The partial repaint: a tick that keeps the scale repaints its bar's column and the value axis, no more,
// and the ticks of one frame make one repaint.
TEST_F(ChartWidget, ATickThatKeepsTheScaleRepaintsOnlyItsColumnAndTheAxis) {
    candles();
    // candles() fixed the scale; autoscale is turned on and settled in a frame of its own, so that
    // the ticks below are measured against a scale that could move.
    region->autoscale(true);
    chart->flush();
    const int before = chart->paintCount();
    // All three lie between the low of 45 and the high of 75, so the automatic scale has no cause
    // to change.
    down.tick(55);
    down.tick(52);
    down.tick(54);
    // Waits instead of flushing, so the chart's own frame timing has to gather the three ticks
    // into one repaint.
    QTest::qWait(60);
    EXPECT_EQ(chart->paintCount(), before + 1);
    const auto& painted = chart->lastPainted();
    ASSERT_EQ(painted.size(), 2U);
    const ChartModel& m = chart->model();
    const QRect column = painted[0];
    EXPECT_TRUE(column.contains(at(2, 54).x(), column.top()));
    // Two pixels of allowance for rounding the column's edges outward.
    EXPECT_LE(column.width(), static_cast<int>(m.barWidthPx()) + 2);
    EXPECT_LT(at(1, 30).x(), column.left()); // the other bar is left alone
    EXPECT_EQ(painted[1].left(), m.plotWidthPx());
    // QRect's right() is the last column inside, one less than left plus width.
    EXPECT_EQ(painted[1].right(), m.viewWidth() - 1);
    // The body drew back from the close of 50 to that of 54.
    EXPECT_EQ(pixel(at(2, 52) - QPoint(2, 0)), colourOf(RegionBack));
    EXPECT_EQ(pixel(at(2, 56) - QPoint(2, 0)), colourOf(DownBody));
}

TEST_F(ChartWidget, NothingIsPaintedWhileDrawingIsSuspendedAndOneFrameOnResuming) {
    candles();
    const int before = chart->paintCount();
    // Suspensions are counted: two calls here need two resumes, and the first resume must not
    // bring a frame.
    chart->suspendDrawing(true);
    chart->suspendDrawing(true);
    down.tick(46);
    chart->suspendDrawing(false);
    QTest::qWait(50);
    EXPECT_EQ(chart->paintCount(), before);
    // 47 is under the old close of 50 and above the new one of 46, so this pixel tells whether the
    // tick has been drawn.
    const QPoint besideTheWick = at(2, 47) - QPoint(2, 0);
    EXPECT_EQ(pixel(besideTheWick), colourOf(RegionBack));
    chart->suspendDrawing(false);
    QTest::qWait(50);
    EXPECT_EQ(chart->paintCount(), before + 1);
    EXPECT_EQ(pixel(besideTheWick), colourOf(DownBody)); // the body now reaches down to 46
}

TEST_F(ChartWidget, AClearedChartDrawsNoneOfItsFormerSeries) {
    candles();
    chart->clearChart();
    up.tick(90); // a bar of a cleared chart stays usable
    chart->flush();
    // at() still works after the clearing because the fixture holds its own pointer to the region.
    EXPECT_EQ(pixel(at(1, 30)), colourOf(chart->model().chartBackColor()));
    EXPECT_EQ(pixel(at(2, 60)), colourOf(chart->model().chartBackColor()));
}

// Areas repainted one by one (columns, the axis, the time axis) leave what one full paint would.
TEST_F(ChartWidget, PartialRepaintsLeaveTheSamePixelsAsAFullPaint) {
    candles();
    region->autoscale(true);
    auto style = chart->model().defaultDataPointStyle();
    style->color(0x0000FF);
    auto points = region->addDataPointSeries(5, 0, style);
    for (int i = 0; i < 3; ++i)
        points->add(minute(i)).value(40 + 5 * i);
    rule(50, 0x00A000);
    bars->add(minute(2)).tick(52);
    chart->flush();
    for (const double price : {53.0, 51.0, 52.5}) {
        // Items count from 1, so item(3) is the bar at minute(2). Its prices, and the point's
        // values of 49, 47 and 48.5, stay inside the 15..75 of the bars, so the scale holds and
        // small areas are repainted.
        bars->item(3).tick(price);
        points->item(2).value(price - 4);
        chart->flush();
        ASSERT_LE(chart->lastPainted().size(), 3U);
    }
    ChartPainter painter(chart->model());
    // Comparing QImages takes in size and format besides pixels, so this one is made to match the
    // chart's. A fresh painter has no kept state from the partial repaints.
    QImage whole(chart->image().size(), QImage::Format_RGB32);
    QPainter p(&whole);
    painter.paint(p, whole.rect());
    // Painting has to be finished before the image is read.
    p.end();
    EXPECT_EQ(chart->image().copy(), whole);
}

TEST_F(ChartWidget, TheCrosshairIsDrawnOverTheImageWithoutRepaintingIt) {
    candles();
    // A deep copy, so the later comparison is with the pixels of this moment.
    const QImage before = chart->image().copy();
    const int frames = chart->paintCount();
    const QPoint pointer(100, 80);
    chart->crosshair(pointer);
    QTest::qWait(40);
    EXPECT_EQ(chart->paintCount(), frames);
    EXPECT_EQ(chart->image(), before);
    // grab() renders the widget, overlay included, where image() would leave the crosshair out.
    // The points read, (100, 20) and (20, 80), lie on one line each, away from the crossing.
    const QImage shown = chart->chartArea()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(pointer.x(), 20), colourOf(chart->model().PointerCrosshairsColor()));
    EXPECT_EQ(shown.pixelColor(20, pointer.y()), colourOf(chart->model().PointerCrosshairsColor()));
    chart->crosshair(std::nullopt);
    QTest::qWait(40);
    const QImage hidden = chart->chartArea()->grab().toImage();
    EXPECT_EQ(hidden.pixelColor(pointer.x(), 20), colourOf(RegionBack));
}

class ChartInput : public ChartWidget {
protected:
    void many(int n) {
        region = chart->addRegion(100);
        bars = region->addBarSeries(0, 0, chart->model().defaultBarStyle());
        // Prices cycle through 100..106, which gives the automatic scale a range that is not flat.
        for (int i = 0; i < n; ++i)
            bars->add(minute(i)).tick(100 + i % 7);
        chart->flush();
    }
    // Sent straight to the chart area, so neither focus nor the event loop matters and the effect
    // is there on return.
    void key(int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(chart->chartArea(), &press);
    }
    // buttons is the state after the event: left while pressing and dragging, none for a release
    // or a bare move.
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), chart->chartArea()->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(chart->chartArea(), &e);
    }
};

TEST_F(ChartInput, KeysScrollByAPeriodAPageOrToEitherEnd) {
    many(300);
    ChartModel& m = chart->model();
    ASSERT_EQ(m.lastVisiblePeriod(), 300); // the chart followed the newest period
    // A page is one period short of the view, so one period stays in sight across a page step.
    const int32_t page = m.visiblePeriodCount() - 1;
    struct Case {
        int key;
        int32_t last;
    } const cases[] = {
        {Qt::Key_Left, 299},
        {Qt::Key_Right, 300},
        {Qt::Key_PageUp, 300 - page},
        {Qt::Key_PageDown, 300},
        {Qt::Key_Home, m.visiblePeriodCount()},
        {Qt::Key_End, 300},
    };
    // The cases run on one chart, each from where the last left it: Page Up leaves 300 - page,
    // from which Page Down returns to 300. Home ends at the visible count, since period 1 is then
    // at the left edge.
    for (const Case& c : cases) {
        key(c.key);
        EXPECT_EQ(m.lastVisiblePeriod(), c.last) << c.key;
    }
}

TEST_F(ChartInput, AutoscrollFollowsTheNewestPeriodOnlyWhileItIsInView) {
    many(100);
    ChartModel& m = chart->model();
    bars->add(minute(100)).tick(1);
    // No flush is needed: adding a bar scrolls the model at once.
    EXPECT_EQ(m.lastVisiblePeriod(), 101);
    // Takes the newest period out of view, so the next bar must not move the chart.
    key(Qt::Key_PageUp);
    const int32_t back = m.lastVisiblePeriod();
    bars->add(minute(101)).tick(1);
    EXPECT_EQ(m.lastVisiblePeriod(), back);
    key(Qt::Key_End);
    EXPECT_EQ(m.lastVisiblePeriod(), 102);
}

TEST_F(ChartInput, DraggingScrollsAndAVerticalDragTurnsAutoscaleOffTillTheAxisIsDoubleClicked) {
    many(300);
    ChartModel& m = chart->model();
    const VerticalScale scale = region->verticalScale();
    mouse(QEvent::MouseMove, {200, 100}, Qt::NoButton); // the pointer alone moves the crosshair
    EXPECT_EQ(chart->crosshair(), QPoint(200, 100));
    EXPECT_EQ(m.lastVisiblePeriod(), 300);
    mouse(QEvent::MouseButtonPress, {200, 100}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {250, 100}, Qt::LeftButton); // 50 pixels: 5 periods back
    EXPECT_EQ(m.lastVisiblePeriod(), 295);
    EXPECT_TRUE(region->autoscale());
    // x stays at 250, so this step is purely vertical: 40 pixels down.
    mouse(QEvent::MouseMove, {250, 140}, Qt::LeftButton);
    EXPECT_FALSE(region->autoscale());
    EXPECT_GT(region->verticalScale().minimum, scale.minimum); // dragged down: higher values come into view
    mouse(QEvent::MouseButtonRelease, {250, 140}, Qt::NoButton);

    m.AllowHorizontalMouseScrolling(false);
    mouse(QEvent::MouseButtonPress, {200, 100}, Qt::LeftButton);
    // 100 pixels would be 10 periods, to 285, were horizontal scrolling still allowed.
    mouse(QEvent::MouseMove, {300, 100}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {300, 100}, Qt::NoButton);
    EXPECT_EQ(m.lastVisiblePeriod(), 295);

    // Five pixels right of the plot is on the value axis.
    mouse(QEvent::MouseButtonDblClick, {m.plotWidthPx() + 5, 100}, Qt::LeftButton);
    EXPECT_TRUE(region->autoscale());
}

TEST_F(ChartInput, TheWheelZoomsAboutThePointer) {
    many(300);
    ChartModel& m = chart->model();
    const QPoint pointer(120, 100);
    const int32_t under = m.periodAtX(pointer.x());
    // An angle of 120 is one notch of a common wheel, turned forward.
    QWheelEvent wheel(QPointF(pointer), chart->chartArea()->mapToGlobal(QPointF(pointer)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart->chartArea(), &wheel);
    EXPECT_GT(m.twipsPerBar(), 150);
    EXPECT_EQ(m.periodAtX(pointer.x()), under);
    // With the period under the pointer held in place, wider periods push the newest ones out on
    // the right.
    EXPECT_LT(m.lastVisiblePeriod(), 300);
}

TEST_F(ChartInput, TheToolbarZoomsAndGoesToTheLatestAndTheScrollBarFollowsAndScrolls) {
    many(300);
    ChartModel& m = chart->model();
    m.showToolbar(true);
    m.showHorizontalScrollBar(true);
    chart->flush();
    chart->flush(); // the first frame after a layout change sees the new size
    EXPECT_LT(chart->chartArea()->height(), 300);
    EXPECT_EQ(chart->image().size(), chart->chartArea()->size());

    auto* scrollBar = chart->findChild<QScrollBar*>();
    ASSERT_NE(scrollBar, nullptr);
    // The bar's value is the last visible period. Its minimum is therefore the visible count, the
    // last period when the chart is scrolled fully back.
    EXPECT_EQ(scrollBar->value(), 300);
    EXPECT_EQ(scrollBar->maximum(), 300);
    EXPECT_EQ(scrollBar->minimum(), m.visiblePeriodCount());
    scrollBar->setValue(200);
    EXPECT_EQ(m.lastVisiblePeriod(), 200);

    auto action = [&](const char* text) {
        for (QAction* a : chart->findChild<QToolBar*>()->actions())
            if (a->text() == QLatin1String(text)) return a;
        // The cast gives both returns the same type, which the lambda's deduced result requires;
        // null means no action has that text.
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(action("Zoom in"), nullptr);
    action("Zoom in")->trigger();
    EXPECT_GT(m.twipsPerBar(), 150);
    // The first step out offsets the zoom in; the second takes the width below the 150 it began
    // with.
    action("Zoom out")->trigger();
    action("Zoom out")->trigger();
    EXPECT_LT(m.twipsPerBar(), 150);
    // The scroll bar left the chart at 200, so reaching 300 shows that the action scrolls.
    action("To latest")->trigger();
    EXPECT_EQ(m.lastVisiblePeriod(), 300);
}

} // namespace
} // namespace vistrel
