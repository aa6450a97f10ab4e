// The validation rules a data object currently breaks, one entry per rule number in the order they were
// broken. The object reports every rule check here; the set raises evBrokenRule when a rule becomes broken
// and evNoBrokenRules when none is left (and on every clear), and keeps an optional display up to date.
// The object is valid exactly when the set is empty. Made by createBrokenRules(); one thread; events and
// display calls run inside the call that caused them.
#pragma once
#include "dataobjects/framework/IValidationError.h"
#include "dataobjects/framework/IValidationErrorDisplay.h"
#include "platform/Event.h"
#include "platform/KeyedCollection.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace scaffa {

class cBrokenRules : public platform::Object, public std::enable_shared_from_this<cBrokenRules> {
public:
    explicit cBrokenRules(platform::Passkey<cBrokenRules>) {}

    // Records or clears the rule and returns IsBroken. Breaking a rule already broken, or clearing one
    // not broken, does nothing at all. Never fails: an error on the way (a handler's, the display's) ends
    // the call at that point and is written to the log.
    bool ruleBroken(const std::shared_ptr<IValidationError>& validationError, bool IsBroken);
    int16_t count() const;
    // The rules broken now, in breaking order.
    std::vector<std::shared_ptr<IValidationError>> rules() const { return {rules_.begin(), rules_.end()}; }
    // Forgets every rule without removeError calls, then raises evNoBrokenRules and calls the display's
    // noErrors, also when nothing was broken. Errors of handlers and of the display reach the caller.
    void clear();
    // Stores the display (none allowed) and shows it every recorded rule, in breaking order. Errors of
    // the display reach the caller.
    void errorDisplay(const std::shared_ptr<IValidationErrorDisplay>& value);

    // The rule's errorNumber.
    platform::Event<int32_t> evBrokenRule;
    platform::Event<> evNoBrokenRules;

private:
    static platform::Passkey<cBrokenRules> key() { return {}; }
    friend std::shared_ptr<cBrokenRules> createBrokenRules();

    void breakRule(const std::shared_ptr<IValidationError>& validationError);
    void unbreakRule(const std::shared_ptr<IValidationError>& validationError);

    platform::KeyedCollection<std::shared_ptr<IValidationError>> rules_;
    std::shared_ptr<IValidationErrorDisplay> display_;
};

std::shared_ptr<cBrokenRules> createBrokenRules();

} // namespace scaffa
