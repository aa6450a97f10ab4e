// The study picker on a real chart manager, study manager and the common studies: the lists and the button
// rules, adding with and without the dialog, a failed add, "Change" and "<" with dependants, studies added
// by other code and a clear of the chart, and the drawing it suspends and resumes.
#include "ui/studies/StudyPicker.h"

#include "charting/ChartValueHandler.h"
#include "charting/tests/ChartingFixture.h"
#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "studies/common/DefinitionModule.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/GlobalsClass.h"
#include "testing/ErrorAssertions.h"
#include "ui/studies/tests/ConfigurerFixture.h"

#include <algorithm>
#include <cmath>

using namespace indicataui;
using plotkit::StudyConfiguration;

namespace {

const std::string kLibrary = "Velmora Common Studies Library";
const std::string kSma = "Simple Moving Average";

platform::Date at(int minute, int second = 0) {
    return platform::makeDate(2026, 3, 2, 9, minute, second);
}

int32_t rowOf(const std::vector<Control>& labels, const std::string& text) {
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i].visible && labels[i].text == text) return static_cast<int32_t>(i);
    return -1;
}

class StudyPickerTest : public plotkittest::ChartingTest {
protected:
    StudyPickerTest() {
        resetStudyDialogState();
        indicata::resetDefinitionModules(platform::libraryKey);
        indicore::AddStudyLibrary(indicata::createStudyLib());
        studies->setSessionTimes(platform::TimeSerial(9, 0, 0), platform::TimeSerial(17, 0, 0));
        source = studies->addSource("Src");
        price = studies->addInput(source, "Price", "", indicore::InputTypeReal, true, 0.25);
        volume = studies->addInput(source, "Total volume", "", indicore::InputTypeInteger, false, 1);
        chart->addChartRegion(60, 0, nullptr, "Price");
        chart->addChartRegion(20, 0, nullptr, "Volume");
        manager->setInputRegion(price, "Price");
        manager->setInputRegion(volume, "Volume");
        auto bars = config("Constant time bars", {{"Bar length", "1"}, {"Time units", "Minutes"}}, "Price",
                           {{"Bar", ""}, {"Volume", "Volume"}}, source, {"Price", "Total volume"});
        barStudy = manager->addStudy(bars);
        manager->startStudy(barStudy);
    }
    ~StudyPickerTest() override {
        picker.reset();
        resetStudyDialogState();
        indicata::resetDefinitionModules(platform::libraryKey);
    }

    std::shared_ptr<StudyConfiguration>
    config(const std::string& name, std::vector<std::pair<std::string, std::string>> parameters,
           const std::string& regionName, std::vector<std::pair<std::string, std::string>> values,
           const std::shared_ptr<indicore::Study>& underlying, std::vector<std::string> inputs) {
        auto c = std::make_shared<StudyConfiguration>();
        c->name(name);
        c->StudyLibraryName(kLibrary);
        auto p = indicore::getStudyDefaultParameters(name, kLibrary);
        for (const auto& [key, value] : parameters)
            p->setParameterValue(key, value);
        c->parameters(p);
        c->underlyingStudy(underlying);
        c->inputValueNames(inputs);
        c->chartRegionName(regionName);
        for (const auto& [value, region] : values) {
            auto v = c->StudyValueConfigurations()->add(value);
            v->includeInChart(true);
            v->chartRegionName(region);
        }
        return c;
    }
    // A moving average on the study, added and started as other code would.
    std::shared_ptr<StudyConfiguration> addSma(const std::shared_ptr<indicore::Study>& on, const std::string& input,
                                               const std::string& region, const std::string& periods = "3") {
        auto c = config(kSma, {{"Periods", periods}}, region, {{"MA", ""}}, on, {input});
        manager->addStudy(c);
        manager->startStudy(c->study());
        return c;
    }

