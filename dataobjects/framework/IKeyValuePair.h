// A summary row with a key, a value and a parent value. Offered as a contract only: nothing in the
// toolkit implements or calls it.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace scaffa {

class IKeyValuePair : public virtual platform::Object {
public:
    virtual int32_t key() const = 0;
    virtual std::string keyHeading() const = 0;
    virtual float keyWidthPercent() const = 0;
    virtual std::string value() const = 0;
    virtual std::string valueHeading() const = 0;
    virtual float valueWidthPercent() const = 0;
    virtual std::string parentValue() const = 0;
    virtual std::string parentValueHeading() const = 0;
    virtual float parentValueWidthPercent() const = 0;
};

} // namespace scaffa
