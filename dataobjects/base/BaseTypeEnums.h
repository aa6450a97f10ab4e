// The public enumerations of the base types, offered to strategy, money-management and charting
// components; nothing in the toolkit acts on them.
#pragma once
#include <cstdint>

namespace fundara {

enum DisplayModes : int32_t {
    DisplayNone = 0,
    displayAsPoints = 1,
    DisplayAsLines = 2,
    DisplayAsSteppedLines = 3,
    displayAsHistogram = 4,
};

enum LineStyles : int32_t {
    LineSolid = 0,
    LineDash = 1,
    LineDot = 2,
    LineDashDot = 3,
    LineDashDotDot = 4,
    LineInvisible = 5,
    LineInsideSolid = 6,
};

enum Operators : int32_t {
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

enum SpecialValues : int32_t {
    SVCurrentSessionStartTime = 0,
    SVCurrentSessionEndTime = 1,
    SVHighPrice = 2,
    SVLowPrice = 3,
    SVPreviousClosePrice = 4,
};

enum StudyRenderingActions : int32_t {
    SRActSetPeriodBackgroundColor = 0,
    SRActSetValueColour = 1,
};

} // namespace fundara
