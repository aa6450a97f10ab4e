// The library's own global functions, used by its studies: a ready-initialised moving average for use
// inside another study, and the list of moving-average type texts that some definitions offer.
#pragma once
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace indicore {
class Study;
}

namespace indicata {

// A new exponential average when maType upper-cased is "EMA", else a new simple one (the empty text,
// "SMA" and "Simple Moving Average" included), from that average's defaults with "Periods" set to
// periods; initialised with a new unique id, numberOfValuesToCache, the one input value name "in", and
// neither an underlying study nor a session. The caller owns it and feeds it through notify. Checks
// nothing itself: a period count the average cannot use fails the average's initialise.
std::shared_ptr<indicore::Study> createMA(const std::string& maType, int32_t periods, int32_t numberOfValuesToCache);

// A new array: "EMA", then "SMA".
platform::VariantArray movingAverageTypes();

} // namespace indicata
