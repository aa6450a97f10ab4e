// A study library as one written outside the toolkit might first be written: "Foundation Sum" is the
// tests' moving sum (see TestStudyLibrary.h) on Study and StudyFoundation directly, taking each value as
// a Variant and publishing each of its two values ("Sum", the default, and "Count") in a record of its
// own through the foundation's NotifyValue. It takes the general way through the lists on every value,
// so it is what the framework's routes are compared with, and the slow side of the benchmarks.
#pragma once
#include "parameters/Parameters.h"
#include "platform/Variant.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyLibrary.h"
#include "studies/framework/StudyValueCache.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace indicore::testing {

// Each call builds a new definition, so changing one result leaves the next untouched. The names
// are shared keys: "Sum" and "Count" must match the cache lookups and publish calls in
// FoundationSum, and "Periods" the parameter its initialise reads.
inline std::shared_ptr<StudyDefinition> foundationSumDefinition() {
    auto d = createStudyDefinition();
    d->name("Foundation Sum");
    d->shortName("FSUM");
    d->needsBars(false);
    d->StudyInputDefinitions()->add("Value");
    d->StudyParameterDefinitions()->add("Periods");
    d->StudyValueDefinitions()->add("Sum")->isDefault(true);
    d->StudyValueDefinitions()->add("Count");
    return d;
}

// An instance must be owned by a shared_ptr, as createStudy makes it, because baseStudy,
// initialise and publish all call shared_from_this(). Initialise has to run before the first
// notify and before the calls that forward to foundation_.
class FoundationSum : public Study, public std::enable_shared_from_this<FoundationSum> {
public:
    std::shared_ptr<Study> baseStudy() override { return shared_from_this(); }
    // Gives an empty string until initialise has created the foundation, so the id can be asked
    // for at any time.
    std::string id() const override { return foundation_ ? foundation_->id() : std::string(); }
    std::string instanceName() const override { return foundation_->instanceName(); }
    std::string instancePath() const override { return foundation_->instancePath(); }
    int32_t numberOfBarsRequired() const override { return foundation_->numberOfBarsRequired(periods_); }
    std::shared_ptr<knobbox::Parameters> parameters() const override { return foundation_->parameters(); }
    // The return type is qualified because, inside this class, the method's own name hides the
    // type StudyDefinition.
    std::shared_ptr<indicore::StudyDefinition> StudyDefinition() const override { return foundationSumDefinition(); }
    using Study::addStudy;
    // The using-declaration above keeps the other addStudy overloads of Study visible, which this
    // override would otherwise hide. The same pattern serves addStudyValueListener and
    // numberOfCachedValues.
    std::shared_ptr<tasks::TaskCompletion> addStudy(const std::shared_ptr<Study>& pStudy,
                                                    const std::vector<std::string>& valueNames,
                                                    int32_t numberOfValuesToReplay, const std::string& taskName,
                                                    const platform::Variant& taskData) override {
        return foundation_->addStudy(pStudy, valueNames, numberOfValuesToReplay, taskName, taskData);
    }
    using Study::addStudyValueListener;
    std::shared_ptr<tasks::TaskCompletion> addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener,
                                                                 const std::string& valueName,
                                                                 int32_t numberOfValuesToReplay,
                                                                 const std::string& taskName,
                                                                 const platform::Variant& taskData) override {
        return foundation_->addStudyValueListener(listener, valueName, numberOfValuesToReplay, taskName, taskData);
    }
    StudyValue getStudyValue(const std::string& valueName, int32_t ref) const override {
        return foundation_->getStudyValue(valueName, ref);
    }
    double getValueTicksize(const std::string&) const override { return 0; }
    // The foundation is initialised first because the two cache pointers are then looked up in it
    // by value name. They are kept so that notify needs no lookup by name, and notify dereferences
    // them unchecked. The session argument is not used.
    void initialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                    int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                    const std::shared_ptr<Study>& underlyingStudy, const std::shared_ptr<periodix::Session>&) override {
        foundation_ = std::make_shared<StudyFoundation>();
        foundation_->initialise(shared_from_this(), id, params, numberOfValuesToCache, valueNames, underlyingStudy);
        // Without parameters the period is 3. Text that atoi can't read gives 0, and max lifts
        // that to 1, as it does "-5", so the window has at least one slot for notify to index.
        periods_ = params ? std::max(1, std::atoi(params->getParameterValue("Periods", "3").c_str())) : 3;
        // Slots start at zero, so until the window has filled, notify subtracts 0 for a value that
        // was never there.
        window_.assign(static_cast<size_t>(periods_), 0.0);
        sumCache_ = foundation_->FindValueCache("Sum");
        countCache_ = foundation_->FindValueCache("Count");
    }
    // Keeps a running sum over a ring: next_ is the slot of the oldest value, which is subtracted
    // as the new one takes its place. With 3 periods, inputs 1, 2, 3, 4 give sums 1, 3, 6, 9; the
    // 4 overwrites the 1 and next_ moves from 0 to 1.
    void notify(StudyValueEvent& ev) override {
        foundation_->notifyInput(ev);
        const double value = platform::CDbl(ev.value);
        sum_ += value - window_[next_];
        window_[next_] = value;
        next_ = next_ + 1 == window_.size() ? 0 : next_ + 1;
        // Counts the values in the window and stops at periods_, so with 3 periods it goes 1, 2,
        // 3, 3.
        if (count_ < periods_) ++count_;
        // Both results are worked out before either goes out, but they are published in turn:
        // while "Sum" is being sent, the "Count" cache has no row for this input yet.
        publish(*sumCache_, "Sum", platform::Variant(sum_), ev);
        publish(*countCache_, "Count", platform::Variant(count_), ev);
    }
    using Study::numberOfCachedValues;
    int32_t numberOfCachedValues(const std::string& valueName) const override {
        return foundation_->numberOfCachedValues(valueName);
    }
    void removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener) override {
        foundation_->removeStudyValueListener(listener);
    }
    void setInputTicksize(const std::string&, double) override {}

