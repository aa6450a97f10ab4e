// Filling the chart and drawing it: 100,000 bars into the model with drawing suspended; a full redraw of the visible
// 500 of 100,000 bars with a volume region and a moving average into a 1600 x 900 image, beside hand-written QPainter
// calls drawing the same candles, volume and line; and one tick into the newest bar with the repaint of what it
// damaged, through the painter alone and through the widget's frame, with the heap allocations each makes once warm.
#include "AllocationReport.h"
#include "platform/Date.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/BarSeries.h"
#include "vistrel/DataPointSeries.h"
#include "vistrel/qt/Chart.h"
#include "vistrel/qt/ChartPainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int BarCount = 100'000;
constexpr int Width = 1600;
constexpr int Height = 900;
constexpr int Visible = 500;

QApplication& application() {
    static int argc = 1;
    static char name[] = "chartdraw_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The chart of the measurements, on a model of its own or on a widget's.
struct Scene {
    vistrel::ChartModel& model;
    std::shared_ptr<vistrel::ModelRegion> price;
    std::shared_ptr<vistrel::ModelRegion> volume;
    std::shared_ptr<vistrel::BarSeries> bars;
    std::vector<double> open, high, low, close, average, size;

    explicit Scene(vistrel::ChartModel& m, int viewHeight) : model(m) {
        m.suspendDrawing(true);
        m.twipsPerPixel(15.0);
        m.viewSize(Width, viewHeight);
        m.setBarPeriod(1, velmora::TimePeriodMinutes);
        // Periods as wide as puts 500 of them in the plot area.
        m.twipsPerBar(static_cast<int32_t>(m.plotWidthPx() * 15 / Visible));
        price = m.addRegion(75);
        volume = m.addRegion(25);
        bars = price->addBarSeries(50, 0, m.defaultBarStyle());
        bars->reserve(BarCount);
        auto lineStyle = m.defaultDataPointStyle();
        lineStyle->color(0xC06000);
        auto line = price->addDataPointSeries(60, 0, lineStyle);
        auto volumeStyle = m.defaultDataPointStyle();
        volumeStyle->displayMode(vistrel::DataPointDisplayModeHistogram);
        volumeStyle->color(0x808080);
        auto volumes = volume->addDataPointSeries(50, 0, volumeStyle);
        std::mt19937 random(7);
        std::normal_distribution<double> move(0.0, 0.9);
        const platform::Date start = platform::makeDate(2026, 9, 1, 0, 0);
        double last = 5000.0;
        double sum = 0.0;
        for (int i = 0; i < BarCount; ++i) {
            const platform::Date t = start + i / 1440.0;
            vistrel::ChartBar bar = bars->add(t);
            bar.tick(last);
            for (int k = 0; k < 4; ++k) {
                last = std::round((last + move(random)) * 4.0) / 4.0;
                bar.tick(last);
            }
            open.push_back(bar.openValue());
            high.push_back(bar.highValue());
            low.push_back(bar.lowValue());
            close.push_back(last);
            sum += last;
            if (i >= 20) sum -= close[static_cast<size_t>(i - 20)];
            average.push_back(i >= 19 ? sum / 20.0 : NAN);
            if (i >= 19) line->add(t).value(sum / 20.0);
            size.push_back(50 + (i * 37) % 850);
            volumes->add(t).value(size.back());
        }
        m.suspendDrawing(false);
    }
};

// 100,000 bars of four ticks each into a model with drawing suspended, beside the same prices kept in a
// plain vector of records.
void BM_AddBars_Suspended(benchmark::State& state) {
    const platform::Date start = platform::makeDate(2026, 9, 1, 0, 0);
    for (auto _ : state) {
        vistrel::ChartModel model;
        model.suspendDrawing(true);
        auto bars = model.addRegion(100)->addBarSeries(0, 0, model.defaultBarStyle());
        bars->reserve(BarCount);
        for (int i = 0; i < BarCount; ++i) {
            vistrel::ChartBar bar = bars->add(start + i / 1440.0);
            for (int k = 0; k < 4; ++k)
                bar.tick(5000.0 + (i + k) % 13);
        }
        model.suspendDrawing(false);
        benchmark::DoNotOptimize(bars->count());
    }
    state.SetItemsProcessed(state.iterations() * BarCount);
}
BENCHMARK(BM_AddBars_Suspended)->Unit(benchmark::kMillisecond);

void BM_AddBars_HandWritten(benchmark::State& state) {
    struct Bar {
        double time, open, high, low, close;
    };
    const platform::Date start = platform::makeDate(2026, 9, 1, 0, 0);
    for (auto _ : state) {
        std::vector<Bar> bars;
        bars.reserve(BarCount);
        for (int i = 0; i < BarCount; ++i) {
            const double first = 5000.0 + i % 13;
            Bar& b = bars.emplace_back(Bar{start + i / 1440.0, first, first, first, first});
            for (int k = 1; k < 4; ++k) {
                const double price = 5000.0 + (i + k) % 13;
                b.high = std::max(b.high, price);
                b.low = std::min(b.low, price);
                b.close = price;
            }
        }
        benchmark::DoNotOptimize(bars.data());
    }
    state.SetItemsProcessed(state.iterations() * BarCount);
}
BENCHMARK(BM_AddBars_HandWritten)->Unit(benchmark::kMillisecond);

void BM_FullRedraw_Chart(benchmark::State& state) {
    application();
    vistrel::ChartModel model;
    vistrel::ChartPainter painter(model);
    Scene scene(model, Height - painter.timeAxisHeight());
    QImage image(Width, Height, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        painter.paint(p, image.rect());
    }
    state.counters["visible"] = model.visiblePeriodCount();
}
BENCHMARK(BM_FullRedraw_Chart)->Unit(benchmark::kMillisecond);

// The same candles, volume bars and line with QPainter calls written out, the scales taken as known.
void BM_FullRedraw_HandWritten(benchmark::State& state) {
    application();
    vistrel::ChartModel model;
    vistrel::ChartPainter painter(model);
    Scene scene(model, Height - painter.timeAxisHeight());
    QImage image(Width, Height, QImage::Format_RGB32);
    const int32_t first = model.firstVisiblePeriod();
    const int32_t last = model.lastVisiblePeriod();
    const vistrel::VerticalScale ps = scene.price->verticalScale();
    const vistrel::VerticalScale vs = scene.volume->verticalScale();
    const double bar = model.barWidthPx();
    const QColor up(0x11, 0x93, 0x1D);
    const QColor down(0xC2, 0x3F, 0x04);
    const QColor grey(0x80, 0x80, 0x80);
    const QPen upPen(up);
    const QPen downPen(down);
    const QPen linePen(QColor(0x00, 0x60, 0xC0));
    std::vector<QPointF> points;
    points.reserve(1024);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        auto y = [](const vistrel::ModelRegion& r, const vistrel::VerticalScale& s, double v) {
            return r.top() + (s.maximum - v) / (s.maximum - s.minimum) * r.height();
        };
        points.clear();
        for (int32_t n = first; n <= last; ++n) {
            const auto i = static_cast<size_t>(n - 1);
            const int x = static_cast<int>(std::lround(model.periodX(n)));
            const int w = std::max(1, static_cast<int>(std::lround(bar * 0.6)));
            const bool rising = scene.close[i] >= scene.open[i];
            const int top = static_cast<int>(std::lround(y(*scene.price, ps, std::max(scene.open[i], scene.close[i]))));
            const int bottom =
                static_cast<int>(std::lround(y(*scene.price, ps, std::min(scene.open[i], scene.close[i]))));
            p.setPen(rising ? upPen : downPen);
            p.drawLine(x, static_cast<int>(std::lround(y(*scene.price, ps, scene.high[i]))), x,
                       static_cast<int>(std::lround(y(*scene.price, ps, scene.low[i]))));
            p.fillRect(QRect(x - w / 2, top, w, bottom - top + 1), rising ? up : down);
            const int vy = static_cast<int>(std::lround(y(*scene.volume, vs, scene.size[i])));
            p.fillRect(QRect(x - w / 2, vy, w, scene.volume->top() + scene.volume->height() - vy), grey);
            if (std::isfinite(scene.average[i])) points.emplace_back(x, y(*scene.price, ps, scene.average[i]));
        }
        p.setPen(linePen);
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
}
BENCHMARK(BM_FullRedraw_HandWritten)->Unit(benchmark::kMillisecond);

// A tick into the newest bar inside its range (the scale stays) and the repaint of the damage, as the
// widget's frame does it, through the painter alone.
void BM_TickPartialRepaint_Painter(benchmark::State& state) {
    application();
    vistrel::ChartModel model;
    vistrel::ChartPainter painter(model);
    Scene scene(model, Height - painter.timeAxisHeight());
    QImage image(Width, Height, QImage::Format_RGB32);
    {
        QPainter p(&image);
        painter.paint(p, image.rect());
    }
    model.clearDamage();
    vistrel::ChartBar bar = scene.bars->item(BarCount);
    const double mid = (bar.highValue() + bar.lowValue()) / 2.0;
    std::vector<vistrel::PixelRect> rects;
    rects.reserve(16);
    int64_t before = 0;
    int64_t k = 0;
    QPainter p(&image); // kept open, as the widget keeps its own
    auto once = [&] {
        bar.tick(mid + ((k++ & 1) != 0 ? 0.25 : -0.25));
        model.damagedRects(rects);
        for (const vistrel::PixelRect& r : rects)
            painter.paintInto(p, QRect(r.left, r.top, r.width, r.height));
        model.clearDamage();
    };
    for (int i = 0; i < 8; ++i)
        once();
    before = testsupport::allocationCount();
    for (auto _ : state)
        once();
    benchsupport::countAllocations(state, before, "allocs/tick");
    state.counters["rects"] = static_cast<double>(rects.size());
}
BENCHMARK(BM_TickPartialRepaint_Painter)->Unit(benchmark::kMicrosecond);

// The same through the widget: the tick, then its frame (the damage painted into the kept image and the
// area asked to show it).
void BM_TickPartialRepaint_Widget(benchmark::State& state) {
    application();
    vistrel::Chart chart;
    chart.model().showToolbar(false);
    chart.model().showHorizontalScrollBar(false);
    chart.resize(Width, Height);
    chart.show();
    QApplication::processEvents();
    Scene scene(chart.model(), chart.model().viewHeight());
    chart.flush();
    QApplication::processEvents();
    vistrel::ChartBar bar = scene.bars->item(BarCount);
    const double mid = (bar.highValue() + bar.lowValue()) / 2.0;
    int64_t k = 0;
    auto once = [&] {
        bar.tick(mid + ((k++ & 1) != 0 ? 0.25 : -0.25));
        chart.flush();
    };
    for (int i = 0; i < 8; ++i)
        once();
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state)
        once();
    benchsupport::countAllocations(state, before, "allocs/tick");
    state.counters["rects"] = static_cast<double>(chart.lastPainted().size());
    state.counters["columnWidth"] = chart.lastPainted().empty() ? 0 : chart.lastPainted().front().width();
}
BENCHMARK(BM_TickPartialRepaint_Widget)->Unit(benchmark::kMicrosecond);

} // namespace
