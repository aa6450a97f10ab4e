// The harness end to end, through the window on the sample bar file with the file dialog scripted: the
// common library's simple moving average of five closes and its five-minute bars, checked against values the
// test works out from the file itself, in the grid and on the chart.
#include "WindowFixture.h"

#include "platform/Date.h"
#include "platform/Variant.h"
#include "ui/common/GridWidget.h"
#include "ui/common/tests/support/CaptionCheck.h"

#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace probetest;

namespace {

// Drives the harness through its window and form as a user would, then compares what it shows with
// figures worked out here. The fixture's helpers set the library, load the sample, choose a study
// and fill in the configurer's rows; a click on the test button runs the study, and the grid's
// cells and the chart's series are read back afterwards. The study is chosen before its rows are
// filled, because the helpers find rows and entries by the captions they show.
const std::string sample = PROBEBENCH_SAMPLE;

// The time is kept as minutes since midnight, 9:30 being 570, and the date is dropped.
struct FileBar {
    int minuteOfDay = 0;
    double open = 0, high = 0, low = 0, close = 0;
    long volume = 0;
};

// The sample's bars, read here without the harness's reader: "yyyy-mm-dd hh:nn,o,h,l,c,v".
std::vector<FileBar> sampleBars() {
    std::vector<FileBar> bars;
    std::ifstream in(sample);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        FileBar b;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        // Ten conversions: five parts of the time, four prices and the volume. A line that falls
        // short is reported but still added, so the list keeps step with the file's data lines.
        if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d,%lf,%lf,%lf,%lf,%ld", &y, &mo, &d, &h, &mi, &b.open, &b.high,
                        &b.low, &b.close, &b.volume) != 10)
            ADD_FAILURE() << line;
        b.minuteOfDay = h * 60 + mi;
        bars.push_back(b);
    }
    return bars;
}

// Splits a cell such as "o,h,l,c" into its numbers. Empty text gives an empty list, which the
// caller's size check catches; a field that is no number makes std::stod throw.
std::vector<double> numbers(const std::string& text) {
    std::vector<double> out;
    std::stringstream in(text);
    std::string field;
    while (std::getline(in, field, ','))
        out.push_back(std::stod(field));
    return out;
}

// A failed ASSERT inside one of these helpers leaves only the helper: the failure is recorded, but
// the calling test goes on to its next step.
class EndToEndTest : public WindowTest {
protected:
    indicataui::ConfigurerForm& rows() { return form().StudyConfigurer1.form(); }
    // The configurer's rows as a user sets them: the base study, each input, parameters and included values.
    // The entry whose text begins with the given text.
    void baseStudy(const std::string& text) {
        // The search does not stop at the first match, so the last of several entries with the
        // same beginning is selected. The check after it catches the case where none matched.
        auto& combo = rows().BaseStudiesCombo;
        for (size_t i = 0; i < combo.entries.size(); ++i)
            if (combo.entries[i].text.rfind(text, 0) == 0) combo.select(static_cast<int32_t>(i));
        ASSERT_TRUE(combo.hasSelection() && combo.selectedEntry().text.rfind(text, 0) == 0) << text;
        // The entry was selected on the model, not with the mouse on the widget, so the click
        // handler is called here.
        form().StudyConfigurer1.baseStudiesClick();
    }
    void input(size_t row, const std::string& value) {
        indicataui::selectComboItemByText(rows().InputValueCombo[row], value);
        ASSERT_EQ(rows().InputValueCombo[row].selectedEntry().text, value);
    }
    // A parameter's row takes its value from a combo or a text box, and the combo's visibility
    // tells which. The name, combo and text lists share one index.
    void parameter(const std::string& name, const std::string& value) {
        auto& f = rows();
        for (size_t i = 0; i < f.ParameterNameLabel.size(); ++i) {
            if (f.ParameterNameLabel[i].text != name) continue;
            if (f.ParameterValueCombo[i].visible) {
                indicataui::selectComboItemByText(f.ParameterValueCombo[i], value);
                ASSERT_EQ(f.ParameterValueCombo[i].selectedEntry().text, value);
            } else {
                f.ParameterValueText[i].text = value;
            }
            return;
        }
        ADD_FAILURE() << "no parameter " << name;
    }
    // Clears every other row's box as well. A name that no row carries leaves them all unchecked
    // without a failure here.
    void includeOnly(const std::string& value) {
        auto& f = rows();
        for (size_t i = 0; i < f.ValueNameLabel.size(); ++i)
            f.IncludeCheck[i].checked = f.ValueNameLabel[i].text == value ? indicataui::Checked : indicataui::Unchecked;
        form().StudyConfigurer1.showChanges();
    }
    // Row 0 of the grid holds the headers; -1 means that none matches.
    int32_t column(const std::string& header) {
        for (int32_t c = 0; c < form().TestDataGrid.Cols(); ++c)
            if (form().TestDataGrid.TextMatrix(0, c) == header) return c;
        return -1;
    }
    std::shared_ptr<vistrel::ModelRegion> region(const std::string& name) {
        for (const auto& r : window->chart().model().regions())
            if (r->name() == name) return r;
        return nullptr;
    }
    // Repeats every step from the library onwards, so it also works on a window that was only just
    // made. It does not look at the messages; that is left to the caller.
    void runMovingAverage() {
        setLibrary("Indicata.StudyLib");
        load(sample);
        choose("Simple Moving Average");
        baseStudy("Bars("); // the one-minute bars
        input(0, "Close");
        parameter("Periods", "5");
        includeOnly("MA");
        QTest::mouseClick(window->testButton(), Qt::LeftButton);
    }
};

