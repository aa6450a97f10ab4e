/*
 * Turns prices, accumulated volume and tick volume into the published values of the current bar.
 * Inputs enter through customNotify, which sends them on by name. A bar's volume is the
 * accumulated total less mBase, the total at which the bar began; mBaseKnown tells whether that
 * base can be used, and mVolumeHeld that a total came while no bar could take it. At a new bar
 * rebaseForNewBar has to run before releaseHeldVolume: the other way round the held mark is
 * already cleared and the base jumps past the volume just applied.
 */
#include "studies/common/BarStudyBase.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Text.h"
#include "sessions/Session.h"
#include "studies/framework/Bars.h"
#include "studies/framework/InputStudy.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyValueCache.h"

#include <cstdint>
#include <limits>

namespace indicata {

namespace {
// The published names, made once so that publishing copies into a record that already has the room.
const std::string kBar("Bar");
const std::string kOpen("Open");
const std::string kHigh("High");
const std::string kLow("Low");
const std::string kClose("Close");
const std::string kVolume("Volume");
const std::string kTotalVolume("Total volume");
const std::string kTickVolume("Tick Volume");
const std::string kHL2("(H+L)/2");
const std::string kHLC3("(H+L+C)/3");
const std::string kOHLC4("(O+H+L+C)/4");
} // namespace

// A negative initial base means that the base is not known yet. The argument is also kept apart
// from mBase, so that a later initialise can return to it.
BarStudyBase::BarStudyBase(int32_t initialBase, const char* errorSource)
    : mBaseKnown(initialBase >= 0), mBase(initialBase), initialBase_(initialBase), errorSource_(errorSource) {}

std::shared_ptr<indicore::Bars> BarStudyBase::Bars() const {
    return mBars;
}

void BarStudyBase::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                                    const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                                    const std::shared_ptr<periodix::Session>& pSession) {
    // A second initialise starts again from nothing, as the foundation does.
    mCurrentBar.reset();
    mBaseKnown = initialBase_ >= 0;
    mBase = initialBase_;
    mTotal = 0;
    mVolumeHeld = false;
    mSession = pSession;
    connectSession();
    // History goes to late dependants and listeners through getStudyValue, bar by bar.
    foundation().ReplayUsingStudyValues(true);
    // The order must match BarValue, whose values index outputs_: publish and the two volume
    // caches below find their output by position.
    const std::string* names[kBarValues] = {&kBar,         &kOpen,       &kHigh, &kLow,  &kClose, &kVolume,
                                            &kTotalVolume, &kTickVolume, &kHL2,  &kHLC3, &kOHLC4};
    for (int i = 0; i < kBarValues; ++i)
        outputs_[static_cast<size_t>(i)] = valueCache(*names[i]);
    mVolumeCache = outputs_[ValueVolume];
    mTotalVolumeCache = outputs_[ValueTotalVolume];
    // Last, when the session, the caches and the volume state are in place.
    processParameters(params);
}

void BarStudyBase::connectSession() {
    // Cleared first, so that a study left without a session keeps no connection to an earlier one.
    sessionStarted_ = platform::Connection();
    if (!mSession) return;
    // The session's handler holds the study weakly: it does not keep the study alive, and a
    // session that starts after the study has gone does nothing. The study must already be owned
    // by a shared_ptr when this runs.
    std::weak_ptr<indicore::StudyBase> weak = weak_from_this();
    sessionStarted_ = mSession->SessionStarted.connect([weak](auto&&...) {
        if (auto self = weak.lock()) static_cast<BarStudyBase&>(*self).handleSessionStarted();
    });
}

void BarStudyBase::handleSessionStarted() {
    // The data source counts its accumulated volume from 0 again in each session.
    mTotal = 0;
    // The base is known to be 0, so a first total of 500 in the new session counts wholly as
    // volume of the bar that takes it. A total held from the old session is dropped, as it no
    // longer compares with the new count.
    mBase = 0;
    mBaseKnown = true;
    mVolumeHeld = false;
    onSessionStarted();
}

void BarStudyBase::customNotify(indicore::StudyValueEvent& ev) {
    // Tested before the name, so an empty value is passed over even under a name that would raise.
    if (ev.value.isEmpty()) return;
    // Input names are matched exactly, case included, unlike the output names in getStudyValue;
    // the input is "Tick volume" while the output is "Tick Volume".
    if (ev.valueName == "Price")
        priceInput(ev);
    else if (ev.valueName == "Total volume")
        totalVolumeInput(ev);
    else if (ev.valueName == "Tick volume")
        tickVolumeInput(ev);
    else
        throw platform::Error(platform::errors::InvalidArgument, errorSource_,
                              "Invalid input value name: " + ev.valueName);
}

