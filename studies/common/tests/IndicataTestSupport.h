// What the library's tests share: a fixture with a virtual-clock loop and fresh thread state, a listener
// that records every value it hears of, and helpers that initialise a study from the library and feed
// it values directly, as its underlying study would.
#pragma once
#include "parameters/Parameters.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "studies/common/DefinitionModule.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyLibraryManager.h"
#include "studies/framework/StudyTable.h"
#include "studies/framework/StudyValueListener.h"

#include "platform/LibraryKeyInternal.h"
#include "testing/ErrorAssertions.h"
#include "testing/ThreadState.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace indicata::testing {

struct Published {
    std::string valueName;
    platform::Variant value;
    int32_t barNumber = 0;
    platform::Date timestamp = 0;
    platform::Date barStartTime = 0;
};

class Recorder : public indicore::StudyValueListener {
public:
    std::vector<Published> got;
    void notify(indicore::StudyValueEvent& ev) override {
        got.push_back(Published{ev.valueName, ev.value, ev.barNumber, ev.timestamp, ev.barStartTime});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& p : got)
            out.push_back(p.valueName);
        return out;
    }
    // The values published under one name, as doubles (an empty value as NaN, so it shows).
    std::vector<double> numbers(const std::string& name) const;
};

inline double asNumber(const platform::Variant& v) {
    return v.isEmpty() ? std::numeric_limits<double>::quiet_NaN() : platform::CDbl(v);
}

inline std::vector<double> Recorder::numbers(const std::string& name) const {
    std::vector<double> out;
    for (const auto& p : got)
        if (p.valueName == name) out.push_back(asNumber(p.value));
    return out;
}

inline std::shared_ptr<knobbox::Parameters> params(std::initializer_list<std::pair<const char*, std::string>> values) {
    auto p = knobbox::createParameters();
    for (const auto& [name, value] : values)
        p->setParameterValue(name, value);
    return p;
}

class IndicataTest : public ::testing::Test {
protected:
    IndicataTest() { resetState(); }
    ~IndicataTest() override { resetState(); }

    static void resetState() {
        testsupport::resetThreadState();
        indicore::StudyTable::reset();
        indicore::StudyLibraryManager::reset();
        resetDefinitionModules(platform::libraryKey);
    }

    // A study from the library, initialised with the given parameters and one input value name.
    std::shared_ptr<indicore::Study> make(const std::string& name, const std::shared_ptr<knobbox::Parameters>& p,
                                          int32_t numberOfValuesToCache = 0,
                                          const std::shared_ptr<periodix::Session>& session = nullptr,
                                          std::vector<std::pair<std::string, double>> tickSizes = {}) {
        auto study = lib->createStudy(name);
        EXPECT_TRUE(study) << name;
        for (const auto& [input, tick] : tickSizes)
            study->setInputTicksize(input, tick);
        study->initialise("id-" + name, p, numberOfValuesToCache, {"in"}, nullptr, session);
        return study;
    }

    // Registers the recorder for each of the study's values, in definition order.
    void listen(const std::shared_ptr<indicore::Study>& study, const std::vector<std::string>& valueNames) {
        for (const auto& name : valueNames)
            study->addStudyValueListener(recorder, name, 0);
    }

    static void feed(indicore::Study& study, const platform::Variant& value, int32_t barNumber,
                     platform::Date timestamp = 1, const std::string& valueName = "Input") {
        indicore::StudyValueEvent ev;
        ev.value = value;
        ev.valueName = valueName;
        ev.barNumber = barNumber;
        ev.timestamp = timestamp;
        study.notify(ev);
    }

    platform::ManualLoop loop;
    std::shared_ptr<StudyLib> lib = createStudyLib();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

using testsupport::errorNumber;
using testsupport::expectError;

} // namespace indicata::testing
