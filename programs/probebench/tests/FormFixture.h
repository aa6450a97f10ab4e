// What the harness's tests share: a small study library of our own (registered under its identifiers beside
// the common library's), fresh thread state, the window's model on a chart model behind the recording
// controller, and services that record the messages, the file dialogs and the pointer.
#pragma once
#include "parameters/Parameters.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "programs/probebench/StudyTestForm.h"
#include "studies/common/StudyLibFactory.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyBase.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyLibrary.h"
#include "studies/framework/StudyLibraryFactories.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyLineBuilder.h"
#include "studies/framework/StudyTable.h"
#include "studies/framework/StudyTextBuilder.h"
#include "studies/framework/StudyValueCache.h"
#include "studies/framework/StudyValueListener.h"
#include "testing/ThreadState.h"
#include "testing/fakes/RecordingChart.h"
#include "ui/common/TextMeasurer.h"
#include "vistrel/ChartModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace probetest {

inline const std::string data = PROBEBENCH_DATA;
inline constexpr const char* TestLibProgId = "Probebench.TestLib";
inline constexpr const char* OtherLibProgId = "Probebench.OtherLib";

// What the test libraries were told, in order: "<library name> initialise <handle>", "<name> createStudy <study>".
inline std::vector<std::string>& libraryCalls() {
    static std::vector<std::string> calls;
    return calls;
}

// "Marks" publishes on each price: Level (the price), Note (Empty), Span (a line from the first price to this
// one), Label (a text at the price) and Gap (a line value that is always nothing). "Silent" publishes nothing.
class MarksStudy : public indicore::StudyBase {
public:
    explicit MarksStudy(bool silent) : silent_(silent) { takeNumbers(); }
    static std::shared_ptr<indicore::StudyDefinition> definition(bool silent) {
        auto d = indicore::createStudyDefinition();
        d->name(silent ? "Silent" : "Marks");
        d->shortName(silent ? "SIL" : "MRK");
        d->description(silent ? "Publishes nothing" : "Marks of each price");
        d->needsBars(false);
        d->StudyInputDefinitions()->add("Price");
        if (silent) {
            d->StudyValueDefinitions()->add("Never")->isDefault(true);
            return d;
        }
        d->StudyValueDefinitions()->add("Level")->isDefault(true);
        d->StudyValueDefinitions()->add("Note")->valueType(indicore::ValueTypeString);
        d->StudyValueDefinitions()->add("Span")->valueMode(indicore::ValueModeLine);
        d->StudyValueDefinitions()->add("Label")->valueMode(indicore::ValueModeText);
        d->StudyValueDefinitions()->add("Gap")->valueMode(indicore::ValueModeLine);
        return d;
    }
    double getValueTicksize(const std::string&) const override { return 0.25; }
    void setInputTicksize(const std::string&, double) override {}

private:
    void customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>&, int32_t,
                          const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                          const std::shared_ptr<periodix::Session>&) override {
        if (silent_) return;
        for (const char* name : {"Level", "Note", "Span", "Label", "Gap"})
            caches_.push_back(valueCache(name));
    }
    void customNotifyNumber(double price, const indicore::StudyValueEvent& ev) override { mark(price, ev); }
    void customNotify(indicore::StudyValueEvent& ev) override { mark(platform::CDbl(ev.value), ev); }
    void mark(double price, const indicore::StudyValueEvent& ev) {
        if (silent_) return;
        if (!span_.StudyLine()->point1()) span_.point1(indicore::CreateStudyPoint(ev.timestamp, price));
        span_.point2(indicore::CreateStudyPoint(ev.timestamp, price));
        indicore::StudyTextBuilder label;
        label.position(indicore::CreateStudyPoint(ev.timestamp, price));
        label.text("at " + platform::CStr(price));
        const platform::Variant values[] = {platform::Variant(price), platform::Variant(),
                                            platform::Variant(span_.StudyLine()), platform::Variant(label.StudyText()),
                                            platform::Variant(std::shared_ptr<platform::Object>())};
        for (size_t i = 0; i < caches_.size(); ++i) {
            caches_[i]->addValue(values[i], ev.barNumber, ev.timestamp, ev.barStartTime);
            notifyValue(*caches_[i], values[i], ev);
        }
    }
    int32_t customNumberOfBarsRequired() const override { return 0; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override { return definition_; }

    bool silent_;
    std::shared_ptr<indicore::StudyDefinition> definition_ = definition(silent_);
    std::vector<std::shared_ptr<indicore::StudyValueCache>> caches_;
    indicore::StudyLineBuilder span_;
};

// A library offering Marks, Silent, a MACD of its own (never created: the common library's wins) and Bare, which
// has a definition but no default parameters.
class TestLibrary : public indicore::StudyLibrary {
public:
    explicit TestLibrary(std::string name) : name_(std::move(name)) {}
    std::string name() override { return name_; }
    void name(const std::string& value) override { name_ = value; }
    std::shared_ptr<indicore::Study> createStudy(const std::string& study) override {
        libraryCalls().push_back(name_ + " createStudy " + study);
        if (study == "Marks" || study == "Silent") return std::make_shared<MarksStudy>(study == "Silent");
        return nullptr;
    }
    std::vector<std::string> getImplementedStudyNames() override { return {"Marks", "Silent", "MACD", "Bare"}; }
    std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& study) override {
        if (study != "Marks" && study != "Silent" && study != "MACD") return nullptr;
        auto p = knobbox::createParameters();
        if (study == "MACD") p->setParameterValue("Ours", "1");
        return p;
    }
    std::shared_ptr<indicore::StudyDefinition> getStudyDefinition(const std::string& study) override {
        if (study == "Marks" || study == "Silent") return MarksStudy::definition(study == "Silent");
        if (study != "MACD" && study != "Bare") return nullptr;
        auto d = indicore::createStudyDefinition();
        d->name(study);
        d->description("The test library's " + study);
        return d;
    }
    void initialise(const std::shared_ptr<indicore::StudyLibraryManager>&, int32_t handle) override {
        libraryCalls().push_back(name_ + " initialise " + std::to_string(handle));
    }
    bool setStudyDefaultParameters(const std::string&, const std::shared_ptr<knobbox::Parameters>&) override {
        return false;
    }
    void terminate() override {}

