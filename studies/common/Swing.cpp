/*
 * Finds swing highs and lows in a stream of values and joins them with lines. customNotify keeps
 * one candidate high and one candidate low, and at the start of a bar confirms a candidate that is
 * at least three bars old and from which the market has retreated by the minimum swing. A
 * confirmation grades the previous point of the same kind, may insert an implied opposite point,
 * then stores and publishes the new point and starts new lines there. Grading rewrites the newest
 * cache entry, so it has to come before the next point is added.
 */
#include "studies/common/Swing.h"

#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/Text.h"
#include "studies/common/DefinitionModules.h"
#include "studies/common/StudyParameters.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyFoundation.h"
#include "studies/framework/StudyLineBuilder.h"
#include "studies/framework/StudyPoint.h"
#include "studies/framework/StudyValueCache.h"

#include <cmath>
#include <limits>

namespace indicata {

namespace {

// Stands for no value yet: -kMax in a high and kMax in a low. Being the finite ends of the range,
// they give way to ordinary values in plain comparisons.
constexpr double kMax = std::numeric_limits<double>::max();

// Made once: a name is passed with every value published.
const std::string kSwingPoint = "Swing point";
const std::string kSwingHighPoint = "Swing high point";
const std::string kSwingLowPoint = "Swing low point";
const std::string kSwingLine = "Swing line";
const std::string kSwingHighLine = "Swing high line";
const std::string kSwingLowLine = "Swing low line";

// Swing values compare as numbers, an empty value as 0.
double num(const platform::Variant& v) {
    return platform::CDbl(v);
}

bool hasValue(const SwingPoint& point) {
    return !point.value.isEmpty();
}

// Leaves the type and the implied flag as they are, unlike reset.
void take(SwingPoint& point, double value, const indicore::StudyValueEvent& ev) {
    point.value = value;
    point.barNumber = ev.barNumber;
    point.barStartTime = ev.barStartTime;
    point.timestamp = ev.timestamp;
}

// Returns a candidate to its empty state: the sentinel says there is none, and the type is the one
// the next value taken will start with.
void reset(SwingPoint& point, double sentinel, SwingPointTypes type, const indicore::StudyValueEvent& ev) {
    point.value = sentinel;
    point.barNumber = ev.barNumber;
    point.barStartTime = ev.barStartTime;
    point.timestamp = ev.timestamp;
    point.swingType = type;
    point.implied = false;
}

std::shared_ptr<indicore::StudyPoint> studyPointAt(const SwingPoint& point) {
    return indicore::CreateStudyPoint(point.timestamp, num(point.value));
}

} // namespace

void Swing::customInitialise(const std::string&, const std::shared_ptr<knobbox::Parameters>& params, int32_t,
                             const std::vector<std::string>&, const std::shared_ptr<indicore::Study>&,
                             const std::shared_ptr<periodix::Session>&) {
    foundation().ReplayUsingStudyValues(true);
    processParameters(params);
    mSwingLineCache = foundation().FindValueCache(kSwingLine);
    mSwingHighLineCache = foundation().FindValueCache(kSwingHighLine);
    mSwingLowLineCache = foundation().FindValueCache(kSwingLowLine);
    mSwingPointCache = foundation().FindValueCache(kSwingPoint);
    mSwingHighPointCache = foundation().FindValueCache(kSwingHighPoint);
    mSwingLowPointCache = foundation().FindValueCache(kSwingLowPoint);
    // The sentinels must be in place before the first value, because customNotify tells from them
    // whether a candidate exists.
    mPotentialSwingHigh.value = -kMax;
    mPotentialSwingLow.value = kMax;
    mPotentialSwingLow.swingType = SwingUnknownLow;
    mPriorHighAfterLow.value = -kMax;
    mHighAfterLow.value = -kMax;
    mPriorLowAfterHigh.value = kMax;
    mLowAfterHigh.value = kMax;
    mTrend = TrendUnknown;
}

void Swing::processParameters(const std::shared_ptr<knobbox::Parameters>& params) {
    detail::forEachParameter(params, [&](const std::string& name, const std::string& value) {
        if (platform::iequals(name, "Minimum swing (ticks)")) {
            // Ticks become a price distance here: 5 ticks of 0.25 give 1.25. The tick size must be
            // set before this runs, as setInputTicksize does not rescale mMinimumSwing.
            const double swing = detail::realNumber(value) * mTickSize;
            if (!std::isfinite(swing))
                platform::raiseRuntimeError(platform::vberr::Overflow, "Indicata.Swing:processParameters");
            mMinimumSwing = swing;
        } else if (platform::iequals(name, "Include implicit swing points")) {
            // Text other than these five spellings, in any letter case, switches implied points
            // off.
            const std::string v = platform::UCase(value);
            mIncludeImplicitSwingPoints = v == "Y" || v == "YES" || v == "T" || v == "TRUE" || v == "1";
        }
    });
}

std::shared_ptr<indicore::StudyDefinition> Swing::customStudyDefinition() const {
    return GSwing().studyDefinition();
}

void Swing::setInputTicksize(const std::string& inputName, double tickSize) {
    // This name must match in letter case too, unlike the parameter and value names.
    if (inputName == "Input") mTickSize = tickSize;
}

indicore::StudyValue Swing::getStudyValue(const std::string& valueName, int32_t ref) const {
    // The three point names answer with prices, not with point records; the three line names
    // answer with what the line caches hold. An unknown name gives an empty value.
    if (platform::iequals(valueName, kSwingPoint)) return swing(ref);
    if (platform::iequals(valueName, kSwingHighPoint)) return swingHigh(ref);
    if (platform::iequals(valueName, kSwingLowPoint)) return swingLow(ref);
    if (platform::iequals(valueName, kSwingLine)) return mSwingLineCache->getStudyValue(ref);
    if (platform::iequals(valueName, kSwingHighLine)) return mSwingHighLineCache->getStudyValue(ref);
    if (platform::iequals(valueName, kSwingLowLine)) return mSwingLowLineCache->getStudyValue(ref);
    return {};
}

// ---- the records in the caches ----

SwingPoint Swing::pointAt(const indicore::StudyValueCache& cache, int32_t ref) {
    const auto v = cache.getValue(ref);
    // An entry without a point record yields a default point instead of an error.
    if (auto p = std::dynamic_pointer_cast<SwingPointValue>(v.isObject() ? v.objectValue() : nullptr))
        return p->point();
    return {};
}

// Keeps mLatestHigh and mLatestLow equal to the newest entries of their caches, so that
// customNotify need not unpack a record for every value. The caches are told apart by address; the
// combined point cache has no mirror.
void Swing::mirror(const indicore::StudyValueCache& cache, const indicata::SwingPoint& point) {
    if (&cache == mSwingHighPointCache.get())
        mLatestHigh = point;
    else if (&cache == mSwingLowPointCache.get())
        mLatestLow = point;
}

void Swing::addPoint(indicore::StudyValueCache& cache, const indicata::SwingPoint& point) {
    mirror(cache, point);
    // A full ring drops its oldest record with this one: when only the ring holds that record, it is
    // made over as the new one rather than a new one being allocated.
    if (cache.cyclicSize() > 0 && cache.count() == cache.cyclicSize()) {
        platform::Variant oldest = cache.getValue(1);
        // The two owners are the cache and the local variant. A higher count means the record is
        // held elsewhere too, as with the first bar's high record, which two caches share.
        if (oldest.isObject() && oldest.objectValue().use_count() == 2)
            if (auto* record = dynamic_cast<SwingPointValue*>(oldest.objectValue().get())) {
                record->mPoint = point;
                cache.addValue(oldest, point.barNumber, point.timestamp, point.barStartTime);
                return;
            }
    }
    cache.addValue(platform::Variant(std::make_shared<SwingPointValue>(point)), point.barNumber, point.timestamp,
                   point.barStartTime);
}

// Replaces the newest entry, so a regraded point must be written before its successor is added;
// afterwards the change would land on the successor.
void Swing::writeBack(indicore::StudyValueCache& cache, const indicata::SwingPoint& point) {
    mirror(cache, point);
    // A record that only the cache holds is written over; one that a reader took keeps what it read.
    platform::Variant held = cache.getValue(0);
    if (held.isObject() && held.objectValue().use_count() == 2)
        if (auto* record = dynamic_cast<SwingPointValue*>(held.objectValue().get())) {
            record->mPoint = point;
            cache.updateValue(held, point.barNumber, point.timestamp);
            return;
        }
    cache.updateValue(platform::Variant(std::make_shared<SwingPointValue>(point)), point.barNumber, point.timestamp);
}

std::optional<indicore::StudyLineBuilder>& Swing::builder(Line line) {
    switch (line) {
    case Line::High:
        return mSwingHighLineBuilder;
    case Line::Low:
        return mSwingLowLineBuilder;
    case Line::All:
        break;
    }
    return mSwingLineBuilder;
}

indicore::StudyValueCache& Swing::lineCache(Line line) {
    switch (line) {
    case Line::High:
        return *mSwingHighLineCache;
    case Line::Low:
        return *mSwingLowLineCache;
    case Line::All:
        break;
    }
    return *mSwingLineCache;
}

const std::string& Swing::lineName(Line line) {
    switch (line) {
    case Line::High:
        return kSwingHighLine;
    case Line::Low:
        return kSwingLowLine;
    case Line::All:
        break;
    }
    return kSwingLine;
}

// Fixes the far end of the open line at the confirmed point, after customNotify had let it follow
// the latest value. Before the first point there is no line, and nothing happens.
void Swing::endLine(Line line, const indicata::SwingPoint& point) {
    auto& b = builder(line);
    if (!b) return;
    b->movePoint2(point.timestamp, num(point.value));
    publishLine(line);
}

// Opens a line of no length at the point. It replaces the builder, so endLine must have finished
// the old line first. The start is remembered because publishLine reports a line under the bar
// where it began; publishing the new line is left to the caller.
void Swing::startLine(Line line, const indicata::SwingPoint& point) {
    auto& b = builder(line);
    b.emplace();
    auto at = studyPointAt(point);
    b->point1(at);
    b->point2(at);
    lineCache(line).addValue(platform::Variant(b->StudyLine()), point.barNumber, point.timestamp, point.barStartTime);
    mLineStarts[static_cast<size_t>(line)] = LineStart{point.barNumber, point.timestamp, point.barStartTime};
}

// ---- publishing ----

void Swing::publish(const std::string& valueName, const platform::Variant& value, int32_t barNumber,
                    platform::Date timestamp, platform::Date barStartTime) {
    mOutgoing.barNumber = barNumber;
    mOutgoing.timestamp = timestamp;
    mOutgoing.barStartTime = barStartTime;
    notifyValue(valueName, value, mOutgoing);
}

void Swing::publishPoint(const std::string& valueName, const indicore::StudyValueCache& cache) {
    const auto point = pointAt(cache, 0);
    publish(valueName, point.value, point.barNumber, point.timestamp, point.barStartTime);
}

// The builder must exist: callers either check it or have called startLine before.
void Swing::publishLine(Line line) {
    const LineStart& start = mLineStarts[static_cast<size_t>(line)];
    publish(lineName(line), platform::Variant(builder(line)->StudyLine()), start.barNumber, start.timestamp,
            start.barStartTime);
}

// ---- input ----

void Swing::customNotify(indicore::StudyValueEvent& ev) {
    if (ev.value.isEmpty()) return;
    auto& f = foundation();
    // A repeated value is dropped within a bar, but a new bar's first value goes on, as it drives
    // the bar-start work below.
    if (!f.isNewBar() && ev.value == mPrevValue) return;
    mPrevValue = ev.value;
    const double v = num(ev.value);

    // Each open line's far end follows the value; a point that only its line holds moves in place, so
    // that following the market allocates nothing.
    for (Line line : {Line::All, Line::High, Line::Low}) {
        auto& b = builder(line);
        if (!b) continue;
        b->movePoint2(ev.timestamp, v);
        publishLine(line);
    }

    // The latest entries of the high and low caches, as kept beside them.
    indicata::SwingPoint lastHigh = mLatestHigh;
    indicata::SwingPoint lastLow = mLatestLow;

    if (f.isNewBar()) {
        // The older value must move first, or both fields would end up with the finished bar's
        // high.
        mPrevPrevHigh = mPrevHigh;
        mPrevHigh = mHigh;
        mPrevPrevLow = mPrevLow;
        mPrevLow = mLow;
        mHigh = mLow = v;
        // Taken before this value is applied, so that the read accessors can leave out the current
        // bar.
        mHighAfterLowAtBarStart = mHighAfterLow;
        mLowAfterHighAtBarStart = mLowAfterHigh;

        if (f.localBarNumber() == 1) {
            // Each cache starts with one empty entry, so that every later entry is a point or its line.
            const platform::Variant noLine{std::shared_ptr<platform::Object>()};
            for (auto* candidate : {&mPotentialSwingHigh, &mPotentialSwingLow}) {
                // The stored record needs an empty value while the candidate goes on needing its
                // sentinel, so the value is cleared for the copy and put back at the end of the
                // pass.
                const platform::Variant sentinel = candidate->value;
                candidate->barNumber = ev.barNumber;
                candidate->barStartTime = ev.barStartTime;
                candidate->timestamp = ev.timestamp;
                candidate->value = platform::Variant();
                const platform::Variant record(std::make_shared<SwingPointValue>(*candidate));
                // These entries go to the caches without addPoint, so the mirror has to be set
                // here.
                mirror(candidate == &mPotentialSwingHigh ? *mSwingHighPointCache : *mSwingLowPointCache, *candidate);
                // The pass for the high also fills the two combined caches, so that each of the
                // six gets one entry.
                if (candidate == &mPotentialSwingHigh) {
                    mSwingPointCache->addValue(record, 1, ev.timestamp, ev.barStartTime);
                    mSwingHighPointCache->addValue(record, 1, ev.timestamp, ev.barStartTime);
                    mSwingLineCache->addValue(noLine, 1, ev.timestamp, ev.barStartTime);
                    mSwingHighLineCache->addValue(noLine, 1, ev.timestamp, ev.barStartTime);
                } else {
                    mSwingLowPointCache->addValue(record, 1, ev.timestamp, ev.barStartTime);
                    mSwingLowLineCache->addValue(noLine, 1, ev.timestamp, ev.barStartTime);
                }
                candidate->value = sentinel;
            }
        }

        // mPrevHigh is now the high of the finished bar. With a minimum swing of 2, a candidate of
        // 105 from bar 10 is confirmed at the start of bar 13 if bar 12 reached no higher than
        // 103.
        if (num(mPotentialSwingHigh.value) != -kMax && num(mPotentialSwingHigh.value) - mPrevHigh >= mMinimumSwing &&
            f.barNumber() - mPotentialSwingHigh.barNumber >= 3)
            confirmSwingHigh(ev, lastHigh, lastLow);
        // The order counts: confirming a high may just have dropped this candidate, and it updates
        // the lastHigh and lastLow that this call goes on to use.
        if (num(mPotentialSwingLow.value) != kMax && mPrevLow - num(mPotentialSwingLow.value) >= mMinimumSwing &&
            f.barNumber() - mPotentialSwingLow.barNumber >= 3)
            confirmSwingLow(ev, lastHigh, lastLow);
        calculateTrend();
    }

    if (v < mLow) mLow = v;
    if (v > mHigh) mHigh = v;

    // A value beyond an ungraded last swing high settles it as minor at once, without waiting for
    // the next confirmation.
    if (hasValue(lastHigh) && v > num(lastHigh.value) && lastHigh.swingType == SwingUnknownHigh) {
        lastHigh.swingType = SwingMinorHigh;
        writeBack(*mSwingHighPointCache, lastHigh);
    }
    if (hasValue(lastLow) && v < num(lastLow.value) && lastLow.swingType == SwingUnknownLow) {
        lastLow.swingType = SwingMinorLow;
        writeBack(*mSwingLowPointCache, lastLow);
    }

    const bool highCandidate = num(mPotentialSwingHigh.value) != -kMax;
    // Without a candidate, a value must reach the highs of both previous bars; with one, it must
    // reach the candidate. An equal value counts, which moves the candidate to the later bar and
    // restarts the wait of three bars.
    if ((!highCandidate && v >= mPrevHigh && v >= mPrevPrevHigh) ||
        (highCandidate && v >= num(mPotentialSwingHigh.value))) {
        take(mPotentialSwingHigh, v, ev);
        // Before mLowAfterHigh starts again from the new candidate, its low is kept if it is no
        // higher than the one held: with 100 held and 98 seen, 98 is kept. addImplicitSwingLow
        // draws on it.
        if (num(mPriorLowAfterHigh.value) >= num(mLowAfterHigh.value)) mPriorLowAfterHigh = mLowAfterHigh;
        take(mLowAfterHigh, v, ev);
    }
    const bool lowCandidate = num(mPotentialSwingLow.value) != kMax;
    if ((!lowCandidate && v <= mPrevLow && v <= mPrevPrevLow) || (lowCandidate && v <= num(mPotentialSwingLow.value))) {
        take(mPotentialSwingLow, v, ev);
        // The reverse for highs: with 105 held and 107 seen, 107 is kept.
        if (num(mPriorHighAfterLow.value) <= num(mHighAfterLow.value)) mPriorHighAfterLow = mHighAfterLow;
        take(mHighAfterLow, v, ev);
    }
    // Ties are taken too, so each extreme carries the time of its latest occurrence.
    if (v >= num(mHighAfterLow.value)) take(mHighAfterLow, v, ev);
    if (v <= num(mLowAfterHigh.value)) take(mLowAfterHigh, v, ev);
}

// Turns the high candidate into a swing high. The caller's lastHigh and lastLow are updated as
// well, so that later steps of the same notification see the new state.
void Swing::confirmSwingHigh(const indicore::StudyValueEvent& ev, indicata::SwingPoint& lastHigh,
                             indicata::SwingPoint& lastLow) {
    indicata::SwingPoint& p = mPotentialSwingHigh;
    if (hasValue(lastHigh)) {
        // After 105, a new high of 107 makes the old one minor; a new high of 103 makes the old
        // one major, if still ungraded, and is minor itself.
        if (num(p.value) >= num(lastHigh.value)) {
            lastHigh.swingType = SwingMinorHigh;
            writeBack(*mSwingHighPointCache, lastHigh);
        } else {
            if (lastHigh.swingType == SwingUnknownHigh) {
                lastHigh.swingType = SwingMajorHigh;
                writeBack(*mSwingHighPointCache, lastHigh);
            }
            p.swingType = SwingMinorHigh;
        }
    }
    // No later low has been recorded since the last high, so two highs would follow each other; an
    // implied low goes between them if that option is on.
    if (hasValue(lastHigh) && lastLow.timestamp <= lastHigh.timestamp) {
        addImplicitSwingLow(lastLow);
        lastLow = mLatestLow;
    }
    // This must wait until addImplicitSwingLow has run, which reads from this field the low that
    // came before the new high; mLowAfterHigh holds the low since that high.
    mPriorLowAfterHigh = mLowAfterHigh;
    addPoint(*mSwingHighPointCache, p);
    // Both open lines end at the point before their successors start there, because startLine
    // replaces the builder that endLine needs.
    endLine(Line::High, p);
    endLine(Line::All, p);
    startLine(Line::High, p);
    addPoint(*mSwingPointCache, p);
    startLine(Line::All, p);
    // The point and both new lines are stored by now, so a listener that reads back during these
    // four events finds them.
    publishPoint(kSwingPoint, *mSwingPointCache);
    publishPoint(kSwingHighPoint, *mSwingHighPointCache);
    publishLine(Line::All);
    publishLine(Line::High);

    // Copied before reset clears the candidate.
    lastHigh = p;
    reset(p, -kMax, SwingUnknownHigh, ev);
    // A low candidate older than the confirmed high belongs to the move before it, so it cannot
    // serve as the low that follows.
    if (num(mPotentialSwingLow.value) != kMax && mPotentialSwingLow.timestamp < lastHigh.timestamp)
        reset(mPotentialSwingLow, kMax, SwingUnknownLow, ev);
}

// The counterpart of confirmSwingHigh, with the comparisons and sentinels reversed and the same
// order of steps.
void Swing::confirmSwingLow(const indicore::StudyValueEvent& ev, indicata::SwingPoint& lastHigh,
                            indicata::SwingPoint& lastLow) {
    indicata::SwingPoint& q = mPotentialSwingLow;
    if (hasValue(lastLow)) {
        // After 95, a new low of 93 makes the old one minor; a new low of 97 makes the old one
        // major, if still ungraded, and is minor itself.
        if (num(q.value) <= num(lastLow.value)) {
            lastLow.swingType = SwingMinorLow;
            writeBack(*mSwingLowPointCache, lastLow);
        } else {
            if (lastLow.swingType == SwingUnknownLow) {
                lastLow.swingType = SwingMajorLow;
                writeBack(*mSwingLowPointCache, lastLow);
            }
            q.swingType = SwingMinorLow;
        }
    }
    if (hasValue(lastLow) && lastHigh.timestamp <= lastLow.timestamp) {
        // mPriorHighAfterLow must still hold the high from before the new low here, so it is
        // renewed only after this call.
        addImplicitSwingHigh(lastHigh);
        lastHigh = mLatestHigh;
    }
    mPriorHighAfterLow = mHighAfterLow;
    addPoint(*mSwingLowPointCache, q);
    endLine(Line::Low, q);
    endLine(Line::All, q);
    startLine(Line::Low, q);
    addPoint(*mSwingPointCache, q);
    startLine(Line::All, q);
    publishPoint(kSwingPoint, *mSwingPointCache);
    publishPoint(kSwingLowPoint, *mSwingLowPointCache);
    publishLine(Line::All);
    publishLine(Line::Low);

    lastLow = q;
    reset(q, kMax, SwingUnknownLow, ev);
    if (num(mPotentialSwingHigh.value) != -kMax && mPotentialSwingHigh.timestamp < lastLow.timestamp)
        reset(mPotentialSwingHigh, -kMax, SwingUnknownHigh, ev);
}

// Adds the lowest value kept between two swing highs as a low in its own right, marked as implied.
// It comes from mPriorLowAfterHigh with its own bar and time, so its point events refer back to an
// earlier bar than the current one. Nothing happens when the option is off.
void Swing::addImplicitSwingLow(indicata::SwingPoint& prevLow) {
    if (!mIncludeImplicitSwingPoints) return;
    indicata::SwingPoint n = mPriorLowAfterHigh;
    n.swingType = SwingUnknownLow;
    n.implied = true;
    mPriorLowAfterHigh = mLowAfterHigh;
    // The previous low is graded while it is still the newest entry, which is the one writeBack
    // replaces.
    if (hasValue(prevLow)) {
        if (num(n.value) <= num(prevLow.value)) {
            prevLow.swingType = SwingMinorLow;
            writeBack(*mSwingLowPointCache, prevLow);
        } else {
            if (prevLow.swingType == SwingUnknownLow) {
                prevLow.swingType = SwingMajorLow;
                writeBack(*mSwingLowPointCache, prevLow);
            }
            n.swingType = SwingMinorLow;
        }
    }
    addPoint(*mSwingLowPointCache, n);
    publishPoint(kSwingLowPoint, *mSwingLowPointCache);
    endLine(Line::Low, n);
    startLine(Line::Low, n);
    addPoint(*mSwingPointCache, n);
    publishPoint(kSwingPoint, *mSwingPointCache);
    // The combined line now ends at this low instead of running on to the new high; the line
    // started here is the one confirmSwingHigh then ends at that high.
    endLine(Line::All, n);
    startLine(Line::All, n);
    publishLine(Line::All);
    publishLine(Line::Low);
}

// The counterpart of addImplicitSwingLow: the highest value kept between two swing lows becomes an
// implied high.
void Swing::addImplicitSwingHigh(indicata::SwingPoint& prevHigh) {
    if (!mIncludeImplicitSwingPoints) return;
    indicata::SwingPoint n = mPriorHighAfterLow;
    n.swingType = SwingUnknownHigh;
    n.implied = true;
    mPriorHighAfterLow = mHighAfterLow;
    if (hasValue(prevHigh)) {
        if (num(n.value) >= num(prevHigh.value)) {
            prevHigh.swingType = SwingMinorHigh;
            writeBack(*mSwingHighPointCache, prevHigh);
        } else {
            if (prevHigh.swingType == SwingUnknownHigh) {
                prevHigh.swingType = SwingMajorHigh;
                writeBack(*mSwingHighPointCache, prevHigh);
            }
            n.swingType = SwingMinorHigh;
        }
    }
    addPoint(*mSwingHighPointCache, n);
    publishPoint(kSwingHighPoint, *mSwingHighPointCache);
    endLine(Line::High, n);
    startLine(Line::High, n);
    addPoint(*mSwingPointCache, n);
    publishPoint(kSwingPoint, *mSwingPointCache);
    endLine(Line::All, n);
    startLine(Line::All, n);
    publishLine(Line::All);
    publishLine(Line::High);
}

// Judges the trend from the last two swing points of each kind and the open candidates. It runs
// after the confirmations, so points confirmed at this bar's start count. The trend stays unknown
// until both caches hold two entries.
void Swing::calculateTrend() {
    mTrend = TrendUnknown;
    if (mSwingHighPointCache->count() < 2 || mSwingLowPointCache->count() < 2) return;
    const double l0 = num(swingLow(0).value);
    const double l1 = num(swingLow(-1).value);
    const double h0 = num(swingHigh(0).value);
    const double h1 = num(swingHigh(-1).value);
    const double potentialLow = num(mPotentialSwingLow.value);
    const double potentialHigh = num(mPotentialSwingHigh.value);
    // An absent candidate needs no test of its own, as kMax is not below l0 and -kMax is not above
    // h0. Lows of 95 then 97 with highs of 105 then 110 give an up trend, unless a low candidate
    // lies below 97, which makes it sideways.
    if (l0 >= l1 && potentialLow >= l0 && (h0 > h1 || potentialHigh > h0))
        mTrend = TrendUp;
    else if (h0 < h1 && potentialHigh <= h0 && (l0 < l1 || potentialLow < l0))
        mTrend = TrendDown;
    else
        mTrend = TrendSideways;
}

// ---- public members ----

indicore::StudyValue Swing::priceOf(const indicore::StudyValue& record) {
    indicata::SwingPoint point;
    if (record.value.isObject())
        if (auto p = std::dynamic_pointer_cast<SwingPointValue>(record.value.objectValue())) point = p->point();
    return indicore::StudyValue{point.value, point.barNumber, point.timestamp, 0};
}

indicore::StudyValue Swing::afterPoint(const indicata::SwingPoint& chosen) {
    return indicore::StudyValue{platform::Variant(std::make_shared<SwingPointValue>(chosen)), chosen.barNumber,
                                chosen.timestamp, 0};
}

// While a low candidate is open, mHighAfterLow covers only the time since that candidate, so the
// earlier high is returned when it is greater: 108 before the candidate and 103 after it give 108.
indicore::StudyValue Swing::HighAfterLowPoint(bool excludingCurrentBar) const {
    const auto& base = excludingCurrentBar ? mHighAfterLowAtBarStart : mHighAfterLow;
    const bool lowCandidate = num(mPotentialSwingLow.value) != kMax;
    return afterPoint(lowCandidate && num(mPriorHighAfterLow.value) > num(base.value) ? mPriorHighAfterLow : base);
}

indicore::StudyValue Swing::HighAfterLow(bool excludingCurrentBar) const {
    return priceOf(HighAfterLowPoint(excludingCurrentBar));
}

// Likewise for lows: with a high candidate open, 94 before it and 97 after it give 94.
indicore::StudyValue Swing::LowAfterHighPoint(bool excludingCurrentBar) const {
    const auto& base = excludingCurrentBar ? mLowAfterHighAtBarStart : mLowAfterHigh;
    const bool highCandidate = num(mPotentialSwingHigh.value) != -kMax;
    return afterPoint(highCandidate && num(mPriorLowAfterHigh.value) < num(base.value) ? mPriorLowAfterHigh : base);
}

indicore::StudyValue Swing::LowAfterHigh(bool excludingCurrentBar) const {
    return priceOf(LowAfterHighPoint(excludingCurrentBar));
}

indicore::StudyValue Swing::swingHighPoint(int32_t ref) const {
    return mSwingHighPointCache->getStudyValue(ref);
}
indicore::StudyValue Swing::swingHigh(int32_t ref) const {
    return priceOf(mSwingHighPointCache->getStudyValue(ref));
}
indicore::StudyValue Swing::swingLowPoint(int32_t ref) const {
    return mSwingLowPointCache->getStudyValue(ref);
}
indicore::StudyValue Swing::swingLow(int32_t ref) const {
    return priceOf(mSwingLowPointCache->getStudyValue(ref));
}
indicore::StudyValue Swing::swing(int32_t ref) const {
    return priceOf(mSwingPointCache->getStudyValue(ref));
}
// Returns the record under the bar number and time stored in the point itself. Because this method
// hides the type of the same name inside the class, member code writes indicata::SwingPoint for
// the type.
indicore::StudyValue Swing::SwingPoint(int32_t ref) const {
    const auto record = mSwingPointCache->getStudyValue(ref);
    const auto price = priceOf(record);
    return indicore::StudyValue{record.value, price.barNumber, price.timestamp, 0};
}

} // namespace indicata
