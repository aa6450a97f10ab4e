/*
 * Readies an inner average for a new series, settling which of the two averagers its later values
 * go to.
 */
#include "studies/framework/Averagers.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"

namespace indicore::detail {

void InnerAverage::reset(const std::string& maType, int32_t periods) {
    // Set ahead of the period check because the error names its source by the kind of average.
    mExponential = platform::iequals(maType, "EMA");
    if (periods < 1)
        throw platform::Error(platform::errors::InvalidArgument,
                              mExponential ? "Indicata.EMA:processParameters" : "Indicata.SMA:processParameters",
                              "Periods must be 1 or more");
    mPeriods = periods;
    mSMA.reset(periods);
    mEMA.reset(periods);
    mBarNumber = 0;
    mHasLatest = false;
    mLatest = 0;
}

} // namespace indicore::detail