    std::vector<std::string> chartLines() const {
        std::vector<std::string> lines;
        for (const auto& e : picker->form().ChartStudiesList.entries)
            lines.push_back(e.text);
        return lines;
    }
    std::vector<std::string> keysOnChart() const {
        std::vector<std::string> keys;
        for (const auto& c : manager->StudyConfigurations()->NewEnum())
            keys.push_back(c->instanceFullyQualifiedName());
        return keys;
    }
    int32_t availableIndex(const std::string& name) const {
        const auto& entries = picker->form().StudyList.entries;
        const std::string text = name + "  (" + kLibrary + ")";
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].text == text) return static_cast<int32_t>(i);
        return -1;
    }
    int32_t chartIndex(const std::shared_ptr<StudyConfiguration>& c) const {
        const auto lines = chartLines();
        const auto it = std::find(lines.begin(), lines.end(), c->instanceFullyQualifiedName());
        return it == lines.end() ? -1 : static_cast<int32_t>(it - lines.begin());
    }
    struct Buttons {
        bool add, configure, remove, change;
        bool operator==(const Buttons&) const = default;
    };
    Buttons buttons() const {
        const auto& f = picker->form();
        return {f.AddButton.enabled, f.ConfigureButton.enabled, f.RemoveButton.enabled, f.ChangeButton.enabled};
    }
    bool onChart(const std::shared_ptr<StudyConfiguration>& c) const {
        for (const auto& each : manager->StudyConfigurations()->NewEnum())
            if (each == c) return true;
        return false;
    }
    std::shared_ptr<StudyConfiguration> lastOnChart() const {
        const auto all = manager->StudyConfigurations();
        return all->item(all->count());
    }
    int32_t countOf(const std::string& call) const {
        const auto& log = *chart->log();
        return static_cast<int32_t>(std::count(log.begin(), log.end(), call));
    }
    void runTasks() {
        for (int i = 0; i < 200; ++i)
            loop.advance(10);
    }
    void ticks(int fromMinute, int minutes) {
        int32_t total = 0;
        for (int m = fromMinute; m < fromMinute + minutes; ++m)
            for (int s = 0; s < 60; s += 15) {
                manager->notifyInput(price, std::round((100.0 + std::sin(m * 7 + s) * 3.0) * 4) / 4, at(m, s));
                total += 10 + s;
                manager->notifyInput(volume, total, at(m, s));
            }
    }
    static int32_t drawnPoints(const std::shared_ptr<StudyConfiguration>& c) {
        const auto handlers = c->StudyValueHandlers();
        if (!handlers || handlers->count() == 0) return 0;
        return std::dynamic_pointer_cast<plotkit::ChartValueHandler>(handlers->item(1))->dataPointSeries()->count();
    }

    // A dialog step: sets the periods, shows MA, optionally picks the base study, input and region, and adds.
    static korvaneui::ScriptedModalRunner::Step addWith(std::string periods, std::string baseKey = {},
                                                        std::string input = {}, std::string region = {}) {
        return [=](korvaneui::ModalForm& form) {
            auto& dialog = static_cast<StudyConfigurerDialog&>(form);
            auto& configurer = dialog.configurer();
            auto& f = configurer.form();
            if (!baseKey.empty()) {
                auto& base = f.BaseStudiesCombo;
                for (size_t i = 0; i < base.entries.size(); ++i)
                    if (base.entries[i].key == baseKey) base.select(static_cast<int32_t>(i));
                configurer.baseStudiesClick();
            }
            if (!input.empty()) selectComboItemByText(f.InputValueCombo[0], input);
            if (!region.empty()) selectComboItemByText(f.ChartRegionCombo, region);
            const auto p = rowOf(f.ParameterNameLabel, "Periods");
            ASSERT_GE(p, 0);
            f.ParameterValueText[static_cast<size_t>(p)].text = periods;
            const auto v = rowOf(f.ValueNameLabel, "MA");
            ASSERT_GE(v, 0);
            f.IncludeCheck[static_cast<size_t>(v)].checked = Checked;
            dialog.addClick();
        };
    }
    static void cancel(korvaneui::ModalForm& form) { static_cast<StudyConfigurerDialog&>(form).cancelClick(); }

    std::shared_ptr<indicore::Study> source;
    std::shared_ptr<indicore::Study> barStudy;
    int32_t price = 0;
    int32_t volume = 0;
    std::shared_ptr<indicatauitest::ScriptedServices> services = std::make_shared<indicatauitest::ScriptedServices>();
    std::shared_ptr<korvaneui::ScriptedModalRunner> runner = std::make_shared<korvaneui::ScriptedModalRunner>();
    std::unique_ptr<StudyPicker> picker = std::make_unique<StudyPicker>(services, runner);
};

} // namespace