private:
    // Stores the row before notifying, so the cache already holds the value when a receiver is
    // called. Bar number and times are copied from the input event, which ties each result to the
    // input that caused it.
    void publish(StudyValueCache& cache, const char* name, const platform::Variant& value, const StudyValueEvent& ev) {
        cache.addValue(value, ev.barNumber, ev.timestamp, ev.barStartTime);
        StudyValueEvent out;
        out.source = shared_from_this();
        out.value = value;
        out.valueName = name;
        out.timestamp = ev.timestamp;
        out.barNumber = ev.barNumber;
        out.barStartTime = ev.barStartTime;
        foundation_->NotifyValue(out);
    }

    std::shared_ptr<StudyFoundation> foundation_;
    std::shared_ptr<StudyValueCache> sumCache_;
    std::shared_ptr<StudyValueCache> countCache_;
    int32_t periods_ = 3;
    std::vector<double> window_;
    size_t next_ = 0;
    int32_t count_ = 0;
    double sum_ = 0;
};

class FoundationStudyLibrary : public StudyLibrary {
public:
    std::string name() override { return name_; }
    void name(const std::string& value) override { name_ = value; }
    // The name must match exactly, case included; another name gives a null pointer. The study
    // returned still has to be initialised.
    std::shared_ptr<Study> createStudy(const std::string& name) override {
        return name == "Foundation Sum" ? std::make_shared<FoundationSum>() : nullptr;
    }
    std::vector<std::string> getImplementedStudyNames() override { return {"Foundation Sum"}; }
    // Makes a new set on each call, so a caller's changes don't become the defaults. The "3"
    // agrees with the fallback in FoundationSum::initialise.
    std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& name) override {
        if (name != "Foundation Sum") return nullptr;
        auto p = knobbox::createParameters();
        p->setParameterValue("Periods", "3");
        return p;
    }
    std::shared_ptr<indicore::StudyDefinition> getStudyDefinition(const std::string& name) override {
        return name == "Foundation Sum" ? foundationSumDefinition() : nullptr;
    }
    void initialise(const std::shared_ptr<StudyLibraryManager>&, int32_t) override {}
    // Nothing is stored, and false tells the caller so.
    bool setStudyDefaultParameters(const std::string&, const std::shared_ptr<knobbox::Parameters>&) override {
        return false;
    }
    void terminate() override {}

private:
    std::string name_ = "FoundationStudies";
};

} // namespace indicore::testing
