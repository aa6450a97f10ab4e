// The study picker on a real chart manager, study manager and the common studies: the lists and the button
// rules, adding with and without the dialog, a failed add, "Change" and "<" with dependants, studies added
// by other code and a clear of the chart, and the drawing it suspends and resumes.
#include "ui/studies/tests/PickerFixture.h"

#include "studies/framework/Bar.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ErrorAssertions.h"

using namespace indicataui;
using namespace indicatauitest;

namespace {

class StudyPickerTest : public PickerTest {};

} // namespace

TEST_F(StudyPickerTest, ListsEveryStudyAndTheChartsConfigurationsWithTheButtonRules) {
    // Added before the picker is bound, so its line can only come from the picker reading the
    // existing configurations.
    auto sma = addSma(barStudy, "Close", "$default");
    picker->invoke("Initialise", manager);
    EXPECT_EQ(picker->form().StudyList.items().size(), indicore::availableStudies().size());
    ASSERT_GE(availableIndex("Stochastic"), 0);
    EXPECT_EQ(picker->form().StudyList.items()[static_cast<size_t>(availableIndex("Stochastic"))].text,
              "Stochastic  (Velmora Common Studies Library)");
    // The price input's configuration first, then the bars.
    ASSERT_EQ(chartLines().size(), 3U);
    EXPECT_EQ(chartLines()[0], "Src");
    EXPECT_EQ(chartLines()[2], sma->instanceFullyQualifiedName());
    // The first two flags go with a choice in the list of available studies, the last two with a
    // choice among the chart's studies. With nothing chosen all four are off.
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));

    picker->selectAvailableStudy(availableIndex("Stochastic"));
    EXPECT_EQ(buttons(), (Buttons{true, true, false, false}));
    EXPECT_EQ(picker->form().DescriptionText.Text(),
              indicore::getStudyDefinition("Stochastic", kLibrary)->description());

    // The chart's first configuration can never be removed or changed from here.
    picker->selectChartStudy(0);
    // The flags stay as the choice of Stochastic left them, since the chart's first row enables
    // nothing.
    EXPECT_EQ(buttons(), (Buttons{true, true, false, false}));
    picker->selectChartStudy(2);
    EXPECT_EQ(buttons(), (Buttons{false, false, true, true}));
    // Choosing in one list clears the choice in the other, so the description and the buttons
    // refer to a single study.
    EXPECT_EQ(picker->form().StudyList.ListIndex(), -1);
    EXPECT_EQ(picker->form().DescriptionText.Text(), indicore::getStudyDefinition(kSma, kLibrary)->description());
    picker->selectAvailableStudy(availableIndex(kSma));
    EXPECT_EQ(picker->form().ChartStudiesList.ListIndex(), -1);
    EXPECT_EQ(buttons(), (Buttons{true, true, false, false}));
    picker->selectAvailableStudy(-1);
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));

    // Late-bound by identifier; an unknown member is refused.
    picker->invoke(DispIdPickerInitialise, manager);
    EXPECT_EQ(chartLines().size(), 3U);
    // Error 438 is expected both for a name the picker does not have and for an identifier that is
    // not one of its own.
    testsupport::expectError([&] { picker->invoke("initialize2", manager); }, 438);
    testsupport::expectError([&] { picker->invoke(DispIdInitialise, manager); }, 438);
}

TEST_F(StudyPickerTest, WithoutAChartManagerTheButtonsStayDisabled) {
    picker->initialise(manager);
    // Binding to no manager after a real one must empty the chart list, while the list of
    // available studies stays filled.
    picker->initialise(nullptr);
    EXPECT_TRUE(chartLines().empty());
    EXPECT_FALSE(picker->form().StudyList.items().empty());
    picker->selectAvailableStudy(availableIndex(kSma));
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));
    // The handlers are called directly although their buttons are disabled. They must return
    // without showing a dialog.
    picker->addClick();
    picker->configureClick();
    EXPECT_EQ(runner->showings(), 0);
    // Nor does the chart it served before reach its list.
    addSma(barStudy, "Close", "$default");
    EXPECT_TRUE(chartLines().empty());
}

