/*
 * Answers queries about the cached averages by handing mMACache to shared helpers; the rising,
 * falling and flat tests also pass mSlopeThreshold, while slope does not.
 */
#include "studies/common/MovingAverage.h"

#include "studies/common/MovingAverageTrend.h"
#include "studies/framework/StudyValueCache.h"

namespace indicata {

indicore::StudyValue MovingAverage::ma(int32_t ref) const {
    // The result is dropped: the call matters only for its effect, and runs before mMACache, which
    // starts null, is dereferenced.
    foundation();
    return mMACache->getStudyValue(ref);
}

indicore::StudyValue MovingAverage::slope(int32_t ref, int32_t periods) const {
    foundation();
    return detail::maSlope(*mMACache, ref, periods);
}

indicore::StudyValue MovingAverage::rising(int32_t ref, int32_t periods) const {
    foundation();
    return detail::maRising(*mMACache, mSlopeThreshold, ref, periods);
}

indicore::StudyValue MovingAverage::falling(int32_t ref, int32_t periods) const {
    foundation();
    return detail::maFalling(*mMACache, mSlopeThreshold, ref, periods);
}

indicore::StudyValue MovingAverage::flat(int32_t ref, int32_t periods) const {
    foundation();
    return detail::maFlat(*mMACache, mSlopeThreshold, ref, periods);
}

} // namespace indicata
