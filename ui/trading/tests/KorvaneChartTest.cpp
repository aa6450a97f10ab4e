// The trading chart's logic on real tickers fed by the fake real-time reader, over a chart model without a
// widget, on the virtual clock: refused units, when the chart loads and reports, the price region's settings
// and title, the persisted settings, the shared study picker window, the errors before a show and a chart
// that is shown again or finished.
#include "ui/trading/KorvaneChart.h"

#include "api/ticker/tests/TickerFixture.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "charting/ChartValueHandler.h"
#include "charting/StudyConfiguration.h"
#include "charting/StudyValueHandlers.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ErrorAssertions.h"
#include "ui/common/ControlPropertyBag.h"
#include "ui/trading/KorvaneChartStudyPicker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using korvaneui::KorvaneChart;
using korvaneui::KorvaneChartStudyPicker;
using testsupport::expectError;
using namespace tickertest; // NOLINT(google-build-using-namespace)

// Stands in for the study picker window: records what it is asked.
class FakePickerWindow : public korvaneui::StudyPickerWindow {
public:
    // The call log belongs to the fixture and is held by reference, so a test can still read it
    // after the window that wrote it is gone.
    explicit FakePickerWindow(std::vector<std::string>& calls) : calls_(calls) {}
    void initialise(const std::shared_ptr<plotkit::ChartManager>& pChartManager) override {
        // Keeps a shared reference, so the manager lives at least as long as the window unless a
        // later initialise replaces it. A null manager is a normal argument: it is how a chart
        // detaches itself.
        manager = pChartManager;
        calls_.push_back(pChartManager ? "initialise manager" : "initialise none");
    }
    void show() override { calls_.push_back("show"); }
    std::shared_ptr<plotkit::ChartManager> manager;

private:
    std::vector<std::string>& calls_;
};

// Supplies charts without a widget and tickers in a known state, and collects what they report.
// The charts in one test share the same state log and picker log, so tests with two charts read
// the entries in the order they happened, not per chart.
class KorvaneChartTest : public TickerTest {
protected:
    KorvaneChartTest() {
        indicore::AddStudyLibrary(indicata::createStudyLib());
        addRealtime();
        // The picker is one instance for the whole process. It is reset before the fake maker goes
        // in, so a window left by an earlier test cannot be mistaken for one made here.
        KorvaneChartStudyPicker::instance().reset();
        // The maker captures the fixture, so it must not be run once the fixture has been
        // destroyed.
        KorvaneChartStudyPicker::instance().maker([this] {
            ++windowsMade;
            auto w = std::make_unique<FakePickerWindow>(pickerCalls);
            // Ownership goes to the picker with the return; this pointer only observes the latest
            // window and dangles once its owner destroys that window.
            window = w.get();
            return w;
        });
    }
    // Teardown order matters. The picker goes first because its window can hold a chart manager,
    // then the charts are finished and released, and the study libraries they were built on are
    // removed last.
    ~KorvaneChartTest() override {
        KorvaneChartStudyPicker::instance().reset();
        // A chart that was never shown has no manager, and finish raises ObjectNotSet on it, so
        // such charts are passed over.
        for (auto& c : charts)
            if (c->chartManager()) c->finish();
        // Released here in the body rather than with the members, so that the state log, the
        // connections and the base fixture still exist while the charts are destroyed.
        charts.clear();
        indicore::RemoveAllStudyLibraries();
    }