TEST_F(StudyPickerTest, AddWithAStoredDefaultAddsAtOnceAndConfigureAlwaysAsks) {
    // The default is given the bar study as its base and "4" as its periods, so the added study
    // can be traced back to it.
    auto stored = config(kSma, {{"Periods", "4"}}, "$default", {{"MA", ""}}, barStudy, {"Close"});
    setDefaultStudyConfiguration(stored);
    picker->initialise(manager);
    picker->selectAvailableStudy(availableIndex(kSma));
    picker->addClick();
    EXPECT_EQ(runner->showings(), 0);
    ASSERT_EQ(chartLines().size(), 3U);
    const auto added = lastOnChart();
    // The study on the chart is a different object from the stored one, so later changes to it
    // cannot alter the default.
    EXPECT_NE(added, stored);
    // Stored without its base study, so the manager builds it on the chart's first study.
    EXPECT_EQ(added->underlyingStudy(), barStudy);
    EXPECT_EQ(added->parameters()->getParameterValue("Periods"), "4");
    EXPECT_EQ(chartLines()[2], added->instanceFullyQualifiedName());
    // Runs the queued tasks first, because drawing is only required to be on again once they are
    // done.
    runTasks();
    EXPECT_FALSE(chart->suspendDrawing());

    // Queues a cancel for the dialog, which configureClick must show even though a default is
    // stored.
    runner->then(cancel);
    picker->configureClick();
    EXPECT_EQ(runner->showings(), 1);
    EXPECT_EQ(chartLines().size(), 3U);

    // "Set as default" then "Cancel" stores and adds nothing.
    runner->then([](korvaneui::ModalForm& form) {
        auto& dialog = static_cast<fStudyConfigurer&>(form);
        auto& f = dialog.configurer().form();
        // The row is found through its label, so the test does not depend on the order of the
        // parameters.
        f.ParameterValueText[static_cast<size_t>(rowOf(f.ParameterNameLabel, "Periods"))].text = "9";
        dialog.setDefaultClick();
        dialog.cancelClick();
    });
    picker->configureClick();
    EXPECT_EQ(chartLines().size(), 3U);
    // The new default outlasts the cancelled dialog: "9" has replaced the "4" stored at the start.
    EXPECT_EQ(getDefaultStudyConfiguration(kSma, kLibrary)->parameters()->getParameterValue("Periods"), "9");
}

TEST_F(StudyPickerTest, AFailedAddIsShownAndThePickerStaysBound) {
    // A default whose periods are not a number.
    setDefaultStudyConfiguration(config(kSma, {{"Periods", "abc"}}, "$default", {{"MA", ""}}, nullptr, {"Close"}));
    picker->initialise(manager);
    picker->selectAvailableStudy(availableIndex(kSma));
    // Counted before the click, so that a configuration left behind by the failed add would show
    // up as a difference.
    const auto before = manager->StudyConfigurations()->count();
    picker->addClick();
    ASSERT_EQ(services->messages.size(), 1U);
    EXPECT_EQ(manager->StudyConfigurations()->count(), before);
    EXPECT_EQ(picker->chartManager(), manager);
    EXPECT_EQ(chartLines().size(), 2U);
    // The choice is still in force after the failure, so the user can try again or open the
    // dialog.
    EXPECT_EQ(buttons(), (Buttons{true, true, false, false}));
    // Every suspension needs its resumption on the failure path too, or the chart would stay
    // frozen after the message.
    EXPECT_EQ(countOf("suspendDrawing True"), countOf("suspendDrawing False"));
    EXPECT_FALSE(chart->suspendDrawing());
}

TEST_F(StudyPickerTest, DrawingResumesOnlyWhereThePickerSuspendedIt) {
    picker->initialise(manager);
    chart->suspendDrawing(true); // the host's own suspension
    picker->selectAvailableStudy(availableIndex(kSma));
    runner->then(cancel);
    // A cancelled dialog is the first way out of the picker's code. It must leave the host's
    // suspension as it found it.
    picker->configureClick();
    EXPECT_TRUE(chart->suspendDrawing());
    runner->then(addWith("3"));
    picker->addClick();
    EXPECT_EQ(chartLines().size(), 3U);
    // The second way out is a completed add. Even after its queued tasks have run, drawing stays
    // off until the host turns it on.
    runTasks();
    EXPECT_TRUE(chart->suspendDrawing());
    chart->suspendDrawing(false);
    EXPECT_FALSE(chart->suspendDrawing());
}

