// The chart widget with what a trading chart shows: 100,000 one-minute bars as candles, a moving average
// over them, two dashed rules, texts (one boxed), an arrow pointing at the highest visible bar, the volume
// in a region of its own beneath, and the crosshair placed over the price region.
//   chartgallery [--screenshot FILE] [--size WIDTHxHEIGHT] [--stay]
// Without --stay it shows the window, paints it, saves the screenshot when asked, and quits: so it runs as a
// test, offscreen or as a real window under a virtual display. Exits 1 when the window never painted.
#include "platform/Date.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/BarSeries.h"
#include "vistrel/DataPointSeries.h"
#include "vistrel/LineSeries.h"
#include "vistrel/TextSeries.h"
#include "vistrel/qt/Chart.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace {

// Also the number of the newest bar, as the bars are counted from 1.
constexpr int BarCount = 100'000;
constexpr int AveragePeriods = 20;

// Keeps the two regions at hand after build(), because main places the crosshair by the position
// of the price region. Members are destroyed in reverse order, so the region pointers are released
// before the chart.
struct Gallery {
    vistrel::Chart chart;
    std::shared_ptr<vistrel::ModelRegion> price;
    std::shared_ptr<vistrel::ModelRegion> volume;
};

void build(Gallery& g) {
    vistrel::ChartModel& m = g.chart.model();
    // Held until all the data is in, so the chart is not redrawn for each of the 100,000 bars. The
    // matching call with false follows the loop; drawing stays off if it is left out.
    m.suspendDrawing(true);
    m.setBarPeriod(1, velmora::TimePeriodMinutes);
    m.twipsPerBar(45);
    g.price = g.chart.addRegion(75, 30);
    g.price->setTitle("KXM7  1 minute", 0x402000, nullptr);
    // The same quarter point to which the generated prices are rounded below.
    g.price->priceStep(0.25);
    g.volume = g.chart.addRegion(25, 10);
    g.volume->integerYScale(true);

    auto bars = g.price->addBarSeries(50, 0, m.defaultBarStyle());
    bars->reserve(BarCount);
    auto averageStyle = m.defaultDataPointStyle();
    averageStyle->color(0xC06000);
    averageStyle->lineThickness(2);
    auto average = g.price->addDataPointSeries(60, 0, averageStyle);
    auto volumeStyle = m.defaultDataPointStyle();
    volumeStyle->displayMode(vistrel::DataPointDisplayModeHistogram);
    volumeStyle->color(0x808080);
    volumeStyle->upColor(0x1D9311);
    volumeStyle->downColor(0x043FC2);
    volumeStyle->histogramBarWidth(0.7F);
    auto volumes = g.volume->addDataPointSeries(50, 0, volumeStyle);

    // The fixed seed gives the same bars on each run with a given standard library. The
    // distributions may yield other numbers with another library.
    std::mt19937 random(20070413);
    std::normal_distribution<double> move(0.0, 0.9);
    std::uniform_int_distribution<int> size(50, 900);
    const platform::Date start = platform::makeDate(2026, 9, 1, 0, 0);
    double last = 5000.0;
    double sum = 0.0;
    std::vector<double> closes;
    closes.reserve(BarCount);
    for (int i = 0; i < BarCount; ++i) {
        // Dates count in days, so a minute is 1/1440: bar 720 starts at noon. The average and the
        // volume use the same expression, which puts their points in the period of this bar.
        vistrel::ChartBar bar = bars->add(start + i / 1440.0);
        // The first tick repeats the previous close, so each bar opens where the last one ended.
        // With the four moves that follow, a bar gets five ticks.
        bar.tick(last);
        for (int t = 0; t < 4; ++t) {
            // Multiplying by four, rounding and dividing gives quarter points: 5000.37 becomes
            // 20001.48, then 20001, then 5000.25. The lower bound of 100 keeps a long fall from
            // reaching zero.
            last = std::max(100.0, std::round((last + move(random)) * 4.0) / 4.0);
            bar.tick(last);
        }
        closes.push_back(last);
        sum += last;
        // Keeps the sum to the last 20 closes without adding them up again. At i = 20 the close of
        // bar 0 drops out, leaving bars 1 to 20.
        if (i >= AveragePeriods) sum -= closes[static_cast<size_t>(i - AveragePeriods)];
        // The first point comes at i = 19, when the sum first holds 20 closes. The bars before it
        // get no average.
        if (i >= AveragePeriods - 1) average->add(start + i / 1440.0).value(sum / AveragePeriods);
        volumes->add(start + i / 1440.0).value(size(random));
    }
    m.suspendDrawing(false);

    // The highest bar of the last 120 and the range about the last close, for the rules, texts and arrow.
    int32_t highest = BarCount;
    double high = 0.0;
    // Items are numbered from 1, so this runs over 99,881 to 100,000, which is 120 bars. Of equal
    // highs the earliest is kept.
    for (int32_t n = BarCount - 119; n <= BarCount; ++n) {
        const double h = bars->item(n).highValue();
        if (h > high) {
            high = h;
            highest = n;
        }
    }
    auto ruleStyle = m.defaultLineStyle();
    ruleStyle->lineStyle(vistrel::LineDash);
    ruleStyle->color(0x0000C0);
    auto rules = g.price->addLineSeries(40, 0, ruleStyle);
    // One rule on either side of the rounded last close: for 5003.75, which rounds to 5004, they
    // lie at 5012 and 4996.
    for (const double level : {std::round(last) + 8.0, std::round(last) - 8.0}) {
        vistrel::ChartLine rule = rules->add();
        // Across, the points are relative to the region, from 0 to 100, so the rule spans its
        // width however the bars are scrolled. Upwards they are prices, so the rule moves with the
        // scale.
        rule.point1(g.price->newPoint(0, level, vistrel::CoordsRelative, vistrel::CoordsLogical));
        rule.point2(g.price->newPoint(100, level, vistrel::CoordsRelative, vistrel::CoordsLogical));
    }
    auto arrowStyle = m.defaultLineStyle();
    arrowStyle->color(0x800080);
    arrowStyle->thickness(2);
    arrowStyle->arrowEndStyle(vistrel::ArrowFilled);
    arrowStyle->includeInAutoscale(true); // the arrow and its label stay in view
    auto arrows = g.price->addLineSeries(70, 0, arrowStyle);
    vistrel::ChartLine arrow = arrows->add();
    // Logical coordinates are a bar number and a price. For a high of 5010 at bar 99,950 the arrow
    // runs from bar 99,932 at 5016 to bar 99,949 at 5010.5, stopping just short of the bar.
    arrow.point1(g.price->newPoint(highest - 18, high + 6.0, vistrel::CoordsLogical, vistrel::CoordsLogical));
    arrow.point2(g.price->newPoint(highest - 1, high + 0.5, vistrel::CoordsLogical, vistrel::CoordsLogical));

    auto labelStyle = m.defaultTextStyle();
    labelStyle->color(0x800080);
    labelStyle->includeInAutoscale(true);
    auto texts = g.price->addTextSeries(80, 0, labelStyle);
    vistrel::ChartText label = texts->add();
    // to_string writes six decimals; the cut keeps the point and two digits after it, so
    // 5010.250000 becomes 5010.25.
    const std::string highText = "High " + std::to_string(high).substr(0, std::to_string(high).find('.') + 3);
    label.text(highText);
    label.position(g.price->newPoint(highest - 18, high + 6.0, vistrel::CoordsLogical, vistrel::CoordsLogical));
    // Ending just left of the arrow's start, whatever the font.
    const QFontMetrics font(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // The offset is given in centimetres but the text is measured in pixels. At 15 twips a pixel
    // and about 567 twips a centimetre, a pixel is about 0.026 cm.
    const double cmPerPixel = m.twipsPerPixel() / vistrel::TwipsPerCm;
    // Negative, to shift the label left by its own width plus a gap of four pixels.
    label.offset(
        g.price->newDimension(-(font.horizontalAdvance(QString::fromStdString(highText)) + 4) * cmPerPixel, 0.0));
    auto boxStyle = m.defaultTextStyle();
    boxStyle->box(true);
    boxStyle->boxFillColor(0xE0FFFF);
    boxStyle->boxOutlineColor(0x404040);
    auto boxed = g.price->addTextSeries(80, 1, boxStyle);
    vistrel::ChartText note = boxed->add();
    note.text("100,000 bars: drag, wheel, arrows, Home/End");
    // Both coordinates are relative here, so the note keeps its place in the region while bars and
    // prices move beneath it.
    note.position(g.price->newPoint(2, 8, vistrel::CoordsRelative, vistrel::CoordsRelative));
}

} // namespace

