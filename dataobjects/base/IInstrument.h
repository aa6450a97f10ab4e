// A tradable instrument, as strategy components read it.
#pragma once
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace fundara {

// Offers the same properties as cInstrumentInfo but without setters, and returns its strings by
// value. The two types are unrelated, so passing one where the other is expected means copying
// property by property.
class IInstrument : public virtual platform::Object {
public:
    virtual int32_t ID() const = 0;
    virtual std::string name() const = 0;
    virtual std::string Symbol() const = 0;
    virtual std::string category() const = 0;
    virtual std::string month() const = 0;
    virtual std::string exchange() const = 0;
    virtual platform::Currency TickValue() const = 0;
    virtual double tickSize() const = 0;
    // Sixteen bits hold -32768 to 32767, which covers a full day of 1440 minutes in either
    // direction.
    virtual int16_t TradingDayOffsetMinutes() const = 0;
    virtual platform::Date sessionStartTime() const = 0;
    virtual platform::Date sessionEndTime() const = 0;
    virtual int16_t priceMultiplier() const = 0;
};

} // namespace fundara
