// Accumulation/distribution: bar after bar, the bar's volume weighted by where the bar closed against
// where it opened, relative to the bar's range, added up for the life of the study. Two inputs: the
// prices, from which the bars are built (one bar per input bar number), and the volume of the bar in
// progress, each volume value replacing the one before. "AccDist" is published for every accepted value,
// empty on the study's first bar. Made by the library entry; user-interface thread only.
#pragma once
#include "platform/Variant.h"
#include "studies/framework/StudyBase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace indicore {
class Bar;
class Bars;
class StudyValueCache;
} // namespace indicore

namespace indicata {

class AccDist : public indicore::StudyBase {
public:
    // The cached "AccDist" at ref (a member cannot take the class's own name).
    indicore::StudyValue accDist(int32_t ref = 0) const;

protected:
    void customInitialise(const std::string& id, const std::shared_ptr<knobbox::Parameters>& params,
                          int32_t numberOfValuesToCache, const std::vector<std::string>& valueNames,
                          const std::shared_ptr<indicore::Study>& underlyingStudy,
                          const std::shared_ptr<periodix::Session>& pSession) override;
    // A volume that comes before the bar's first price is kept for the bar and published with it; empty
    // prices are passed over (the bars ignore them).
    void customNotify(indicore::StudyValueEvent& ev) override;
    int32_t customNumberOfBarsRequired() const override;
    std::shared_ptr<indicore::StudyDefinition> customStudyDefinition() const override;

private:
    void calculateAccDist();
    void publish(const indicore::StudyValueEvent& ev);

    std::shared_ptr<periodix::Session> mSession;
    double mAccDist = 0;
    double mPrevAccDist = 0;
    std::shared_ptr<indicore::StudyValueCache> mAccDistCache;
    std::shared_ptr<indicore::Bars> mBars;
    std::shared_ptr<indicore::Bar> mBar;
    bool mBarHasPrice = false; // mBar is the bar in progress, and the cache has its entry
    int32_t mVolume = 0;
    platform::Variant mPrevValue;
};

} // namespace indicata
