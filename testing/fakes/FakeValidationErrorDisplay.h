// A validation-error display that records what the broken-rules set calls on it ("addError 10011",
// "removeError 10011", "noErrors") in a call log; `failOn` makes the named call raise after recording it.
#pragma once
#include "dataobjects/framework/IValidationErrorDisplay.h"
#include "platform/Error.h"
#include "testing/fakes/CallLog.h"

#include <memory>
#include <string>
#include <utility>

namespace testsupport {

class FakeValidationErrorDisplay : public scaffa::IValidationErrorDisplay {
public:
    explicit FakeValidationErrorDisplay(std::shared_ptr<CallLog> callLog = makeCallLog()) : log(std::move(callLog)) {}

    void addError(const std::shared_ptr<scaffa::IValidationError>& errorObj) override {
        record("addError " + std::to_string(errorObj->errorNumber()), "addError");
    }
    void removeError(const std::shared_ptr<scaffa::IValidationError>& errorObj) override {
        record("removeError " + std::to_string(errorObj->errorNumber()), "removeError");
    }
    void noErrors() override { record("noErrors", "noErrors"); }

    std::shared_ptr<CallLog> log;
    std::string failOn; // "addError", "removeError" or "noErrors"

private:
    void record(std::string entry, const char* call) {
        log->push_back(std::move(entry));
        if (failOn == call) throw platform::Error(1234, "FakeValidationErrorDisplay", std::string(call) + " failed");
    }
};

} // namespace testsupport
