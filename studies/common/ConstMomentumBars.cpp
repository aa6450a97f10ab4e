#include "studies/common/ConstMomentumBars.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyValueCache.h"

#include <cmath>
#include <limits>

namespace indicata {

namespace {

// Hands the bars' reports to the study without the bars holding it: the study holds the bars.
class ChangeForwarder : public velmora::CollectionChangeListener {
public:
    explicit ChangeForwarder(std::weak_ptr<indicore::StudyBase> study) : study_(std::move(study)) {}
    void Change(const velmora::CollectionChangeEvent& ev) override {
        if (auto study = study_.lock()) static_cast<ConstMomentumBars&>(*study).Change(ev);
    }

private:
    std::weak_ptr<indicore::StudyBase> study_;
};

// The whole number of ticks from a to b, a price difference that is meant to be a multiple of the tick.
double ticksBetween(double from, double to, double tickSize) {
    return std::nearbyint((to - from) / tickSize);
}

[[noreturn]] void raiseTooLarge() {
    throw platform::Error(platform::errors::InvalidArgument, "Indicata.ConstMomentumBars:customNotify",
                          "Value too large for the range of these bars");
}

} // namespace

ConstMomentumBars::ConstMomentumBars() : BarStudyBase(0, "Indicata.ConstMomentumBars:customNotify") {
    mFeed.valueName = "Price";
}

std::shared_ptr<indicore::StudyDefinition> ConstMomentumBars::customStudyDefinition() const {
    return GConstMomentumBars().studyDefinition();
}

void ConstMomentumBars::processParameters(const std::shared_ptr<knobbox::Parameters>& params) {
    mTicksMovePerBar = 0;
    mBarNumber = 0;
    mLastInputTime = 0;
    detail::forEachParameter(params, [this](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Ticks move per bar")) mTicksMovePerBar = detail::wholeNumber(value);
    });
    if (mTicksMovePerBar < 0)
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.ConstMomentumBars:processParameters",
                              "Ticks move per bar must be 0 or more");
    if (!(mPriceTickSize > 0) || !std::isfinite(mPriceTickSize))
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.ConstMomentumBars:processParameters",
                              "The price tick size must be greater than 0");
    mBarTickSize = mPriceTickSize;
    mRange = mTicksMovePerBar * mBarTickSize;
    // Bars that follow the study's own numbers; where a bar ends is decided here, in whole ticks.
    mBars = indicore::CreateBars(0, velmora::TimePeriodUnits{}, mSession, mBarTickSize, 0);
    mBars->addCollectionChangeListener(std::make_shared<ChangeForwarder>(weak_from_this()));
}

void ConstMomentumBars::onSessionStarted() {
    mCurrentBar.reset();
}

void ConstMomentumBars::feed(double price, int32_t barNumber, platform::Date t) {
    mFeed.value = price;
    mFeed.timestamp = t;
    mFeed.barNumber = barNumber;
    mFeed.barStartTime = t;
    mBars->notify(mFeed);
}

void ConstMomentumBars::priceInput(indicore::StudyValueEvent& ev) {
    const double price = platform::CDbl(ev.value);
    // Checked here as the bars would check it, before any bar changes.
    if (!std::isfinite(price))
        throw platform::Error(platform::errors::InvalidArgument, "Indicata.ConstMomentumBars:customNotify",
                              "Value must be a finite number");
    mLastInputTime = ev.timestamp;
    auto self = shared_from_this(); // a listener may let the study go
    const double n = mTicksMovePerBar;
    if (!mCurrentBar) {
        // The first price, or the first after a session start: a bar of its own.
        if (mBarNumber == std::numeric_limits<int32_t>::max())
            platform::raiseRuntimeError(platform::vberr::Overflow, "Indicata.ConstMomentumBars:customNotify");
        feed(price, mBarNumber + 1, ev.timestamp);
    } else if (ticksBetween(mCurrentBar->lowValue(), price, mBarTickSize) > n) {
        while (ticksBetween(mCurrentBar->lowValue(), price, mBarTickSize) > n) {
            const double low = mCurrentBar->lowValue();
            const double limit = low + mRange;
            // A price so large that a step is lost in rounding would never leave the loop.
            if (!(limit + mBarTickSize > low)) raiseTooLarge();
            feed(limit, mBarNumber, ev.timestamp);
            feed(limit + mBarTickSize, mBarNumber + 1, ev.timestamp);
        }
        feed(price, mBarNumber, ev.timestamp);
    } else if (ticksBetween(price, mCurrentBar->highValue(), mBarTickSize) > n) {
        while (ticksBetween(price, mCurrentBar->highValue(), mBarTickSize) > n) {
            const double high = mCurrentBar->highValue();
            const double limit = high - mRange;
            if (!(limit - mBarTickSize < high)) raiseTooLarge();
            feed(limit, mBarNumber, ev.timestamp);
            feed(limit - mBarTickSize, mBarNumber + 1, ev.timestamp);
        }
        feed(price, mBarNumber, ev.timestamp);
    } else {
        feed(price, mBarNumber, ev.timestamp);
    }
    notifyBarValues(ev.timestamp);
    releaseHeldVolume(ev.timestamp);
}

void ConstMomentumBars::Change(const velmora::CollectionChangeEvent& ev) {
    if (ev.changeType != velmora::CollectionItemAdded) return;
    // The bar just completed publishes its last changes under its own number.
    if (mCurrentBar) notifyBarValues(mLastInputTime);
    mCurrentBar = mBars->Bar(0);
    mBarNumber = mCurrentBar->barNumber();
    notifyBarValues(mLastInputTime);
    rebaseForNewBar();
    const platform::Date start = mCurrentBar->datetime();
    mVolumeCache->addValue(platform::Variant(int32_t{0}), mBarNumber, start, start);
    mTotalVolumeCache->addValue(platform::Variant(int32_t{0}), mBarNumber, start, start);
}

} // namespace indicata