    // Returns a chart that has its defaults and its two regions but has not been shown. Listening
    // starts after InitProperties, so nothing that call might report enters the log.
    std::shared_ptr<KorvaneChart> newChart() {
        auto c = std::make_shared<KorvaneChart>(std::make_shared<vistrel::ChartModel>());
        c->InitProperties();
        // The handler captures a raw pointer. Capturing the shared one would store a reference to
        // the chart inside its own signal, and the chart would never be destroyed.
        connections.push_back(c->StateChange.connect([this, raw = c.get()](const velmora::StateChangeEvent& ev) {
            EXPECT_EQ(ev.source.get(), raw);
            // A state other than Loaded is logged as Initialised, so the log cannot tell further
            // states apart.
            states.push_back(ev.State == korvaneui::ChartStateLoaded ? "Loaded" : "Initialised");
        }));
        charts.push_back(c);
        return c;
    }
    // Relies on the contract source answering straight away. With contracts->answer set to false
    // the ticker stays at Starting, and the check below fails.
    std::shared_ptr<Ticker> runningTicker() {
        auto t = newTicker();
        t->StartTicker(spec());
        EXPECT_EQ(t->State(), TickerStateRunning);
        return t;
    }
    // Asks for no initial bars, so a test that needs history has to call showChart itself. The
    // minimum ticks come last here but before the length in showChart.
    void showMinutes(KorvaneChart& c, const std::shared_ptr<Ticker>& t, int32_t length = 1,
                     velmora::TimePeriodUnits units = velmora::TimePeriodMinutes, int32_t minimumTicks = 0) {
        c.showChart(t, 0, true, minimumTicks, length, units);
    }
    // Counts the bars the bar study has handed to the chart, through the value handler at item 1.
    // Call it only after the timeframe has loaded, because the bar study configuration must exist
    // by then.
    int32_t drawnBars(const KorvaneChart& c) const {
        auto handler = std::dynamic_pointer_cast<plotkit::ChartValueHandler>(
            c.barStudyConfiguration()->StudyValueHandlers()->item(1));
        return handler->barSeries()->count();
    }

    // Holds a reference to the charts made by newChart until teardown, even when the test's own
    // pointer has gone out of scope.
    std::vector<std::shared_ptr<KorvaneChart>> charts;
    std::vector<platform::Connection> connections;
    std::vector<std::string> states;
    std::vector<std::string> pickerCalls;
    FakePickerWindow* window = nullptr;
    int windowsMade = 0;
};

TEST_F(KorvaneChartTest, RefusedUnitsRaiseAndChangeNothing) {
    auto chart = newChart();
    auto t = runningTicker();
    // A successful show first gives the chart a ticker, a manager and a caption that a refused
    // call could wrongly replace.
    showMinutes(*chart, t);
    const auto manager = chart->chartManager();
    for (int32_t units : {0, 7, 10, 12}) {
        SCOPED_TRACE(units);
        auto other = runningTicker();
        // These arguments differ from the first show in ticker, bar count, minimum ticks and
        // length: 99 against 0, 3 against 0, 5 against 1. If the units were checked after some
        // values had been stored, one of the expectations below would fail.
        expectError([&] { chart->showChart(other, 99, false, 3, 5, static_cast<velmora::TimePeriodUnits>(units)); },
                    platform::errors::InvalidArgument, "KorvaneUI25.KorvaneChart:showChart",
                    "Time period units not supported");
        expectError(
            [&] {
                chart->showHistoricChart(other, 99, 1.0, 2.0, false, 3, 5,
                                         static_cast<velmora::TimePeriodUnits>(units));
            },
            platform::errors::InvalidArgument, "KorvaneUI25.KorvaneChart:showHistoricChart",
            "Time period units not supported");
        EXPECT_EQ(chart->ticker(), t);
        // The same manager object shows that the refusal came before the running chart was torn
        // down.
        EXPECT_EQ(chart->chartManager(), manager);
        EXPECT_EQ(chart->initialNumberOfBars(), 0);
        EXPECT_EQ(chart->minimumTicksHeight(), 0.0);
        EXPECT_EQ(chart->timeframeCaption(), "1 Min");
    }
}

TEST_F(KorvaneChartTest, ARunningTickerLoadsAtOnceAndReportsLoadedOnlyOnceBarsAndReplaysAreDone) {
    auto chart = newChart();
    auto t = runningTicker();
    chart->showChart(t, 50, true, 0, 1, velmora::TimePeriodMinutes); // history asked for, none to be had
    ASSERT_NE(chart->timeframe(), nullptr);
    EXPECT_TRUE(chart->chart()->suspendDrawing()); // until the history is loaded
    // The timeframe already exists, yet nothing is reported: a ticker that is running at the show
    // skips Initialised, and Loaded waits for the loop.
    EXPECT_TRUE(states.empty());
    loop.advance(50);
    EXPECT_EQ(states, std::vector<std::string>{"Loaded"});
    EXPECT_FALSE(chart->chart()->suspendDrawing());
    EXPECT_EQ(chart->regionNames(), (std::vector<std::string>{"Price", "Volume"}));
    reader().pushTrade(t0, 100, 2);
    // Times are in days, so 1.0 / 1440 is one minute. The second trade falls in the next
    // one-minute bar, which makes two bars.
    reader().pushTrade(t0 + 1.0 / 1440, 101, 3);
    EXPECT_EQ(drawnBars(*chart), 2);
    EXPECT_EQ(states.size(), 1U);
}

