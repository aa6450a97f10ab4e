// A test run on a study value after it is drawn, and what a true outcome does to the chart: recolour the
// current data point or the background of the value's period. Operands are plain values or, flagged
// special, SpecialValues codes that the chart manager resolves at each run.
#pragma once
#include "platform/Variant.h"

#include <cstdint>

namespace plotkit {

enum ConditionalOperators : int32_t {
    OpTrue = 0,
    OpLessThan = 1,
    OpEqual = 2,
    OpGreaterThan = 3,
    OpBetween = 4,
    OpLessThanPrevious = 5,
    OpEqualPrevious = 6,
    OpGreaterThanPrevious = 7,
    OpStartsWith = 8,
    OpContains = 9,
    OpEndsWith = 10,
    OpAnd = 11,
    OpOr = 12,
    OpXor = 13,
};

enum StudyRenderingActions : int32_t { SRActSetPeriodBackgroundColor = 0, SRActSetValueColor = 1 };

enum SpecialValues : int32_t {
    SVCurrentSessionStartTime = 0,
    SVCurrentSessionEndTime = 1,
    SVHighPrice = 2,
    SVLowPrice = 3,
    SVPreviousClosePrice = 4,
};

struct ConditionalAction {
    int32_t Operator = OpTrue; // a ConditionalOperators code
    bool Not = false;          // inverts the outcome of the test
    platform::Variant value1;  // or a SpecialValues code when isSpecial1
    bool isSpecial1 = false;
    bool isSpecial2 = false;
    platform::Variant value2; // the upper bound of OpBetween; or a SpecialValues code when isSpecial2
    int32_t action = SRActSetPeriodBackgroundColor; // a StudyRenderingActions code
    platform::Variant actionValue;                  // the colour, taken as a 32-bit number
    bool stopIfTrue = false;                        // a true outcome ends the run of actions
};

} // namespace plotkit
