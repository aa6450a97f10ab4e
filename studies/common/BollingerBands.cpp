/*
 * Feeds each price to an inner moving average and an inner standard deviation and combines their
 * results into the bands. customInitialise reads the parameters and sets up both inner studies,
 * and has to run before prices arrive or values are requested. customNotify is the incoming path:
 * it passes the price on, then publishes the four values if anyone takes them. The request path
 * starts from centre and deviation, on which top and bottom are built; spread, the slopes, the
 * trends and the band tests build on those in turn, so a change to one of these lower methods
 * reaches all that rest on it.
 */
#include "studies/common/BollingerBands.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/Globals.h"
#include "studies/common/InnerEvent.h"
#include "studies/common/MovingAverage.h"
#include "studies/common/SMA.h"
#include "studies/common/StandardDeviation.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/StudyFoundation.h"
#include "velmora/UtilityGlobals.h"

namespace indicata {

namespace {

// kMA and kSD are the names under which the inner studies are asked for their values; the other
// four are the names this study publishes under.
const std::string kMA = "MA";
const std::string kSD = "Standard Deviation";
const std::string kCentre = "Centre";
const std::string kTop = "Top";
const std::string kBottom = "Bottom";
const std::string kSpread = "Spread";

// Callers test for an empty value first, so that a missing value stays missing instead of entering
// the arithmetic.
double num(const platform::Variant& v) {
    return platform::CDbl(v);
}

} // namespace

// Both pointers hold the same object: mSD for feeding it and reading its latest value, mSDStudy
// for the general Study calls. mSD is declared first in the class and so is ready when mSDStudy
// copies it.
BollingerBands::BollingerBands() : mSD(std::make_shared<StandardDeviation>()), mSDStudy(mSD) {}

// The parameters are read before the inner studies are set up, because the periods and the
// average's type decide how those are made. Names match without regard to case, a name not listed
// is passed over, and a setting that is not supplied keeps the value its member already has.
void BollingerBands::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params,
                                      int32_t numberOfValuesToCache, const std::vector<std::string>&,
                                      const std::shared_ptr<indicore::Study>&,
                                      const std::shared_ptr<periodix::Session>&) {
    foundation().ReplayUsingStudyValues(true);
    // This limit goes to the inner standard deviation only; the moving average is made with 0
    // instead.
    mNumberOfValuesToCache = numberOfValuesToCache;
    std::string movAvgType;
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Centre band width"))
            mCentreBandWidth = detail::realNumber(value);
        else if (platform::iequals(name, "Standard deviations"))
            mStandardDeviations = detail::realNumber(value);
        else if (platform::iequals(name, "Edge band width"))
            mEdgeBandWidth = detail::realNumber(value);
        else if (platform::iequals(name, "Slope threshold"))
            mSlopeThreshold = detail::realNumber(value);
        else if (platform::iequals(name, "Periods"))
            mPeriods = detail::wholeNumber(value);
        else if (platform::iequals(name, "Mov avg type"))
            movAvgType = value;
    });
    // A growing cache: the centre of every bar stays readable.
    mMA = detail::createInnerMA(movAvgType, mPeriods, 0);
    mMAStudy = mMA;
    // Null for any other type of average. The pointer owns nothing: mMA keeps the object alive, so
    // this must be set again whenever mMA is replaced.
    mSimpleMA = dynamic_cast<SMA*>(mMA.get());
    // Starts from the deviation's own defaults and overrides the periods alone, so that both inner
    // studies cover the same number of values.
    auto sdParams = GStandardDeviation().defaultParameters();
    sdParams->setParameterValue("Periods", std::to_string(mPeriods));
    // No underlying study or session is given, since customNotify hands over each value directly.
    mSDStudy->initialise(velmora::generateGUIDString(), sdParams, mNumberOfValuesToCache, {"in"}, nullptr, nullptr);
}

std::shared_ptr<indicore::StudyDefinition> BollingerBands::customStudyDefinition() const {
    return GBollingerBands().studyDefinition();
}

// Answered by the inner deviation alone, which runs over the same periods as the average.
int32_t BollingerBands::customNumberOfBarsRequired() const {
    return mSDStudy->numberOfBarsRequired();
}

// mMAStudy is set in customInitialise, so this needs an initialised study.
int32_t BollingerBands::numberOfCachedValues(const std::string&) const {
    return mMAStudy->numberOfCachedValues("");
}

indicore::StudyValue BollingerBands::getStudyValue(const std::string& valueName, int32_t ref) const {
    if (platform::iequals(valueName, "Bottom")) return bottom(ref);
    if (platform::iequals(valueName, "Centre")) return centre(ref);
    if (platform::iequals(valueName, "Spread")) return spread(ref);
    if (platform::iequals(valueName, "Top")) return top(ref);
    return {};
}

