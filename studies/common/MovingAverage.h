// What the two moving averages share: their output cache "MA", their period count and slope threshold,
// and the trend properties over the cached averages (see MovingAverageTrend.h). A moving average derives
// from it and writes only its own computation. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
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

    // library-only: a value from the study that owns this average, taken as notify takes a copy of ev with
    // its value replaced (empty, or the number x), without the copy: an inner average has no receivers,
    // so only the event's bar number, timestamp and bar start time count.
    void feed(platform::LibraryKey, const indicore::StudyValueEvent& ev, bool empty, double x) {
        takeInput(ev);
        take(ev, empty, x);
    }
    // library-only: the same with the value as a Variant, converted as notify converts it (after the bar
    // bookkeeping, so that a value that is no number leaves the bookkeeping done, as notify does).
    void feed(platform::LibraryKey, const indicore::StudyValueEvent& ev, const platform::Variant& value) {
        takeInput(ev);
        const bool empty = value.isEmpty();
        take(ev, empty, empty ? 0.0 : platform::CDbl(value));
    }
    // library-only: the newest cached average (what getStudyValue gives at ref 0), read without a lookup:
    // whether it is a number, and the number.
    bool hasLatest(platform::LibraryKey) const { return mHasLatest; }
    double latest(platform::LibraryKey) const { return mLatest; }

protected:
    MovingAverage() = default;

    // One input value, after the foundation's bar bookkeeping.
    virtual void take(const indicore::StudyValueEvent& ev, bool empty, double x) = 0;
    // Keeps the newest cached value beside the cache, as the cache was just given it.
    void cached(bool has, double value) {
        mHasLatest = has;
        mLatest = value;
    }

    int32_t mPeriods = 0;
    double mSlopeThreshold = 0;
    std::shared_ptr<indicore::StudyValueCache> mMACache;
    bool mHasLatest = false;
    double mLatest = 0;
};

} // namespace indicata
