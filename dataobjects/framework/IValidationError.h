// One validation rule of a data object: its number identifies the rule within the object, its description
// is what the user is shown.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace scaffa {

class IValidationError : public virtual platform::Object {
public:
    virtual int32_t errorNumber() const = 0;
    virtual std::string errorDescription() const = 0;
};

} // namespace scaffa
