// A trailing stop in the manner of the parabolic stop-and-reverse. While long, the stop climbs at each
// bar by a fraction (the acceleration factor) of its distance to the highest value of the move, the
// factor growing by the increment, up to the maximum, once in each bar that makes a new extreme; when a
// value crosses the stop the direction reverses and the stop jumps to the extreme of the finished move.
// Short is the mirror image. The value "PS" is published for every accepted value from the second bar
// on; setStop lets a client place the stop itself. Made by the library entry; user-interface thread only.
#pragma once
#include "platform/Variant.h"
#include "studies/framework/StudyBase.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace indicore {
class StudyValueCache;
}

namespace indicata {

class ParabolicStop : public indicore::StudyBase {
public:
    indicore::StudyValue ps(int16_t ref = 0) const;
    // Direction, stop and extreme from now on; the stop replaces the value of the latest cached bar
    // (its bar number and times stay) and the next bar starts from it with the start factor. Nothing is
    // published. Before the first bar it raises the cache's out-of-bounds error and changes nothing.
    void setStop(double stopValue, bool isLong, double extremePoint);

protected:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    // Raises 0x80040402, changing nothing, for a value that is not finite, and 6 when the stop arithmetic
    // overflows.
    void customNotify(indicore::StudyValueEvent& ev) override;
    int32_t customNumberOfBarsRequired() const override { return 100; }
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    static double checked(double stop);
    void stepAccelerationFactor();
    void reverse(double v, const indicore::StudyValueEvent& ev);
    void setStopValue(double stop, const indicore::StudyValueEvent& ev);

    double mStartFactor = 0;
    double mIncrement = 0;
    double mMaxFactor = 0;
    double mPS = std::numeric_limits<double>::max(); // the largest double: no value taken yet
    double mPrevPS = 0;
    double mEP = 0;
    double mTrendExtreme = 0;
    double mAF = 0;
    bool mIsLong = true;
    bool mAFIncrementedThisBar = false;
    // The stop cached for the bar before the current one, and the number of bars cached so far: kept
    // here rather than read back from the cache, which may hold a single bar.
    double mPreviousBarStop = 0;
    int32_t mBarsCached = 0;
    std::shared_ptr<indicore::StudyValueCache> mPSCache;
    platform::Variant mPrevValue;
};

} // namespace indicata
