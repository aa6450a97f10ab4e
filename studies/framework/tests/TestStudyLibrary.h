// A small study library of the tests' own, so that the framework is tested without the common studies
// library: "Moving Sum" adds up the last Periods input values and publishes the sum ("Sum", the default
// value) and the number of values in it ("Count"). Built on StudyFoundation as library studies are.
#pragma once
#include "parameters/Parameters.h"
#include "platform/Variant.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyBase.h"
#include "studies/framework/StudyDefinition.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyLibrary.h"
#include "studies/framework/StudyValueCache.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace indicore::testing {

// Builds a new definition on each call, so studies and callers do not share one. The value names
// here are those under which customInitialise asks for its caches.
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

class MovingSum : public StudyBase {
public:
    MovingSum() { takeNumbers(); }
    // Kept from initialise so that tests can see which session the framework handed over.
    std::shared_ptr<periodix::Session> session;
    // Tests switch the foundation's replay mode.
    using StudyBase::foundation;

    // The moving sum takes its input's tick size as its own.
    double getValueTicksize(const std::string&) const override { return tickSize_; }
    // The input's name is ignored: the last tick size set is reported for whatever value name is
    // asked, and 0 before that.
    void setInputTicksize(const std::string&, double tickSize) override { tickSize_ = tickSize; }

private:
    void customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                          const std::vector<std::string>&, const std::shared_ptr<Study>&,
                          const std::shared_ptr<periodix::Session>& pSession) override {
        session = pSession;
        // Null params give 3. atoi turns text that is no number into 0, and max raises 0 or a
        // negative number to 1, so the window has at least one slot for add to use.
        periods_ = params ? std::max(1, std::atoi(params->getParameterValue("Periods", "3").c_str())) : 3;
        // The slots start at zero because add subtracts the slot it overwrites even while the
        // window is still filling.
        window_.assign(static_cast<size_t>(periods_), 0.0);
        sumCache_ = valueCache("Sum");
        countCache_ = valueCache("Count");
    }
    void customNotify(StudyValueEvent& ev) override { add(platform::CDbl(ev.value), ev); }
    // Both notification forms end in add; this one already has a double and skips the Variant
    // conversion.
    void customNotifyNumber(double value, const StudyValueEvent& ev) override { add(value, ev); }
    // Keeps a running sum over a ring, so the cost does not grow with the period. With 3 periods
    // the inputs 1, 2, 3, 4 give the sums 1, 3, 6, 9: at the fourth, next_ is back at 0, where the
    // 1 is taken off as the 4 goes in. The counts are 1, 2, 3, 3. customInitialise must have run
    // first, as window_ is empty and the cache pointers are null until then.
    void add(double value, const StudyValueEvent& ev) {
        sum_ += value - window_[next_];
        window_[next_] = value;
        next_ = next_ + 1 == window_.size() ? 0 : next_ + 1;
        if (count_ < periods_) ++count_;
        publish(*sumCache_, sum_, ev);
        publish(*countCache_, count_, ev);
    }
    int32_t customNumberOfBarsRequired() const override { return periods_; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override { return definition_; }

    // The value goes into the cache before notifyValue is called, so that a listener reading the
    // cache finds it there.
    template <class Value> void publish(StudyValueCache& cache, const Value& value, const StudyValueEvent& ev) {
        cache.addValue(value, ev.barNumber, ev.timestamp, ev.barStartTime);
        notifyValue(cache, value, ev);
    }

    std::shared_ptr<indicore::StudyDefinition> definition_ = movingSumDefinition();
    std::shared_ptr<StudyValueCache> sumCache_;
    std::shared_ptr<StudyValueCache> countCache_;
    int32_t periods_ = 3;
    std::vector<double> window_;
    // The slot to write next; once the window is full it holds the oldest value.
    size_t next_ = 0;
    int32_t count_ = 0;
    double sum_ = 0;
    double tickSize_ = 0;
};

class TestStudyLibrary : public StudyLibrary {
public:
    std::string name() override { return name_; }
    void name(const std::string& value) override { name_ = value; }
    std::shared_ptr<Study> createStudy(const std::string& name) override {
        // Counted before the name is checked, so requests for unknown studies count too.
        ++created;
        if (name != "Moving Sum") return nullptr;
        return std::make_shared<MovingSum>();
    }
    std::vector<std::string> getImplementedStudyNames() override { return {"Moving Sum"}; }
    std::shared_ptr<knobbox::Parameters> getStudyDefaultParameters(const std::string& name) override {
        if (name != "Moving Sum") return nullptr;
        // Built at the first request and then shared: a change made through the returned pointer
        // shows in later calls.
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
        // Keeps the caller's object, not a copy. After a null, the next getStudyDefaultParameters
        // builds the default of 3 again.
        defaults_ = params;
        return true;
    }
    void terminate() override {}

    int created = 0;

private:
    std::string name_ = "TestStudies";
    std::shared_ptr<knobbox::Parameters> defaults_;
};

// Stores n as text, the form customInitialise parses: periods(5) sets "5".
inline std::shared_ptr<knobbox::Parameters> periods(int32_t n) {
    auto p = knobbox::createParameters();
    p->setParameterValue("Periods", std::to_string(n));
    return p;
}

} // namespace indicore::testing
