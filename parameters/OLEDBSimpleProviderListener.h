// The consumer side of a bound table: told before and after a cell changes through the table.
#pragma once
#include <cstdint>

namespace knobbox {

class OLEDBSimpleProviderListener {
public:
    virtual ~OLEDBSimpleProviderListener() = default;
    virtual void aboutToChangeCell(int32_t row, int32_t column) = 0;
    virtual void cellChanged(int32_t row, int32_t column) = 0;
};

} // namespace knobbox