void BollingerBands::customNotify(indicore::StudyValueEvent& ev) {
    // A repeated value within a bar would change nothing and is dropped. On a new bar even an
    // equal value must go through, because the inner studies need an entry for that bar.
    if (!foundation().isNewBar() && detail::sameValue(ev.value, mPrevValue)) return;
    mPrevValue = ev.value;
    if (ev.value.VarType() == platform::vbDouble) [[likely]] {
        // A Double converts without fail: read once for both.
        const double x = platform::CDbl(ev.value);
        // Both inner studies must receive the same values in step, or the centre and the width
        // would describe different prices.
        mSD->feed(platform::libraryKey, ev, false, x);
        if (mSimpleMA)
            mSimpleMA->feedSimple(platform::libraryKey, ev, false, x);
        else
            mMA->feed(platform::libraryKey, ev, false, x);
    } else {
        // Each converts the value after its bar bookkeeping, so one that is no number stops the first
        // with its bar begun.
        mSD->feed(platform::libraryKey, ev, ev.value);
        mMA->feed(platform::libraryKey, ev, ev.value);
    }
    // Nothing is published until both inner studies have a result.
    if (!mMA->hasLatest(platform::libraryKey) || !mSD->hasLatest(platform::libraryKey)) return;
    const double centreValue = mMA->latest(platform::libraryKey);
    const double sd = mSD->latest(platform::libraryKey);
    // Most bands are read back rather than received: then the four publishes are passed over on one check.
    if (publishesToNoOne()) return;
    // With a centre of 100, a deviation of 2 and 1.5 standard deviations, the width is 3: top 103,
    // bottom 97 and spread 2 * (1.5 + 1.5) = 6, which is top less bottom, as spread() works it
    // out.
    const double width = sd * mStandardDeviations;
    notifyValue(kCentre, centreValue, ev);
    notifyValue(kTop, centreValue + width, ev);
    notifyValue(kBottom, centreValue - width, ev);
    notifyValue(kSpread, sd * (mStandardDeviations + mStandardDeviations), ev);
}

// ---- values worked out on request ----

platform::Variant BollingerBands::deviation(int32_t ref) const {
    // Only the number is taken; the bar number and time of a result come from the centre's record.
    return mSDStudy->getStudyValue(kSD, ref).value;
}

indicore::StudyValue BollingerBands::centre(int32_t ref) const {
    return mMAStudy->getStudyValue(kMA, ref);
}

// Takes the centre's record and replaces its value, so the result keeps the centre's bar number
// and time.
indicore::StudyValue BollingerBands::top(int32_t ref) const {
    indicore::StudyValue record = centre(ref);
    const platform::Variant sd = deviation(ref);
    if (!record.value.isEmpty() && !sd.isEmpty()) record.value = num(record.value) + num(sd) * mStandardDeviations;
    return record;
}

indicore::StudyValue BollingerBands::bottom(int32_t ref) const {
    indicore::StudyValue record = centre(ref);
    const platform::Variant sd = deviation(ref);
    if (!record.value.isEmpty() && !sd.isEmpty()) record.value = num(record.value) - num(sd) * mStandardDeviations;
    return record;
}

// Subtracts the two finished bands and returns the difference in the top's record.
indicore::StudyValue BollingerBands::spread(int32_t ref) const {
    indicore::StudyValue record = top(ref);
    const indicore::StudyValue lower = bottom(ref);
    if (!record.value.isEmpty() && !lower.value.isEmpty()) record.value = num(record.value) - num(lower.value);
    return record;
}

indicore::StudyValue BollingerBands::line(Line which, int32_t ref) const {
    switch (which) {
    case Line::Top:
        return top(ref);
    case Line::Bottom:
        return bottom(ref);
    case Line::Centre:
        // Leaves the switch for the final return, so the function returns a value on every path.
        break;
    }
    return centre(ref);
}

indicore::StudyValue BollingerBands::slope(Line which, int32_t ref, int32_t periods) const {
    indicore::StudyValue record = line(which, ref);
    // periods counts both end values: ref 0 with periods 5 compares ref 0 with ref -4, and periods
    // 1 compares a value with itself, giving 0.
    const indicore::StudyValue earlier = line(which, ref - periods + 1);
    if (record.value.isEmpty() || earlier.value.isEmpty()) return record;
    // Tested after the check for empty values, so periods 0 raises only when both values exist.
    // Without it the floating-point division would give an infinity or a NaN rather than an error.
    if (periods == 0) platform::raiseRuntimeError(platform::vberr::DivisionByZero, "Indicata.BollingerBands:slope");
    record.value = (num(record.value) - num(earlier.value)) / periods;
    return record;
}

