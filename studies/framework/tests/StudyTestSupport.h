// Fakes shared by the framework's tests: a study that records what it receives, a listener that does
// the same, a task-completion counter, and a fixture that gives each test a virtual-clock loop and
// fresh thread state.
#pragma once
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "runtime/TaskCompletionListener.h"
#include "runtime/TasksGlobals.h"
#include "runtime/TimerTable.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyTable.h"
#include "studies/framework/StudyValueListener.h"

#include "testing/ErrorAssertions.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace indicore::testing {

struct Received {
    std::string valueName;
    platform::Variant value;
    platform::Date timestamp = 0;
    int32_t barNumber = 0;
    // Not held: a listener that held its study would keep study and listener alive for good.
    const platform::Object* source = nullptr;
};

template <class T> const platform::Object* objectOf(const std::shared_ptr<T>& p) {
    return std::shared_ptr<platform::Object>(p).get();
}

inline double number(const platform::Variant& v) {
    return platform::CDbl(v);
}

// A study with the given input names that records every value it is notified of.
class RecordingStudy : public Study, public std::enable_shared_from_this<RecordingStudy> {
public:
    explicit RecordingStudy(std::vector<std::string> inputs = {"in"}, std::string id = {}) : id_(std::move(id)) {
        definition_ = createStudyDefinition();
        definition_->name("Recording");
        for (const auto& name : inputs)
            definition_->StudyInputDefinitions()->add(name);
    }

    std::vector<Received> received;
    std::vector<std::pair<std::string, double>> tickSizes;
    int32_t barsRequired = 0;
    std::function<void(StudyValueEvent&)> onNotify;

    std::shared_ptr<Study> baseStudy() override { return shared_from_this(); }
    std::string id() const override { return id_; }
    std::string instanceName() const override { return "Recording"; }
    std::string instancePath() const override { return "Recording"; }
    int32_t numberOfBarsRequired() const override { return barsRequired; }
    std::shared_ptr<knobbox::Parameters> parameters() const override { return nullptr; }
    std::shared_ptr<indicore::StudyDefinition> StudyDefinition() const override { return definition_; }
    using Study::addStudy;
    std::shared_ptr<tasks::TaskCompletion> addStudy(const std::shared_ptr<Study>&, const std::vector<std::string>&,
                                                    int32_t, const std::string&, const platform::Variant&) override {
        return nullptr;
    }
    using Study::addStudyValueListener;
    std::shared_ptr<tasks::TaskCompletion> addStudyValueListener(const std::shared_ptr<StudyValueListener>&,
                                                                 const std::string&, int32_t, const std::string&,
                                                                 const platform::Variant&) override {
        return nullptr;
    }
    StudyValue getStudyValue(const std::string&, int32_t) const override { return {}; }
    double getValueTicksize(const std::string&) const override { return 0; }
    void initialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>&, int32_t,
                    const std::vector<std::string>&, const std::shared_ptr<Study>&,
                    const std::shared_ptr<periodix::Session>&) override {
        id_ = id;
    }
    void notify(StudyValueEvent& ev) override {
        received.push_back(Received{ev.valueName, ev.value, ev.timestamp, ev.barNumber, ev.source.get()});
        if (onNotify) onNotify(ev);
    }
    using Study::numberOfCachedValues;
    int32_t numberOfCachedValues(const std::string&) const override { return 0; }
    void removeStudyValueListener(const std::shared_ptr<StudyValueListener>&) override {}
    void setInputTicksize(const std::string& inputName, double tickSize) override {
        tickSizes.emplace_back(inputName, tickSize);
    }

private:
    std::string id_;
    std::shared_ptr<indicore::StudyDefinition> definition_;
};

class RecordingListener : public StudyValueListener {
public:
    std::vector<Received> received;
    std::function<void(StudyValueEvent&)> onNotify;
    void notify(StudyValueEvent& ev) override {
        received.push_back(Received{ev.valueName, ev.value, ev.timestamp, ev.barNumber, ev.source.get()});
        if (onNotify) onNotify(ev);
    }
};

// Counts the completions it hears of and runs onCompleted on each.
class CompletionSpy : public tasks::TaskCompletionListener {
public:
    std::function<void()> onCompleted;
    int calls = 0;
    void taskCompleted(tasks::TaskCompletionEvent&) override {
        ++calls;
        if (onCompleted) onCompleted();
    }
};

// Each test gets a virtual clock and fresh thread state (an empty study table and registry among it).
class FrameworkTest : public testsupport::ThreadStateTest {
protected:
    // Lets the task scheduler run every pending step.
    void runTasks() {
        for (int i = 0; i < 20; ++i)
            loop.advance(5);
    }
};

using testsupport::expectError;

} // namespace indicore::testing