TEST_F(EndToEndTest, TheSampleFileGivesAMovingAverageOfItsLastFiveCloses) {
    const auto bars = sampleBars();
    ASSERT_EQ(bars.size(), 181u);
    setLibrary("Indicata.StudyLib");
    load(sample);
    // The text after << is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(services.messages.empty()) << services.messages.front();
    EXPECT_EQ(window->tickText()->text(), QStringLiteral("0.25000"));
    EXPECT_EQ(form().barLength(), 1);
    EXPECT_EQ(form().barUnits(), 2);
    // The header and 181 bars take rows 0 to 181; the grid has 200, so row 182 is the first blank
    // one.
    EXPECT_EQ(form().TestDataGrid.Rows(), 200);

    runMovingAverage();
    ASSERT_TRUE(services.messages.empty()) << services.messages.front();
    const int32_t ma = column("MA");
    ASSERT_EQ(ma, 6);
    // Bar i stands in row i + 1, below the header. The first full average is at i = 4: it covers
    // bars 0 to 4 and is read from row 5.
    for (size_t i = 4; i < bars.size(); ++i) {
        double mean = 0;
        for (size_t k = i - 4; k <= i; ++k)
            mean += bars[k].close / 5;
        const auto& text = form().TestDataGrid.TextMatrix(static_cast<int32_t>(i) + 1, ma);
        ASSERT_FALSE(text.empty()) << i;
        // Sums taken in another order can differ in their last digits, hence the tolerance.
        EXPECT_NEAR(std::stod(text), mean, 1e-9) << "bar " << i + 1;
    }
    EXPECT_EQ(form().TestDataGrid.TextMatrix(182, 0), "");
    // The grid's view shows from its header row.
    EXPECT_EQ(window->grid()->rowAt(0), 0);
    EXPECT_EQ(window->grid()->model()->index(0, ma).data().toString(), QStringLiteral("MA"));

    // The chart: one candle per bar of the file with its prices, and the average's points.
    const auto price = region("$price");
    ASSERT_TRUE(price);
    std::shared_ptr<vistrel::BarSeries> candles;
    std::shared_ptr<vistrel::DataPointSeries> average;
    for (const auto& s : price->series()) {
        if (s.bars) candles = s.bars;
        if (s.dataPoints) average = s.dataPoints;
    }
    ASSERT_TRUE(candles && average);
    ASSERT_EQ(candles->count(), 181);
    // The average is drawn from the fifth bar, when it covers five.
    EXPECT_EQ(average->count(), 177);
    // One period number looks up both series. It advances by one for each bar, so the sample must
    // have no gaps in its periods.
    int32_t p = candles->firstPeriod();
    for (size_t i = 0; i < bars.size(); ++i, ++p) {
        const auto* r = candles->record(p);
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->open, bars[i].open) << i;
        EXPECT_EQ(r->high, bars[i].high) << i;
        EXPECT_EQ(r->low, bars[i].low) << i;
        EXPECT_EQ(r->close, bars[i].close) << i;
        if (i < 4) continue;
        const auto* point = average->record(p);
        ASSERT_TRUE(point) << i;
        // Compared exactly, so the grid's text must carry enough digits to give back the same
        // double.
        EXPECT_EQ(point->value, std::stod(form().TestDataGrid.TextMatrix(static_cast<int32_t>(i) + 1, ma))) << i;
    }
    // The checks above read the model, so they would pass even if the run had left drawing
    // suspended.
    EXPECT_FALSE(window->chart().model().suspendDrawing());
}

