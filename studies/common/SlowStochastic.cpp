/*
 * Chains an inner stochastic to a simple moving average and publishes the results of both. Input
 * goes to the study that baseStudy hands out; its "%D" comes back through InnerListener to
 * innerValue, which keeps it as the slow %K, feeds it to mMA for the slow %D, caches the pair and
 * sends them out. customInitialise builds this chain and must run before the other methods are
 * used.
 */
#include "studies/common/SlowStochastic.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/Globals.h"
#include "studies/common/InnerEvent.h"
#include "studies/common/Stochastic.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"
#include "studies/framework/StudyValueListener.h"
#include "velmora/UtilityGlobals.h"

#include <limits>

namespace indicata {

namespace {
const std::string kMA = "MA";
}

class SlowStochastic::InnerListener : public indicore::StudyValueListener {
public:
    explicit InnerListener(std::weak_ptr<SlowStochastic> owner) : mOwner(std::move(owner)) {}
    void notify(indicore::StudyValueEvent& ev) override {
        // Once the owner is gone, the value is dropped.
        if (auto owner = mOwner.lock()) owner->innerValue(ev);
    }

private:
    std::weak_ptr<SlowStochastic> mOwner;
};

void SlowStochastic::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                                      const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                                      const std::shared_ptr<periodix::Session>&) {
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "%K periods")) {
            mKPeriods = detail::wholeNumber(value);
        } else if (platform::iequals(name, "%KD periods")) {
            mKdPeriods = detail::wholeNumber(value);
        } else if (platform::iequals(name, "%D periods")) {
            mDPeriods = detail::wholeNumber(value);
            // The average exists only if "%D periods" is given; without it innerValue raises
            // ObjectNotSet.
            mMA = createMA("Simple Moving Average", mDPeriods, 1);
        }
    });
    auto innerParams = GStochastic().defaultParameters();
    // The smoothing of the slow %K is the inner study's own %D: with %K 5, %KD 3 and %D 4 the
    // inner study gets 5 and 3, and mMA gets 4.
    innerParams->setParameterValue("%K periods", std::to_string(mKPeriods));
    innerParams->setParameterValue("%D periods", std::to_string(mKdPeriods));
    mStochastic = std::make_shared<Stochastic>();
    mStochastic->initialise(velmora::generateGUIDString(), innerParams, 1, {"Input"}, nullptr, nullptr);
    // shared_from_this needs a shared_ptr to hold this study already, so it cannot be initialised
    // as a plain local object or from its constructor.
    mListener = std::make_shared<InnerListener>(std::static_pointer_cast<SlowStochastic>(shared_from_this()));
    mStochastic->addStudyValueListener(mListener, "%D", 1, "", platform::Variant());
    mKCache = valueCache("%K");
    mDCache = valueCache("%D");
}

std::shared_ptr<indicore::StudyDefinition> SlowStochastic::customStudyDefinition() const {
    return GSlowStochastic().studyDefinition();
}

int32_t SlowStochastic::customNumberOfBarsRequired() const {
    // Added in 64 bits, where four 32-bit numbers cannot overflow, and tested before the cast: a
    // ring of 100 with 5, 3 and 4 periods gives 112.
    const int64_t sum = int64_t{mKCache->cyclicSize()} + mKPeriods + mKdPeriods + mDPeriods;
    if (sum > std::numeric_limits<int32_t>::max() || sum < std::numeric_limits<int32_t>::min())
        platform::raiseRuntimeError(platform::vberr::Overflow, "Indicata.SlowStochastic:customNumberOfBarsRequired");
    return static_cast<int32_t>(sum);
}

std::shared_ptr<indicore::Study> SlowStochastic::baseStudy() {
    if (!mStochastic) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Indicata.SlowStochastic:baseStudy");
    return mStochastic;
}

indicore::StudyValue SlowStochastic::percentD(int16_t ref) const {
    return mDCache->getStudyValue(ref);
}

indicore::StudyValue SlowStochastic::percentK(int16_t ref) const {
    return mKCache->getStudyValue(ref);
}

void SlowStochastic::innerValue(indicore::StudyValueEvent& ev) {
    if (!mMA) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "Indicata.SlowStochastic:notify");
    takeInput(ev);
    auto& f = foundation();
    // Within a bar a repeated value is skipped; the first of a new bar is taken even if equal, so
    // that the bar gets its entries.
    if (!f.isNewBar() && ev.value == mPrevValue) return;
    mPrevValue = ev.value;
    mSlowK = ev.value;
    detail::feedInner(*mMA, mInner, ev, ev.value);
    mSlowD = detail::latestValue(*mMA, kMA, f.localBarNumber());
    // An empty cache has no entry to update, so the first value is added even when no new bar is
    // reported. Both caches grow together, which keeps a ref on the same bar in percentK and
    // percentD.
    if (f.isNewBar() || mKCache->count() == 0) {
        mKCache->addValue(mSlowK, ev.barNumber, ev.timestamp, ev.barStartTime);
        mDCache->addValue(mSlowD, ev.barNumber, ev.timestamp, ev.barStartTime);
    } else {
        mKCache->updateValue(mSlowK, ev.barNumber, ev.timestamp);
        mDCache->updateValue(mSlowD, ev.barNumber, ev.timestamp);
    }
    // Sent only after both caches are written, so a receiver of "%K" that reads percentD finds the
    // value belonging to it.
    notifyValue(*mKCache, mSlowK, ev);
    notifyValue(*mDCache, mSlowD, ev);
}

} // namespace indicata
