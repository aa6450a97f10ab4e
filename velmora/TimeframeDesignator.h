// A bar period: a length counted in units.
#pragma once
#include "velmora/TimePeriodUnits.h"

#include <cstdint>

namespace velmora {

struct TimeframeDesignator {
    int32_t length = 0;
    TimePeriodUnits units{};
};

} // namespace velmora