TEST_F(EndToEndTest, FiveMinuteBarsOfTheSampleHoldTheFilesFiveMinuteOpenHighLowAndClose) {
    const auto bars = sampleBars();
    setLibrary("Indicata.StudyLib");
    load(sample);
    choose("Constant time bars");
    baseStudy(sample); // the source
    input(0, "Price");
    input(1, "Total volume");
    parameter("Bar length", "5");
    parameter("Time units", "Minutes");
    includeOnly("Bar");
    QTest::mouseClick(window->testButton(), Qt::LeftButton);
    ASSERT_TRUE(services.messages.empty()) << services.messages.front();
    const int32_t bar = column("Bar");
    ASSERT_EQ(bar, 6);
    FileBar five;
    // No bar has bucket -1, so the first one starts a new five-minute bar.
    int bucket = -1;
    for (size_t i = 0; i < bars.size(); ++i) {
        const auto& b = bars[i];
        // Whole division groups the minutes: 570 to 574 (9:30 to 9:34) give 114, and 575 starts
        // 115.
        if (b.minuteOfDay / 5 != bucket) {
            bucket = b.minuteOfDay / 5;
            five = b;
        }
        five.high = std::max(five.high, b.high);
        five.low = std::min(five.low, b.low);
        five.close = b.close;
        // Each one-minute row shows the five-minute bar as it stood at that minute, so the cell is
        // compared with the running figures, not the finished bar.
        const auto cell = numbers(form().TestDataGrid.TextMatrix(static_cast<int32_t>(i) + 1, bar));
        ASSERT_EQ(cell.size(), 4u) << i;
        EXPECT_EQ(cell, (std::vector<double>{five.open, five.high, five.low, five.close})) << "bar " << i + 1;
    }
}

// The window's grid tab and chart tab after the sample's moving-average run, at the default font and at 1.5
// times it, with what is cut or overlaps.
TEST_F(EndToEndTest, TheGridAndChartTabsFitTheirCaptionsAtBothFontSizes) {
    for (const double scale : {1.0, 1.5}) {
        for (const int tab : {0, 1, 2}) {
            const auto report = uicommontest::checkCaptions(
                [&]() -> std::unique_ptr<QWidget> {
                    // The old window goes first, while the study state it was built on still
                    // stands; only then is that state reset and a new window made.
                    window.reset();
                    resetStudyState();
                    window = makeWindow();
                    runMovingAverage();
                    window->tabs()->setCurrentIndex(tab);
                    // Ownership passes to the caption check and leaves the fixture's window null,
                    // so each round has to build its own.
                    return std::move(window);
                },
                scale,
                tab == 0   ? QStringLiteral("Probebench-grid")
                : tab == 1 ? QStringLiteral("Probebench-setup")
                           : QStringLiteral("Probebench-chart"));
            EXPECT_FALSE(report.screenshot.isEmpty()) << scale;
            for (const auto& problem : report.problems)
                ADD_FAILURE() << "tab " << tab << " @" << scale << "x " << problem;
            EXPECT_TRUE(services.messages.empty()) << services.messages.front();
        }
    }
}

// On a display server (xvfb-run), the window as a real window, grabbed from the screen on both tabs.
TEST_F(EndToEndTest, ARealWindowOnTheScreen) {
    // On other platforms the test is skipped, not failed.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no display server";
    runMovingAverage();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QString named = qEnvironmentVariable("TK_SCREENSHOT_DIR");
    const QString dir = named.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : named;
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const int tab : {0, 2}) {
        window->tabs()->setCurrentIndex(tab);
        // Runs the event loop for 300 ms so that the newly chosen tab is painted before the screen
        // is grabbed.
        QTest::qWait(300);
        const QPixmap picture = window->screen()->grabWindow(window->winId());
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QDir(dir).filePath(tab == 0 ? QStringLiteral("Probebench-grid-window.png")
                                                             : QStringLiteral("Probebench-chart-window.png")),
                                 "PNG"));
    }
}

} // namespace
