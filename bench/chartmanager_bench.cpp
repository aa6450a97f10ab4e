// Study values onto a chart. Per value from a value handler into the chart model: data points with 0 and 3
// conditional actions, and bars; beside a hand loop that keeps an OHLC array and a running sum. A tick
// through the input study, one-minute bars, an average of 3 closes and two value handlers (aim: under 2 us,
// no allocation within a bar). And 50,000 cached bars replayed into a new configuration with drawing
// suspended, as a study added late draws its past (wall time per replay).
#include "charting/ChartManager.h"
#include "charting/StudyConfiguration.h"
#include "charting/StudyValueHandlers.h"
#include "parameters/Parameters.h"
#include "platform/Date.h"
#include "platform/ManualLoop.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bar.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyManager.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ChartModel.h"

#include "bench/AllocationReport.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Sends one repeating price series to a chart along paths of growing length and times each, with a
// plain loop as the yardstick. The handler runs build study value events themselves and notify a
// handler bound to a chart region; the pipeline runs send raw inputs to a study manager and let
// the studies reach the chart through a chart manager. Bar numbers and times are computed from a
// running index, so they do not depend on the wall clock. Each rig owns a manual loop, which the
// replay run has to advance by hand until its chart draws again.
constexpr double Second = 1.0 / 86400.0;
const double Start = platform::makeDate(2026, 3, 2, 9, 0);
constexpr int ValuesPerBar = 60;

// Climbs by a quarter from 1145.0 and starts over after 37 values: index 36 gives 1154.0 and index
// 37 gives 1145.0 again, so a long run stays within one price range.
double priceAt(int64_t i) {
    return 1145.0 + static_cast<double>(i % 37) * 0.25;
}

// A chart, a chart manager and one handler of one value kind, fed directly as its study would.
struct HandlerRig {
    // Declared first, so the loop is there before the chart, the managers and the handler, and is
    // destroyed after them.
    platform::ManualLoop loop;
    std::shared_ptr<vistrel::ChartModel> chart = std::make_shared<vistrel::ChartModel>();
    std::shared_ptr<indicore::StudyManager> studies = indicore::createStudyManager();
    std::shared_ptr<plotkit::ChartManager> manager = plotkit::createChartManager(studies, chart);
    std::shared_ptr<indicore::StudyDefinition> definition = indicore::createStudyDefinition();
    std::shared_ptr<plotkit::StudyConfiguration> config = std::make_shared<plotkit::StudyConfiguration>();
    std::shared_ptr<plotkit::StudyValueHandler> handler;

    explicit HandlerRig(indicore::StudyValueModes mode) {
        chart->setBarPeriod(1, velmora::TimePeriodMinutes);
        auto region = chart->addChartRegion(100, 0, nullptr, "Price");
        auto def = definition->StudyValueDefinitions()->add("V");
        def->valueMode(mode);
        handler =
            config->StudyValueHandlers()->add(manager, region, config->StudyValueConfigurations()->add("V"), def, true);
    }
};

void HandlerDataPoints(benchmark::State& state) {
    HandlerRig rig(indicore::ValueModeNone);
    for (int64_t i = 0; i < state.range(0); ++i) {
        plotkit::ConditionalAction action;
        // Each price is above 1100, so the first condition has the same answer throughout. The
        // bound 1150 lies inside the series, so the second one varies. The series falls only where
        // it wraps from 1154.0 to 1145.0, so a fall comes once in 37 values for the third.
        action.Operator = i == 0 ? plotkit::OpGreaterThan : i == 1 ? plotkit::OpBetween : plotkit::OpLessThanPrevious;
        action.value1 = 1100.0;
        action.value2 = 1150.0;
        action.action = i == 2 ? plotkit::SRActSetPeriodBackgroundColor : plotkit::SRActSetValueColor;
        action.actionValue = 0x00FF00;
        rig.handler->addConditionalAction(action);
    }
    indicore::StudyValueEvent ev;
    ev.valueName = "V";
    int64_t k = 0;
    // Read after the rig and its actions are built, so their allocations stay out of the figure;
    // whatever the chart allocates as it grows during the loop is counted.
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        // Bar numbers start at 1 but the index at 0: index 125 gives bar 2 here, hence bar number
        // 3, a bar start 120 seconds after Start and a timestamp of 125 seconds.
        const auto bar = static_cast<int32_t>(k / ValuesPerBar);
        ev.barNumber = bar + 1;
        ev.barStartTime = Start + bar * 60 * Second;
        ev.timestamp = Start + static_cast<double>(k) * Second;
        ev.value = priceAt(k++);
        rig.handler->notify(ev);
    }
    benchsupport::countAllocations(state, before, "allocs/value");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HandlerDataPoints)->Arg(0)->Arg(3);

