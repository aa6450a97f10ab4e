// A tick drawn on a chart allocates nothing within a bar once warm: through the input study, one-minute
// bars and an average on their closes, into the value handlers of the bars, the volumes and the average.
// This executable links the allocation counter, which replaces the global allocation functions, so it is
// kept apart from the other tests.
#include "charting/ChartManager.h"
#include "charting/ChartValueHandler.h"
#include "charting/StudyConfiguration.h"
#include "parameters/Parameters.h"
#include "platform/Date.h"
#include "platform/ManualLoop.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyManager.h"
#include "testing/AllocationCounter.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ChartModel.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<plotkit::StudyConfiguration> configuration(const std::string& name,
                                                           std::vector<std::pair<std::string, std::string>> params,
                                                           const std::shared_ptr<indicore::Study>& underlying,
                                                           std::vector<std::string> inputs,
                                                           std::vector<std::string> values) {
    auto c = std::make_shared<plotkit::StudyConfiguration>();
    c->name(name);
    auto p = indicore::getStudyDefaultParameters(name);
    for (const auto& [key, value] : params)
        p->setParameterValue(key, value);
    c->parameters(p);
    c->underlyingStudy(underlying);
    c->inputValueNames(inputs);
    c->chartRegionName("Price");
    for (const auto& v : values)
        c->StudyValueConfigurations()->add(v)->includeInChart(true);
    return c;
}

TEST(ChartTickAllocation, ATickIntoTheCurrentBarAllocatesNothingOnceWarm) {
    platform::ManualLoop loop;
    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto studies = indicore::createStudyManager();
    studies->setSessionTimes(platform::TimeSerial(9, 0, 0), platform::TimeSerial(17, 0, 0));
    auto source = studies->addSource("Src");
    const int32_t price = studies->addInput(source, "Price", "", indicore::InputTypeReal, true, 0.25);
    const int32_t volume = studies->addInput(source, "Total volume", "", indicore::InputTypeInteger, false, 1);
    auto chart = std::make_shared<vistrel::ChartModel>();
    chart->setBarPeriod(1, velmora::TimePeriodMinutes);
    chart->addChartRegion(60, 0, nullptr, "Price");
    auto manager = plotkit::createChartManager(studies, chart);
    auto bars = configuration("Constant time bars", {{"Bar length", "1"}, {"Time units", "Minutes"}}, source,
                              {"Price", "Total volume"}, {"Bar", "Volume"});
    auto barStudy = manager->addStudy(bars);
    manager->startStudy(barStudy);
    auto sma = configuration("SMA", {{"Periods", "3"}}, barStudy, {"Close"}, {"MA"});
    manager->startStudy(manager->addStudy(sma));

    const platform::Date t0 = platform::makeDate(2026, 3, 2, 9, 0);
    int32_t total = 0;
    auto tick = [&](int second) {
        const platform::Date t = t0 + second / 86400.0;
        manager->notifyInput(price, 100.0 + (second % 7) * 0.25, t);
        total += 3;
        manager->notifyInput(volume, total, t);
    };
    for (int s = 0; s < 10 * 60; s += 5)
        tick(s); // ten bars: every cache and series has grown past its first sizes
    tick(10 * 60);

    const int64_t before = testsupport::allocationCount();
    for (int s = 10 * 60 + 1; s < 11 * 60; ++s)
        tick(s);
    EXPECT_EQ(testsupport::allocationCount() - before, 0);
    EXPECT_EQ(barStudy->numberOfCachedValues("Bar"), 11);
    // Drawn all the same: the current chart bar closes at the last price.
    auto drawn = std::dynamic_pointer_cast<plotkit::ChartValueHandler>(bars->StudyValueHandlers()->item(1));
    ASSERT_EQ(drawn->barSeries()->count(), 11);
    EXPECT_EQ(drawn->barSeries()->item(chart->chartPeriods()->lastNumber()).closeValue(),
              100.0 + ((11 * 60 - 1) % 7) * 0.25);
    manager->finish();
}

} // namespace
