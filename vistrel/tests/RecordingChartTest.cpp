// The recording chart: calls are logged in order and reach the real model; regions come back wrapped, the
// same one each time; a clear of the inner chart is raised by the wrapper too.
#include "testing/fakes/RecordingChart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vistrel;

namespace {

// Client calls go through the recording chart, and the tests check both ends: the shared log,
// which takes a line per call in call order, and the real ChartModel behind inner(). Calls on the
// regions and periods it hands out land in that same log under their own prefix. Events travel the
// opposite way, from the inner chart out through the wrapper's own signals.
TEST(RecordingChart, LogsCallsAndPassesThemOn) {
    testsupport::RecordingChartController chart;
    chart.suspendDrawing(true);
    auto style = chart.defaultRegionStyle();
    auto region = chart.addChartRegion(20, 0, style, "Study");
    region->setTitle("MA(10)", 0xFF0000, nullptr);
    auto lines = region->addLineSeries(6, 0, nullptr);
    region->newPoint(0, 50, 1, 0);
    chart.periods()->add(45000.5);
    chart.notifyPeriodAdded(1);
    // The region was added as "Study", so the look-up ignores case, while the log keeps the
    // spelling the caller used.
    EXPECT_EQ(chart.regionByName("study"), region);
    chart.removeChartRegion(region);
    chart.suspendDrawing(false);
    // Colors are logged in decimal, so 0xFF0000 reads 16711680, and a null style or font reads
    // "none".
    const std::vector<std::string> expected{"suspendDrawing True",
                                            "defaultRegionStyle",
                                            "addChartRegion 20 0 style Study",
                                            "Study.setTitle MA(10) 16711680 none",
                                            "Study.addLineSeries 6 0 none",
                                            "Study.newPoint 0 50 1 0",
                                            "periods.add 45000.5",
                                            "notifyPeriodAdded 1",
                                            "regionByName study",
                                            "removeChartRegion Study",
                                            "suspendDrawing False"};
    EXPECT_EQ(*chart.log(), expected);
    auto model = std::static_pointer_cast<ChartModel>(chart.inner());
    // The wrapper was given its own wrapped region to remove, so an empty list shows that it found
    // the model's region behind it.
    EXPECT_TRUE(model->regions().empty());
    EXPECT_EQ(model->periods()->count(), 1);
    EXPECT_FALSE(model->suspendDrawing());
}

TEST(RecordingChart, RaisesChartClearedWhenTheInnerChartIsCleared) {
    testsupport::RecordingChartController chart;
    chart.addChartRegion(100, 25, nullptr, "Price");
    int cleared = 0;
    auto connection = chart.ChartCleared.connect([&] { ++cleared; });
    chart.inner()->clearChart(); // by the host, past the wrapper
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(chart.regionByName("Price"), nullptr);
}

} // namespace