// Each price first goes to a bars object, and the bar that results becomes the value of a second
// event for the handler. The time per value therefore includes building the bar as well as
// charting it.
void HandlerBars(benchmark::State& state) {
    HandlerRig rig(indicore::ValueModeBar);
    auto bars = indicore::CreateBars(0, velmora::TimePeriodMinutes, nullptr);
    indicore::StudyValueEvent in;
    indicore::StudyValueEvent ev;
    ev.valueName = "V";
    int64_t k = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        const auto bar = static_cast<int32_t>(k / ValuesPerBar);
        in.barNumber = ev.barNumber = bar + 1;
        in.barStartTime = ev.barStartTime = Start + bar * 60 * Second;
        in.value = priceAt(k++);
        bars->notify(in);
        ev.value = bars->Bar(0);
        rig.handler->notify(ev);
    }
    benchsupport::countAllocations(state, before, "allocs/value");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HandlerBars);

// The floor: the same values into an OHLC array and a running sum, no chart, no handler, no variants.
void HandLoopOhlcAndSum(benchmark::State& state) {
    struct Ohlc {
        double open, high, low, close;
    };
    std::vector<Ohlc> bars;
    bars.reserve(1 << 20);
    double sum = 0;
    int64_t k = 0;
    for (auto _ : state) {
        const double p = priceAt(k);
        // The test uses the index before its increment, so index 0 opens a bar and back() in the
        // other branch never meets an empty vector.
        if (k++ % ValuesPerBar == 0) {
            // Clearing keeps the capacity, so even a run of more than 1,048,576 bars goes on in
            // the same storage without reallocating.
            if (bars.size() == bars.capacity()) bars.clear();
            bars.push_back({p, p, p, p});
        } else {
            Ohlc& b = bars.back();
            if (p > b.high) b.high = p;
            if (p < b.low) b.low = p;
            b.close = p;
        }
        sum += p;
        benchmark::DoNotOptimize(sum);
    }
    benchmark::DoNotOptimize(bars.data());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HandLoopOhlcAndSum);

// A study manager with a price and a volume input under one-minute bars and an SMA(3) of their closes.
struct PipelineRig {
    platform::ManualLoop loop;
    std::shared_ptr<indicore::StudyManager> studies = indicore::createStudyManager();
    std::shared_ptr<indicore::Study> source;
    int32_t price = 0;
    int32_t volume = 0;

    PipelineRig() {
        indicore::AddStudyLibrary(indicata::createStudyLib());
        studies->setSessionTimes(platform::TimeSerial(0, 0, 0), platform::TimeSerial(0, 0, 0));
        source = studies->addSource("Src");
        price = studies->addInput(source, "Price", "", indicore::InputTypeReal, true, 0.25);
        volume = studies->addInput(source, "Total volume", "", indicore::InputTypeInteger, false, 1);
    }
    // Study libraries are registered for the process, not for a rig, so they are taken out here
    // before another rig adds its own.
    ~PipelineRig() { indicore::RemoveAllStudyLibraries(); }

