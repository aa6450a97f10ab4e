#include "dataobjects/framework/cBrokenRules.h"

#include "platform/Error.h"
#include "platform/Log.h"

#include <exception>
#include <string>
#include <vector>

namespace scaffa {

namespace {
const char* const kRuleBrokenSource = "Scaffa.cBrokenRules::ruleBroken";
} // namespace

std::shared_ptr<cBrokenRules> createBrokenRules() {
    return std::make_shared<cBrokenRules>(cBrokenRules::key());
}

bool cBrokenRules::ruleBroken(const std::shared_ptr<IValidationError>& validationError, bool IsBroken) {
    auto self = shared_from_this();
    // An entity calls this from its property setters and relies on the answer: a failing listener or
    // display must not turn a field change into an error, but it is not hidden either.
    try {
        if (!validationError) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, kRuleBrokenSource);
        if (IsBroken)
            breakRule(validationError);
        else
            unbreakRule(validationError);
    } catch (const platform::Error& e) {
        platform::log(platform::LogLevel::Error, kRuleBrokenSource,
                      "Error " + std::to_string(e.number()) + " from " + e.source() + ": " + e.description());
    } catch (const std::exception& e) {
        platform::log(platform::LogLevel::Error, kRuleBrokenSource, e.what());
    }
    return IsBroken;
}

void cBrokenRules::breakRule(const std::shared_ptr<IValidationError>& validationError) {
    const int32_t number = validationError->errorNumber();
    const std::string ruleKey = std::to_string(number);
    if (rules_.Contains(ruleKey)) return;
    rules_.Add(validationError, ruleKey);
    evBrokenRule(number);
    if (display_) display_->addError(validationError);
}

void cBrokenRules::unbreakRule(const std::shared_ptr<IValidationError>& validationError) {
    const std::string ruleKey = std::to_string(validationError->errorNumber());
    if (!rules_.Contains(ruleKey)) return;
    rules_.Remove(ruleKey);
    if (display_) display_->removeError(validationError);
    if (rules_.Count() == 0) {
        evNoBrokenRules();
        if (display_) display_->noErrors();
    }
}

int16_t cBrokenRules::count() const {
    // The count is a 16-bit integer of the contract: one rule more than it holds cannot be told.
    if (rules_.Count() > INT16_MAX)
        platform::raiseRuntimeError(platform::vberr::Overflow, "Scaffa.cBrokenRules::count");
    return static_cast<int16_t>(rules_.Count());
}

void cBrokenRules::clear() {
    auto self = shared_from_this();
    rules_.Clear();
    evNoBrokenRules();
    // The display is read after the handlers ran: one of them may have replaced it.
    if (display_) display_->noErrors();
}

void cBrokenRules::errorDisplay(const std::shared_ptr<IValidationErrorDisplay>& value) {
    auto self = shared_from_this();
    display_ = value;
    if (!value) return;
    // The display may report back into this set while it is shown the rules: show it those present now.
    std::vector<std::shared_ptr<IValidationError>> shown(rules_.begin(), rules_.end());
    for (const auto& rule : shown)
        value->addError(rule);
}

} // namespace scaffa
