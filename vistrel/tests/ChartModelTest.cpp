// The chart model: regions by name, points, default styles, clearing, scrolling, the chart-wide settings
// and their defaults, suspended drawing, the automatic scale and the geometry a widget paints by.
#include "vistrel/ChartModel.h"
#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "testing/ErrorAssertions.h"
#include "velmora/TimePeriodUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vistrel;

namespace {

// Times are doubles counted in days, so a minute is 1/1440 of one, and std::floor of a time gives
// its midnight, which the session test below relies on.
constexpr double Minute = 1.0 / 1440.0;
const double T0 = platform::makeDate(2026, 3, 2, 9, 30);

TEST(ChartModel, RegionByNameIgnoresCaseAndFindsNothingAfterRemoval) {
    ChartModel chart;
    auto price = chart.addChartRegion(100, 25, nullptr, "Price");
    auto volume = chart.addChartRegion(20, 0, nullptr, "Volume");
    // A whole name must match, apart from case: "Volumes" does not find "Volume", and an empty
    // name finds nothing rather than the first region.
    struct Case {
        const char* name;
        std::shared_ptr<ChartRegion> expected;
    } cases[] = {{"Price", price}, {"PRICE", price}, {"volume", volume}, {"Volumes", nullptr}, {"", nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(chart.regionByName(c.name), c.expected) << c.name;
    // Removal has to take the name out of the lookup as well as the region out of the list, so
    // both are checked.
    chart.removeChartRegion(price);
    EXPECT_EQ(chart.regionByName("price"), nullptr);
    EXPECT_EQ(chart.regions().size(), 1U);
    chart.removeChartRegion(price); // no longer there: nothing
    EXPECT_EQ(chart.regionByName("Volume"), volume);
}

TEST(ChartModel, RegionHeightsOutsideZeroToHundredFailAndAddNothing) {
    ChartModel chart;
    // Either percentage alone out of range is enough to fail. The NaN needs a case of its own
    // because it compares false with both bounds, so a test of the form "below 0 or above 100"
    // would let it through.
    const double cases[][2] = {{-1, 0}, {101, 0}, {20, -0.5}, {20, 100.5}, {std::nan(""), 0}};
    for (const auto& c : cases)
        testsupport::expectError([&] { chart.addChartRegion(c[0], c[1], nullptr, "R"); },
                                 platform::errors::InvalidArgument, "Vistrel.ChartController::addChartRegion");
    // The arguments are checked before anything is stored, so a failed call leaves neither a
    // region in the list nor its name in the lookup.
    EXPECT_TRUE(chart.regions().empty());
    EXPECT_EQ(chart.regionByName("R"), nullptr);
    // Both ends of the range are allowed, and the name "R" of the failed calls is still free to
    // use.
    EXPECT_NE(chart.addChartRegion(0, 0, nullptr, "R"), nullptr);
    EXPECT_NE(chart.addChartRegion(100, 100, nullptr, "S"), nullptr);
}

TEST(ChartModel, NewPointTakesCodesZeroOneAndThree) {
    ChartModel chart;
    auto region = chart.addChartRegion(100, 0, nullptr, "Price");
    // The two axes differ: x takes 0, 1 and 3, while y takes only 0 and 1. So 3 passes as an x
    // code in {3, 0} and fails as a y code in {0, 3}.
    struct Case {
        int32_t xCode;
        int32_t yCode;
        bool ok;
    } cases[] = {{0, 0, true}, {1, 0, true},  {0, 1, true},  {1, 1, true},  {3, 1, true},
                 {3, 0, true}, {2, 0, false}, {0, 3, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xCode) + "," + std::to_string(c.yCode));
        if (c.ok) {
            const ChartPoint p = region->newPoint(4.0, 1.5, c.xCode, c.yCode);
            // The coordinates come back exactly as given, whatever their codes: newPoint stores
            // them and converts nothing.
            EXPECT_EQ(p.x(), 4.0);
            EXPECT_EQ(p.y(), 1.5);
            EXPECT_EQ(p.xCode(), c.xCode);
            EXPECT_EQ(p.yCode(), c.yCode);
        } else {
            testsupport::expectError([&] { region->newPoint(4.0, 1.5, c.xCode, c.yCode); },
                                     platform::errors::InvalidArgument, "Vistrel.ChartRegion::newPoint");
        }
    }
}

TEST(ChartModel, EachDefaultStyleIsANewObject) {
    ChartModel chart;
    // Both results live until the comparison ends, so different addresses prove two objects and
    // not one address used twice.
    EXPECT_NE(chart.defaultRegionStyle(), chart.defaultRegionStyle());
    EXPECT_NE(chart.defaultDataPointStyle(), chart.defaultDataPointStyle());
    EXPECT_NE(chart.defaultLineStyle(), chart.defaultLineStyle());
    EXPECT_NE(chart.defaultBarStyle(), chart.defaultBarStyle());
    EXPECT_NE(chart.defaultTextStyle(), chart.defaultTextStyle());
    // Changing one changes neither the chart's defaults nor the next one.
    auto style = chart.defaultRegionStyle();
    style->gridlineSpacingY(0.8);
    // The getter hands out a copy: the 0.8 set on it above has not reached the chart, whose
    // default is still 1.8.
    EXPECT_EQ(chart.defaultRegionStyle()->gridlineSpacingY(), 1.8);
    // The setter copies too. It takes the 0.8 the style holds now, and the 3.0 set on the same
    // object afterwards stays outside the chart.
    chart.defaultRegionStyle(style);
    style->gridlineSpacingY(3.0);
    EXPECT_EQ(chart.defaultRegionStyle()->gridlineSpacingY(), 0.8);
    // A region added with a null style takes the chart's default as it stands at that moment.
    EXPECT_EQ(chart.addChartRegion(50, 0, nullptr, "R")->gridlineSpacingY(), 0.8);
}

TEST(ChartModel, ClearChartEmptiesEverythingThenRaisesChartCleared) {
    ChartModel chart;
    auto region = chart.addChartRegion(100, 0, nullptr, "Price");
    // Adding a bar at a time also adds that time's period to the chart, which gives the old
    // collection its count of 1.
    region->addBarSeries(200, 0, nullptr)->add(T0).tick(1.0);
    auto oldPeriods = chart.periods();
    std::vector<std::string> seen;
    // The handler reads the chart while the event is being raised, so zero counts show that the
    // clearing was already done. The single entry in the list shows that the event came once.
    auto connection = chart.ChartCleared.connect([&] {
        seen.push_back("regions " + std::to_string(chart.regions().size()) + " periods " +
                       std::to_string(chart.periods()->count()));
    });
    chart.clearChart();
    EXPECT_EQ(seen, std::vector<std::string>{"regions 0 periods 0"});
    EXPECT_EQ(chart.regionByName("Price"), nullptr);
    // Clearing gives the chart a new collection instead of emptying the old one, so whoever still
    // holds the old one keeps its contents.
    EXPECT_NE(chart.periods(), oldPeriods);
    EXPECT_EQ(oldPeriods->count(), 1); // still usable, no longer the chart's
    // The new collection numbers its periods from 1 again, whatever the old one had reached.
    EXPECT_EQ(chart.periods()->add(T0 + Minute).periodNumber(), 1);
}

TEST(ChartModel, SettingTheLastVisiblePeriodScrolls) {
    ChartModel chart;
    chart.viewSize(800, 600);
    // With no axis width the plot takes all 800 pixels, which keeps the period arithmetic in round
    // numbers.
    chart.YAxisWidthCm(0.0F);
    chart.twipsPerBar(150); // 10 pixels at 15 twips a pixel: 80 periods
    EXPECT_EQ(chart.visiblePeriodCount(), 80);
    // The chart has no periods yet: the last visible period is a scroll position and is not held
    // to the periods that exist. The first visible one follows as 400 - 80 + 1 = 321.
    chart.lastVisiblePeriod(400);
    EXPECT_EQ(chart.lastVisiblePeriod(), 400);
    EXPECT_EQ(chart.firstVisiblePeriod(), 321);
    // periodX gives the middle of a period's column. Period 400 has the pixels from 790 to 800, so
    // 795, and period 321 those from 0 to 10, so 5.
    EXPECT_DOUBLE_EQ(chart.periodX(400), 795.0);
    EXPECT_DOUBLE_EQ(chart.periodX(321), 5.0);
    // periodAtX is the way back and takes any x within the column, not only its middle.
    EXPECT_EQ(chart.periodAtX(799.0), 400);
    EXPECT_EQ(chart.periodAtX(0.5), 321);
    chart.twipsPerBar(300); // zooming keeps the last period
    // At 300 twips a period is 20 pixels wide, so 40 fit and the first is 400 - 40 + 1 = 361.
    EXPECT_EQ(chart.firstVisiblePeriod(), 361);
    // A width of zero would leave no finite number of periods in view, so it is refused and the
    // width before it stays.
    testsupport::expectError([&] { chart.twipsPerBar(0); }, platform::errors::InvalidArgument);
    EXPECT_EQ(chart.twipsPerBar(), 300);
}

TEST(ChartModel, AutoscrollFollowsTheNewestPeriodOnlyWhileItIsInView) {
    ChartModel chart;
    chart.viewSize(200, 100);
    // The default of 150 twips is 10 pixels a period, so 200 pixels hold 20.
    chart.YAxisWidthCm(0.0F); // 20 periods
    chart.setBarPeriod(1, velmora::TimePeriodMinutes);
    auto periods = chart.periods();
    for (int i = 0; i < 30; ++i)
        periods->add(T0 + i * Minute);
    EXPECT_EQ(chart.lastVisiblePeriod(), 30);
    chart.lastVisiblePeriod(10); // scrolled back: the newest is out of view
    periods->add(T0 + 30 * Minute);
    EXPECT_EQ(chart.lastVisiblePeriod(), 10);
    // The newest period, 31, is in view again, so the next one added moves the view on to 32.
    chart.lastVisiblePeriod(31);
    periods->add(T0 + 31 * Minute);
    EXPECT_EQ(chart.lastVisiblePeriod(), 32);
    // Turned off, the view stays at 32 although the newest period was in view when the next one
    // came.
    chart.Autoscroll(false);
    periods->add(T0 + 32 * Minute);
    EXPECT_EQ(chart.lastVisiblePeriod(), 32);
    chart.Autoscroll(true);
    // Period 33 was added while autoscroll was off. It has to be brought into view first, or the
    // next period would not be followed.
    chart.lastVisiblePeriod(33);
    chart.rightMarginPeriods(1);
    periods->add(T0 + 33 * Minute);
    // The newest period is 34 and the margin keeps one empty period to its right, so the view ends
    // at 35.
    EXPECT_EQ(chart.lastVisiblePeriod(), 35);
}

TEST(ChartModel, ChartWideSettingsStartAtTheirDefaults) {
    ChartModel chart;
    EXPECT_TRUE(chart.AllowHorizontalMouseScrolling());
    EXPECT_TRUE(chart.AllowVerticalMouseScrolling());
    EXPECT_TRUE(chart.Autoscroll());
    EXPECT_EQ(chart.chartBackColor(), 0xFFFFFF);
    EXPECT_TRUE(chart.RegionDefaultAutoscale());
    EXPECT_EQ(chart.RegionDefaultBackColor(), 0xFFFFFF);
    EXPECT_EQ(chart.RegionDefaultGridColor(), 0xC0C0C0);
    EXPECT_EQ(chart.RegionDefaultGridlineSpacingY(), 1.8);
    EXPECT_EQ(chart.RegionDefaultGridTextColor(), 0);
    EXPECT_TRUE(chart.RegionDefaultHasGrid());
    EXPECT_FALSE(chart.RegionDefaultHasGridText());
    EXPECT_EQ(chart.RegionDefaultPointerStyle(), 1);
    EXPECT_EQ(chart.PointerCrosshairsColor(), 0x0C1DFE);
    EXPECT_EQ(chart.PointerDiscColor(), 0x89FFFF);
    EXPECT_TRUE(chart.showHorizontalScrollBar());
    EXPECT_TRUE(chart.showToolbar());
    EXPECT_EQ(chart.twipsPerBar(), 150);
    // The width is a float and 1.3 has no exact binary value, so the comparison allows for
    // rounding.
    EXPECT_FLOAT_EQ(chart.YAxisWidthCm(), 1.3F);
    // The region defaults are those of the default region style.
    chart.RegionDefaultHasGridText(true);
    chart.RegionDefaultGridColor(0x808080);
    // The style is fetched after the setters ran: it is a copy, and one taken earlier would not
    // show the new values.
    auto style = chart.defaultRegionStyle();
    EXPECT_TRUE(style->hasGridText());
    EXPECT_EQ(style->gridColor(), 0x808080);
}

TEST(ChartModel, SuspendDrawingNests) {
    // The calls work as a counter that true raises and false lowers, with zero as its floor. For
    // {true, false, false, true} it goes 1, 0, 0, 1 and drawing is suspended. Without the floor it
    // would end at 0 and drawing would go on.
    struct Case {
        std::vector<bool> calls;
        bool suspended;
    } cases[] = {
        {{true}, true},
        {{true, false}, false},
        {{true, true, false}, true},
        {{true, true, false, false}, false},
        {{false}, false},
        {{false, true}, true}, // the false with none open was nothing
        {{true, false, false, true}, true},
    };
    for (const Case& c : cases) {
        ChartModel chart;
        for (const bool v : c.calls)
            chart.suspendDrawing(v);
        EXPECT_EQ(chart.suspendDrawing(), c.suspended) << c.calls.size();
    }
}

TEST(ChartModel, AFixedScaleNeedsAMinimumBelowItsMaximum) {
    ChartModel chart;
    auto region = chart.addChartRegion(100, 0, nullptr, "R");
    // verticalScale is read through ModelRegion. The cast is not checked at run time, so these
    // tests depend on ChartModel making its regions of that type.
    auto& model = static_cast<ModelRegion&>(*region);
    // A valid scale goes in first, so that the checks at the end can tell a refused call from one
    // that changed the scale before failing.
    region->setVerticalScale(0, 100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Equal ends, reversed ends, a NaN and an infinity each fail: none of them gives a finite
    // range above zero to divide by when a value is turned into a pixel.
    const double bad[][2] = {{5, 5}, {10, 1}, {nan, 1}, {0, inf}};
    for (const auto& c : bad)
        testsupport::expectError([&] { region->setVerticalScale(c[0], c[1]); }, platform::errors::InvalidArgument,
                                 "Vistrel.ChartRegion::setVerticalScale");
    EXPECT_FALSE(region->autoscale());
    EXPECT_EQ(model.verticalScale(), (VerticalScale{0, 100}));
}

TEST(ChartModel, AutoscaleSpansTheVisibleFiniteValuesWithTheLeastRange) {
    ChartModel chart;
    chart.setBarPeriod(1, velmora::TimePeriodMinutes);
    auto region = chart.addChartRegion(100, 0, nullptr, "R");
    auto& model = static_cast<ModelRegion&>(*region);
    auto points = region->addDataPointSeries(LayerDefault, 0, nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN and the infinity lie between finite values and must be skipped, which leaves 10 to
    // 20.
    const double values[] = {10, 20, nan, std::numeric_limits<double>::infinity(), 15};
    for (int i = 0; i < 5; ++i)
        points->add(T0 + i * Minute).value(values[i]);
    VerticalScale s = model.verticalScale();
    EXPECT_DOUBLE_EQ(s.minimum, 10 - 0.5); // a margin of 5 % of the range each side
    EXPECT_DOUBLE_EQ(s.maximum, 20 + 0.5);
    // The least range is applied before the margin: 10 to 20 grows about its middle of 15 to -35
    // to 65, and 5 % of 100 on each side then makes the range 110.
    region->minimumHeight(100);
    s = model.verticalScale();
    EXPECT_DOUBLE_EQ(s.maximum - s.minimum, 110);
    EXPECT_DOUBLE_EQ((s.maximum + s.minimum) / 2, 15);
    // A series kept out of the automatic scale does not count.
    region->minimumHeight(0);
    auto style = chart.defaultDataPointStyle();
    style->includeInAutoscale(false);
    // The point shares the first period, so it is in view, and only its style keeps the 1000 from
    // raising the maximum.
    region->addDataPointSeries(LayerDefault, 0, style)->add(T0).value(1000);
    EXPECT_DOUBLE_EQ(model.verticalScale().maximum, 20.5);
}

// Histograms are read by their heights: a region scaled by nothing else reaches from 0 to the highest.
TEST(ChartModel, AutoscaleOfHistogramsAloneReachesFromZero) {
    // In the table a NaN marks the cases where the usual margin applies and only inequalities are
    // checked.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<double> volumes;
        bool line;      // a line of 1000 to 1100 scales the region too
        bool ownStyle;  // the last point draws as a line by its own style
        double minimum; // nan: below the lowest value by the usual margin
        double maximum;
    } const cases[] = {
        {"volumes", {800, 1500, 1200}, false, false, 0, 1500},
        {"with a zero", {0, 1500}, false, false, 0, 1500},
        {"a negative value", {-200, 1500}, false, false, nan, nan},
        {"beside a line", {800, 1500}, true, false, nan, nan},
        {"a point of its own style", {800, 1500}, false, true, nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartModel chart;
        chart.setBarPeriod(1, velmora::TimePeriodMinutes);
        auto region = std::static_pointer_cast<ModelRegion>(chart.addChartRegion(100, 0, nullptr, "Volume"));
        auto style = chart.defaultDataPointStyle();
        style->displayMode(DataPointDisplayModeHistogram);
        auto volumes = region->addDataPointSeries(LayerDefault, 0, style);
        for (size_t i = 0; i < c.volumes.size(); ++i) {
            // Only the last point gets a style of its own. The others pass null and draw by the
            // histogram style of the series.
            const bool own = c.ownStyle && i + 1 == c.volumes.size();
            volumes->add(T0 + static_cast<double>(i) * Minute, 0, own ? chart.defaultDataPointStyle() : nullptr)
                .value(c.volumes[i]);
        }
        if (c.line) {
            auto line = region->addDataPointSeries(LayerDefault, 0, nullptr);
            line->add(T0).value(1000);
            line->add(T0 + Minute).value(1100);
        }
        const VerticalScale s = region->verticalScale();
        if (std::isnan(c.minimum)) {
            // The first volume is the lowest in each case that comes here: -200 for the negative
            // value, otherwise 800, which is also below the line's 1000.
            const double low = c.line ? std::min(c.volumes.front(), 1000.0) : c.volumes.front();
            // Strictly below the lowest and above the highest value, since a margin is expected at
            // both ends. 1500 is the highest in each of these cases, as the line stops at 1100.
            EXPECT_LT(s.minimum, low);
            EXPECT_GT(s.maximum, 1500);
        } else {
            // Compared exactly: a scale from zero has no margin, so the highest bar reaches the
            // top of the region.
            EXPECT_EQ(s, (VerticalScale{c.minimum, c.maximum}));
        }
    }
}

TEST(ChartModel, AHistogramScaleFollowsATickFromZeroAndKeepsTheLeastRange) {
    ChartModel chart;
    chart.setBarPeriod(1, velmora::TimePeriodMinutes);
    auto region = std::static_pointer_cast<ModelRegion>(chart.addChartRegion(100, 0, nullptr, "Volume"));
    region->integerYScale(true);
    region->minimumHeight(10);
    auto style = chart.defaultDataPointStyle();
    style->displayMode(DataPointDisplayModeHistogram);
    auto volumes = region->addDataPointSeries(LayerDefault, 0, style);
    DataPoint last = volumes->add(T0);
    last.value(2);
    // A range about the middle of the data would go below zero. Here the whole least range of 10
    // is laid upwards from 0.
    EXPECT_EQ(region->verticalScale(), (VerticalScale{0, 10})); // the least range, above 0
    // The same point changes and none is added, so the scale must be worked out anew on a change
    // of value. The maximum is rounded up to the whole number 38, so that the bar still fits.
    last.value(37.5);
    EXPECT_EQ(region->verticalScale(), (VerticalScale{0, 38}));
}

// The widget measures the labels; the axis takes the wider of that and its width in centimetres.
TEST(ChartModel, TheValueAxisIsAsWideAsItsLabelsNeedAndNeverBelowItsWidth) {
    ChartModel chart;
    chart.viewSize(800, 600);
    // Clears what setting the size may have marked, so that the damage checks below see only the
    // effect of axisLabelRoomPx.
    chart.clearDamage();
    const int32_t least = chart.yAxisWidthPx();
    // A centimetre is about 567 twips, so 1.3 cm is 737 twips, or 49 pixels.
    EXPECT_EQ(least, 49); // 1.3 cm at 15 twips a pixel
    chart.axisLabelRoomPx(30);
    EXPECT_EQ(chart.yAxisWidthPx(), least);
    EXPECT_FALSE(chart.damaged()); // nothing moved
    chart.axisLabelRoomPx(70);
    EXPECT_EQ(chart.yAxisWidthPx(), 70);
    EXPECT_EQ(chart.plotWidthPx(), 730);
    // A wider axis narrows the plot from 751 to 730 pixels and so moves everything drawn in it; a
    // partial repaint would leave old pixels behind.
    EXPECT_TRUE(chart.fullDamage());
    chart.YAxisWidthCm(3.0F);
    // 3 cm is 1701 twips, or 113 pixels, which now exceeds the 70 the labels need.
    EXPECT_EQ(chart.yAxisWidthPx(), 113);
}

TEST(ChartModel, AShortRegionGetsAFinerGridStepThanItsWholeScale) {
    ChartModel chart;
    chart.viewSize(400, 100);
    auto region = chart.addChartRegion(100, 0, nullptr, "R");
    auto& model = static_cast<ModelRegion&>(*region);
    struct Case {
        double minimum;
        double maximum;
        double step;
    } const cases[] = {
        {0, 900, 500},    {0, 400, 200}, {0, 150, 100}, // raw 1021, 454 and 170: one line, at 0
        {95.8, 104.2, 2},                               // raw 9.5: 10 and 5 leave one line, at 100
        {0, 1000, 1000},                                // raw 1134: two lines
    };
    // 100 pixels are 1500 twips, about 2.65 cm, so a spacing of 3 cm asks for a step of 1.134
    // times the range, more than the whole scale.
    region->gridlineSpacingY(3.0);
    for (const Case& c : cases) {
        region->setVerticalScale(c.minimum, c.maximum);
        // The step goes down through the round values until at least two grid lines fall on the
        // scale. For 0 to 400 the raw 454 gives 500, with a line only at 0, so 200 is taken, with
        // lines at 0, 200 and 400.
        EXPECT_DOUBLE_EQ(chart.gridStep(model), c.step) << c.maximum;
    }
}

TEST(ChartModel, RegionsShareTheHeightByPercentageAndNoneFallsBelowItsMinimum) {
    ChartModel chart;
    chart.viewSize(400, 600);
    auto price = std::static_pointer_cast<ModelRegion>(chart.addChartRegion(100, 25, nullptr, "Price"));
    auto volume = std::static_pointer_cast<ModelRegion>(chart.addChartRegion(20, 0, nullptr, "Volume"));
    EXPECT_EQ(price->top(), 0);
    // The percentages are weights, not shares of a fixed 100: 100 and 20 make 120, so the price
    // region gets 100/120 of 600 pixels.
    EXPECT_EQ(price->height(), 500);
    EXPECT_EQ(volume->top(), 500);
    EXPECT_EQ(volume->height(), 100);
    auto macd = std::static_pointer_cast<ModelRegion>(chart.addChartRegion(20, 0, nullptr, "MACD"));
    // With weights of 100, 20 and 20, rounding each height by itself would give 429, 86 and 86,
    // which is 601. The heights must still add up to the view exactly, with no gap or overlap.
    EXPECT_EQ(price->height() + volume->height() + macd->height(), 600);
    EXPECT_EQ(macd->top(), volume->top() + volume->height());
    // A small share below its minimum is held at the minimum.
    auto tiny = std::static_pointer_cast<ModelRegion>(chart.addChartRegion(1, 30, nullptr, "Tiny"));
    // A weight of 1 in 141 would be about 4 pixels. The minimum of 30 % of the 600 holds it at
    // 180, and the other regions give up the difference.
    EXPECT_EQ(tiny->height(), 180);
    EXPECT_EQ(tiny->top() + tiny->height(), 600);
    EXPECT_EQ(chart.regionAtY(599), tiny);
    EXPECT_EQ(chart.regionAtY(0), price);
}

TEST(ChartModel, GridValuesAreRoundStepsNearTheSpacing) {
    ChartModel chart;
    chart.viewSize(400, 567); // 567 pixels: 15 cm at 15 twips a pixel
    auto region = chart.addChartRegion(100, 0, nullptr, "R");
    auto& model = static_cast<ModelRegion&>(*region);
    // The raw step is the range times the spacing divided by the 15 cm of height; it then goes to
    // the nearest of 1, 2 or 5 times a power of ten. A range of 100 at 2 cm gives 13.3, which is
    // nearer to 10 than to 20.
    struct Case {
        double minimum;
        double maximum;
        double spacingCm;
        bool integer;
        double priceStep;
        double step;
    } cases[] = {
        {0, 100, 1.5, false, 0, 10}, // raw 10
        {0, 100, 2.0, false, 0, 10}, // raw 13.3
        {0, 100, 3.0, false, 0, 20}, // raw 20
        {0, 100, 5.0, false, 0, 50}, // raw 33.3: 50 is nearer than 20 on a log scale
        {0, 1, 1.5, false, 0, 0.1},  //
        {0, 3, 0.8, true, 0, 1},     // raw 0.16, whole numbers
        {1140, 1150, 1.5, false, 0.25, 1}, {1140, 1141, 1.5, false, 0.25, 0.25}, // raw 0.1: at least the price step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        region->setVerticalScale(c.minimum, c.maximum);
        region->gridlineSpacingY(c.spacingCm);
        region->integerYScale(c.integer);
        region->priceStep(c.priceStep);
        // The tolerance is there because a step such as 0.1 has no exact binary value.
        EXPECT_NEAR(chart.gridStep(model), c.step, 1e-12);
    }
    region->setVerticalScale(0, 100);
    region->gridlineSpacingY(1.5);
    // The last case left a price step of 0.25 on the region; it is taken off before the grid
    // values are read.
    region->priceStep(0);
    std::vector<double> values;
    chart.gridValues(model, values);
    // The values at both ends of the scale belong to the grid.
    EXPECT_EQ(values, (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    // Positions are fractions of a pixel: the middle of 567 is 283.5, and rounding is left to the
    // caller. This lets valueAtY return exactly the value that valueY was given.
    EXPECT_DOUBLE_EQ(chart.valueY(model, 50), 283.5);
    EXPECT_DOUBLE_EQ(chart.valueAtY(model, 283.5), 50);
    // A relative y is a percentage counted up from the bottom of the region, so 25 lies at 75 % of
    // 567 from the top.
    EXPECT_DOUBLE_EQ(chart.pointY(model, ChartPoint(0, 25, CoordsRelative, CoordsRelative)), 425.25);
}

TEST(ChartModel, TheCurrentSessionIsTheOneHoldingTheNewestPeriod) {
    // Start and end are fractions of a day. The session taken is the latest one that has started
    // by the newest period: at 8:00, before the 9:30 start, it is still the day before's. An end
    // at or before the start falls on the next day, so 17:00 to 16:00 spans midnight and 0 to 0 is
    // one whole day.
    struct Case {
        double start;
        double end;
        double newest;
        double sessionStart;
        double sessionEnd;
    } cases[] = {
        {9.5 / 24, 16.0 / 24, T0 + 0.1, std::floor(T0) + 9.5 / 24, std::floor(T0) + 16.0 / 24},
        {9.5 / 24, 16.0 / 24, std::floor(T0) + 8.0 / 24, std::floor(T0) - 1 + 9.5 / 24, std::floor(T0) - 1 + 16.0 / 24},
        {17.0 / 24, 16.0 / 24, std::floor(T0) + 18.0 / 24, std::floor(T0) + 17.0 / 24, std::floor(T0) + 1 + 16.0 / 24},
        {0, 0, T0, std::floor(T0), std::floor(T0) + 1},
    };
    for (const Case& c : cases) {
        ChartModel chart;
        chart.setSessionTimes(c.start, c.end);
        chart.periods()->add(c.newest);
        // Sums of day fractions are not exact; 1e-9 of a day is under a tenth of a millisecond.
        EXPECT_NEAR(chart.currentSessionStartTime(), c.sessionStart, 1e-9);
        EXPECT_NEAR(chart.currentSessionEndTime(), c.sessionEnd, 1e-9);
    }
}

} // namespace
