// What a trader reads off the chart, in pixels at fixed sizes without antialiasing: value labels whole on an
// axis that widens to them, volumes from zero, labels clear of the boxes, titles and legends on the region's
// colour, time labels on round clock times and the crosshair's value on the price step.
#include "platform/Date.h"
#include "ui/common/Twips.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/BarSeries.h"
#include "vistrel/DataPointSeries.h"
#include "vistrel/TextSeries.h"
#include "vistrel/qt/Chart.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vistrel {
namespace {

// The program's one application, made by whichever test needs it first.
QApplication& application() {
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
    static int argc = 1;
    static char name[] = "vistrelqt_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

constexpr int32_t Candle = 0x1D9311;

QColor colourOf(int32_t value) {
    return platform::toQColor(value);
}

platform::Date at(int hour, int minute) {
    return platform::makeDate(2026, 3, 2, hour, minute);
}

// Rows of the painter's labels: the height of a line of the chart's font.
int lineHeight() {
    return QFontMetrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).height();
}

struct Size {
    int width;
    int height;
};

// A chart widget alone (no toolbar or scroll bar) at a size, shown offscreen.
std::unique_ptr<Chart> makeChart(Size size) {
    application();
    auto chart = std::make_unique<Chart>();
    ChartModel& m = chart->model();
    m.showToolbar(false);
    m.showHorizontalScrollBar(false);
    m.twipsPerPixel(15.0);
    m.setBarPeriod(1, velmora::TimePeriodMinutes);
    chart->resize(size.width, size.height);
    chart->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
    chart->flush();
    return chart;
}

// Pixels of a colour in a rectangle of an image.
int count(const QImage& image, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            if (image.pixelColor(x, y) == c) ++n;
    return n;
}

// Labels' glyphs are smoothed at their edges: white figures on a box are their light pixels, black ones
// on the axis their dark pixels (with the black of a box).
bool light(const QColor& c) {
    return c.green() > 128 && c.blue() > 128;
}
bool dark(const QColor& c) {
    return c.red() < 128 && c.green() < 128 && c.blue() < 128;
}
template <class Is> int count(const QImage& image, const QRect& r, Is is) {
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
            if (is(image.pixelColor(x, y))) ++n;
    return n;
}

// The pixels that differ in lightness between two rectangles of the same size.
int differing(const QImage& a, const QRect& ra, const QImage& b, const QRect& rb) {
    int n = 0;
    for (int y = 0; y < ra.height(); ++y)
        for (int x = 0; x < ra.width(); ++x)
            if (light(a.pixelColor(ra.left() + x, ra.top() + y)) != light(b.pixelColor(rb.left() + x, rb.top() + y)))
                ++n;
    return n;
}

// The rows of a label that a box of the same width leaves uncovered, above or below it.
QRect uncovered(const QRect& label, const QRect& box) {
    if (label.top() < box.top()) return {label.left(), label.top(), label.width(), box.top() - label.top()};
    return {label.left(), box.bottom() + 1, label.width(), label.bottom() - box.bottom()};
}

int rowOf(Chart& chart, const ModelRegion& region, double value) {
    return static_cast<int>(std::lround(chart.model().valueY(region, value)));
}

// The axis of a region, as a rectangle of the chart area.
QRect axisOf(Chart& chart, const ModelRegion& region) {
    const ChartModel& m = chart.model();
    return {m.plotWidthPx() + 1, region.top(), m.viewWidth() - m.plotWidthPx() - 1, region.height()};
}

// The rows of the axis box centred on a row.
QRect boxRows(Chart& chart, const ModelRegion& region, int row) {
    const int h = lineHeight() + 2;
    const QRect axis = axisOf(chart, region);
    return {axis.left(), row - h / 2, axis.width(), h};
}

// Bars at 4590 to 4595 closing at 4592.50, a price step of 0.25, on a chart of the default axis width, and
// on one whose axis is wide enough for anything: the labels must read the same on both.
TEST(ChartReading, APriceOfSixFiguresIsWholeOnTheAxisAndInTheCrosshairBox) {
    for (const Size size : {Size{800, 600}, Size{1920, 1080}}) {
        SCOPED_TRACE(size.width);
        std::vector<std::unique_ptr<Chart>> charts;
        std::vector<std::shared_ptr<ModelRegion>> regions;
        for (const float cm : {1.3F, 6.0F}) {
            auto chart = makeChart(size);
            chart->model().YAxisWidthCm(cm);
            auto region = chart->addRegion(100);
            region->priceStep(0.25);
            auto bars = region->addBarSeries(0, 0, nullptr);
            for (int i = 0; i < 5; ++i) {
                ChartBar bar = bars->add(at(9, i));
                for (const double p : {4591.0, 4595.0, 4590.0, 4592.5})
                    bar.tick(p);
            }
            chart->flush();
            charts.push_back(std::move(chart));
            regions.push_back(std::move(region));
        }
        Chart& narrow = *charts[0];
        Chart& wide = *charts[1];
        ASSERT_EQ(regions[0]->verticalScale(), regions[1]->verticalScale());
        EXPECT_GT(narrow.model().yAxisWidthPx(), 49); // wider than 1.3 cm for "4592.50"
        const int last = rowOf(narrow, *regions[0], 4592.5);
        const QRect lastBox = boxRows(narrow, *regions[0], last);
        const QRect wideLastBox = boxRows(wide, *regions[1], last);
        // The last value: white figures on its black box.
        EXPECT_GT(count(wide.image(), wideLastBox, light), 20);
        EXPECT_EQ(count(narrow.image(), lastBox, light), count(wide.image(), wideLastBox, light));
        // The grid labels, away from the box.
        const QRect narrowAxis = axisOf(narrow, *regions[0]);
        const QRect wideAxis = axisOf(wide, *regions[1]);
        EXPECT_EQ(count(narrow.image(), narrowAxis, dark) - count(narrow.image(), lastBox, dark),
                  count(wide.image(), wideAxis, dark) - count(wide.image(), wideLastBox, dark));
        // The crosshair's box at 4594.
        for (size_t i = 0; i < charts.size(); ++i)
            charts[i]->crosshair(QPoint(100, rowOf(*charts[i], *regions[i], 4594.0)));
        const int cross = rowOf(narrow, *regions[0], 4594.0);
        const QImage narrowShown = narrow.chartArea()->grab().toImage();
        const QImage wideShown = wide.chartArea()->grab().toImage();
        EXPECT_GT(count(wideShown, boxRows(wide, *regions[1], cross), light), 20);
        EXPECT_EQ(count(narrowShown, boxRows(narrow, *regions[0], cross), light),
                  count(wideShown, boxRows(wide, *regions[1], cross), light));
    }
}

// A tick needing a wider axis widens it once; ticks after it repaint their column and the rows of the axis
// where the last value's box moves.
TEST(ChartReading, TheAxisWidensOnceForAWiderLabelAndTicksKeepTheirSmallRepaints) {
    auto chart = makeChart({800, 600});
    ChartModel& m = chart->model();
    auto region = chart->addRegion(100);
    region->priceStep(0.25);
    auto bars = region->addBarSeries(0, 0, nullptr);
    bars->add(at(9, 0)).tick(9990);
    ChartBar bar = bars->add(at(9, 1));
    for (const double p : {9999.0, 9999.5})
        bar.tick(p);
    chart->flush();
    const int32_t before = m.yAxisWidthPx();
    bar.tick(10000.25);
    chart->flush();
    const int32_t wider = m.yAxisWidthPx();
    EXPECT_GT(wider, before);
    EXPECT_EQ(chart->lastPainted().size(), 1U); // the whole chart, once
    for (const double p : {10000.0, 10000.25, 9999.75}) {
        bar.tick(p);
        chart->flush();
        EXPECT_EQ(m.yAxisWidthPx(), wider) << p;
        ASSERT_EQ(chart->lastPainted().size(), 2U) << p; // its column and, of the axis, the last value's rows
        const QRect axis = chart->lastPainted()[1];
        EXPECT_EQ(axis.left(), m.plotWidthPx());
        EXPECT_LT(axis.height(), region->height() / 4) << p;
    }
    // What the small repaints left is what a whole one paints.
    const QImage small = chart->image().copy();
    m.markFull();
    chart->flush();
    EXPECT_EQ(chart->image(), small);
}

TEST(ChartReading, ARegionOfTheDefaultStyleLabelsItsAxisAndGridTextAddsTheValuesInside) {
    auto chart = makeChart({800, 600});
    auto region = chart->addRegion(100);
    auto style = region->regionStyle();
    ASSERT_FALSE(style->hasGridText());
    style->gridTextColor(0xC00000);
    region->regionStyle(style);
    region->setVerticalScale(0, 100);
    chart->flush();
    const QColor ink = colourOf(0xC00000);
    const QRect plot(0, 0, chart->model().plotWidthPx(), region->height());
    EXPECT_GT(count(chart->image(), axisOf(*chart, *region), ink), 50);
    EXPECT_EQ(count(chart->image(), plot, ink), 0);
    region->hasGridText(true);
    chart->flush();
    EXPECT_GT(count(chart->image(), QRect(0, 0, 60, region->height()), ink), 50);
    EXPECT_GT(count(chart->image(), axisOf(*chart, *region), ink), 50);
}

TEST(ChartReading, AVolumeHistogramRisesFromZero) {
    for (const Size size : {Size{800, 600}, Size{1920, 1080}}) {
        SCOPED_TRACE(size.width);
        auto chart = makeChart(size);
        chart->addRegion(75);
        auto volume = chart->addRegion(25);
        auto style = chart->model().defaultDataPointStyle();
        style->displayMode(DataPointDisplayModeHistogram);
        style->color(0x808080);
        auto volumes = volume->addDataPointSeries(0, 0, style);
        const double values[] = {800, 1500, 1200};
        for (int i = 0; i < 3; ++i)
            volumes->add(at(9, i)).value(values[i]);
        chart->flush();
        auto heightOf = [&](int32_t period) {
            const int x = static_cast<int>(std::lround(chart->model().periodX(period)));
            return count(chart->image(), QRect(x, volume->top(), 1, volume->height()), colourOf(0x808080));
        };
        EXPECT_NEAR(heightOf(1), 800.0 / 1500.0 * volume->height(), 1.5);
        EXPECT_NEAR(heightOf(2), volume->height(), 1.5);
    }
}

// A scale of 900 to 1100 has grid lines every 20: a last value of 1003 lies half over the label of 1000, and
// the crosshair at 1017 half over that of 1020.
TEST(ChartReading, NoGridLabelIsDrawnUnderABoxAndTheLastValuesBoxStaysInItsRegion) {
    auto chart = makeChart({800, 600});
    auto region = chart->addRegion(100);
    region->setVerticalScale(900, 1100);
    auto bars = region->addBarSeries(0, 0, nullptr);
    ChartBar bar = bars->add(at(9, 0));
    for (const double p : {990.0, 1010.0, 980.0, 1003.0})
        bar.tick(p);
    chart->flush();
    ASSERT_DOUBLE_EQ(chart->model().gridStep(*region), 20);
    const int h = lineHeight();
    auto labelRows = [&](double value) {
        const int y = rowOf(*chart, *region, value);
        return QRect(axisOf(*chart, *region).left() + 1, y - h / 2, axisOf(*chart, *region).width() - 1, h);
    };
    const QRect box = boxRows(*chart, *region, rowOf(*chart, *region, 1003));
    const QRect under = labelRows(1000);
    ASSERT_TRUE(under.intersects(box));
    EXPECT_EQ(count(chart->image(), uncovered(under, box), dark), 0);
    EXPECT_GT(count(chart->image(), labelRows(1040), dark), 10); // a label clear of the box is there

    chart->crosshair(QPoint(100, rowOf(*chart, *region, 1017)));
    const QImage shown = chart->chartArea()->grab().toImage();
    const QRect crossBox = boxRows(*chart, *region, rowOf(*chart, *region, 1017));
    ASSERT_TRUE(labelRows(1020).intersects(crossBox));
    EXPECT_EQ(count(shown, uncovered(labelRows(1020), crossBox), dark), 0);
    EXPECT_GT(count(chart->image(), labelRows(1020), dark), 10); // only hidden while the crosshair is there
    chart->crosshair(std::nullopt);

    // A last value at the top of the scale: its whole box inside the region, below its top edge.
    bar.tick(1100);
    chart->flush();
    const int edge = axisOf(*chart, *region).right() - 1;
    EXPECT_EQ(count(chart->image(), QRect(edge, region->top(), 1, 2 * h), dark), h + 2);
}

// A candle filling the region lies behind the title and a legend line: neither lets it show through, while
// a text placed by value does.
TEST(ChartReading, TitlesAndLegendsStandOnTheRegionsColour) {
    auto chart = makeChart({800, 600});
    ChartModel& m = chart->model();
    m.twipsPerBar(m.plotWidthPx() * 15);
    auto region = chart->addRegion(100);
    region->setVerticalScale(0, 100);
    const std::string title = "KXM7 (GLOBEX) 1 Min";
    region->setTitle(title, 0xFF0000, nullptr);
    auto style = m.defaultBarStyle();
    style->barWidth(1.0F);
    ChartBar bar = region->addBarSeries(0, 0, style)->add(at(9, 0));
    for (const double p : {1.0, 99.0})
        bar.tick(p);
    auto texts = region->addTextSeries(10, 0, nullptr);
    ChartText legend = texts->add();
    legend.text("EMA(20), added after 91 bars");
    legend.position(region->newPoint(30, 50, CoordsRelative, CoordsRelative));
    ChartText byValue = texts->add();
    byValue.text("EMA(20), added after 91 bars");
    byValue.position(region->newPoint(30, 25, CoordsRelative, CoordsLogical));
    chart->flush();
    const QFontMetrics fm(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QColor candle = colourOf(Candle);
    ASSERT_EQ(chart->image().pixelColor(m.plotWidthPx() / 2, rowOf(*chart, *region, 75)), candle);
    const QRect titleBox =
        fm.boundingRect(QRect(4, 2, 700, 100), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(title));
    EXPECT_EQ(count(chart->image(), titleBox, candle), 0);
    const int width = fm.horizontalAdvance(QStringLiteral("EMA(20), added after 91 bars"));
    const int x = static_cast<int>(std::lround(0.3 * m.plotWidthPx()));
    const QRect legendBox(x, rowOf(*chart, *region, 50) - fm.height() / 2 + 1, width, fm.height() - 2);
    EXPECT_EQ(count(chart->image(), legendBox, candle), 0);
    const QRect valueBox(x, rowOf(*chart, *region, 25) - fm.height() / 2 + 1, width, fm.height() - 2);
    EXPECT_GT(count(chart->image(), valueBox, candle), width);
}

// One-minute bars from 08:31 at the width of the gallery's window: labels every 10 minutes at 10 pixels a
// bar, every 30 at 3; each under a vertical grid line, none between, the first with its date.
TEST(ChartReading, TimeLabelsFallOnRoundClockTimes) {
    struct Case {
        int32_t twipsPerBar;
        std::vector<int> labelled; // minutes after 08:31, the first the chart's first label
        std::vector<int> unlabelled;
    } const cases[] = {
        {150, {9, 19, 29, 39}, {18, 20, 28, 30}}, // 08:40, 08:50, 09:00, 09:10
        {45, {29, 59}, {19, 39, 58}},             // 09:00, 09:30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twipsPerBar);
        auto chart = makeChart({1200, 720});
        ChartModel& m = chart->model();
        m.twipsPerBar(c.twipsPerBar);
        auto region = chart->addRegion(100);
        region->setVerticalScale(0, 100);
        auto bars = region->addBarSeries(0, 0, nullptr);
        for (int i = 0; i < 100; ++i)
            bars->add(at(8, 31) + i / 1440.0).tick(10);
        chart->flush();
        const QColor grid = colourOf(region->style().gridColor());
        const QColor ink = chart->palette().color(QPalette::WindowText);
        const int mark = m.viewHeight() + 2;          // the row of the mark beside each label
        const int above = rowOf(*chart, *region, 95); // between horizontal grid lines
        auto x = [&](int k) { return static_cast<int>(std::lround(m.periodX(1 + k))); };
        for (const int k : c.labelled) {
            EXPECT_EQ(chart->image().pixelColor(x(k), above), grid) << k;
            EXPECT_EQ(chart->image().pixelColor(x(k), mark), ink) << k;
        }
        for (const int k : c.unlabelled) {
            EXPECT_NE(chart->image().pixelColor(x(k), above), grid) << k;
            EXPECT_NE(chart->image().pixelColor(x(k), mark), ink) << k;
        }
        // How far a label's text reaches right of its mark, short of the next label.
        auto reach = [&](int k, int next) {
            int last = x(k);
            for (int px = x(k) + 1; px < x(next) - 1; ++px)
                if (count(chart->image(), QRect(px, m.viewHeight() + 3, 1, lineHeight()), ink) > 0) last = px;
            return last - x(k);
        };
        const int step = c.labelled[1] - c.labelled[0];
        EXPECT_GT(reach(c.labelled[0], c.labelled[1]), reach(c.labelled[1], c.labelled[1] + step) + 20)
            << "the date of the first label";

        // The crosshair's time box three minutes before a label hides it, not only the half it covers.
        const int k = c.labelled[1];
        chart->crosshair(QPoint(x(k - 3), 100));
        const QImage shown = chart->chartArea()->grab().toImage();
        const QColor box = colourOf(m.PointerCrosshairsColor());
        int right = x(k - 3);
        while (shown.pixelColor(right + 1, m.viewHeight() + 4) == box)
            ++right;
        ASSERT_GT(right, x(k)) << "the box reaches over the label's mark";
        const QRect strip(right + 1, m.viewHeight() + 3, x(k) + 60 - right, lineHeight());
        EXPECT_EQ(count(shown, strip, dark), 0);
        EXPECT_GT(count(chart->image(), strip, dark), 5); // the image keeps it
        chart->crosshair(std::nullopt);
    }
}

// The crosshair a little above 5377 on a step of 0.25 reads as the last value's box of 5377 does.
TEST(ChartReading, TheCrosshairsValueIsRoundedToThePriceStep) {
    for (const Size size : {Size{800, 600}, Size{1920, 1080}}) {
        SCOPED_TRACE(size.width);
        auto chart = makeChart(size);
        chart->model().YAxisWidthCm(3.0F); // room for any figures, whatever the axis would take
        auto region = chart->addRegion(100);
        region->priceStep(0.25);
        region->setVerticalScale(5370, 5390);
        ChartBar bar = region->addBarSeries(0, 0, nullptr)->add(at(9, 0));
        for (const double p : {5376.0, 5377.0})
            bar.tick(p);
        chart->flush();
        const int last = rowOf(*chart, *region, 5377.0);
        const QRect lastBox = boxRows(*chart, *region, last);
        // The first row above it that reads as more than 5377.04 unrounded.
        int pointer = last - 1;
        while (chart->model().valueAtY(*region, pointer) < 5377.045)
            --pointer;
        ASSERT_LT(chart->model().valueAtY(*region, pointer), 5377.12);
        chart->crosshair(QPoint(100, pointer));
        const QImage shown = chart->chartArea()->grab().toImage();
        const QRect crossBox = boxRows(*chart, *region, pointer);
        EXPECT_GT(count(chart->image(), lastBox, light), 20);
        // The same figures smoothed on another colour differ in a few pixels; other figures in some tens.
        EXPECT_LE(differing(shown, crossBox, chart->image(), lastBox), 8);
        const int other = rowOf(*chart, *region, 5377.75);
        chart->crosshair(QPoint(100, other));
        EXPECT_GT(
            differing(chart->chartArea()->grab().toImage(), boxRows(*chart, *region, other), chart->image(), lastBox),
            20);
    }
}

} // namespace
} // namespace vistrel
