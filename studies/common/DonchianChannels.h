// The highest and the lowest input value over the last Periods bars, the current bar included, as the
// values "Upper" and "Lower". Each bar's own high and low are kept in two rings of Periods doubles; the
// rings are read once per bar, at its first value, and within a bar only a value beyond the channel
// moves it. Nothing is published before the Periods-th bar. Made by the library entry; user-interface
// thread only.
#pragma once
#include "platform/Variant.h"
#include "studies/framework/StudyBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {
class StudyValueCache;
}

namespace indicata {

class DonchianChannels : public indicore::StudyBase {
public:
    indicore::StudyValue lower(int32_t ref = 0) const;
    indicore::StudyValue upper(int32_t ref = 0) const;

protected:
    // Periods below 1 (or none) are refused with 0x80040402: the windows would grow without bound.
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    // Periods for the windows and Periods again for the values of the bars they reach back over.
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    int32_t mPeriods = 0;
    // The highs and lows of the last Periods bars; mNewest is the current bar's slot.
    std::vector<double> mHighs;
    std::vector<double> mLows;
    size_t mNewest = 0;
    double mHigh = 0;
    double mLow = 0;
    double mUpper = 0;
    double mLower = 0;
    std::shared_ptr<indicore::StudyValueCache> mUpperCache;
    std::shared_ptr<indicore::StudyValueCache> mLowerCache;
    int32_t mBarCount = 0;
    platform::Variant mPrevValue;
};

} // namespace indicata
