// Series and their objects: bars ticked open, high, low, close; points that read 0 until set; lines that
// take their series' look when added; copies of styles; objects that outlive their series or chart.
#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "testing/ErrorAssertions.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ChartModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vistrel;

namespace {

// The fixture gives every test a new chart with one-minute bars and a single region, to which the
// tests add series. Series hand out light objects such as ChartBar and DataPoint that work on
// stored data, so a value written through one is seen by another fetched later with item. Adding a
// bar for a new time also adds a period to the chart, and its number is the key for item.
constexpr double Minute = 1.0 / 1440.0;
const double T0 = platform::makeDate(2026, 3, 2, 9, 30);

class SeriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        chart = std::make_shared<ChartModel>();
        chart->setBarPeriod(1, velmora::TimePeriodMinutes);
        region = chart->addChartRegion(100, 0, nullptr, "Price");
    }
    std::shared_ptr<ChartModel> chart;
    std::shared_ptr<ChartRegion> region;
};

// The first tick, 10, sets all four values. Then 12 lifts the high, 9 drops the low, and 11 lies
// between them and moves only the close, giving 10, 12, 9, 11.
TEST_F(SeriesTest, TicksOpenTheBarThenMoveHighLowAndClose) {
    auto bars = region->addBarSeries(200, 0, nullptr);
    ChartBar bar = bars->add(T0);
    for (const double price : {10.0, 12.0, 9.0, 11.0})
        bar.tick(price);
    EXPECT_EQ(bar.openValue(), 10.0);
    EXPECT_EQ(bar.highValue(), 12.0);
    EXPECT_EQ(bar.lowValue(), 9.0);
    EXPECT_EQ(bar.closeValue(), 11.0);
    // A price that is not a number leaves the bar as it was.
    bar.tick(std::numeric_limits<double>::quiet_NaN());
    // Infinity has to be refused along with NaN: once taken as the high, no later price could
    // exceed it.
    bar.tick(std::numeric_limits<double>::infinity());
    EXPECT_EQ(bar.highValue(), 12.0);
    EXPECT_EQ(bar.closeValue(), 11.0);
}

TEST_F(SeriesTest, AddGivesThePeriodsOneBarAndItemFindsItByNumber) {
    auto bars = region->addBarSeries(LayerDefault, 0, nullptr);
    ChartBar first = bars->add(T0);
    first.tick(5.0);
    // Unlike Periods::add, which fails for a time already held, the series returns the bar that
    // period has, with its open of 5 intact.
    ChartBar again = bars->add(T0 + 0.5 * Minute); // same period
    EXPECT_EQ(again.periodNumber(), 1);
    EXPECT_EQ(again.openValue(), 5.0);
    ChartBar second = bars->add(T0 + Minute);
    second.tick(7.0);
    EXPECT_EQ(second.periodNumber(), 2);
    EXPECT_EQ(chart->periods()->count(), 2);
    EXPECT_EQ(bars->count(), 2);
    EXPECT_EQ(bars->item(2).openValue(), 7.0);
    EXPECT_EQ(bars->item(1).highValue(), 5.0);
    // item only looks up; asking for period 3 raises an error and doesn't create a bar.
    testsupport::expectError([&] { bars->item(3); }, platform::errors::InvalidArgument, "Vistrel.BarSeries::item");
}

TEST_F(SeriesTest, ADataPointReadsZeroUntilSet) {
    auto points = region->addDataPointSeries(LayerDefault, 0, nullptr);
    DataPoint p = points->add(T0);
    EXPECT_EQ(p.value(), 0.0);
    // An unset point and one set to 0 both read 0.0, so the record's set flag is what tells them
    // apart.
    EXPECT_FALSE(points->record(1)->set);
    p.value(42.5);
    EXPECT_EQ(points->item(1).value(), 42.5);
    EXPECT_EQ(p.upColor(), NoColor);
    p.upColor(0xFF);
    p.downColor(0xFF);
    EXPECT_EQ(points->item(1).downColor(), 0xFF);
}