// Replaces the slope in the record with a yes or no. With a threshold of 0.5, a slope of 0.5 is
// rising, -0.5 is falling and 0.2 is flat: the limits themselves belong to rising and falling, so
// for a threshold above 0 no slope meets two of the tests.
indicore::StudyValue BollingerBands::trend(Line which, Trend trend, int32_t ref, int32_t periods) const {
    indicore::StudyValue record = slope(which, ref, periods);
    if (record.value.isEmpty()) return record;
    const double s = num(record.value);
    switch (trend) {
    case Trend::Rising:
        record.value = s >= mSlopeThreshold;
        break;
    case Trend::Falling:
        record.value = s <= -mSlopeThreshold;
        break;
    case Trend::Flat:
        record.value = -mSlopeThreshold < s && s < mSlopeThreshold;
        break;
    }
    return record;
}

// This and the methods after it only fix the line and the direction. With the default periods of 1
// the slope is 0, so a useful answer needs periods of 2 or more.
indicore::StudyValue BollingerBands::bottomFalling(int32_t ref, int32_t periods) const {
    return trend(Line::Bottom, Trend::Falling, ref, periods);
}
indicore::StudyValue BollingerBands::bottomFlat(int32_t ref, int32_t periods) const {
    return trend(Line::Bottom, Trend::Flat, ref, periods);
}
indicore::StudyValue BollingerBands::bottomRising(int32_t ref, int32_t periods) const {
    return trend(Line::Bottom, Trend::Rising, ref, periods);
}
indicore::StudyValue BollingerBands::bottomSlope(int32_t ref, int32_t periods) const {
    return slope(Line::Bottom, ref, periods);
}
indicore::StudyValue BollingerBands::centreFalling(int32_t ref, int32_t periods) const {
    return trend(Line::Centre, Trend::Falling, ref, periods);
}
indicore::StudyValue BollingerBands::centreFlat(int32_t ref, int32_t periods) const {
    return trend(Line::Centre, Trend::Flat, ref, periods);
}
indicore::StudyValue BollingerBands::centreRising(int32_t ref, int32_t periods) const {
    return trend(Line::Centre, Trend::Rising, ref, periods);
}
indicore::StudyValue BollingerBands::centreSlope(int32_t ref, int32_t periods) const {
    return slope(Line::Centre, ref, periods);
}
indicore::StudyValue BollingerBands::topFalling(int32_t ref, int32_t periods) const {
    return trend(Line::Top, Trend::Falling, ref, periods);
}
indicore::StudyValue BollingerBands::topFlat(int32_t ref, int32_t periods) const {
    return trend(Line::Top, Trend::Flat, ref, periods);
}
indicore::StudyValue BollingerBands::topRising(int32_t ref, int32_t periods) const {
    return trend(Line::Top, Trend::Rising, ref, periods);
}
indicore::StudyValue BollingerBands::topSlope(int32_t ref, int32_t periods) const {
    return slope(Line::Top, ref, periods);
}

// Open upwards: with the top at 103 and an edge width of 0.5, every value from 102.5 up counts,
// including those far above the band.
indicore::StudyValue BollingerBands::inTopBand(double value, int32_t ref) const {
    indicore::StudyValue record = top(ref);
    if (!record.value.isEmpty()) record.value = value >= num(record.value) - mEdgeBandWidth;
    return record;
}

// The mirror of inTopBand: with the bottom at 97 and an edge width of 0.5, every value of 97.5 or
// less counts.
indicore::StudyValue BollingerBands::inBottomBand(double value, int32_t ref) const {
    indicore::StudyValue record = bottom(ref);
    if (!record.value.isEmpty()) record.value = value <= num(record.value) + mEdgeBandWidth;
    return record;
}

indicore::StudyValue BollingerBands::inCentreBand(double value, int32_t ref) const {
    indicore::StudyValue record = centre(ref);
    if (record.value.isEmpty()) return record;
    // The width is the whole height of the region, half on each side of the centre: centre 100 and
    // width 4 give 98 to 102, both ends included.
    const double upper = num(record.value) + mCentreBandWidth / 2;
    const double lower = upper - mCentreBandWidth;
    record.value = lower <= value && value <= upper;
    return record;
}

indicore::StudyValue BollingerBands::rangeIntersectsCentreBand(double lowValue, double highValue, int32_t ref) const {
    indicore::StudyValue record = centre(ref);
    if (record.value.isEmpty()) return record;
    const double upper = num(record.value) + mCentreBandWidth / 2;
    const double lower = upper - mCentreBandWidth;
    // True if the high or the low lies in the region, or if the range encloses it: for a region of
    // 98 to 102, 101 to 105 meets the second test and 97 to 103 only the third. lowValue must not
    // exceed highValue, or an enclosing range is missed.
    record.value = (lower <= highValue && highValue <= upper) || (lower <= lowValue && lowValue <= upper) ||
                   (lowValue < lower && highValue > upper);
    return record;
}

} // namespace indicata