TEST_F(StudyPickerTest, ChangeMovesEveryDependantOntoTheNewStudy) {
    // Gives the chart some data before the change, so that the rebuilt studies have values to be
    // replayed.
    ticks(0, 12);
    auto a = addSma(barStudy, "Close", "Price");
    // Builds a chain: b works on the output of a, and c on the output of b. The region "$default"
    // of b resolves to "Price", the region of its base.
    auto b = addSma(a->study(), "MA", "$default");
    auto c = addSma(b->study(), "MA", "Volume");
    ASSERT_EQ(b->chartRegionName(), "Price");
    runTasks();
    picker->initialise(manager);
    picker->selectChartStudy(chartIndex(a));
    ASSERT_EQ(buttons(), (Buttons{false, false, true, true}));
    // Queues the dialog's answer, periods "5", for the showing that changeClick causes.
    runner->then(addWith("5"));
    picker->changeClick();
    runTasks();

    EXPECT_FALSE(onChart(a));
    EXPECT_FALSE(onChart(b));
    EXPECT_FALSE(onChart(c));
    // The five are the price input, the bars and the three rebuilt averages. Items count from 1,
    // so the averages are at 3, 4 and 5, each after the study it is based on.
    ASSERT_EQ(manager->StudyConfigurations()->count(), 5);
    const auto a2 = manager->StudyConfigurations()->item(3);
    const auto b2 = manager->StudyConfigurations()->item(4);
    const auto c2 = manager->StudyConfigurations()->item(5);
    EXPECT_EQ(a2->parameters()->getParameterValue("Periods"), "5");
    EXPECT_EQ(a2->underlyingStudy(), barStudy);
    // The dependants must point at the new study objects. Links to the old ones would leave them
    // without further values.
    EXPECT_EQ(b2->underlyingStudy(), a2->study());
    EXPECT_EQ(c2->underlyingStudy(), b2->study());
    EXPECT_EQ(a2->chartRegionName(), "Price");
    EXPECT_EQ(b2->chartRegionName(), "Price");
    EXPECT_EQ(c2->chartRegionName(), "Volume");
    EXPECT_EQ(chartLines(), keysOnChart());
    // The study that was chosen no longer exists, so the choice, the description and all four
    // buttons are cleared.
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));
    EXPECT_EQ(picker->form().ChartStudiesList.ListIndex(), -1);
    EXPECT_TRUE(picker->form().DescriptionText.Text().empty());
    // Each receives values again, from the replay and from new ticks.
    EXPECT_GT(drawnPoints(a2), 0);
    EXPECT_GT(drawnPoints(b2), 0);
    EXPECT_GT(drawnPoints(c2), 0);
    const auto c2Before = drawnPoints(c2);
    // The last study of the chain is the one measured, because new points reach it only if both
    // studies before it pass their values on.
    ticks(12, 4);
    EXPECT_GT(drawnPoints(c2), c2Before);
    EXPECT_FALSE(chart->suspendDrawing());
}

TEST_F(StudyPickerTest, AChangeThatFailsOrIsCancelledLeavesTheOldStudyAndItsDependants) {
    auto a = addSma(barStudy, "Close", "Price");
    auto b = addSma(a->study(), "MA", "$default");
    picker->initialise(manager);
    picker->selectChartStudy(chartIndex(a));
    runner->then(cancel);
    picker->changeClick();
    EXPECT_TRUE(onChart(a));
    EXPECT_TRUE(onChart(b));
    // The choice survives the cancel, so the next attempt can follow without selecting the study
    // again.
    EXPECT_EQ(buttons(), (Buttons{false, false, true, true}));

    // Periods that are not a number make the new study fail after the dialog was accepted. The old
    // study and its dependant must still be there.
    runner->then(addWith("abc"));
    picker->changeClick();
    EXPECT_FALSE(services->messages.empty());
    EXPECT_TRUE(onChart(a));
    EXPECT_TRUE(onChart(b));
    // Price input, bars, a and b: the failed attempt has neither removed nor left behind a
    // configuration.
    EXPECT_EQ(manager->StudyConfigurations()->count(), 4);
    EXPECT_EQ(chartLines().size(), 4U);
    EXPECT_EQ(countOf("suspendDrawing True"), countOf("suspendDrawing False"));
}