TEST_F(StudyPickerTest, ListsEveryStudyAndTheChartsConfigurationsWithTheButtonRules) {
    auto sma = addSma(barStudy, "Close", "$default");
    picker->invoke("Initialise", manager);
    EXPECT_EQ(picker->form().StudyList.entries.size(), indicore::availableStudies().size());
    ASSERT_GE(availableIndex("Stochastic"), 0);
    EXPECT_EQ(picker->form().StudyList.entries[static_cast<size_t>(availableIndex("Stochastic"))].text,
              "Stochastic  (Velmora Common Studies Library)");
    // The price input's configuration first, then the bars.
    ASSERT_EQ(chartLines().size(), 3U);
    EXPECT_EQ(chartLines()[0], "Src");
    EXPECT_EQ(chartLines()[2], sma->instanceFullyQualifiedName());
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));

    picker->selectAvailableStudy(availableIndex("Stochastic"));
    EXPECT_EQ(buttons(), (Buttons{true, true, false, false}));
    EXPECT_EQ(picker->form().DescriptionText.text, indicore::getStudyDefinition("Stochastic", kLibrary)->description());

    // The chart's first configuration can never be removed or changed from here.
    picker->selectChartStudy(0);
    EXPECT_EQ(buttons(), (Buttons{true, true, false, false}));
    picker->selectChartStudy(2);
    EXPECT_EQ(buttons(), (Buttons{false, false, true, true}));
    EXPECT_EQ(picker->form().StudyList.selected, -1);
    EXPECT_EQ(picker->form().DescriptionText.text, indicore::getStudyDefinition(kSma, kLibrary)->description());
    picker->selectAvailableStudy(availableIndex(kSma));
    EXPECT_EQ(picker->form().ChartStudiesList.selected, -1);
    EXPECT_EQ(buttons(), (Buttons{true, true, false, false}));
    picker->selectAvailableStudy(-1);
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));

    // Late-bound by identifier; an unknown member is refused.
    picker->invoke(DispIdPickerInitialise, manager);
    EXPECT_EQ(chartLines().size(), 3U);
    testsupport::expectError([&] { picker->invoke("initialize2", manager); }, 438);
    testsupport::expectError([&] { picker->invoke(DispIdInitialise, manager); }, 438);
}

TEST_F(StudyPickerTest, WithoutAChartManagerTheButtonsStayDisabled) {
    picker->initialise(manager);
    picker->initialise(nullptr);
    EXPECT_TRUE(chartLines().empty());
    EXPECT_FALSE(picker->form().StudyList.entries.empty());
    picker->selectAvailableStudy(availableIndex(kSma));
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));
    picker->addClick();
    picker->configureClick();
    EXPECT_EQ(runner->showings(), 0);
    // Nor does the chart it served before reach its list.
    addSma(barStudy, "Close", "$default");
    EXPECT_TRUE(chartLines().empty());
}

