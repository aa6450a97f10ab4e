// Studies drawn on a chart as ticks arrive: the sample tick file replayed at about a thousand times its
// real pace into a ticker with one-minute bars. The trading chart draws the timeframe's bars as candles in
// a "Price" region over their volume in a "Volume" region through its chart manager, with a 20-bar simple
// moving average from the start; halfway through an exponential average is added, and its first half is
// drawn at once from the bars already made. At the end the drawn bars and averages are checked against bars this
// program builds itself from the file's trade lines: exits 1 on a mismatch.
//   livechart [--screenshot FILE] [--size WIDTHxHEIGHT] [TICKFILE]
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "charting/ChartManager.h"
#include "charting/ChartValueHandler.h"
#include "charting/StudyConfiguration.h"
#include "parameters/Parameters.h"
#include "platform/Date.h"
#include "platform/QtLoop.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"
#include "ui/trading/KorvaneChartWidget.h"
#include "velmora/ErrorEvent.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/BarSeries.h"
#include "vistrel/ChartPeriods.h"
#include "vistrel/DataPointSeries.h"
#include "vistrel/TextSeries.h"
#include "vistrel/qt/Chart.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int AveragePeriods = 20;

// The minute of a time as hhmm, cut rather than rounded to the second.
int hhmm(double time) {
    const int minutes = static_cast<int>(std::floor(platform::TimePart(time) * 1440.0));
    return minutes / 60 * 100 + minutes % 60;
}

// A period's start as hhmm: starts are whole minutes, held to within a rounding of the day's fraction.
int startOf(platform::Date start) {
    return platform::Hour(start) * 100 + platform::Minute(start);
}

// A bar as this program counts it from the file: trades of one minute (hhmm).
struct CountedBar {
    int minute = 0;
    double open = 0, high = 0, low = 0, close = 0;
};

// The file's trade lines ("time,yyyymmddhhmmss,T,price,size") grouped into minutes.
std::vector<CountedBar> countBars(const std::string& path) {
    std::map<int, CountedBar> bars;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> field;
        std::stringstream in(line);
        for (std::string f; std::getline(in, f, ',');)
            field.push_back(f);
        if (field.size() < 4 || field[2] != "T") continue;
        // The first field is the exact time: the second is rounded to the second, and a trade at
        // 08:38:59.92 written "083900" belongs to the bar of 08:38.
        const int minute = hhmm(std::stod(field[0]));
        const double price = std::stod(field[3]);
        auto [it, added] = bars.try_emplace(minute, CountedBar{minute, price, price, price, price});
        CountedBar& b = it->second;
        b.high = std::max(b.high, price);
        b.low = std::min(b.low, price);
        b.close = price;
    }
    std::vector<CountedBar> list;
    for (const auto& [minute, bar] : bars)
        list.push_back(bar);
    return list;
}

std::string clock(int minute) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 100, minute % 100);
    return text;
}

std::string describe(double open, double high, double low, double close) {
    char text[96];
    std::snprintf(text, sizeof text, "O %.2f H %.2f L %.2f C %.2f", open, high, low, close);
    return text;
}

// A study configuration drawing an average of the bars' closes as a line over them.
std::shared_ptr<plotkit::StudyConfiguration> averageOf(const std::shared_ptr<indicore::Study>& bars,
                                                       const std::string& name, vistrel::ChartController& chart,
                                                       int32_t color) {
    auto config = std::make_shared<plotkit::StudyConfiguration>();
    config->name(name);
    auto parameters = indicore::getStudyDefaultParameters(name);
    parameters->setParameterValue("Periods", std::to_string(AveragePeriods));
    config->parameters(parameters);
    config->underlyingStudy(bars);
    config->inputValueNames({"Close"});
    config->chartRegionName("$default"); // where the bars it averages are drawn: "Price"
    auto value = config->StudyValueConfigurations()->add("MA");
    value->includeInChart(true);
    value->chartRegionName(""); // the configuration's region
    auto style = chart.defaultDataPointStyle();
    style->displayMode(vistrel::DataPointDisplayModeLine);
    style->color(color);
    style->lineThickness(2);
    value->dataPointStyle(style);
    return config;
}

// The series a value handler of the configuration draws into, by value order from 1.
std::shared_ptr<plotkit::ChartValueHandler> handler(const plotkit::StudyConfiguration& config, int32_t index) {
    return std::dynamic_pointer_cast<plotkit::ChartValueHandler>(config.StudyValueHandlers()->item(index));
}

struct LiveChart {
    korvaneui::KorvaneChartWidget view;
    vistrel::Chart& chart = view.chart();
    korvaneui::KorvaneChart& control = view.control();
    std::shared_ptr<korvane::Ticker> ticker;
    std::shared_ptr<korvane::Timeframe> minutes;
    std::shared_ptr<plotkit::ChartManager> manager;
    std::shared_ptr<plotkit::StudyConfiguration> bars, sma, ema;
    std::shared_ptr<vistrel::ChartRegion> price;
    std::shared_ptr<vistrel::TextSeries> legend;
    int emaAddedAt = 0; // bars made when the exponential average came

