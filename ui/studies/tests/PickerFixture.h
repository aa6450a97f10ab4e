// The study picker's tests share: a real chart manager and study manager with the common studies, the price
// and volume inputs drawn in "Price" and "Volume", 1-minute bars as the chart's first study, a picker on
// scripted services and a scripted modal runner, and dialog steps that play the user's part.
#pragma once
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

namespace indicatauitest {

using namespace indicataui;
using plotkit::StudyConfiguration;

// Used both to look up default parameters and to build the expected list lines, so it must match
// the registered library's name exactly.
inline const std::string kLibrary = "Velmora Common Studies Library";
inline const std::string kSma = "Simple Moving Average";

// A time on one fixed day in the hour from nine: at(5, 30) is 09:05:30, inside the session the
// fixture sets from 9 to 17.
inline platform::Date at(int minute, int second = 0) {
    return platform::makeDate(2026, 3, 2, 9, minute, second);
}

// The index of the first visible label with exactly this text, or -1. Hidden labels are passed
// over even if their text matches. The index also serves the arrays parallel to the labels, such
// as the value texts or the include checks.
inline int32_t rowOf(const std::vector<Control>& labels, const std::string& text) {
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i].visible && labels[i].text == text) return static_cast<int32_t>(i);
    return -1;
}

class PickerTest : public plotkittest::ChartingTest {
protected:
    // The order matters: shared state left by earlier tests is cleared first, then the library is
    // registered, from which config later takes the default parameters, and the regions are added
    // before inputs and values name them. The picker already exists as a member but is not given
    // the manager here; a test does that itself.
    PickerTest() {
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
        // Kept as the study, not its configuration, since addSma and the configurations take a
        // study as their underlying one.
        barStudy = manager->addStudy(bars);
        manager->startStudy(barStudy);
    }
    ~PickerTest() override {
        // The picker goes first, so it is no longer there when the dialog state and the definition
        // modules are reset.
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
        // Starts from the study's defaults, so callers list only the parameters that differ.
        auto p = indicore::getStudyDefaultParameters(name, kLibrary);
        for (const auto& [key, value] : parameters)
            p->setParameterValue(key, value);
        c->parameters(p);
        c->underlyingStudy(underlying);
        c->inputValueNames(inputs);
        c->chartRegionName(regionName);
        for (const auto& [value, region] : values) {
            auto v = c->StudyValueConfigurations()->add(value);
            // Each listed value is drawn; values that are not listed get no configuration here.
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
        // The study is read from the configuration only now, because config sets none and addStudy
        // has to come first.
        manager->startStudy(c->study());
        return c;
    }

    // The lines as the picker shows them, in its order; keysOnChart gives the manager's side to
    // compare them with.
    std::vector<std::string> chartLines() const {
        std::vector<std::string> lines;
        for (const auto& e : picker->form().ChartStudiesList.items())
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
        const auto& entries = picker->form().StudyList.items();
        // The text must match the picker's line to the character: the study's name, two blanks and
        // the library in round brackets.
        const std::string text = name + "  (" + kLibrary + ")";
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].text == text) return static_cast<int32_t>(i);
        return -1;
    }
    int32_t chartIndex(const std::shared_ptr<StudyConfiguration>& c) const {
        const auto lines = chartLines();
        // Found by the instance's full name, so of two lines with the same text the first is
        // returned; -1 if there is none.
        const auto it = std::find(lines.begin(), lines.end(), c->instanceFullyQualifiedName());
        return it == lines.end() ? -1 : static_cast<int32_t>(it - lines.begin());
    }
    // The states of the four buttons as one value, so a test checks them in a single comparison.
    // buttons() fills the fields by position and has to keep this order.
    struct Buttons {
        bool add, configure, remove, change;
        bool operator==(const Buttons&) const = default;
    };
    Buttons buttons() const {
        const auto& f = picker->form();
        return {f.AddButton.Enabled(), f.ConfigureButton.Enabled(), f.RemoveButton.Enabled(), f.ChangeButton.Enabled()};
    }
    bool onChart(const std::shared_ptr<StudyConfiguration>& c) const {
        // Compared by identity: another configuration of the same study under the same name does
        // not count.
        for (const auto& each : manager->StudyConfigurations()->NewEnum())
            if (each == c) return true;
        return false;
    }
    std::shared_ptr<StudyConfiguration> lastOnChart() const {
        const auto all = manager->StudyConfigurations();
        // The collection counts from 1, so its count is the index of the last item. At least one
        // study must be on the chart.
        return all->item(all->count());
    }
    int32_t countOf(const std::string& call) const {
        const auto& log = *chart->log();
        // Counts only the log entries that equal the call in full, not those that merely contain
        // it.
        return static_cast<int32_t>(std::count(log.begin(), log.end(), call));
    }
    void runTasks() {
        // 200 small steps instead of one of 2000, so that work queued during one step gets its
        // turn in a later one.
        for (int i = 0; i < 200; ++i)
            loop.advance(10);
    }
    // Sends a price and a volume four times a minute, at seconds 0, 15, 30 and 45. The volume is a
    // running total that starts from 0 in each call: one minute adds 10 + 25 + 40 + 55 = 130, so
    // ticks(0, 2) ends at 260. All minutes must lie within the one hour that at() covers.
    void ticks(int fromMinute, int minutes) {
        int32_t total = 0;
        for (int m = fromMinute; m < fromMinute + minutes; ++m)
            for (int s = 0; s < 60; s += 15) {
                // A repeatable wave between 97 and 103, rounded to quarters, in line with the 0.25
                // given when the price input was added.
                manager->notifyInput(price, std::round((100.0 + std::sin(m * 7 + s) * 3.0) * 4) / 4, at(m, s));
                total += 10 + s;
                manager->notifyInput(volume, total, at(m, s));
            }
    }
    static int32_t drawnPoints(const std::shared_ptr<StudyConfiguration>& c) {
        // No handlers, or an empty collection, counts as nothing drawn. Otherwise the first
        // handler, at index 1, speaks for the study and must be a ChartValueHandler.
        const auto handlers = c->StudyValueHandlers();
        if (!handlers || handlers->count() == 0) return 0;
        return std::dynamic_pointer_cast<plotkit::ChartValueHandler>(handlers->item(1))->dataPointSeries()->count();
    }

    // A dialog step: sets the periods, shows MA, optionally picks the base study, input and region, and adds.
    static korvaneui::ScriptedModalRunner::Step addWith(std::string periods, std::string baseKey = {},
                                                        std::string input = {}, std::string region = {}) {
        // Captured by value, because the runner calls the step after addWith has returned. The
        // step fits only the configure dialog, as the form is cast without a check.
        return [=](korvaneui::ModalForm& form) {
            auto& dialog = static_cast<fStudyConfigurer&>(form);
            auto& configurer = dialog.configurer();
            auto& f = configurer.form();
            if (!baseKey.empty()) {
                auto& base = f.BaseStudiesCombo;
                for (size_t i = 0; i < base.entries.size(); ++i)
                    if (base.entries[i].key == baseKey) base.select(static_cast<int32_t>(i));
                // Selecting in the combo is not enough for the configurer, which is told of the
                // new base by this call, as by a user's click. It comes before the input and
                // region are picked, so those choices are made with the new base in place.
                configurer.baseStudiesClick();
            }
            if (!input.empty()) selectComboItemByText(f.InputValueCombo[0], input);
            if (!region.empty()) selectComboItemByText(f.ChartRegionCombo, region);
            const auto p = rowOf(f.ParameterNameLabel, "Periods");
            // A failed assertion leaves the step at once, so addClick is not reached and the test
            // is marked as failed.
            ASSERT_GE(p, 0);
            f.ParameterValueText[static_cast<size_t>(p)].text = periods;
            const auto v = rowOf(f.ValueNameLabel, "MA");
            ASSERT_GE(v, 0);
            // Rows are found by label and not by a fixed number, so the step does not depend on
            // where the study lists "MA" or "Periods".
            f.IncludeCheck[static_cast<size_t>(v)].checked = Checked;
            dialog.addClick();
        };
    }
    static void cancel(korvaneui::ModalForm& form) { static_cast<fStudyConfigurer&>(form).cancelClick(); }

    std::shared_ptr<indicore::Study> source;
    std::shared_ptr<indicore::Study> barStudy;
    int32_t price = 0;
    int32_t volume = 0;
    std::shared_ptr<indicatauitest::ScriptedServices> services = std::make_shared<indicatauitest::ScriptedServices>();
    std::shared_ptr<korvaneui::ScriptedModalRunner> runner = std::make_shared<korvaneui::ScriptedModalRunner>();
    // Declared after the services and the runner it is built from, since members are initialised
    // in the order of declaration.
    std::unique_ptr<StudyPicker> picker = std::make_unique<StudyPicker>(services, runner);
};

} // namespace indicatauitest
