// 100,000 bars into the chart model with drawing suspended, as a replay puts history on a chart, beside a
// hand loop that fills a plain vector of the same bar records; and one tick into the current bar with the
// damage a widget reads for its partial repaint (allocations per tick expected 0).
#include "platform/Date.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ChartModel.h"

#include "bench/AllocationReport.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int Bars = 100000;
constexpr double Minute = 1.0 / 1440.0;
const double Start = platform::makeDate(2026, 3, 2, 9, 30);

double priceAt(int i) {
    return 1145.0 + (i % 37) * 0.25;
}

void ChartModel100kBarsSuspended(benchmark::State& state) {
    for (auto _ : state) {
        vistrel::ChartModel chart;
        chart.setBarPeriod(1, velmora::TimePeriodMinutes);
        auto region = chart.addChartRegion(100, 25, nullptr, "Price");
        auto bars = region->addBarSeries(200, 0, nullptr);
        chart.suspendDrawing(true);
        for (int i = 0; i < Bars; ++i) {
            vistrel::ChartBar bar = bars->add(Start + i * Minute);
            const double p = priceAt(i);
            bar.tick(p);
            bar.tick(p + 1.0);
            bar.tick(p - 0.75);
            bar.tick(p + 0.25);
        }
        chart.suspendDrawing(false);
        benchmark::DoNotOptimize(bars->count());
    }
    state.SetItemsProcessed(state.iterations() * Bars);
}
BENCHMARK(ChartModel100kBarsSuspended)->Unit(benchmark::kMillisecond);

// The same records, the same four prices, no periods, series or damage: the floor of the work.
void PlainVector100kBars(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> times;
        std::vector<vistrel::BarRecord> records;
        for (int i = 0; i < Bars; ++i) {
            times.push_back(Start + i * Minute);
            vistrel::BarRecord r;
            const double p = priceAt(i);
            for (const double price : {p, p + 1.0, p - 0.75, p + 0.25}) {
                if (!r.opened) {
                    r.open = r.high = r.low = r.close = price;
                    r.opened = true;
                } else {
                    if (price > r.high) r.high = price;
                    if (price < r.low) r.low = price;
                    r.close = price;
                }
            }
            r.present = true;
            records.push_back(r);
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(times.data());
    }
    state.SetItemsProcessed(state.iterations() * Bars);
}
BENCHMARK(PlainVector100kBars)->Unit(benchmark::kMillisecond);

// A live tick into the newest of 100,000 bars, 500 of them in view, with a volume point beside it; then the
// rectangles and scales a widget reads to repaint, and the damage cleared as after a paint. Each tick
// repaints two columns and two axis labels (rects=4).
void ChartModelTickWithDamage(benchmark::State& state) {
    vistrel::ChartModel chart;
    chart.viewSize(1600, 900);
    chart.twipsPerBar(45); // 3 pixels a period: about 500 in view
    chart.setBarPeriod(1, velmora::TimePeriodMinutes);
    auto price = chart.addChartRegion(100, 25, nullptr, "Price");
    auto volume = chart.addChartRegion(20, 0, nullptr, "Volume");
    auto bars = price->addBarSeries(200, 0, nullptr);
    auto volumes = volume->addDataPointSeries(vistrel::LayerDefault, 0, nullptr);
    chart.suspendDrawing(true);
    vistrel::ChartBar bar;
    vistrel::DataPoint point;
    for (int i = 0; i < Bars; ++i) {
        bar = bars->add(Start + i * Minute);
        bar.tick(priceAt(i));
        bar.tick(priceAt(i) + 2.0);
        bar.tick(priceAt(i) - 2.0);
        point = volumes->add(Start + i * Minute);
        point.value(1000.0 + i % 50);
    }
    chart.suspendDrawing(false);
    std::vector<vistrel::PixelRect> rects;
    rects.reserve(16);
    // What a widget's paint reads of the model besides the rectangles: the scales it draws by.
    double scales = 0.0;
    auto paint = [&] {
        chart.damagedRects(rects);
        for (const auto& region : chart.regions())
            scales += region->verticalScale().maximum;
        chart.clearDamage();
    };
    paint();
    double volumeValue = 1000.0;
    const int64_t before = testsupport::allocationCount();
    int k = 0;
    for (auto _ : state) {
        bar.tick(priceAt(Bars - 1) + (k++ % 8) * 0.25 - 1.0); // within the bar: the scale stays
        point.value(volumeValue += 1.0e-6);
        paint();
        benchmark::DoNotOptimize(rects.data());
    }
    benchmark::DoNotOptimize(scales);
    benchsupport::countAllocations(state, before, "allocs/tick");
    state.counters["rects"] = static_cast<double>(rects.size());
}
BENCHMARK(ChartModelTickWithDamage);

} // namespace
