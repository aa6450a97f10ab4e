// What the two moving averages share: their output cache "MA", their period count and slope threshold,
// and the trend properties over the cached averages (see MovingAverageTrend.h). A moving average derives
// from it and writes only its own computation. User-interface thread only.
#pragma once
#include "studies/framework/StudyBase.h"

#include <cstdint>
#include <memory>

namespace indicata {

class MovingAverage : public indicore::StudyBase {
public:
    // The trend over the cached averages; periods defaults to 2.
    indicore::StudyValue falling(int32_t ref = 0, int32_t periods = 2) const;
    indicore::StudyValue flat(int32_t ref = 0, int32_t periods = 2) const;
    // The cached average at ref: 0 the latest, -1 the one before, 1 the oldest held.
    indicore::StudyValue ma(int32_t ref = 0) const;
    indicore::StudyValue rising(int32_t ref = 0, int32_t periods = 2) const;
    indicore::StudyValue slope(int32_t ref = 0, int32_t periods = 2) const;

protected:
    MovingAverage() = default;

    int32_t mPeriods = 0;
    double mSlopeThreshold = 0;
    std::shared_ptr<indicore::StudyValueCache> mMACache;
};

} // namespace indicata