TEST_F(KorvaneChartTest, AStartingTickerLoadsWhenReadyThenReportsInitialisedAndLoaded) {
    // Holding back the contract details keeps the ticker at Starting, which gives the chart
    // something to wait for.
    contracts->answer = false;
    auto chart = newChart();
    auto t = newTicker();
    t->StartTicker(spec());
    ASSERT_EQ(t->State(), TickerStateStarting);
    showMinutes(*chart, t);
    EXPECT_EQ(chart->timeframe(), nullptr);
    contracts->answer = true;
    // Repeats the request that was held back, this time with an answer. The ticker becomes ready
    // inside this call, so the chart loads and reports Initialised before it returns; Loaded still
    // needs the loop.
    contracts->RequestContractDetails(contracts->pending);
    ASSERT_NE(chart->timeframe(), nullptr);
    EXPECT_EQ(states, std::vector<std::string>{"Initialised"});
    loop.advance(50);
    EXPECT_EQ(states, (std::vector<std::string>{"Initialised", "Loaded"}));
}

TEST_F(KorvaneChartTest, AHistoricChartLoadsAtOnceOnAReadyTickerALiveOneWaits) {
    contracts->answer = false;
    auto t = newTicker();
    t->StartTicker(spec());
    std::vector<int32_t> seen;
    auto live = newChart();
    auto historic = newChart();
    auto watch = t->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
        seen.push_back(ev.State);
        // Both shows must happen exactly while the ticker is Ready. A later state would let the
        // live chart load too and hide the difference being tested.
        if (ev.State != TickerStateReady) return;
        // Ready but not yet running: the live chart waits for the next Ready, the historic one loads.
        live->showChart(t, 0, true, 0, 1, velmora::TimePeriodMinutes);
        historic->showHistoricChart(t, 10, t0 - 1, t0, true, 0, 5, velmora::TimePeriodMinutes);
    });
    contracts->answer = true;
    contracts->RequestContractDetails(contracts->pending);
    // Proves that the handler ran. Without it, the null timeframe expected of the live chart would
    // also pass if neither chart had been shown.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(live->timeframe(), nullptr);
    ASSERT_NE(historic->timeframe(), nullptr);
    EXPECT_TRUE(historic->timeframe()->isHistorical());
    EXPECT_EQ(historic->timeframeCaption(), "5 Mins");
}

TEST_F(KorvaneChartTest, ThePriceRegionTakesTheTickSizeTheMinimumRangeAndItsTitle) {
    struct Case {
        int32_t length;
        velmora::TimePeriodUnits units;
        int32_t minimumTicks;
        const char* caption;
        double minimumRange;
    };
    // The minimum range is the minimum ticks times the tick size of 0.25: 10 ticks give 2.5 and 4
    // give 1.0. A length of one day, week or year has a word of its own, other lengths take an
    // abbreviated unit, and tick movement and volume have no caption.
    const Case cases[] = {
        {1, velmora::TimePeriodMinutes, 10, "1 Min", 2.5},  {5, velmora::TimePeriodMinutes, 0, "5 Mins", 0.0},
        {1, velmora::TimePeriodDays, 4, "Daily", 1.0},      {1, velmora::TimePeriodSeconds, 0, "1 Sec", 0.0},
        {2, velmora::TimePeriodHours, 0, "2 Hrs", 0.0},     {1, velmora::TimePeriodWeeks, 0, "Weekly", 0.0},
        {3, velmora::TimePeriodMonths, 0, "3 Mths", 0.0},   {1, velmora::TimePeriodYears, 0, "Yearly", 0.0},
        {100, velmora::TimePeriodTickMovement, 0, "", 0.0}, {500, velmora::TimePeriodVolume, 0, "", 0.0},
    };
    auto t = runningTicker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto chart = newChart();
        showMinutes(*chart, t, c.length, c.units, c.minimumTicks);
        EXPECT_EQ(chart->timeframeCaption(), c.caption);
        EXPECT_EQ(chart->minimumTicksHeight(), static_cast<double>(c.minimumTicks));
        EXPECT_DOUBLE_EQ(chart->priceRegion()->minimumHeight(), c.minimumRange);
        EXPECT_DOUBLE_EQ(chart->priceRegion()->priceStep(), 0.25);
        // The cast holds because these charts are built over a plain ChartModel, whose regions are
        // ModelRegion objects; the title is read from that type.
        auto& region = static_cast<vistrel::ModelRegion&>(*chart->priceRegion());
        // The caption is appended after a fixed space, so the two cases without a caption expect a
        // title that ends in that space.
        EXPECT_EQ(region.title(), std::string("ESH7 () ") + c.caption);
        EXPECT_EQ(static_cast<vistrel::ModelRegion&>(*chart->volumeRegion()).title(), "Volume");
    }
}