TEST_F(StudyPickerTest, RemoveTakesEveryDependantWithItAndLeavesTheOthers) {
    auto a = addSma(barStudy, "Close", "Price");
    auto b = addSma(a->study(), "MA", "$default");
    auto c = addSma(b->study(), "MA", "Volume");
    // Shares the bars with a but does not depend on it, so it must survive the removal. Its
    // periods "7" set it apart from the others.
    auto other = addSma(barStudy, "Close", "Price", "7");
    picker->initialise(manager);
    picker->selectChartStudy(chartIndex(a));
    const auto description = picker->form().DescriptionText.Text();
    picker->removeClick();
    EXPECT_FALSE(onChart(a));
    EXPECT_FALSE(onChart(b));
    EXPECT_FALSE(onChart(c));
    EXPECT_TRUE(onChart(other));
    // The price input, the bars and the independent average remain.
    EXPECT_EQ(manager->StudyConfigurations()->count(), 3);
    EXPECT_EQ(chartLines(), keysOnChart());
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));
    // Removing clears the buttons but leaves the description text standing, unlike a successful
    // change, which empties it.
    EXPECT_EQ(picker->form().DescriptionText.Text(), description);
}

TEST_F(StudyPickerTest, FollowsOtherCodeAndTheNewCollectionAfterAClear) {
    picker->initialise(manager);
    // Added through the manager and not through the picker, so the new line shows that the picker
    // listens to the collection.
    auto a = addSma(barStudy, "Close", "Price");
    EXPECT_EQ(chartLines().size(), 3U);
    EXPECT_EQ(chartLines()[2], a->instanceFullyQualifiedName());
    manager->removeStudy(a);
    EXPECT_EQ(chartLines().size(), 2U);

    // Keeps the old collection alive past the clear, so that something can be added to it later.
    const auto old = manager->StudyConfigurations();
    manager->clearChart();
    EXPECT_NE(manager->StudyConfigurations(), old);
    EXPECT_TRUE(chartLines().empty());
    // The new collection's additions are listed, the old one's no longer.
    chart->addChartRegion(60, 0, nullptr, "Price");
    // The bars are placed in "Price", which is why the region is added again first.
    auto bars = config("Constant time bars", {{"Bar length", "1"}, {"Time units", "Minutes"}}, "Price", {{"Bar", ""}},
                       source, {"Price", "Total volume"});
    manager->addStudy(bars);
    EXPECT_EQ(chartLines(), std::vector<std::string>{bars->instanceFullyQualifiedName()});
    // An addition to the replaced collection must not reach the list, which would show that the
    // picker still listened to it.
    old->add(bars->clone());
    EXPECT_EQ(chartLines().size(), 1U);
    picker->selectAvailableStudy(availableIndex(kSma));
    runner->then(addWith("3"));
    picker->addClick();
    ASSERT_EQ(chartLines().size(), 2U);
    // List rows count from zero, so row 1 is the average. Row 0, the bars, is now the chart's
    // first configuration and cannot be removed here.
    picker->selectChartStudy(1);
    picker->removeClick();
    EXPECT_EQ(manager->StudyConfigurations()->count(), 1);
}

