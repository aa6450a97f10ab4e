// The study picker beside a chart as a real window: a chart of 1-minute bars of forty minutes of ticks, a
// moving average added through the picker (from a stored default, so without the dialog) and replayed over
// the history, its line selected in "Studies in chart"; grabbed into a PNG (argument 1: the folder, default
// the working folder). Needs a display.
#include "charting/ChartManager.h"
#include "charting/StudyValueConfiguration.h"
#include "parameters/Parameters.h"
#include "platform/QtLoop.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyManager.h"
#include "ui/studies/StudyDialogs.h"
#include "ui/studies/StudyPickerWidget.h"
#include "vistrel/qt/Chart.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPixmap>

#include <cmath>
#include <iostream>

// Builds a window holding a chart and a study picker, feeds made-up ticks through a bar study,
// adds a moving average with the picker and saves the result as a PNG. One study manager holds the
// input study, and the chart manager built on it takes both the configurations and the ticks. The
// ticks are sent before the picker is initialised, so the average meets bars that already exist.
// The exit code is 0 only when the image was written.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::QtLoop loop;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const std::string library = "Velmora Common Studies Library";
    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto studies = indicore::createStudyManager();
    studies->setSessionTimes(platform::TimeSerial(9, 0, 0), platform::TimeSerial(17, 0, 0));
    auto source = studies->addSource("Src");
    const int32_t price = studies->addInput(source, "Price", "", indicore::InputTypeReal, true, 0.25);
    const int32_t volume = studies->addInput(source, "Total volume", "", indicore::InputTypeInteger, false, 1);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Select a study"));
    auto* layout = new QHBoxLayout(&window);
    auto* chart = new vistrel::Chart(&window);
    chart->setMinimumSize(560, 289);
    auto* pickerView = new indicataui::StudyPickerWidget(&window);
    layout->addWidget(chart, 1);
    layout->addWidget(pickerView);

    auto manager = plotkit::createChartManager(studies, chart->chartController());
    chart->chartController()->addChartRegion(70, 0, nullptr, "Price");
    chart->chartController()->addChartRegion(30, 0, nullptr, "Volume");
    manager->setInputRegion(price, "Price");
    manager->setInputRegion(volume, "Volume");
    auto bars = std::make_shared<plotkit::StudyConfiguration>();
    bars->name("Constant time bars");
    bars->StudyLibraryName(library);
    auto barParameters = indicore::getStudyDefaultParameters("Constant time bars", library);
    barParameters->setParameterValue("Bar length", "1");
    barParameters->setParameterValue("Time units", "Minutes");
    bars->parameters(barParameters);
    bars->underlyingStudy(source);
    bars->inputValueNames({"Price", "Total volume"});
    bars->chartRegionName("Price");
    // The bar value leaves its own region name empty, while the volume value names its region and
    // so is kept apart from the prices.
    for (const auto& [value, region] : {std::pair{"Bar", ""}, std::pair{"Volume", "Volume"}}) {
        auto v = bars->StudyValueConfigurations()->add(value);
        v->includeInChart(true);
        v->chartRegionName(region);
    }
    // The configuration must be added before the start: bars->study() is read for the second call,
    // and nothing above gives the configuration a study.
    manager->addStudy(bars);
    manager->startStudy(bars->study());

    int32_t total = 0;
    for (int m = 0; m < 40; ++m)
        for (int s = 0; s < 60; s += 10) {
            // A slow wave of 3 plus a fast one of 0.8 keeps the price between 96.2 and 103.8.
            const double p = 100.0 + std::sin(m / 4.0) * 3.0 + std::sin(m * 7.0 + s) * 0.8;
            const auto at = platform::makeDate(2026, 3, 2, 9, m, s);
            // Rounds to the 0.25 step given to addInput: for m = 0 and s = 10 the raw 99.565
            // becomes 398 / 4 = 99.5.
            manager->notifyInput(price, std::round(p * 4) / 4, at);
            // The input is a running total, so it grows with each tick and is not reset per
            // minute. The first minute adds 10 + 20 + 30 + 40 + 50 + 60 = 210.
            total += 10 + s + (m % 5) * 7;
            manager->notifyInput(volume, total, at);
        }

    // The user's stored default for the moving average: ">" adds it at once.
    auto stored = std::make_shared<plotkit::StudyConfiguration>();
    stored->name("Simple Moving Average");
    stored->StudyLibraryName(library);
    auto smaParameters = indicore::getStudyDefaultParameters("Simple Moving Average", library);
    smaParameters->setParameterValue("Periods", "5");
    stored->parameters(smaParameters);
    stored->inputValueNames({"Close"});
    stored->chartRegionName("$default");
    stored->StudyValueConfigurations()->add("MA")->includeInChart(true);
    indicataui::setDefaultStudyConfiguration(stored);

    pickerView->invoke("initialise", manager);
    auto& picker = pickerView->picker();
    const auto& lines = picker.form().StudyList.items();
    // The line is found by its shown text, with two spaces before the bracket. If that format
    // changes nothing is selected here, and the click below no longer adds the average.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text == "Simple Moving Average  (" + library + ")")
            picker.selectAvailableStudy(static_cast<int32_t>(i));
    picker.addClick();
    window.show();
    loop.runFor(800);
    // List indexes start at 0, so this takes the last line, where the study just added is
    // expected.
    picker.selectChartStudy(picker.form().ChartStudiesList.ListCount() - 1);
    loop.runFor(300);

    const QString path = QDir(folder).filePath(QStringLiteral("study-picker.png"));
    // The path is printed even if saving fails; only the exit code tells the difference.
    const bool saved = window.grab().save(path, "PNG");
    std::cout << path.toStdString() << '\n';
    manager->finish();
    return saved ? 0 : 1;
}