private:
    std::string name_;
};

// Sizes as the window's font would give them: a digit or the point 95 twips, any other character 117.
class TestMeasurer : public uicommon::TextMeasurer {
public:
    int32_t textWidth(std::string_view text) const override {
        int32_t w = 0;
        for (const char c : text)
            w += (c == '.' || (c >= '0' && c <= '9')) ? 95 : 117;
        return w;
    }
    int32_t textHeight() const override { return 195; }
};

// The recording chart, with a hook run when a region is looked up by name: the chart manager does that when the
// bar study is added, once the new environment's source and inputs exist.
class HookedChart : public testsupport::RecordingChartController {
public:
    std::shared_ptr<vistrel::ChartRegion> regionByName(const std::string& name) override {
        if (onRegionLookup) onRegionLookup();
        return RecordingChartController::regionByName(name);
    }
    std::function<void()> onRegionLookup;
};

// The values of one input of each new source, as they arrive.
class InputLog : public indicore::StudyValueListener {
public:
    void notify(indicore::StudyValueEvent& ev) override { values.push_back(platform::CDbl(ev.value)); }
    std::vector<double> values;
};

// Fresh thread state for the study framework, and no calls recorded.
inline void resetStudyState() {
    testsupport::resetThreadState();
    indicore::StudyTable::reset();
    indicore::StudyLibraryManager::reset();
    libraryCalls().clear();
}

class FormTest : public ::testing::Test, public probebench::FormServices {
protected:
    FormTest() {
        resetState();
        indicata::registerStudyLibFactory();
        indicore::StudyLibraryFactories::registerFactory(TestLibProgId,
                                                         [] { return std::make_shared<TestLibrary>("Probe studies"); });
        indicore::StudyLibraryFactories::registerFactory(OtherLibProgId,
                                                         [] { return std::make_shared<TestLibrary>("Other studies"); });
        form = std::make_unique<probebench::StudyTestForm>(chart, *this, measurer);
        form->Form_Load();
    }
    ~FormTest() override {
        form.reset();
        indicore::StudyLibraryFactories::unregisterFactory(TestLibProgId);
        indicore::StudyLibraryFactories::unregisterFactory(OtherLibProgId);
        resetState();
    }
    static void resetState() { resetStudyState(); }

    // FormServices
    void showMessage(const std::string& text) override { messages.push_back(text); }
    std::optional<std::string> chooseFile(const std::string& title, const std::string& filter) override {
        dialogs.push_back(title + " " + filter);
        return nextFile;
    }
    void busyPointer(bool busy) override { pointer.push_back(busy); }

    // The user's steps.
    void load(const std::string& name) {
        nextFile = name.front() == '/' ? name : data + "/" + name;
        form->FindFileButton_Click();
    }
    void setLibrary(const std::string& progId) {
        form->StudyLibraryClassNameText.Text(progId);
        form->SetStudyLibraryButton_Click();
    }
    void choose(const std::string& study) {
        const int32_t index = form->StudiesCombo.IndexOfText(study);
        ASSERT_GE(index, 0) << study;
        form->StudiesCombo.pick(index);
    }
    // Ticks the include box of every value row of the configurer.
    void includeEveryValue() {
        auto& f = form->StudyConfigurer1.form();
        for (size_t i = 0; i < f.IncludeCheck.size(); ++i)
            f.IncludeCheck[i].checked = indicataui::Checked;
        form->StudyConfigurer1.showChanges();
    }
    const std::string& cell(int32_t row, int32_t col) const { return form->TestDataGrid.TextMatrix(row, col); }
    std::vector<std::string> row(int32_t r) const {
        std::vector<std::string> out;
        for (int32_t c = 0; c < form->TestDataGrid.Cols(); ++c)
            out.push_back(cell(r, c));
        return out;
    }
    vistrel::ChartModel& model() { return static_cast<vistrel::ChartModel&>(*chart->inner()); }
    std::vector<std::string> take() {
        std::vector<std::string> calls(chart->log()->begin(), chart->log()->end());
        chart->log()->clear();
        return calls;
    }

    platform::ManualLoop loop;
    std::vector<std::string> messages;
    std::vector<std::string> dialogs;
    std::vector<bool> pointer;
    std::optional<std::string> nextFile;
    // Listens to the named input of every source built from now on.
    std::shared_ptr<InputLog> listenToInput(const std::string& input) {
        auto log = std::make_shared<InputLog>();
        chart->onRegionLookup = [this, log, input, source = std::shared_ptr<indicore::Study>()]() mutable {
            if (!form || form->sourceStudy() == source) return;
            source = form->sourceStudy();
            source->addStudyValueListener(log, input, 0);
        };
        return log;
    }

    std::shared_ptr<HookedChart> chart = std::make_shared<HookedChart>();
    TestMeasurer measurer;
    std::unique_ptr<probebench::StudyTestForm> form;
};

} // namespace probetest
