// Bollinger bands of one price input: a moving average of the price ("Centre"), bands a number of
// standard deviations of the price above and below it ("Top", "Bottom") and the distance between them
// ("Spread"). The study keeps none of its values itself: an inner moving average (which keeps every
// centre value) and an inner standard deviation over the same periods hold them, and every value is
// worked out from the two when it is published and again whenever it is asked for. It also answers
// whether a price lies near a band or in a central region, and whether each line rises, falls or is
// flat. Made by the library entry; user-interface thread only.
#pragma once
#include "platform/Variant.h"
#include "studies/framework/StudyBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicata {

class MovingAverage;
class SMA;
class StandardDeviation;

class BollingerBands : public indicore::StudyBase {
public:
    BollingerBands();

    // periods defaults to 1: the slope of a single value, 0. A slope over periods 0 of two values
    // raises 11.
    indicore::StudyValue bottom(int32_t ref = 0) const;
    indicore::StudyValue bottomFalling(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue bottomFlat(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue bottomRising(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue bottomSlope(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue centre(int32_t ref = 0) const;
    indicore::StudyValue centreFalling(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue centreFlat(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue centreRising(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue centreSlope(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue inBottomBand(double value, int32_t ref = 0) const;
    indicore::StudyValue inCentreBand(double value, int32_t ref = 0) const;
    indicore::StudyValue inTopBand(double value, int32_t ref = 0) const;
    indicore::StudyValue rangeIntersectsCentreBand(double lowValue, double highValue, int32_t ref = 0) const;
    indicore::StudyValue spread(int32_t ref = 0) const;
    indicore::StudyValue top(int32_t ref = 0) const;
    indicore::StudyValue topFalling(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue topFlat(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue topRising(int32_t ref = 0, int32_t periods = 1) const;
    indicore::StudyValue topSlope(int32_t ref = 0, int32_t periods = 1) const;

    // Study
    // "Bottom", "Centre", "Spread" and "Top" in any case; an empty record for any other name.
    indicore::StudyValue getStudyValue(const std::string& valueName, int32_t ref) const override;
    using StudyBase::numberOfCachedValues;
    // The number of centre values, whatever the name.
    int32_t numberOfCachedValues(const std::string& valueName) const override;

protected:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    enum class Line { Top, Bottom, Centre };
    enum class Trend { Rising, Falling, Flat };

    indicore::StudyValue line(Line which, int32_t ref) const;
    indicore::StudyValue slope(Line which, int32_t ref, int32_t periods) const;
    indicore::StudyValue trend(Line which, Trend trend, int32_t ref, int32_t periods) const;
    platform::Variant deviation(int32_t ref) const;

    int32_t mPeriods = 0;
    double mCentreBandWidth = 0;
    double mEdgeBandWidth = 0;
    double mSlopeThreshold = 0;
    std::shared_ptr<StandardDeviation> mSD;
    std::shared_ptr<indicore::Study> mSDStudy;
    std::shared_ptr<MovingAverage> mMA;
    std::shared_ptr<indicore::Study> mMAStudy;
    // mMA when it is a simple average (as by default), fed without a virtual call; else nothing.
    SMA* mSimpleMA = nullptr;
    double mStandardDeviations = 0;
    int32_t mNumberOfValuesToCache = 0;
    platform::Variant mPrevValue;
};

} // namespace indicata