// Exits with 2 for bad arguments, with 1 when nothing was painted or the screenshot failed, and
// otherwise with the code of the event loop.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString screenshot;
    bool stay = false;
    int width = 1200;
    int height = 720;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshot = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 &&
                   width > 0 && height > 0) {
            // The condition has already read the size; this just steps over its argument. A size
            // such as 800x0 fails the condition and ends in the usage text.
            ++i;
        } else if (arg == "--stay") {
            stay = true;
        } else {
            std::fprintf(stderr, "usage: chartgallery [--screenshot FILE] [--size WIDTHxHEIGHT] [--stay]\n");
            return 2;
        }
    }
    // Comes after the application object, which widgets need, and is therefore destroyed before
    // it.
    Gallery g;
    build(g);
    g.chart.setWindowTitle(QStringLiteral("Chart gallery"));
    g.chart.resize(width, height);
    g.chart.show();

    int status = 0;
    // The work waits in timers because the window is shown and painted only once the event loop
    // runs. They use locals of main by reference, which live on while exec() runs.
    QTimer::singleShot(400, &app, [&] {
        g.chart.flush();
        // The pointer over the price region, a little left of the newest bars.
        const QWidget* area = g.chart.chartArea();
        g.chart.crosshair(QPoint(area->width() * 2 / 3, g.price->top() + g.price->height() / 3));
        // A second wait, so that the crosshair just placed is drawn before the frames are counted
        // and the picture is taken.
        QTimer::singleShot(300, &app, [&] {
            const bool painted = g.chart.paintCount() > 0;
            std::printf("platform %s, %d periods, last visible %d, frames %d\n",
                        qPrintable(QGuiApplication::platformName()), g.chart.model().periods()->count(),
                        g.chart.model().lastVisiblePeriod(), g.chart.paintCount());
            if (!painted) status = 1;
            if (!screenshot.isEmpty()) {
                QPixmap picture;
                // Under X11 the picture is taken from the screen, as the window really appears. On
                // other platforms, or when that grab comes back empty, the widget renders itself
                // into the picture.
                if (QGuiApplication::platformName() == QLatin1String("xcb") && g.chart.screen())
                    picture = g.chart.screen()->grabWindow(g.chart.winId());
                if (picture.isNull()) picture = g.chart.grab();
                if (picture.isNull() || !picture.save(screenshot, "PNG")) {
                    std::fprintf(stderr, "the screenshot %s could not be saved\n", qPrintable(screenshot));
                    status = 1;
                } else {
                    std::printf("screenshot %s\n", qPrintable(screenshot));
                }
            }
            if (!stay) app.exit(status);
        });
    });
    const int code = app.exec();
    // A failure noted in the timer wins over the loop's code. With --stay the loop ends when the
    // window is closed, and its own code would hide the failure.
    return status != 0 ? status : code;
}