    // The trading chart draws the timeframe's bars as candles over their volume; the averages are added to
    // its chart manager.
    void show(const std::shared_ptr<korvane::Ticker>& t) {
        ticker = t;
        control.twipsPerBar(90); // the whole morning in the window
        control.showChart(ticker, 0, false, 0, 1, velmora::TimePeriodMinutes);
        minutes = control.timeframe();
        manager = control.chartManager();
        bars = control.barStudyConfiguration();
        price = control.priceRegion();

        vistrel::ChartController& c = *chart.chartController();
        sma = averageOf(bars->study(), "SMA", c, 0xC06000);
        manager->startStudy(manager->addStudy(sma));
        legend = price->addTextSeries(250, 0, c.defaultTextStyle());
        label("SMA(" + std::to_string(AveragePeriods) + ")", 0xC06000, 0);
    }

    // A line of the legend beneath the price region's title, in the colour of its average: rows a line of the
    // chart's font apart from the region's top, whatever its height.
    void label(const std::string& text, int32_t color, int row) {
        auto style = chart.chartController()->defaultTextStyle();
        style->color(color);
        vistrel::ChartText line = legend->add(0, style);
        line.text(text);
        const double lineHeight = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).height() + 2.0;
        const double cmPerPixel = chart.model().twipsPerPixel() / vistrel::TwipsPerCm;
        line.position(price->newPoint(0, 100, vistrel::CoordsRelative, vistrel::CoordsRelative));
        line.offset(price->newDimension(4.0 * cmPerPixel, -(2.0 + lineHeight * (row + 1.5)) * cmPerPixel));
    }

    // Added late, the average replays the bars made so far and draws them at once.
    void addExponentialAverage() {
        emaAddedAt = minutes->tradeStudy()->Bars()->count();
        ema = averageOf(bars->study(), "EMA", *chart.chartController(), 0x00A0FF);
        manager->startStudy(manager->addStudy(ema));
        label("EMA(" + std::to_string(AveragePeriods) + "), added after " + std::to_string(emaAddedAt) + " bars",
              0x00A0FF, 1);
    }

    void release() {
        if (manager) control.finish();
        legend.reset(), price.reset(), bars.reset(), sma.reset(), ema.reset(), manager.reset(), minutes.reset(),
            ticker.reset();
    }

    // The drawn chart against the bars counted from the file; prints the summary and every mismatch.
    bool check(const std::vector<CountedBar>& counted) {
        int mismatches = 0;
        auto mismatch = [&](const std::string& what) {
            if (++mismatches <= 10) std::printf("check failed: %s\n", what.c_str());
        };
        const auto& periods = *chart.model().chartPeriods();
        const auto drawn = handler(*bars, 1)->barSeries();
        const auto volumes = handler(*bars, 2)->dataPointSeries();
        const auto smaPoints = handler(*sma, 1)->dataPointSeries();
        const auto emaPoints = ema ? handler(*ema, 1)->dataPointSeries() : nullptr;
        std::printf("bars drawn %d, periods %d, volumes %d, counted from the file %zu\n", drawn->count(),
                    periods.count(), volumes->count(), counted.size());
        if (drawn->count() != static_cast<int32_t>(counted.size()) || periods.count() != drawn->count() ||
            volumes->count() != drawn->count() || !ema) {
            mismatch("the counts differ, or the exponential average was never added");
            return false;
        }
        // Each replay suspends drawing until it completes.
        if (chart.model().suspendDrawing()) mismatch("the chart's drawing is still suspended");
        if (sma->chartRegionName() != "Price" || ema->chartRegionName() != "Price")
            mismatch("an average is drawn in " + sma->chartRegionName() + " and " + ema->chartRegionName());
        // Our own averages of the counted closes, compared bar by bar with the drawn ones.
        const double k = 2.0 / (AveragePeriods + 1.0);
        double sum = 0, exponential = 0;
        for (size_t i = 0; i < counted.size(); ++i) {
            const CountedBar& b = counted[i];
            const int32_t n = periods.firstNumber() + static_cast<int32_t>(i);
            const auto bar = drawn->item(n);
            if (startOf(periods.startOf(n)) != b.minute || bar.openValue() != b.open || bar.highValue() != b.high ||
                bar.lowValue() != b.low || bar.closeValue() != b.close)
                mismatch("bar " + clock(b.minute) + " drawn at " + clock(startOf(periods.startOf(n))) + " as " +
                         describe(bar.openValue(), bar.highValue(), bar.lowValue(), bar.closeValue()) + ", counted " +
                         describe(b.open, b.high, b.low, b.close));
            sum += b.close;
            if (i >= AveragePeriods) sum -= counted[i - AveragePeriods].close;
            // The first trade seeds the exponential average; a bar's last trade sets the bar's value.
            exponential = b.close * k + (1 - k) * (i == 0 ? b.open : exponential);
            const bool due = i + 1 >= AveragePeriods;
            for (const auto& [name, points, expected] :
                 {std::tuple{"SMA", smaPoints.get(), sum / AveragePeriods}, {"EMA", emaPoints.get(), exponential}}) {
                const auto* point = points->record(n);
                if (due != (point != nullptr) || (point && std::fabs(point->value - expected) > 1e-9))
                    mismatch(std::string(name) + " at " + clock(b.minute) + ": drawn " +
                             (point ? std::to_string(point->value) : "none") + ", counted " +
                             (due ? std::to_string(expected) : "none"));
            }
        }
        const CountedBar& last = counted.back();
        std::printf("last bar %s  O %.2f H %.2f L %.2f C %.2f, volume %.0f\n", clock(last.minute).c_str(), last.open,
                    last.high, last.low, last.close, volumes->item(periods.lastNumber()).value());
        std::printf("SMA(%d) %.4f, EMA(%d) %.4f (added after %d bars, their averages replayed)\n", AveragePeriods,
                    smaPoints->item(periods.lastNumber()).value(), AveragePeriods,
                    emaPoints->item(periods.lastNumber()).value(), emaAddedAt);
        return mismatches == 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::QtLoop loop;
    std::string path = LIVECHART_SAMPLE;
    QString screenshot;
    int width = 1200;
    int height = 720;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 &&
                   width > 0 && height > 0) {
            ++i;
        } else if (!arg.empty() && arg[0] != '-') {
            path = arg;
        } else {
            std::fprintf(stderr, "usage: livechart [--screenshot FILE] [--size WIDTHxHEIGHT] [TICKFILE]\n");
            return 2;
        }
    }
    const std::vector<CountedBar> counted = countBars(path);
    if (counted.empty()) {
        std::printf("no trades in %s\n", path.c_str());
        return 1;
    }

    auto root = korvane::createKorvaneAPI();
    int errors = 0;
    auto onError = root->Error.connect([&](const velmora::ErrorEvent& e) {
        ++errors;
        std::printf("error %d: %s\n", e.errorCode, e.errorMessage.c_str());
        loop.quit();
    });
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "Tick files");
    indicore::AddStudyLibrary(indicata::createStudyLib());

    LiveChart live;
    live.view.setWindowTitle(QStringLiteral("Live chart"));
    live.view.resize(width, height);
    live.view.show();

    auto mill = root->Tickers()->createTapemill();
    mill->replaySpeed(1100); // about a thousand times real time: the three hours in a few seconds
    mill->useTickfileContracts(true);
    std::vector<platform::Connection> connections;
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        // The chart needs the ticker's contract: it is set up once the ticker runs.
        connections.push_back(t->stateChange.connect([&, weak = std::weak_ptr(t)](const velmora::StateChangeEvent& ev) {
            auto ticker = weak.lock();
            if (ev.State == korvane::TickerStateRunning && ticker && !live.manager) live.show(ticker);
        }));
    }));
    connections.push_back(mill->ReplayProgressEvent.connect([&](platform::Date, int32_t, float percent) {
        if (percent >= 50 && live.manager && !live.ema) live.addExponentialAverage();
    }));
    bool completed = false;
    connections.push_back(mill->ReplayCompleted.connect([&] { completed = true, loop.quit(); }));
    korvane::TickfileSpecifier spec;
    spec.filename = path;
    mill->TickfileSpecifier(spec);
    loop.post([&] { mill->StartReplay(); });
    const bool finished = loop.runFor(60000);

    live.chart.flush();
    loop.runFor(300); // the last frame painted, on a real display too
    bool ok = finished && completed && errors == 0 && live.manager && live.check(counted);
    std::printf("platform %s, frames %d\n", qPrintable(QGuiApplication::platformName()), live.chart.paintCount());
    if (!screenshot.isEmpty()) {
        QPixmap picture;
        if (QGuiApplication::platformName() == QLatin1String("xcb") && live.view.screen())
            picture = live.view.screen()->grabWindow(live.view.winId());
        if (picture.isNull()) picture = live.view.grab();
        if (picture.isNull() || !picture.save(screenshot, "PNG")) {
            std::printf("the screenshot %s could not be saved\n", qPrintable(screenshot));
            ok = false;
        } else {
            std::printf("screenshot %s\n", qPrintable(screenshot));
        }
    }
    std::puts(ok ? "done" : "unexpected result");
    connections.clear();
    live.release();
    root->ServiceProviders()->RemoveAll();
    indicore::RemoveAllStudyLibraries();
    return ok ? 0 : 1;
}