TEST_F(KorvaneChartTest, TheEighteenSettingsPersistUnderTheirKeysOnlyWhenTheyDifferFromTheDefault) {
    auto chart = newChart();
    EXPECT_TRUE(chart->AllowHorizontalMouseScrolling() && chart->AllowVerticalMouseScrolling() && chart->Autoscroll() &&
                chart->RegionDefaultAutoscale() && chart->RegionDefaultHasGrid() &&
                !chart->RegionDefaultHasGridText() && chart->showHorizontalScrollBar() && chart->showToolbar());
    EXPECT_EQ(chart->chartBackColor(), 0xFFFFFF);
    EXPECT_EQ(chart->RegionDefaultBackColor(), 0xFFFFFF);
    EXPECT_EQ(chart->RegionDefaultGridColor(), 0xC0C0C0);
    EXPECT_DOUBLE_EQ(chart->RegionDefaultGridlineSpacingY(), 1.8);
    EXPECT_EQ(chart->RegionDefaultGridTextColor(), 0);
    EXPECT_EQ(chart->RegionDefaultPointerStyle(), 1);
    EXPECT_EQ(chart->PointerCrosshairsColor(), 0x0C1DFE);
    EXPECT_EQ(chart->PointerDiscColor(), 0x89FFFF);
    EXPECT_EQ(chart->twipsPerBar(), 150);
    EXPECT_FLOAT_EQ(chart->YAxisWidthCm(), 1.3F);

    // A chart at its defaults writes nothing at all, so a missing key means the default and
    // reading has to supply it.
    uicommon::MemoryPropertyBag defaults;
    chart->WriteProperties(defaults);
    EXPECT_TRUE(defaults.names().empty());

    // Each value set here differs from the default checked above. A setting left at its default
    // would not be written, and its key would be absent from the list below.
    chart->AllowHorizontalMouseScrolling(false);
    chart->AllowVerticalMouseScrolling(false);
    chart->Autoscroll(false);
    chart->chartBackColor(0x101010);
    chart->RegionDefaultAutoscale(false);
    chart->RegionDefaultBackColor(0x202020);
    chart->RegionDefaultGridColor(0x303030);
    chart->RegionDefaultGridlineSpacingY(2.5);
    chart->RegionDefaultGridTextColor(0x404040);
    chart->RegionDefaultHasGrid(false);
    chart->RegionDefaultHasGridText(true);
    chart->RegionDefaultPointerStyle(2);
    chart->PointerCrosshairsColor(0x505050);
    chart->PointerDiscColor(0x606060);
    chart->showHorizontalScrollBar(false);
    chart->showToolbar(false);
    chart->twipsPerBar(90);
    chart->YAxisWidthCm(2.0F);
    // Each one reaches the chart model.
    const auto& model = *chart->chart();
    EXPECT_FALSE(model.Autoscroll());
    EXPECT_EQ(model.chartBackColor(), 0x101010);
    EXPECT_EQ(model.defaultRegionStyle()->gridColor(), 0x303030);
    EXPECT_FALSE(model.showToolbar());
    EXPECT_EQ(model.twipsPerBar(), 90);

    uicommon::MemoryPropertyBag bag;
    chart->WriteProperties(bag);
    // The names are compared exactly, in spelling and in order. They are the keys under which
    // settings are stored, so renaming one would leave values saved earlier unread.
    EXPECT_EQ(bag.names(),
              (std::vector<std::string>{
                  "AllowHorizontalMouseScrolling", "AllowVerticalMouseScrolling", "Autoscroll", "ChartBackColor",
                  "DfltRegnStyleAutoscale", "DfltRegnStyleBackColor", "DfltRegnStyleGridColor",
                  "DfltRegnStyleGridlineSpacingY", "DfltRegnStyleGridTextColor", "DfltRegnStyleHasGrid",
                  "DfltRegnStyleHasGridtext", "DfltRegnStylePointerStyle", "PointerCrosshairsColor", "PointerDiscColor",
                  "ShowHorizontalScrollBar", "ShowToobar", "TwipsPerBar", "YAxisWidthCm"}));

    auto loaded = newChart();
    loaded->ReadProperties(bag);
    uicommon::MemoryPropertyBag again;
    loaded->WriteProperties(again);
    // The second bag was written by the chart that loaded the first. A setting lost on the way in
    // would be back at its default, hence not written, and would read as empty here. Comparing as
    // text avoids depending on the stored type.
    for (const auto& name : bag.names()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::CStr(again.ReadProperty(name, {})), platform::CStr(bag.ReadProperty(name, {})));
    }
    EXPECT_EQ(loaded->twipsPerBar(), 90);
    EXPECT_FLOAT_EQ(loaded->YAxisWidthCm(), 2.0F);
}

