// A user-interface element that lists a data object's broken rules. Implemented outside the toolkit and
// kept up to date by cBrokenRules.
#pragma once
#include "dataobjects/framework/IValidationError.h"
#include "platform/Object.h"

#include <memory>

namespace scaffa {

class IValidationErrorDisplay : public virtual platform::Object {
public:
    // A rule has become broken: show it.
    virtual void addError(const std::shared_ptr<IValidationError>& errorObj) = 0;
    // A rule is no longer broken: stop showing it.
    virtual void removeError(const std::shared_ptr<IValidationError>& errorObj) = 0;
    // No rule is broken any more.
    virtual void noErrors() = 0;
};

} // namespace scaffa
