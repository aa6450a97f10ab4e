// A point of a line or text: two coordinates with the codes newPoint was given (CoordinateTypes). A value,
// cheap to copy; the region that made it reads it when the object is drawn. A coordinate that is not a
// finite number keeps its object from being drawn and out of the automatic scale.
#pragma once
#include "vistrel/ChartEnums.h"

#include <cstdint>

namespace vistrel {

class ChartPoint {
public:
    ChartPoint() = default;
    ChartPoint(double x, double y, int32_t xCode, int32_t yCode) : x_(x), y_(y), xCode_(xCode), yCode_(yCode) {}

    double x() const { return x_; }
    double y() const { return y_; }
    int32_t xCode() const { return xCode_; }
    int32_t yCode() const { return yCode_; }
    // x is a period number (CoordsLogical or CoordsPeriodValue).
    bool xIsPeriod() const { return xCode_ != CoordsRelative; }

    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;

private:
    double x_ = 0.0;
    double y_ = 0.0;
    int32_t xCode_ = CoordsLogical;
    int32_t yCode_ = CoordsLogical;
};

} // namespace vistrel
