// A study that is also its own listener, as the study lists feed one: records its listener calls like
// FakeListener and its study calls ("<name> underlyingStudy <name or none>", "<name> addStudy <name>",
// "<name> addListener <valuetype>") in a call log. It deals in the value types of `valueTypes` (exact
// text), requires `barsRequired` bars and answers baseStudy with `base` (itself when none is set).
#pragma once
#include "dataobjects/base/IStudy.h"
#include "testing/fakes/CallLog.h"
#include "testing/fakes/FakeListener.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace testsupport {

class FakeStudy : public fundara::IStudy, public FakeListener, public std::enable_shared_from_this<FakeStudy> {
public:
    explicit FakeStudy(std::string studyName = "study", std::shared_ptr<CallLog> callLog = makeCallLog())
        : FakeListener(std::move(studyName), std::move(callLog)) {}

    std::shared_ptr<knobbox::Parameters> parameters() const override { return params; }
    void parameters(const std::shared_ptr<knobbox::Parameters>& value) override { params = value; }
    bool isValuetype(const std::string& value) const override { return valueTypes.count(value) != 0; }
    int16_t numberOfBarsRequired() const override { return barsRequired; }
    void underlyingStudy(const std::shared_ptr<fundara::IStudy>& value) override {
        auto study = std::dynamic_pointer_cast<FakeStudy>(value);
        log->push_back(name + " underlyingStudy " + (study ? study->name : std::string(value ? "other" : "none")));
        underlying = value;
    }
    std::shared_ptr<fundara::IStudy> baseStudy() const override {
        if (base) return base;
        return std::const_pointer_cast<FakeStudy>(shared_from_this());
    }
    void addStudy(const std::shared_ptr<fundara::IStudy>& study, bool notBase) override {
        auto fake = std::dynamic_pointer_cast<FakeStudy>(study);
        log->push_back(name + " addStudy " + (fake ? fake->name : std::string("other")) + (notBase ? " notBase" : ""));
    }
    void addListener(const std::shared_ptr<fundara::IListener>&, const std::string& valuetype) override {
        log->push_back(name + " addListener " + valuetype);
    }

    std::set<std::string> valueTypes;
    int16_t barsRequired = 0;
    std::shared_ptr<fundara::IStudy> base;
    std::shared_ptr<fundara::IStudy> underlying;
    std::shared_ptr<knobbox::Parameters> params;
};

} // namespace testsupport