TEST_F(KorvaneChartTest, AnUnreadableValueLoadsItsDefaultAndTheOthersStillLoad) {
    uicommon::MemoryPropertyBag bag;
    bag.store("TwipsPerBar", "wide");
    bag.store("DfltRegnStyleGridlineSpacingY", "-");
    bag.store("YAxisWidthCm", -4.0); // refused by the chart
    bag.store("PointerDiscColor", 0x123456);
    auto chart = newChart();
    // Moves the setting away from its default first. Ending at 150 then proves that the unreadable
    // value was replaced by the default, rather than the old 70 being left in place.
    chart->twipsPerBar(70);
    chart->ReadProperties(bag);
    EXPECT_EQ(chart->twipsPerBar(), 150);
    EXPECT_DOUBLE_EQ(chart->RegionDefaultGridlineSpacingY(), 1.8);
    EXPECT_FLOAT_EQ(chart->YAxisWidthCm(), 1.3F);
    EXPECT_EQ(chart->PointerDiscColor(), 0x123456);
    // Loading makes the regions again.
    EXPECT_NE(chart->chart()->regionByName("Price"), nullptr);
    EXPECT_NE(chart->chart()->regionByName("Volume"), nullptr);
}

TEST_F(KorvaneChartTest, RegionStylesApplyAtOnceWhenSetButFromAShowOnlyAfterClearChart) {
    auto chart = newChart();
    // The two regions start with spacings of their own, 2.0 and 0.8, not with the chart-wide
    // default of 1.8.
    EXPECT_DOUBLE_EQ(chart->priceRegion()->gridlineSpacingY(), 2.0);
    EXPECT_DOUBLE_EQ(chart->volumeRegion()->gridlineSpacingY(), 0.8);
    EXPECT_TRUE(chart->volumeRegion()->integerYScale());
    EXPECT_DOUBLE_EQ(chart->volumeRegion()->minimumHeight(), 10.0);
    EXPECT_DOUBLE_EQ(chart->priceRegion()->percentHeight(), 100);
    EXPECT_DOUBLE_EQ(chart->priceRegion()->minimumPercentHeight(), 25);
    EXPECT_DOUBLE_EQ(chart->volumeRegion()->percentHeight(), 20);

    auto style = std::make_shared<vistrel::RegionStyle>();
    style->gridlineSpacingY(3.5);
    chart->priceRegionStyle(style);
    EXPECT_DOUBLE_EQ(chart->priceRegion()->gridlineSpacingY(), 3.5);
    EXPECT_EQ(chart->priceRegionStyle(), style);

    auto given = std::make_shared<vistrel::RegionStyle>();
    given->gridlineSpacingY(4.5);
    // The ticker has not been started, so nothing loads. The style passed here is merely
    // remembered: the price region keeps 3.5 until clearChart builds new regions, which then take
    // 4.5.
    chart->showChart(newTicker(), 0, false, 0, 1, velmora::TimePeriodMinutes, given);
    EXPECT_DOUBLE_EQ(chart->priceRegion()->gridlineSpacingY(), 3.5);
    // No volume style was passed to the show, so the stored one is null and the volume region
    // keeps its own 0.8 after the rebuild.
    EXPECT_EQ(chart->volumeRegionStyle(), nullptr);
    // Holding the old region keeps its address in use, so the comparison after clearChart cannot
    // be fooled by a new region placed at the same address.
    const auto before = chart->priceRegion();
    chart->clearChart();
    EXPECT_NE(chart->priceRegion(), before);
    EXPECT_DOUBLE_EQ(chart->priceRegion()->gridlineSpacingY(), 4.5);
    EXPECT_DOUBLE_EQ(chart->volumeRegion()->gridlineSpacingY(), 0.8);
    // Still two regions: clearing replaces the old pair instead of adding to it.
    EXPECT_EQ(chart->chart()->regions().size(), 2U);
}

