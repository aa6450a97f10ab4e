#include "studies/common/SMA.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

namespace indicata {

void SMA::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                           const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                           const std::shared_ptr<periodix::Session>&) {
    // A second initialise starts again from nothing, as the foundation does.
    mPeriods = 0;
    mSlopeThreshold = 0;
    mAverager.reset(0);
    cached(false, 0);
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Periods")) {
            mPeriods = detail::wholeNumber(value);
            if (mPeriods >= 1) mAverager.reset(mPeriods);
        } else if (platform::iequals(name, "Slope threshold")) {
            mSlopeThreshold = detail::realNumber(value);
        }
    });
    if (mPeriods < 1)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.SMA:processParameters",
                              "Periods must be 1 or more");
    mMACache = valueCache("MA");
}

void SMA::customNotify(indicore::StudyValueEvent& ev) {
    // Compared as numbers, an empty value counting as 0, as values of the same bar are.
    const bool empty = ev.value.isEmpty();
    take(ev, empty, empty ? 0.0 : platform::CDbl(ev.value));
}

void SMA::take(const indicore::StudyValueEvent& ev, bool empty, double x) {
    const bool newBar = foundation().isNewBar();
    if (!mAverager.take(newBar, empty, x)) return;
    const bool has = mAverager.has();
    const double ma = mAverager.value();
    // The first value taken opens the cache's first row also when no bar has begun: a raw value (bar
    // number 0) before any bar is not new, and has no row to replace.
    const bool addRow = newBar || mMACache->count() == 0;
    // A number goes to the cache and the receivers without a Variant; nothing yet goes as Empty.
    if (!has) {
        const platform::Variant nothing;
        if (addRow)
            mMACache->addValue(nothing, ev.barNumber, ev.timestamp, ev.barStartTime);
        else
            mMACache->updateValue(nothing, ev.barNumber, ev.timestamp, 0, 0);
        cached(false, ma);
        notifyValue(*mMACache, nothing, ev);
        return;
    }
    if (addRow)
        mMACache->addValue(ma, ev.barNumber, ev.timestamp, ev.barStartTime);
    else
        mMACache->updateValue(ma, ev.barNumber, ev.timestamp, 0, 0);
    cached(true, ma);
    notifyValue(*mMACache, ma, ev);
}

int32_t SMA::customNumberOfBarsRequired() const {
    return mPeriods + mMACache->cyclicSize();
}

std::shared_ptr<indicore::StudyDefinition> SMA::customStudyDefinition() const {
    return GSMA().studyDefinition();
}

} // namespace indicata
