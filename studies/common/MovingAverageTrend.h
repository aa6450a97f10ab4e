// library-only: the trend properties that both moving averages offer over their cached averages. The
// slope at ref over periods values is the difference between the average at ref and the one periods - 1
// entries before it, divided by periods; an empty average counts as 0. A ref outside the cached values
// raises the cache's "<ref> out of bounds".
#pragma once
#include "platform/Error.h"
#include "platform/Variant.h"
#include "studies/framework/StudyRecords.h"
#include "studies/framework/StudyValueCache.h"

#include <cstdint>

namespace indicata::detail {

inline indicore::StudyValue maSlope(const indicore::StudyValueCache& cache, int32_t ref, int32_t periods) {
    if (periods == 0) platform::raiseRuntimeError(platform::vberr::DivisionByZero, "Indicata.MovingAverage:slope");
    indicore::StudyValue record = cache.getStudyValue(ref);
    const double earlier = platform::CDbl(cache.getValue(ref - periods + 1));
    record.value = (platform::CDbl(record.value) - earlier) / periods;
    return record;
}

// rising: the slope is at least the threshold; falling: at most minus the threshold; flat: strictly
// between the two, so with the threshold 0 a slope of 0 is both rising and falling and never flat.
inline indicore::StudyValue maRising(const indicore::StudyValueCache& cache, double threshold, int32_t ref,
                                     int32_t periods) {
    indicore::StudyValue record = maSlope(cache, ref, periods);
    record.value = platform::CDbl(record.value) >= threshold;
    return record;
}

inline indicore::StudyValue maFalling(const indicore::StudyValueCache& cache, double threshold, int32_t ref,
                                      int32_t periods) {
    indicore::StudyValue record = maSlope(cache, ref, periods);
    record.value = platform::CDbl(record.value) <= -threshold;
    return record;
}

inline indicore::StudyValue maFlat(const indicore::StudyValueCache& cache, double threshold, int32_t ref,
                                   int32_t periods) {
    indicore::StudyValue record = maSlope(cache, ref, periods);
    const double slope = platform::CDbl(record.value);
    record.value = slope > -threshold && slope < threshold;
    return record;
}

} // namespace indicata::detail