void BarStudyBase::totalVolumeInput(indicore::StudyValueEvent& ev) {
    mTotal = platform::CLng(ev.value);
    if (!barTakesVolume()) {
        // Nothing traded in a bar yet: what has accumulated so far belongs to the next bar.
        if (!mBaseKnown) {
            // Only an unknown base is set here. A known one stays, so that with base 1000 and
            // total 1200 the 200 between them go to the next bar.
            mBase = mTotal;
            mBaseKnown = true;
        }
        mVolumeHeld = true;
        return;
    }
    applyTotalVolume(ev.timestamp);
}

void BarStudyBase::applyTotalVolume(platform::Date timestamp) {
    // Worked out before anything changes, so a volume beyond a Long leaves the study as it was.
    int64_t base = mBase;
    // With a total of 1500 and 200 already in the bar, the base becomes 1300 and the volume stays
    // 200; later totals add to it. With a known base of 1000 the same total gives a volume of 500.
    if (!mBaseKnown) {
        // The current bar carries on from the volume it already holds.
        base = int64_t{mTotal} - platform::CLng(mVolumeCache->getValue(0));
    }
    // In 64 bits because the difference of two Longs may not fit a Long.
    const int64_t volume = int64_t{mTotal} - base;
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
    if (volume > highest || volume < lowest || base > highest || base < lowest)
        platform::raiseRuntimeError(platform::vberr::Overflow, errorSource_);
    mBase = static_cast<int32_t>(base);
    mBaseKnown = true;
    // Published as the caches now hold them (Longs), without reading them back.
    const auto volumeValue = static_cast<int32_t>(volume);
    // Copied, so that whatever a listener does during the first publish cannot change the second.
    // Both caches are updated before either publish, so a listener to the volume already finds the
    // matching total.
    const int32_t totalValue = mTotal;
    mVolumeCache->updateValue(volumeValue);
    mTotalVolumeCache->updateValue(totalValue);
    publish(ValueVolume, volumeValue, timestamp);
    publish(ValueTotalVolume, totalValue, timestamp);
}

void BarStudyBase::rebaseForNewBar() {
    // The new bar starts from the latest total: after 1500, a total of 1600 gives it 100. With a
    // held total the base stays where it was, so that the held volume reaches the new bar, and an
    // unknown base is left for applyTotalVolume to work out.
    if (!mVolumeHeld && mBaseKnown) mBase = mTotal;
}

void BarStudyBase::releaseHeldVolume(platform::Date timestamp) {
    if (!mVolumeHeld || !barTakesVolume()) return;
    // Cleared before applying, so a call that comes back in from a listener does not apply the
    // held total again.
    mVolumeHeld = false;
    applyTotalVolume(timestamp);
}

void BarStudyBase::tickVolumeInput(indicore::StudyValueEvent& ev) {
    // The bars keep the tick volume until their current bar closes, with or without a bar now.
    mBars->incrementTickVolume(platform::CLng(ev.value));
    // Reads the current bar directly, so barTakesVolume may answer true only while mCurrentBar is
    // set.
    if (barTakesVolume()) publish(ValueTickVolume, mCurrentBar->tickVolume(), ev.timestamp);
}

// Stamps the value with the current bar's number and start time, or with zeros when there is no
// bar, in a record reused from one publish to the next. The overloads for double and int32_t do
// the same but pass the number on as it is.
void BarStudyBase::publish(BarValue which, const platform::Variant& value, platform::Date timestamp) {
    stamp_.timestamp = timestamp;
    stamp_.barNumber = mCurrentBar ? mCurrentBar->barNumber() : 0;
    stamp_.barStartTime = mCurrentBar ? mCurrentBar->datetime() : platform::Date(0);
    notifyValue(*outputs_[static_cast<size_t>(which)], value, stamp_);
}

void BarStudyBase::publish(BarValue which, double value, platform::Date timestamp) {
    stamp_.timestamp = timestamp;
    stamp_.barNumber = mCurrentBar ? mCurrentBar->barNumber() : 0;
    stamp_.barStartTime = mCurrentBar ? mCurrentBar->datetime() : platform::Date(0);
    notifyValue(*outputs_[static_cast<size_t>(which)], value, stamp_);
}

void BarStudyBase::publish(BarValue which, int32_t value, platform::Date timestamp) {
    stamp_.timestamp = timestamp;
    stamp_.barNumber = mCurrentBar ? mCurrentBar->barNumber() : 0;
    stamp_.barStartTime = mCurrentBar ? mCurrentBar->datetime() : platform::Date(0);
    notifyValue(*outputs_[static_cast<size_t>(which)], value, stamp_);
}

void BarStudyBase::publishVolume(platform::Date timestamp) {
    publish(ValueVolume, mVolumeCache->getValue(0), timestamp);
}

void BarStudyBase::publishTotalVolume(platform::Date timestamp) {
    publish(ValueTotalVolume, mTotalVolumeCache->getValue(0), timestamp);
}

