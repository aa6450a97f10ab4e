// What the model asks the widget to repaint: a tick that keeps the scale damages only its bar's column and
// the value axis; one that moves the scale, the region; with drawing suspended, everything once it resumes.
#include "platform/Date.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ChartModel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vistrel;

namespace {

constexpr double Minute = 1.0 / 1440.0;
const double T0 = platform::makeDate(2026, 3, 2, 9, 30);

class DamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        chart.viewSize(1000, 400);
        chart.YAxisWidthCm(2.0F); // 76 pixels: plot 924, 92 periods of 10 pixels
        chart.setBarPeriod(1, velmora::TimePeriodMinutes);
        price = std::static_pointer_cast<ModelRegion>(chart.addChartRegion(100, 0, nullptr, "Price"));
        volume = std::static_pointer_cast<ModelRegion>(chart.addChartRegion(25, 0, nullptr, "Volume"));
        bars = price->addBarSeries(200, 0, nullptr);
        chart.suspendDrawing(true);
        for (int i = 0; i < 50; ++i) {
            ChartBar bar = bars->add(T0 + i * Minute);
            bar.tick(100.0 + i % 7);
            bar.tick(95.0 + i % 5);
            last = bar;
        }
        chart.suspendDrawing(false);
        paint();
    }
    // What a widget does on a frame: read the rectangles and the scales, then clear the damage.
    std::vector<PixelRect> paint() {
        std::vector<PixelRect> rects;
        chart.damagedRects(rects);
        for (const auto& region : chart.regions())
            (void)region->verticalScale();
        chart.clearDamage();
        return rects;
    }
    ChartModel chart;
    std::shared_ptr<ModelRegion> price;
    std::shared_ptr<ModelRegion> volume;
    std::shared_ptr<BarSeries> bars;
    ChartBar last;
};

TEST_F(DamageTest, ATickThatKeepsTheScaleRepaintsOnlyItsColumnAndTheAxisLabel) {
    EXPECT_FALSE(chart.damaged());
    const VerticalScale before = price->verticalScale();
    last.tick(99.0);
    EXPECT_TRUE(chart.damaged());
    EXPECT_FALSE(chart.fullDamage());
    EXPECT_EQ(price->verticalScale(), before);
    const int32_t plot = chart.plotWidthPx();
    EXPECT_EQ(plot, 924);
    // Period 50 is the last one shown, at the plot's right edge.
    const std::vector<PixelRect> expected{{914, price->top(), 10, price->height()},
                                          {924, price->top(), 76, price->height()}};
    std::vector<PixelRect> rects;
    chart.damagedRects(rects);
    EXPECT_EQ(rects, expected);
    EXPECT_FALSE(volume->damage().any());
}

TEST_F(DamageTest, ATickBeyondTheVisibleExtentRepaintsTheRegion) {
    last.tick(150.0);
    EXPECT_TRUE(price->damage().whole);
    std::vector<PixelRect> rects;
    chart.damagedRects(rects);
    EXPECT_EQ(rects, (std::vector<PixelRect>{{0, price->top(), 1000, price->height()}}));
    EXPECT_GT(price->verticalScale().maximum, 150.0);
}

TEST_F(DamageTest, APointThatLeavesTheExtremeInwardRepaintsTheRegionOnlyWhenTheScaleMoves) {
    auto points = volume->addDataPointSeries(LayerDefault, 0, nullptr);
    auto style = chart.defaultDataPointStyle();
    std::vector<DataPoint> made;
    for (int i = 0; i < 50; ++i) {
        made.push_back(points->add(T0 + i * Minute));
        made.back().value(10.0 + i);
    }
    paint();
    made[10].value(30.0); // inside the extent: one column (and its neighbours on a line)
    EXPECT_FALSE(volume->damage().whole);
    EXPECT_EQ(volume->damage().firstPeriod, 10);
    EXPECT_EQ(volume->damage().lastPeriod, 12);
    paint();
    made[49].value(20.0); // was the highest: the scale shrinks
    EXPECT_TRUE(volume->damage().whole);
}

TEST_F(DamageTest, ChangesWhileSuspendedRepaintEverythingOnceDrawingResumes) {
    int raised = 0;
    auto connection = chart.Damaged.connect([&] { ++raised; });
    chart.suspendDrawing(true);
    chart.suspendDrawing(true);
    for (int i = 0; i < 5; ++i)
        last.tick(99.0 - i);
    chart.suspendDrawing(false);
    EXPECT_EQ(raised, 0);
    chart.suspendDrawing(false);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(chart.fullDamage());
    paint();
    last.tick(99.5);
    last.tick(99.6);
    EXPECT_EQ(raised, 2); // once per frame's worth of damage
}

TEST_F(DamageTest, ChangesOutOfViewAndOfRemovedSeriesDamageNothing) {
    chart.lastVisiblePeriod(20);
    paint();
    last.tick(99.0); // period 50, out of view
    EXPECT_FALSE(chart.damaged());
    chart.lastVisiblePeriod(50);
    paint();
    price->removeBarSeries(bars);
    paint();
    last.tick(200.0);
    EXPECT_FALSE(chart.damaged());
}

TEST_F(DamageTest, APeriodBackgroundDamagesItsColumn) {
    price->setPeriodBackgroundColor(45, 0x00FFFF);
    EXPECT_EQ(price->damage().firstPeriod, 45);
    EXPECT_EQ(price->damage().lastPeriod, 45);
    EXPECT_EQ(price->periodBackgroundColor(45), 0x00FFFF);
    EXPECT_EQ(price->periodBackgroundColor(44), NoColor);
}

} // namespace