TEST_F(KorvaneChartTest, BeforeAShowTheManagersMembersFailAndBeforeTheBarStudiesRegionNamesDoes) {
    auto chart = newChart();
    EXPECT_EQ(chart->chartManager(), nullptr);
    EXPECT_EQ(chart->timeframe(), nullptr);
    expectError([&] { chart->finish(); }, platform::vberr::ObjectNotSet, "KorvaneUI25.KorvaneChart:finish");
    expectError([&] { (void)chart->regionNames(); }, platform::vberr::ObjectNotSet,
                "KorvaneUI25.KorvaneChart:regionNames");
    expectError([&] { chart->scrollToTime(t0); }, platform::vberr::ObjectNotSet,
                "KorvaneUI25.KorvaneChart:scrollToTime");
    // The show creates the manager even though the timeframe must wait for the ticker. The error
    // from regionNames therefore changes: the manager is found, but the bar study looked up in it
    // is not.
    showMinutes(*chart, newTicker()); // not started: nothing is loaded
    ASSERT_NE(chart->chartManager(), nullptr);
    expectError([&] { (void)chart->regionNames(); }, platform::vberr::SubscriptOutOfRange);
}

TEST_F(KorvaneChartTest, OneStudyPickerWindowServesEveryChartWhileItsTickerRuns) {
    auto first = newChart();
    auto second = newChart();
    first->unsyncStudyPickerForm();
    first->showStudyPickerForm(); // no show yet
    EXPECT_EQ(windowsMade, 0);

    // A show alone is not enough: while the ticker is not running, both showing and syncing the
    // picker do nothing.
    auto idle = newTicker();
    showMinutes(*first, idle);
    first->showStudyPickerForm();
    first->syncStudyPickerForm();
    EXPECT_EQ(windowsMade, 0);

    auto t = runningTicker();
    showMinutes(*first, t);
    second->syncStudyPickerForm(); // no window yet, and not shown
    EXPECT_EQ(windowsMade, 0);
    showMinutes(*second, t, 5);
    first->showStudyPickerForm();
    ASSERT_EQ(windowsMade, 1);
    EXPECT_EQ(window->manager, first->chartManager());
    // Syncing points the existing window at the second chart's manager; it neither makes a window
    // nor shows one.
    second->syncStudyPickerForm();
    EXPECT_EQ(window->manager, second->chartManager());
    // Detaching hands the window a null manager, so it stops holding the second chart's, even
    // though the first chart makes the call.
    first->unsyncStudyPickerForm();
    EXPECT_EQ(window->manager, nullptr);
    EXPECT_EQ(pickerCalls,
              (std::vector<std::string>{"initialise manager", "show", "initialise manager", "initialise none"}));

    // Closed by the user, the window goes; a sync makes a new one without showing it.
    auto gone = KorvaneChartStudyPicker::instance().closed(window);
    // The close hands the window back to the caller and leaves the picker without one, which is
    // why the next sync has to make a second.
    ASSERT_NE(gone, nullptr);
    pickerCalls.clear();
    second->syncStudyPickerForm();
    EXPECT_EQ(windowsMade, 2);
    EXPECT_EQ(pickerCalls, std::vector<std::string>{"initialise manager"});
}