void BarStudyBase::notifyBarValues(platform::Date timestamp) {
    if (!mCurrentBar) return;
    // A listener may let the study go; the bar must stay for the rest of the list.
    const std::shared_ptr<indicore::Bar> bar = mCurrentBar;
    // Read before the first publish, so that what a listener does cannot change which prices are
    // sent on. The averages below follow the same four flags and go out only when one of their
    // parts has changed.
    const bool open = bar->openChanged();
    const bool high = bar->highChanged();
    const bool low = bar->lowChanged();
    const bool close = bar->closeChanged();
    if (bar->barChanged()) publish(ValueBar, platform::Variant(bar), timestamp);
    // The prices as Doubles: a Variant is made only for an output someone takes.
    if (open) publish(ValueOpen, bar->openValue(), timestamp);
    if (high) publish(ValueHigh, bar->highValue(), timestamp);
    if (low) publish(ValueLow, bar->lowValue(), timestamp);
    if (close) publish(ValueClose, bar->closeValue(), timestamp);
    if (bar->barChanged()) publish(ValueTickVolume, bar->tickVolume(), timestamp);
    if (high || low) publish(ValueHL2, (bar->highValue() + bar->lowValue()) / 2, timestamp);
    if (high || low || close)
        publish(ValueHLC3, (bar->highValue() + bar->lowValue() + bar->closeValue()) / 3, timestamp);
    // Open 10, high 12, low 9 and close 11 give 42 / 4 = 10.5.
    if (open || high || low || close)
        publish(ValueOHLC4, (bar->openValue() + bar->highValue() + bar->lowValue() + bar->closeValue()) / 4, timestamp);
}

indicore::StudyValue BarStudyBase::getStudyValue(const std::string& valueName, int32_t ref) const {
    foundation();
    const std::shared_ptr<indicore::Bar> bar = mBars->Bar(ref);
    // The two accumulated volumes come from their caches; the other values are worked out from the
    // bar itself, so any bar still held can answer for them. A name that matches none gives an
    // empty value that still carries the bar's number and times.
    if (platform::iequals(valueName, kVolume)) return mVolumeCache->getStudyValue(ref);
    if (platform::iequals(valueName, kTotalVolume)) return mTotalVolumeCache->getStudyValue(ref);
    indicore::StudyValue result;
    result.barNumber = bar->barNumber();
    result.timestamp = bar->datetime();
    result.barStartTime = bar->datetime();
    const double o = bar->openValue(), h = bar->highValue(), l = bar->lowValue(), c = bar->closeValue();
    if (platform::iequals(valueName, kBar))
        result.value = platform::Variant(bar);
    else if (platform::iequals(valueName, kOpen))
        result.value = o;
    else if (platform::iequals(valueName, kHigh))
        result.value = h;
    else if (platform::iequals(valueName, kLow))
        result.value = l;
    else if (platform::iequals(valueName, kClose))
        result.value = c;
    else if (platform::iequals(valueName, kTickVolume))
        result.value = bar->tickVolume();
    else if (platform::iequals(valueName, kHL2))
        result.value = (h + l) / 2;
    else if (platform::iequals(valueName, kHLC3))
        result.value = (h + l + c) / 3;
    else if (platform::iequals(valueName, kOHLC4))
        result.value = (o + h + l + c) / 4;
    return result;
}

double BarStudyBase::getValueTicksize(const std::string& valueName) const {
    for (const std::string* price : {&kOpen, &kHigh, &kLow, &kClose})
        if (platform::iequals(valueName, *price)) return mPriceTickSize;
    if (platform::iequals(valueName, kVolume)) return mVolumeTickSize;
    if (platform::iequals(valueName, kTickVolume)) return 1.0;
    // Total volume, the averages, the bar and unknown names have no tick size of their own and
    // answer 0.
    return 0;
}

int32_t BarStudyBase::numberOfCachedValues(const std::string&) const {
    foundation();
    // The answer is the same for every value name, since each bar stands for one value of each
    // output; before the bars exist it is 0.
    return mBars ? mBars->count() : 0;
}

void BarStudyBase::setInputTicksize(const std::string& inputName, double tickSize) {
    // Other input names are ignored without an error.
    if (platform::iequals(inputName, "Price"))
        mPriceTickSize = tickSize;
    else if (platform::iequals(inputName, "Total volume"))
        mVolumeTickSize = tickSize;
}

void BarStudyBase::switchUnderlyingStudy(std::shared_ptr<indicore::InputStudy> newUnderlyingStudy) {
    if (!newUnderlyingStudy) platform::raiseRuntimeError(platform::vberr::ObjectNotSet);
    auto newSession = newUnderlyingStudy->session();
    // Compared before mSession is replaced below. The total restarts only if the derived study
    // asks for it and the new session began later; with the same start time the accumulated count
    // carries on.
    if (restartsTotalOnLaterSession() && newSession && mSession &&
        newSession->currentSessionStartTime() > mSession->currentSessionStartTime())
        mTotal = 0;
    mSession = std::move(newSession);
    // Connects to the new session in place of the old one; a null session leaves the study without
    // session starts.
    connectSession();
    if (mBars) mBars->changeSession(mSession);
    // The next accumulated volume re-bases the current bar from the volume it already holds.
    mBaseKnown = false;
}

} // namespace indicata
