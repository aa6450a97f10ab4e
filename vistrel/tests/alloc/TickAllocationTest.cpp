// The live path of a chart allocates nothing once warm: a tick into the current bar, a new value of the
// current data point, the bar looked up again by its time, and the widget's reading of the damage.
#include "platform/Date.h"
#include "testing/AllocationCounter.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ChartModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr double Minute = 1.0 / 1440.0;
const double T0 = platform::makeDate(2026, 3, 2, 9, 30);

TEST(ChartTickAllocation, ATickAndItsRepaintAllocateNothingOnceWarm) {
    vistrel::ChartModel chart;
    chart.setBarPeriod(1, velmora::TimePeriodMinutes);
    auto price = chart.addChartRegion(100, 25, nullptr, "Price");
    auto volume = chart.addChartRegion(20, 0, nullptr, "Volume");
    auto bars = price->addBarSeries(200, 0, nullptr);
    auto volumes = volume->addDataPointSeries(vistrel::LayerDefault, 0, nullptr);
    int frames = 0;
    auto connection = chart.Damaged.connect([&] { ++frames; });
    vistrel::ChartBar bar;
    vistrel::DataPoint point;
    for (int i = 0; i < 200; ++i) {
        bar = bars->add(T0 + i * Minute);
        bar.tick(100.0 + i % 9);
        point = volumes->add(T0 + i * Minute);
        point.value(500.0 + i);
    }
    std::vector<vistrel::PixelRect> rects;
    rects.reserve(16);
    auto paint = [&] {
        chart.damagedRects(rects);
        for (const auto& region : chart.regions())
            (void)region->verticalScale();
        chart.clearDamage();
    };
    paint();
    const int64_t before = testsupport::allocationCount();
    for (int k = 0; k < 1000; ++k) {
        vistrel::ChartBar again = bars->add(T0 + 199 * Minute + 0.5 * Minute);
        again.tick(104.0 + (k % 4) * 0.25);
        point.value(700.0 + k);
        paint();
    }
    EXPECT_EQ(testsupport::allocationCount() - before, 0);
    EXPECT_GE(frames, 1000);
}

} // namespace
