// The average true range of the bars of one price stream. The study builds each bar's high, low and
// close from the prices it receives; a bar's true range is the largest of its range and its distances
// from the previous bar's close, and an inner moving average of the "Mov avg type" averages one true
// range per bar from the second bar on. "ATR" is published for every accepted price, empty while the
// average has no value. Made by the library entry; user-interface thread only.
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

class ATR : public indicore::StudyBase {
public:
    // The cached "ATR" at ref (a member cannot take the class's own name).
    indicore::StudyValue atr(int32_t ref = 0) const;

protected:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    void customNotify(indicore::StudyValueEvent& ev) override;
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    double trueRange() const;
    void average(const indicore::StudyValueEvent& ev);

    int32_t mPeriods = 0;
    std::shared_ptr<indicore::Study> mTrueRangeMA;
    double mTrueRange = 0;
    platform::Variant mATR;
    std::shared_ptr<indicore::StudyValueCache> mATRCache;
    double mPrevClose = 0;
    double mHigh = 0;
    double mLow = 0;
    double mClose = 0;
    platform::Variant mPrevValue;
    indicore::StudyValueEvent mInner;
};

} // namespace indicata