TEST_F(KorvaneChartTest, AReusedTimeframeWithItsHistoryLoadedCountsAsLoadedFromTheLoop) {
    auto t = runningTicker();
    // Added before the chart exists, with the length and units that showMinutes uses, so that the
    // show finds this timeframe and reuses it instead of adding another.
    auto minutes = t->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0, true, false, -1, false);
    loop.advance(50);
    ASSERT_TRUE(minutes->historicDataLoaded());
    auto chart = newChart();
    showMinutes(*chart, t);
    EXPECT_EQ(chart->timeframe(), minutes);
    EXPECT_FALSE(chart->chart()->suspendDrawing());
    EXPECT_TRUE(states.empty()); // never inside the show
    // With the history already there, no load will finish later to trigger the report. The chart
    // leaves it to the loop, and the smallest step is enough to deliver it.
    loop.advance(1);
    EXPECT_EQ(states, std::vector<std::string>{"Loaded"});
    // A much longer run shows that Loaded is not reported a second time.
    loop.advance(100);
    EXPECT_EQ(states.size(), 1U);
}

TEST_F(KorvaneChartTest, AChartShownOnAnotherTickerOrFinishedTakesNoMoreOfTheOldTickersValues) {
    auto first = runningTicker();
    // The reader is taken as a reference now because reader() gives the newest ticker's one, and
    // after the second ticker starts it would no longer return this one.
    auto& firstReader = reader();
    auto chart = newChart();
    showMinutes(*chart, first);
    loop.advance(50);
    firstReader.pushTrade(t0, 100, 1);
    ASSERT_EQ(drawnBars(*chart), 1);

    auto second = runningTicker();
    auto& secondReader = reader();
    showMinutes(*chart, second);
    EXPECT_NE(chart->priceRegion(), nullptr);
    // Showing again replaces the regions; two more added to the old pair would make four.
    EXPECT_EQ(chart->chart()->regions().size(), 2U);
    const auto periods = chart->chart()->periods();
    // A trade two minutes on would open a new period if the chart still listened to the first
    // ticker. The count stays at zero, which also shows that the first show's bar was cleared.
    firstReader.pushTrade(t0 + 2.0 / 1440, 101, 1);
    EXPECT_EQ(chart->chart()->chartPeriods()->count(), 0);
    loop.advance(50);
    // The second show reports Loaded for itself, so the log holds one entry per show.
    EXPECT_EQ(states, (std::vector<std::string>{"Loaded", "Loaded"}));
    secondReader.pushTrade(t0 + 3.0 / 1440, 102, 1);
    EXPECT_EQ(drawnBars(*chart), 1);
    EXPECT_EQ(chart->chart()->chartPeriods()->count(), 1);

    chart->finish();
    EXPECT_EQ(chart->ticker(), nullptr);
    EXPECT_EQ(chart->timeframe(), nullptr);
    // Both tickers are still running and trade in a new minute, so a connection left behind to
    // either would add a period to the finished chart.
    secondReader.pushTrade(t0 + 4.0 / 1440, 103, 1);
    firstReader.pushTrade(t0 + 4.0 / 1440, 103, 1);
    EXPECT_EQ(chart->chart()->chartPeriods()->count(), 0);
    EXPECT_EQ(states.size(), 2U);
}

TEST_F(KorvaneChartTest, ATimeframeRefusedByTheTickerLeavesTheRegionsTitledAndDrawingResumed) {
    contracts->answer = false;
    auto t = newTicker();
    t->StartTicker(spec());
    auto chart = newChart();
    bool raised = false;
    auto watch = t->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
        if (ev.State != TickerStateReady) return;
        // The range runs backwards, from t0 to a day earlier. The chart is on a ready ticker, so
        // it tries to load inside this call and the refusal reaches the caller directly.
        expectError([&] { chart->showHistoricChart(t, 10, t0, t0 - 1, true, 0, 1, velmora::TimePeriodMinutes); },
                    platform::errors::InvalidArgument, "", "fromTime must be earlier than toTime");
        raised = true;
    });
    contracts->answer = true;
    contracts->RequestContractDetails(contracts->pending);
    // The error is checked inside a handler, and a handler that never ran would fail nothing, so
    // the flag has to be asserted.
    ASSERT_TRUE(raised);
    EXPECT_EQ(chart->timeframe(), nullptr);
    // Loading suspends drawing until the history arrives. Here none will arrive, so drawing must
    // be resumed on the failure itself or the chart would stay frozen.
    EXPECT_FALSE(chart->chart()->suspendDrawing());
    EXPECT_EQ(static_cast<vistrel::ModelRegion&>(*chart->priceRegion()).title(), "ESH7 () 1 Min");
    // Gives a queued report time to appear: a load that failed must not be announced later as
    // Loaded.
    loop.advance(50);
    EXPECT_TRUE(states.empty());
}

} // namespace
