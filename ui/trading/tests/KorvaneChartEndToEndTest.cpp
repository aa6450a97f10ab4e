// The trading chart on the whole library: the sample tick file replayed into a ticker shown on a 1-minute
// chart in its widget. Every drawn bar is the timeframe's bar of that minute, open, high, low, close and
// volume; a 20-bar moving average added through the study picker halfway through draws the same points as
// one added through it as the ticker started.
#include "DialogFixture.h"

#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "charting/ChartValueHandler.h"
#include "charting/StudyConfiguration.h"
#include "charting/StudyConfigurations.h"
#include "charting/StudyValueHandlers.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Bar.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyValueListener.h"
#include "ui/common/ModalRunner.h"
#include "ui/studies/StudyPicker.h"
#include "ui/studies/fStudyConfigurerDialog.h"
#include "ui/trading/KorvaneChartWidget.h"

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace korvane;
using korvaneui::KorvaneChartStudyPicker;

// Stands in for the colour, font and message dialogs of the study configurer. Colours and fonts
// stay as they were, and any message the configurer wants to show fails the test with its text.
class NoServices : public indicataui::ConfigurerServices {
public:
    uicommon::OleColor chooseColor(uicommon::OleColor startColor, bool) override { return startColor; }
    void chooseFont(indicataui::FontChoice&) override {}
    void showMessage(const std::string& text, const std::string&) override { ADD_FAILURE() << text; }
};

// The shared window, without a screen: its picker played by the test.
class PickerWindow : public korvaneui::StudyPickerWindow {
public:
    // The runner is shared with the picker, so a script queued on it is played when the picker
    // opens its configuring dialog. It is declared before the picker because members are
    // initialised in that order.
    PickerWindow()
        : runner(std::make_shared<uicommon::ScriptedModalRunner>()), picker(std::make_shared<NoServices>(), runner) {}
    void initialise(const std::shared_ptr<plotkit::ChartManager>& pChartManager) override {
        picker.invoke("initialise", pChartManager);
    }
    void show() override { ++shown; }

    // Picks the moving average, sets it to 20 periods in the configuring dialog and adds it.
    void addAverage() {
        const auto& entries = picker.form().StudyList.items();
        int32_t index = -1;
        // The entry is found by the start of its text, up to the opening bracket, so whatever
        // follows the bracket does not matter. With several matches the last one wins.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].text.rfind("Simple Moving Average  (", 0) == 0) index = static_cast<int32_t>(i);
        ASSERT_GE(index, 0);
        // The script is queued before addClick() below, because the dialog opens and closes inside
        // that click; queued later, it would miss it.
        runner->then([](uicommon::ModalForm& form) {
            auto& dialog = static_cast<indicataui::fStudyConfigurer&>(form);
            auto& f = dialog.configurer().form();
            // Only visible rows count, as the form holds a fixed set of controls and hides those
            // the study does not use.
            for (size_t i = 0; i < f.ParameterNameLabel.size(); ++i)
                if (f.ParameterNameLabel[i].visible && f.ParameterNameLabel[i].text == "Periods")
                    f.ParameterValueText[i].text = "20";
            // The value has to be ticked for inclusion, since the test later reads the average's
            // points from the chart.
            for (size_t i = 0; i < f.ValueNameLabel.size(); ++i)
                if (f.ValueNameLabel[i].visible && f.ValueNameLabel[i].text == "MA")
                    f.IncludeCheck[i].checked = indicataui::Checked;
            dialog.addClick();
        });
        picker.selectAvailableStudy(index);
        picker.addClick();
    }

    std::shared_ptr<uicommon::ScriptedModalRunner> runner;
    indicataui::StudyPicker picker;
    int shown = 0;
};

// The last "Volume" the bar study published for each bar, by bar start.
class VolumeRecorder : public indicore::StudyValueListener {
public:
    // Each event overwrites the bar's earlier value, so once the replay is over the map holds the
    // final volume of each bar. The key is the exact start time, which the test uses again for its
    // look-up.
    void notify(indicore::StudyValueEvent& ev) override {
        if (ev.valueName == "Volume") volumes[static_cast<double>(ev.barStartTime)] = platform::CDbl(ev.value);
    }
    std::map<double, double> volumes;
};