    // Starts from the study's default parameters and overwrites only those given, so a caller
    // lists just what differs. The inputs name values of the underlying study: the average reads
    // Close from the bar study in this way.
    static std::shared_ptr<plotkit::StudyConfiguration>
    configuration(const std::string& name, std::vector<std::pair<std::string, std::string>> params,
                  const std::shared_ptr<indicore::Study>& underlying, std::vector<std::string> inputs,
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
    std::shared_ptr<plotkit::StudyConfiguration> barsConfiguration() const {
        return configuration("Constant time bars", {{"Bar length", "1"}, {"Time units", "Minutes"}}, source,
                             {"Price", "Total volume"}, {"Bar"});
    }
    // The completion only tells whether there is anything to wait for; the end is seen by the
    // chart's drawing no longer being suspended. The wait has no time limit, so something run by
    // the loop must resume the drawing.
    void runUntil(const std::shared_ptr<tasks::TaskCompletion>& completion, const vistrel::ChartModel& chart) {
        if (!completion) return;
        while (chart.suspendDrawing())
            loop.advance(1);
    }
};

void TickThroughBarsAverageAndTwoHandlers(benchmark::State& state) {
    PipelineRig rig;
    auto chart = std::make_shared<vistrel::ChartModel>();
    chart->setBarPeriod(1, velmora::TimePeriodMinutes);
    chart->addChartRegion(100, 0, nullptr, "Price");
    auto manager = plotkit::createChartManager(rig.studies, chart);
    auto barStudy = manager->addStudy(rig.barsConfiguration());
    manager->startStudy(barStudy);
    manager->startStudy(
        manager->addStudy(PipelineRig::configuration("SMA", {{"Periods", "3"}}, barStudy, {"Close"}, {"MA"})));
    int64_t k = 0;
    int64_t withinBar = 0;
    int64_t allocationsWithinBar = 0;
    for (auto _ : state) {
        // Read around each tick, not once around the loop, so that the ticks at index 0, 60, 120
        // and so on, which open a bar, can be left out of the count. Their time is still measured.
        const int64_t before = testsupport::allocationCount();
        manager->notifyInput(rig.price, priceAt(k), Start + static_cast<double>(k) * Second);
        if (k++ % ValuesPerBar != 0) {
            allocationsWithinBar += testsupport::allocationCount() - before;
            ++withinBar;
        }
    }
    // A run of one iteration has only the tick at index 0, which opens a bar, so withinBar can be
    // zero and must not be divided by.
    state.counters["allocs/tick within a bar"] =
        benchmark::Counter(withinBar ? static_cast<double>(allocationsWithinBar) / static_cast<double>(withinBar) : 0);
    state.SetItemsProcessed(state.iterations());
    manager->finish();
}
BENCHMARK(TickThroughBarsAverageAndTwoHandlers);

// 50,000 one-minute bars cached by the bar study; each iteration a new chart, whose configuration of the
// bar study is replayed in full while its drawing is suspended.
void Replay50kBarsIntoANewConfiguration(benchmark::State& state) {
    constexpr int Bars = 50000;
    PipelineRig rig;
    auto feeder = std::make_shared<vistrel::ChartModel>();
    auto feedManager = plotkit::createChartManager(rig.studies, feeder);
    // The bar study belongs to the rig's study manager, which the chart managers made in the timed
    // loop share, so it outlasts each iteration's chart.
    auto barStudy = feedManager->addStudy(rig.barsConfiguration(), true);
    rig.studies->startStudy(barStudy, indicore::ReplayAll);
    for (int i = 0; i < Bars; ++i)
        rig.studies->notifyInput(rig.price, priceAt(i), Start + i * 60 * Second);
    for (auto _ : state) {
        auto chart = std::make_shared<vistrel::ChartModel>();
        chart->setBarPeriod(1, velmora::TimePeriodMinutes);
        chart->addChartRegion(100, 0, nullptr, "Price");
        auto manager = plotkit::createChartManager(rig.studies, chart);
        auto config = rig.barsConfiguration();
        manager->addStudy(config, true);
        auto completions = manager->setupStudyValueListeners(config);
        rig.runUntil(completions.empty() ? nullptr : completions.front(), *chart);
        benchmark::DoNotOptimize(chart->chartPeriods()->count());
        // With one price per minute, 50,000 inputs must give 50,000 periods; a smaller count would
        // mean that the time covers only part of the replay.
        if (chart->chartPeriods()->count() != Bars) state.SkipWithError("not every bar was replayed");
        manager->finish();
    }
    state.SetItemsProcessed(state.iterations() * Bars);
}
BENCHMARK(Replay50kBarsIntoANewConfiguration)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
