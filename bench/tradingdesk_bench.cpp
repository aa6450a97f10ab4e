// The sample morning replayed at full speed through the replay controller on the Qt loop: bare (a ticker
// of a workspace with its one-minute bars and nothing watching), then into the trading desk's window
// (offscreen), whose ticker grid, chart and ticket follow every tick. Each iteration is one whole replay.
// ticks_per_second is tick lines of the file per second of replay; the desk's case also reports the
// repaints of its chart and its grid per second of replay (each at most one a frame, 60 a second), and
// speed_vs_bare, its pace from the first tick to the end as a share of the bare replay's measured in the
// same run; ticking_ms is that time. The desk is measured never shown (/0), then shown (/1), whose
// speed_vs_hidden is what the window itself (its painting) leaves of the hidden desk's pace (at least 0.5
// wanted); window_repaints_per_second counts the update requests the window takes, each one repaint of
// whatever changed in it.
#include "TradingDesk.h"

#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframes.h"
#include "api/workspace/WorkSpace.h"
#include "api/workspace/WorkSpaces.h"
#include "platform/QtLoop.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"
#include "ui/trading/KorvaneChartWidget.h"
#include "ui/trading/TickerGridWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const Sample = TRADINGDESK_SAMPLE;

QApplication& application() {
    static int argc = 1;
    static char name[] = "tradingdesk_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// One loop for the program, made after the application.
platform::QtLoop& theLoop() {
    application();
    static platform::QtLoop* loop = new platform::QtLoop;
    return *loop;
}

int64_t tickLines() {
    std::ifstream file(Sample);
    int64_t n = 0;
    for (std::string line; std::getline(file, line);)
        if (line.size() > 20 && line[0] >= '0' && line[0] <= '9') ++n;
    return n;
}

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Counts the times a window brings its whole surface up to date: each update request it takes is one
// repaint of whatever in it changed, its children's as much as its own.
class WindowRepaintCounter : public QObject {
public:
    explicit WindowRepaintCounter(QWidget* window) { window->installEventFilter(this); }
    int repaints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) ++repaints;
        return false;
    }
};

double bareSeconds = 0;   // the bare replay's time from its first tick, for the desk's cases to compare with
double hiddenSeconds = 0; // the same for the desk that is never shown

void BM_ReplayBare(benchmark::State& state) {
    application();
    indicore::AddStudyLibrary(indicata::createStudyLib());
    double seconds = 0;
    double ticks = 0; // seconds from the first tick to the end
    for (auto _ : state) {
        platform::QtLoop& loop = theLoop();
        auto root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "Tick files");
        auto workspace = root->WorkSpaces()->add("Bare");
        auto mill = workspace->Tickers()->createTapemill();
        mill->replaySpeed(0);
        mill->useTickfileContracts(true);
        std::vector<platform::Connection> connections;
        QElapsedTimer ticking; // from the first tick to the end
        double tickingSeconds = 0;
        connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
            connections.push_back(
                t->stateChange.connect([&, weak = std::weak_ptr(t)](const velmora::StateChangeEvent& ev) {
                    auto ticker = weak.lock();
                    if (ev.State == korvane::TickerStateReady && ticker)
                        ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0, true, true, -1, false);
                    if (ev.State == korvane::TickerStateRunning) ticking.start();
                }));
        }));
        bool done = false;
        connections.push_back(mill->ReplayCompleted.connect([&] {
            tickingSeconds = static_cast<double>(ticking.nsecsElapsed()) / 1e9;
            done = true, loop.quit();
        }));
        korvane::TickfileSpecifier spec;
        spec.filename = Sample;
        mill->TickfileSpecifier(spec);
        QElapsedTimer clock;
        clock.start();
        loop.post([&] { mill->StartReplay(); });
        loop.runFor(120000);
        seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        ticks += tickingSeconds;
        if (!done) state.SkipWithError("the replay did not complete");
        connections.clear();
    }
    bareSeconds = ticks / static_cast<double>(state.iterations());
    state.counters["ticking_ms"] = benchmark::Counter(1000.0 * bareSeconds);
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(tickLines() * state.iterations()) / seconds);
    indicore::RemoveAllStudyLibraries();
}
BENCHMARK(BM_ReplayBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// state.range(0): 1 the window is shown, 0 it never is (the controls follow the ticks all the same).
void BM_ReplayIntoTheDesk(benchmark::State& state) {
    const bool shown = state.range(0) != 0;
    application();
    indicore::AddStudyLibrary(indicata::createStudyLib());
    double seconds = 0;
    double ticks = 0; // seconds from the first tick to the end
    int64_t chartPaints = 0;
    int64_t gridPaints = 0;
    int64_t windowRepaints = 0;
    for (auto _ : state) {
        platform::QtLoop& loop = theLoop();
        desk::DeskOptions options;
        options.tickfile = Sample;
        options.speed = 0;
        desk::TradingDesk window(options);
        if (shown) window.show();
        QApplication::processEvents();
        PaintCounter grid(window.grid().grid().viewport());
        WindowRepaintCounter whole(&window);
        const int chartBefore = window.chart().chart().paintCount();
        bool done = false;
        QElapsedTimer ticking;
        double tickingSeconds = 0;
        auto running = window.workspace()->Tickers()->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
            if (ev.State == korvane::TickerStateRunning) ticking.start();
        });
        auto completed = window.ReplayCompleted.connect([&] {
            tickingSeconds = static_cast<double>(ticking.nsecsElapsed()) / 1e9;
            done = true, loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        loop.post([&] { window.start(); });
        loop.runFor(120000);
        seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        ticks += tickingSeconds;
        chartPaints += window.chart().chart().paintCount() - chartBefore;
        gridPaints += grid.paints;
        windowRepaints += whole.repaints;
        if (!done) state.SkipWithError("the replay did not complete");
    }
    const double perReplay = ticks / static_cast<double>(state.iterations());
    state.counters["ticking_ms"] = benchmark::Counter(1000.0 * perReplay);
    state.counters["ticks_per_second"] =
        benchmark::Counter(static_cast<double>(tickLines() * state.iterations()) / seconds);
    state.counters["chart_repaints_per_second"] = benchmark::Counter(static_cast<double>(chartPaints) / seconds);
    state.counters["grid_repaints_per_second"] = benchmark::Counter(static_cast<double>(gridPaints) / seconds);
    state.counters["window_repaints_per_second"] = benchmark::Counter(static_cast<double>(windowRepaints) / seconds);
    if (bareSeconds > 0) state.counters["speed_vs_bare"] = benchmark::Counter(bareSeconds / perReplay);
    if (!shown) hiddenSeconds = perReplay;
    if (shown && hiddenSeconds > 0) state.counters["speed_vs_hidden"] = benchmark::Counter(hiddenSeconds / perReplay);
    indicore::RemoveAllStudyLibraries();
}
BENCHMARK(BM_ReplayIntoTheDesk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