// Each line copies color, thickness and style from the series at the moment of add(). Later
// changes to the series leave the first line blue, 3 thick and dashed, while the second comes out
// green, 1 thick and dotted.
TEST_F(SeriesTest, ALineSeriesLookReachesOnlyLaterLines) {
    auto lines = region->addLineSeries(6, 0, nullptr);
    lines->color(0x0000FF);
    lines->thickness(3);
    lines->lineStyle(LineDash);
    ChartLine first = lines->add();
    lines->color(0x00FF00);
    lines->thickness(1);
    lines->lineStyle(LineDot);
    ChartLine second = lines->add();
    EXPECT_EQ(first.color(), 0x0000FF);
    EXPECT_EQ(first.thickness(), 3);
    EXPECT_EQ(first.lineStyle(), LineDash);
    EXPECT_EQ(second.color(), 0x00FF00);
    EXPECT_EQ(second.thickness(), 1);
    EXPECT_EQ(second.lineStyle(), LineDot);
    first.point1(region->newPoint(0, 50, CoordsRelative, CoordsLogical));
    first.point2(region->newPoint(100, 50, CoordsRelative, CoordsLogical));
    EXPECT_EQ(first.point2().x(), 100.0);
    // A line counts as placed once it has its points; the second line was given none and stays
    // unplaced.
    EXPECT_TRUE(lines->records()[0].placed);
    EXPECT_FALSE(lines->records()[1].placed);
}

TEST_F(SeriesTest, ASeriesKeepsACopyOfItsStyle) {
    auto style = chart->defaultBarStyle();
    style->upColor(0x123456);
    auto bars = region->addBarSeries(200, 0, style);
    style->upColor(0x654321);
    EXPECT_EQ(bars->style()->upColor(), 0x123456);
    auto textStyle = chart->defaultTextStyle();
    textStyle->font(std::make_shared<ChartFont>());
    auto texts = region->addTextSeries(245, 0, textStyle);
    // The font hangs off the style by shared pointer, so the series must copy the font itself.
    // With only the pointer copied, this bold(true) would show up in the series too.
    textStyle->font()->bold(true);
    EXPECT_FALSE(texts->style()->font()->bold());
}

TEST_F(SeriesTest, TextsTakePositionOffsetAndText) {
    auto texts = region->addTextSeries(245, 0, nullptr);
    ChartText t = texts->add();
    auto offset = region->newDimension(0, 0.4);
    t.position(region->newPoint(3, 101.5, CoordsPeriodValue, CoordsLogical));
    t.offset(offset);
    t.text("Started here");
    EXPECT_EQ(t.text(), "Started here");
    EXPECT_EQ(t.position().y(), 101.5);
    EXPECT_EQ(t.offset(), offset); // shared, not copied
}

// Removing a series or clearing the chart detaches the series but leaves its data alive for
// whoever still holds an object. Writes and reads go on working on that data.
TEST_F(SeriesTest, ObjectsOfARemovedSeriesOrClearedChartStayUsableAndDrawNothing) {
    auto bars = region->addBarSeries(200, 0, nullptr);
    auto points = region->addDataPointSeries(LayerDefault, 0, nullptr);
    ChartBar bar = bars->add(T0);
    DataPoint point = points->add(T0);
    region->removeBarSeries(bars);
    EXPECT_FALSE(bars->attached());
    bar.tick(3.0);
    EXPECT_EQ(bar.closeValue(), 3.0);
    chart->clearChart();
    EXPECT_FALSE(points->attached());
    point.value(2.0);
    EXPECT_EQ(point.value(), 2.0);
    // A bar for a new time of the cleared chart goes to its old periods, not the new chart's.
    bars->add(T0 + Minute).tick(4.0);
    EXPECT_EQ(chart->periods()->count(), 0);
    // The fixture still holds the region after the clear, and adding to it must not fail.
    region->addLine(1).hidden(true);
    EXPECT_TRUE(ChartBar().valid() == false);
    // A default-made bar belongs to no series, so it reads 0.0 rather than failing; valid() tells
    // it from a bar whose high is really 0.
    EXPECT_EQ(ChartBar().highValue(), 0.0);
}

} // namespace