TEST_F(StudyPickerTest, AddWithAStoredDefaultAddsAtOnceAndConfigureAlwaysAsks) {
    auto stored = config(kSma, {{"Periods", "4"}}, "$default", {{"MA", ""}}, barStudy, {"Close"});
    setDefaultStudyConfiguration(stored);
    picker->initialise(manager);
    picker->selectAvailableStudy(availableIndex(kSma));
    picker->addClick();
    EXPECT_EQ(runner->showings(), 0);
    ASSERT_EQ(chartLines().size(), 3U);
    const auto added = lastOnChart();
    EXPECT_NE(added, stored);
    // Stored without its base study, so the manager builds it on the chart's first study.
    EXPECT_EQ(added->underlyingStudy(), barStudy);
    EXPECT_EQ(added->parameters()->getParameterValue("Periods"), "4");
    EXPECT_EQ(chartLines()[2], added->instanceFullyQualifiedName());
    runTasks();
    EXPECT_FALSE(chart->suspendDrawing());

    runner->then(cancel);
    picker->configureClick();
    EXPECT_EQ(runner->showings(), 1);
    EXPECT_EQ(chartLines().size(), 3U);

    // "Set as default" then "Cancel" stores and adds nothing.
    runner->then([](korvaneui::ModalForm& form) {
        auto& dialog = static_cast<StudyConfigurerDialog&>(form);
        auto& f = dialog.configurer().form();
        f.ParameterValueText[static_cast<size_t>(rowOf(f.ParameterNameLabel, "Periods"))].text = "9";
        dialog.setDefaultClick();
        dialog.cancelClick();
    });
    picker->configureClick();
    EXPECT_EQ(chartLines().size(), 3U);
    EXPECT_EQ(getDefaultStudyConfiguration(kSma, kLibrary)->parameters()->getParameterValue("Periods"), "9");
}

TEST_F(StudyPickerTest, AFailedAddIsShownAndThePickerStaysBound) {
    // A default whose periods are not a number.
    setDefaultStudyConfiguration(config(kSma, {{"Periods", "abc"}}, "$default", {{"MA", ""}}, nullptr, {"Close"}));
    picker->initialise(manager);
    picker->selectAvailableStudy(availableIndex(kSma));
    const auto before = manager->StudyConfigurations()->count();
    picker->addClick();
    ASSERT_EQ(services->messages.size(), 1U);
    EXPECT_EQ(manager->StudyConfigurations()->count(), before);
    EXPECT_EQ(picker->chartManager(), manager);
    EXPECT_EQ(chartLines().size(), 2U);
    EXPECT_EQ(buttons(), (Buttons{true, true, false, false}));
    EXPECT_EQ(countOf("suspendDrawing True"), countOf("suspendDrawing False"));
    EXPECT_FALSE(chart->suspendDrawing());
}

TEST_F(StudyPickerTest, DrawingResumesOnlyWhereThePickerSuspendedIt) {
    picker->initialise(manager);
    chart->suspendDrawing(true); // the host's own suspension
    picker->selectAvailableStudy(availableIndex(kSma));
    runner->then(cancel);
    picker->configureClick();
    EXPECT_TRUE(chart->suspendDrawing());
    runner->then(addWith("3"));
    picker->addClick();
    EXPECT_EQ(chartLines().size(), 3U);
    runTasks();
    EXPECT_TRUE(chart->suspendDrawing());
    chart->suspendDrawing(false);
    EXPECT_FALSE(chart->suspendDrawing());
}