namespace {

// The moving average drawn at each bar's period against the mean of the drawn closes it covers.
void expectMovingAverageOfDrawnBars(const std::shared_ptr<plotkit::StudyConfiguration>& bars,
                                    const std::shared_ptr<plotkit::StudyConfiguration>& sma,
                                    const std::shared_ptr<indicore::Study>& barStudy, vistrel::ChartModel& model,
                                    int32_t periods) {
    // Takes the configuration's first value handler, which is at index 1. The cast gives null if
    // it is not a chart value handler.
    auto handler = [](const std::shared_ptr<plotkit::StudyConfiguration>& c) {
        return std::dynamic_pointer_cast<plotkit::ChartValueHandler>(c->StudyValueHandlers()->item(1));
    };
    std::vector<std::pair<int32_t, double>> closes;
    for (int32_t i = 1; i <= barStudy->numberOfCachedValues("Bar"); ++i) {
        auto b = std::dynamic_pointer_cast<indicore::Bar>(barStudy->getStudyValue("Bar", i).value.objectValue());
        // A bar's time leads to its period number on the chart, the key under which both the drawn
        // bar and the average's point are stored.
        const int32_t n = model.chartPeriods()->find(b->datetime())->periodNumber();
        closes.emplace_back(n, handler(bars)->barSeries()->item(n).closeValue());
    }
    // Sorted by period number, since the window below relies on neighbours in time and should not
    // depend on the order of the cache.
    std::sort(closes.begin(), closes.end());
    ASSERT_GE(closes.size(), static_cast<size_t>(periods));
    const auto line = handler(sma)->dataPointSeries();
    // Starts at the first bar with a full window. With 3 periods k begins at 2 and j runs from 0
    // to 2; at k = 3 it runs from 1 to 3.
    for (size_t k = static_cast<size_t>(periods - 1); k < closes.size(); ++k) {
        double sum = 0;
        for (size_t j = k + 1 - static_cast<size_t>(periods); j <= k; ++j)
            sum += closes[j].second;
        // The sum is formed anew for each bar, so a small tolerance absorbs rounding differences
        // from the study's own calculation.
        EXPECT_NEAR(line->item(closes[k].first).value(), sum / periods, 1e-9) << k;
    }
}

} // namespace

TEST_F(StudyPickerTest, EndToEndAMovingAverageOnMinuteBarsAddedChangedAndRemoved) {
    ticks(0, 12);
    runTasks();
    const auto bars = manager->StudyConfigurations()->item(2);
    // The series is kept for the whole test, so the count at the end shows that the bars went on
    // being drawn through every change.
    const auto barsDrawn =
        std::dynamic_pointer_cast<plotkit::ChartValueHandler>(bars->StudyValueHandlers()->item(1))->barSeries();
    ASSERT_EQ(barsDrawn->count(), 12);
    picker->initialise(manager);
    picker->selectAvailableStudy(availableIndex(kSma));
    // The answers for the dialog are the periods, the base study by its qualified name, the input
    // value and the region.
    runner->then(addWith("3", bars->instanceFullyQualifiedName(), "Close", "Price"));
    picker->addClick();
    runTasks();
    const auto sma = lastOnChart();
    ASSERT_EQ(sma->name(), kSma);
    EXPECT_EQ(sma->underlyingStudy(), barStudy);
    EXPECT_EQ(sma->chartRegionName(), "Price");
    expectMovingAverageOfDrawnBars(bars, sma, barStudy, model(), 3);
    EXPECT_FALSE(chart->suspendDrawing());

    picker->selectChartStudy(chartIndex(sma));
    runner->then(addWith("5"));
    picker->changeClick();
    runTasks();
    EXPECT_FALSE(onChart(sma));
    const auto changed = lastOnChart();
    ASSERT_EQ(changed->parameters()->getParameterValue("Periods"), "5");
    expectMovingAverageOfDrawnBars(bars, changed, barStudy, model(), 5);
    // The three extra ticks arrive after the change, so the next check covers live values as well
    // as replayed ones.
    ticks(12, 3);
    expectMovingAverageOfDrawnBars(bars, changed, barStudy, model(), 5);

    picker->selectChartStudy(chartIndex(changed));
    picker->removeClick();
    EXPECT_FALSE(onChart(changed));
    EXPECT_TRUE(onChart(bars));
    // Twelve bars from the first ticks and three from the later ones: removing the average has not
    // touched its base study.
    EXPECT_EQ(barsDrawn->count(), 15);
    // The region stays after the average has gone, as the bars are still drawn in it.
    EXPECT_NE(model().regionByName("Price"), nullptr);
}
