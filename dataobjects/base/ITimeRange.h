// A period of the day: only the time-of-day fraction of each date counts, 1.0 standing for the day's end.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"

namespace fundara {

class ITimeRange : public virtual platform::Object {
public:
    virtual platform::Date fromTime() const = 0;
    virtual platform::Date toTime() const = 0;
};

} // namespace fundara