TEST_F(StudyPickerTest, ChangeMovesEveryDependantOntoTheNewStudy) {
    ticks(0, 12);
    auto a = addSma(barStudy, "Close", "Price");
    auto b = addSma(a->study(), "MA", "$default");
    auto c = addSma(b->study(), "MA", "Volume");
    ASSERT_EQ(b->chartRegionName(), "Price");
    runTasks();
    picker->initialise(manager);
    picker->selectChartStudy(chartIndex(a));
    ASSERT_EQ(buttons(), (Buttons{false, false, true, true}));
    runner->then(addWith("5"));
    picker->changeClick();
    runTasks();

    EXPECT_FALSE(onChart(a));
    EXPECT_FALSE(onChart(b));
    EXPECT_FALSE(onChart(c));
    ASSERT_EQ(manager->StudyConfigurations()->count(), 5);
    const auto a2 = manager->StudyConfigurations()->item(3);
    const auto b2 = manager->StudyConfigurations()->item(4);
    const auto c2 = manager->StudyConfigurations()->item(5);
    EXPECT_EQ(a2->parameters()->getParameterValue("Periods"), "5");
    EXPECT_EQ(a2->underlyingStudy(), barStudy);
    EXPECT_EQ(b2->underlyingStudy(), a2->study());
    EXPECT_EQ(c2->underlyingStudy(), b2->study());
    EXPECT_EQ(a2->chartRegionName(), "Price");
    EXPECT_EQ(b2->chartRegionName(), "Price");
    EXPECT_EQ(c2->chartRegionName(), "Volume");
    EXPECT_EQ(chartLines(), keysOnChart());
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));
    EXPECT_EQ(picker->form().ChartStudiesList.selected, -1);
    EXPECT_TRUE(picker->form().DescriptionText.text.empty());
    // Each receives values again, from the replay and from new ticks.
    EXPECT_GT(drawnPoints(a2), 0);
    EXPECT_GT(drawnPoints(b2), 0);
    EXPECT_GT(drawnPoints(c2), 0);
    const auto c2Before = drawnPoints(c2);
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
    EXPECT_EQ(buttons(), (Buttons{false, false, true, true}));

    runner->then(addWith("abc"));
    picker->changeClick();
    EXPECT_FALSE(services->messages.empty());
    EXPECT_TRUE(onChart(a));
    EXPECT_TRUE(onChart(b));
    EXPECT_EQ(manager->StudyConfigurations()->count(), 4);
    EXPECT_EQ(chartLines().size(), 4U);
    EXPECT_EQ(countOf("suspendDrawing True"), countOf("suspendDrawing False"));
}

TEST_F(StudyPickerTest, RemoveTakesEveryDependantWithItAndLeavesTheOthers) {
    auto a = addSma(barStudy, "Close", "Price");
    auto b = addSma(a->study(), "MA", "$default");
    auto c = addSma(b->study(), "MA", "Volume");
    auto other = addSma(barStudy, "Close", "Price", "7");
    picker->initialise(manager);
    picker->selectChartStudy(chartIndex(a));
    const auto description = picker->form().DescriptionText.text;
    picker->removeClick();
    EXPECT_FALSE(onChart(a));
    EXPECT_FALSE(onChart(b));
    EXPECT_FALSE(onChart(c));
    EXPECT_TRUE(onChart(other));
    EXPECT_EQ(manager->StudyConfigurations()->count(), 3);
    EXPECT_EQ(chartLines(), keysOnChart());
    EXPECT_EQ(buttons(), (Buttons{false, false, false, false}));
    EXPECT_EQ(picker->form().DescriptionText.text, description);
}

TEST_F(StudyPickerTest, FollowsOtherCodeAndTheNewCollectionAfterAClear) {
    picker->initialise(manager);
    auto a = addSma(barStudy, "Close", "Price");
    EXPECT_EQ(chartLines().size(), 3U);
    EXPECT_EQ(chartLines()[2], a->instanceFullyQualifiedName());
    manager->removeStudy(a);
    EXPECT_EQ(chartLines().size(), 2U);

    const auto old = manager->StudyConfigurations();
    manager->clearChart();
    EXPECT_NE(manager->StudyConfigurations(), old);
    EXPECT_TRUE(chartLines().empty());
    // The new collection's additions are listed, the old one's no longer.
    chart->addChartRegion(60, 0, nullptr, "Price");
    auto bars = config("Constant time bars", {{"Bar length", "1"}, {"Time units", "Minutes"}}, "Price", {{"Bar", ""}},
                       source, {"Price", "Total volume"});
    manager->addStudy(bars);
    EXPECT_EQ(chartLines(), std::vector<std::string>{bars->instanceFullyQualifiedName()});
    old->add(bars->clone());
    EXPECT_EQ(chartLines().size(), 1U);
    picker->selectAvailableStudy(availableIndex(kSma));
    runner->then(addWith("3"));
    picker->addClick();
    ASSERT_EQ(chartLines().size(), 2U);
    picker->selectChartStudy(1);
    picker->removeClick();
    EXPECT_EQ(manager->StudyConfigurations()->count(), 1);
}