// Registers the study library and makes the shared picker build a PickerWindow, both of which are
// process-wide and therefore undone in the destructor. The picker owns the window; the fixture
// keeps only a plain pointer, which stays null until the chart first asks for the picker.
class ChartEndToEnd : public dialogtest::DialogTest {
protected:
    ChartEndToEnd() {
        indicore::AddStudyLibrary(indicata::createStudyLib());
        KorvaneChartStudyPicker::instance().reset();
        KorvaneChartStudyPicker::instance().maker([this] {
            auto w = std::make_unique<PickerWindow>();
            window = w.get();
            return w;
        });
    }
    ~ChartEndToEnd() override {
        // The maker holds a pointer to this fixture, so the shared picker is reset before the
        // fixture goes.
        KorvaneChartStudyPicker::instance().reset();
        indicore::RemoveAllStudyLibraries();
    }

    // The points drawn for one value of a study. Values count from 1, and the value must be one
    // shown on a chart, as the cast result is used unchecked.
    static std::shared_ptr<vistrel::DataPointSeries> points(const std::shared_ptr<plotkit::StudyConfiguration>& c,
                                                            int32_t value) {
        return std::dynamic_pointer_cast<plotkit::ChartValueHandler>(c->StudyValueHandlers()->item(value))
            ->dataPointSeries();
    }

    PickerWindow* window = nullptr;
};

