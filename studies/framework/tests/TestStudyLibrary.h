// A small study library of the tests' own, so that the framework is tested without the common studies
// library: "Moving Sum" adds up the last Periods input values and publishes the sum ("Sum", the default
// value) and the number of values in it ("Count"). Built on StudyFoundation as library studies are.
#pragma once
#include "parameters/Parameters.h"
#include "platform/Variant.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyLibrary.h"
#include "studies/framework/StudyValueCache.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace indicore::testing {

inline std::shared_ptr<StudyDefinition> movingSumDefinition() {
    auto d = createStudyDefinition();
    d->name("Moving Sum");
    d->shortName("MSUM");
    d->needsBars(false);
    d->StudyInputDefinitions()->add("Value");
    d->StudyParameterDefinitions()->add("Periods");
    d->StudyValueDefinitions()->add("Sum")->isDefault(true);
    d->StudyValueDefinitions()->add("Count");
    return d;
}

class MovingSum : public Study, public std::enable_shared_from_this<MovingSum> {
public:
    std::shared_ptr<Study> baseStudy() override { return shared_from_this(); }
    std::string id() override { return foundation_ ? foundation_->id() : std::string(); }
    std::string instanceName() override { return foundation_->instanceName(); }
    std::string instancePath() override { return foundation_->instancePath(); }
    int32_t numberOfBarsRequired() override { return foundation_->numberOfBarsRequired(periods_); }
    std::shared_ptr<knobbox::Parameters> parameters() override { return foundation_->parameters(); }
    std::shared_ptr<indicore::StudyDefinition> StudyDefinition() override { return definition_; }
    std::shared_ptr<tasks::TaskCompletion> addStudy(const std::shared_ptr<Study>& pStudy,
                                                    const std::vector<std::string>& valueNames, int32_t n,
                                                    const std::string& taskName = {},
                                                    const platform::Variant& taskData = {}) override {
        return foundation_->addStudy(pStudy, valueNames, n, taskName, taskData);
    }
    std::shared_ptr<tasks::TaskCompletion> addStudyValueListener(const std::shared_ptr<StudyValueListener>& listener,
                                                                 const std::string& valueName, int32_t n,
                                                                 const std::string& taskName = {},
                                                                 const platform::Variant& taskData = {}) override {
        return foundation_->addStudyValueListener(listener, valueName, n, taskName, taskData);
    }
    StudyValue getStudyValue(const std::string& valueName, int32_t ref) override {
        return foundation_->getStudyValue(valueName, ref);
    }
    double getValueTicksize(const std::string&) override { return tickSize_; }
    void initialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                    int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                    const std::shared_ptr<Study>& underlyingStudy,
                    const std::shared_ptr<periodix::Session>& pSession) override {
        foundation_ = std::make_shared<StudyFoundation>();
        foundation_->initialise(shared_from_this(), id, params, numberOfValuesToCache, valueNames, underlyingStudy);
        session = pSession;
        periods_ = params ? std::atoi(params->getParameterValue("Periods", "3").c_str()) : 3;
        if (periods_ < 1) periods_ = 1;
        window_.assign(static_cast<size_t>(periods_), 0.0);
        sumCache_ = foundation_->FindValueCache("Sum");
        countCache_ = foundation_->FindValueCache("Count");
    }
    void notify(StudyValueEvent& ev) override {
        foundation_->notifyInput(ev);
        const double value = platform::CDbl(ev.value);
        sum_ += value - window_[next_];
        window_[next_] = value;
        next_ = (next_ + 1) % window_.size();
        if (count_ < periods_) ++count_;
        publish(sumCache_, "Sum", platform::Variant(sum_), ev);
        publish(countCache_, "Count", platform::Variant(count_), ev);
    }
    int32_t numberOfCachedValues(const std::string& valueName = {}) override {
        return foundation_->numberOfCachedValues(valueName);
    }
    void removeStudyValueListener(const std::shared_ptr<StudyValueListener>& listener) override {
        foundation_->removeStudyValueListener(listener);
    }
    void setInputTicksize(const std::string&, double tickSize) override { tickSize_ = tickSize; }

    std::shared_ptr<StudyFoundation> foundation() const { return foundation_; }
    std::shared_ptr<periodix::Session> session;

private:
    void publish(const std::shared_ptr<StudyValueCache>& cache, const char* name, const platform::Variant& value,
                 const StudyValueEvent& in) {
        cache->addValue(value, in.barNumber, in.timestamp, in.barStartTime);
        out_.source = shared_from_this();
        out_.value = value;
        out_.valueName = name;
        out_.timestamp = in.timestamp;
        out_.barNumber = in.barNumber;
        out_.barStartTime = in.barStartTime;
        foundation_->NotifyValue(out_);
        out_.source.reset(); // the record must not keep the study alive
    }

    std::shared_ptr<indicore::StudyDefinition> definition_ = movingSumDefinition();
    std::shared_ptr<StudyFoundation> foundation_;
    std::shared_ptr<StudyValueCache> sumCache_;
    std::shared_ptr<StudyValueCache> countCache_;
    int32_t periods_ = 3;
    std::vector<double> window_;
    size_t next_ = 0;
    int32_t count_ = 0;
    double sum_ = 0;
    double tickSize_ = 0;
    StudyValueEvent out_;
};

class TestStudyLibrary : public StudyLibrary {
public:
    std::string name() override { return name_; }
    void name(const std::string& value) override { name_ = value; }
    std::shared_ptr<Study> createStudy(const std::string& name) override {
        ++created;
        if (name != "Moving Sum") return nullptr;
        return std::make_shared<MovingSum>();
    }
    std::vector<std::string> getImplementedStudyNames() override { return {"Moving Sum"}; }
    std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& name) override {
        if (name != "Moving Sum") return nullptr;
        if (!defaults_) {
            defaults_ = knobbox::createParameters();
            defaults_->setParameterValue("Periods", "3");
        }
        return defaults_;
    }
    std::shared_ptr<StudyDefinition> getStudyDefinition(const std::string& name) override {
        return name == "Moving Sum" ? movingSumDefinition() : nullptr;
    }
    void initialise(const std::shared_ptr<StudyLibraryManager>&, int32_t) override {}
    bool setStudyDefaultParameters(const std::string& name,
                                   const std::shared_ptr<knobbox::Parameters>& params) override {
        if (name != "Moving Sum") return false;
        defaults_ = params;
        return true;
    }
    void terminate() override {}

    int created = 0;

private:
    std::string name_ = "TestStudies";
    std::shared_ptr<knobbox::Parameters> defaults_;
};

inline std::shared_ptr<knobbox::Parameters> periods(int32_t n) {
    auto p = knobbox::createParameters();
    p->setParameterValue("Periods", std::to_string(n));
    return p;
}

} // namespace indicore::testing