// The replay drives everything: the mill allocates the ticker, which puts it on the chart; the
// ticker's first running state adds the early average, and a trade halfway adds the late one. The
// checks begin only after the replay has completed, when no bar changes any more.
TEST_F(ChartEndToEnd, TheDrawnBarsAreTheTimeframesAndALateAverageDrawsAsAnEarlyOne) {
    korvaneui::KorvaneChartWidget view;
    view.resize(1000, 600);
    view.show();
    auto& chart = view.control();
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), LogLevelNone, "Tick files");
    auto mill = root->Tickers()->createTapemill();
    mill->replaySpeed(0);
    mill->useTickfileContracts(true);

    std::shared_ptr<Ticker> ticker;
    auto volumes = std::make_shared<VolumeRecorder>();
    std::vector<std::string> states;
    std::vector<platform::Connection> connections;
    connections.push_back(chart.StateChange.connect([&](const velmora::StateChangeEvent& ev) {
        states.push_back(ev.State == korvaneui::ChartStateLoaded ? "Loaded" : "Initialised");
    }));
    // Trades in the file, counted beforehand as lines containing ",T,", so that the trade handler
    // can tell when half of them have passed.
    int fileTrades = 0;
    {
        std::ifstream file(TICKET_SAMPLE_TICKFILE);
        for (std::string line; std::getline(file, line);)
            if (line.find(",T,") != std::string::npos) ++fileTrades;
    }
    ASSERT_GT(fileTrades, 1000);
    int tradesSeen = 0;
    int32_t lateAt = 0; // bars made when the second average came
    bool earlyAdded = false;
    bool lateAdded = false;
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<Ticker>& t) {
        ticker = t;
        // The chart is attached as soon as the ticker exists, before it runs, so it sees the first
        // bar being made.
        chart.showChart(t, 0, true, 10, 1, velmora::TimePeriodMinutes);
        connections.push_back(t->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
            // Only the first change to running counts; the flag keeps a repeated one from adding
            // another average.
            if (ev.State != TickerStateRunning || earlyAdded) return;
            earlyAdded = true;
            // Listening starts before the first trade, so no bar is missing from the recorded
            // volumes.
            std::dynamic_pointer_cast<indicore::Study>(chart.timeframe()->tradeStudy())
                ->addStudyValueListener(volumes, "Volume", 0);
            // This makes the window through the fixture's maker, so the pointer is valid only from
            // here on.
            chart.showStudyPickerForm();
            window->addAverage();
        }));
        // Halfway through the file's trades, the second average.
        connections.push_back(t->trade.connect([&](const QuoteEvent&) {
            // The count goes up first, so each trade is counted even when the handler returns.
            // With 3000 trades in the file, the 1500th is the first to pass, and the flag then
            // stops the rest.
            if (++tradesSeen < fileTrades / 2 || lateAdded || !earlyAdded) return;
            lateAdded = true;
            lateAt = chart.timeframe()->tradeStudy()->Bars()->count();
            // The picker is pointed at the chart without being shown again, which is why the
            // window must have been shown exactly once at the end.
            chart.syncStudyPickerForm();
            window->addAverage();
        }));
    }));
    connections.push_back(mill->ReplayCompleted.connect([&] { loop.quit(); }));
    TickfileSpecifier spec;
    spec.filename = TICKET_SAMPLE_TICKFILE;
    mill->TickfileSpecifier(spec);
    // Posted so that the replay starts inside the running loop, where the quit on completion has a
    // loop to end. The run reports failure if that takes more than 60 seconds.
    loop.post([&] { mill->StartReplay(); });
    ASSERT_TRUE(loop.runFor(60000));

    ASSERT_TRUE(earlyAdded && lateAdded);
    EXPECT_EQ(states, (std::vector<std::string>{"Initialised", "Loaded"}));
    EXPECT_EQ(window->shown, 1);
    EXPECT_DOUBLE_EQ(chart.priceRegion()->minimumHeight(), 2.5);
    const auto configs = chart.chartManager()->StudyConfigurations();
    ASSERT_EQ(configs->count(), 3); // the bars, then the two averages
    const auto early = configs->item(2);
    const auto late = configs->item(3);
    EXPECT_EQ(early->name(), "Simple Moving Average");
    EXPECT_EQ(late->name(), "Simple Moving Average");

    const auto bars = chart.timeframe()->tradeStudy()->Bars();
    const auto& barsConfig = chart.barStudyConfiguration();
    // The bar study's first value is the bars themselves and its second the volume.
    const auto drawn =
        std::dynamic_pointer_cast<plotkit::ChartValueHandler>(barsConfig->StudyValueHandlers()->item(1))->barSeries();
    const auto drawnVolume = points(barsConfig, 2);
    const auto& periods = *view.chart().model().chartPeriods();
    ASSERT_GT(bars->count(), 100);
    ASSERT_EQ(drawn->count(), bars->count());
    EXPECT_GT(lateAt, 40); // the late average replays a past of its own
    // Forty bars on either side is twice the average's length, so the late one has to compute
    // points both from replayed bars and from bars that arrive after it.
    EXPECT_LT(lateAt, bars->count() - 40);
    ASSERT_EQ(periods.count(), bars->count());
    ASSERT_EQ(volumes->volumes.size(), static_cast<size_t>(bars->count()));
    const auto earlyPoints = points(early, 1);
    const auto latePoints = points(late, 1);
    int32_t averaged = 0;
    for (int32_t i = 1; i <= bars->count(); ++i) {
        SCOPED_TRACE(i);
        // Bars are addressed backwards from the newest, which is 0: with 400 bars, i = 1 gives
        // -399, the oldest, and i = 400 gives 0.
        const auto bar = bars->Bar(i - bars->count());
        // The chart numbers its periods upwards from firstNumber(), so the i-th bar is the i-th
        // period whatever that number is.
        const int32_t n = periods.firstNumber() + i - 1;
        // Times are in days, so the tolerance of 1e-9 is less than a tenth of a millisecond.
        EXPECT_NEAR(static_cast<double>(periods.startOf(n)), static_cast<double>(bar->datetime()), 1e-9);
        const auto d = drawn->item(n);
        EXPECT_EQ(d.openValue(), bar->openValue());
        EXPECT_EQ(d.highValue(), bar->highValue());
        EXPECT_EQ(d.lowValue(), bar->lowValue());
        EXPECT_EQ(d.closeValue(), bar->closeValue());
        EXPECT_EQ(drawnVolume->item(n).value(), volumes->volumes.at(static_cast<double>(bar->datetime())));
        const auto* a = earlyPoints->record(n);
        const auto* b = latePoints->record(n);
        // A missing record means the average has no point at that bar. Both averages must begin at
        // the same bar, so one may not have a point where the other has none.
        ASSERT_EQ(a != nullptr, b != nullptr);
        if (a) {
            ++averaged;
            EXPECT_DOUBLE_EQ(a->value, b->value);
        }
    }
    // A 20-bar average has its first value on the 20th bar, so the first 19 have none: 400 bars
    // would give 381 points. This also catches both averages being empty, which the comparison in
    // the loop would let through.
    EXPECT_EQ(averaged, bars->count() - 19);
    // The chart is finished while its widget and the ticker still exist.
    chart.finish();
}

} // namespace
