/*
 * Keeps a ticker's timeframes in a table that only grows: a request is checked, matched against
 * the live entries, and otherwise becomes a new timeframe that is initialised, entered at the end
 * and announced. Removal finishes the timeframe and empties its entry but leaves the place, so an
 * entry counts as live by its timeframe pointer alone, and each scan tests that pointer first. The
 * contract may arrive before or after a timeframe is added, so it is stored for new timeframes as
 * well as handed to those present. When the ticker stops, finish completes the bars of all
 * timeframes before the first one is removed.
 */
#include "api/timeframes/Timeframes.h"

#include "api/timeframes/Timeframe.h"
#include "api/timeframes/TimeframeTickerServices.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "velmora/UtilityGlobals.h"

#include <cstdio>
#include <exception>

namespace korvane {

namespace {

// The table is sized ahead of its use: count_ says how many places have been given out,
// table_.size() how many exist. The twelfth timeframe finds all 11 places taken and grows the
// table to 21.
constexpr size_t InitialRoom = 11;
constexpr size_t RoomIncrement = 10;

// Units are admitted by name, so a unit added to the enumeration later is refused by add and
// addHistorical until it gets a case here.
bool unitSupported(velmora::TimePeriodUnits unit) {
    switch (unit) {
    case velmora::TimePeriodSeconds:
    case velmora::TimePeriodMinutes:
    case velmora::TimePeriodHours:
    case velmora::TimePeriodDays:
    case velmora::TimePeriodWeeks:
    case velmora::TimePeriodMonths:
    case velmora::TimePeriodYears:
    case velmora::TimePeriodTickMovement:
    case velmora::TimePeriodVolume:
        return true;
    default:
        return false;
    }
}

// Gives a time as 14 digits, year first and seconds last; anything finer than a second is lost
// from the key.
std::string keyTime(platform::Date d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", platform::Year(d), platform::Month(d),
                  platform::Day(d), platform::Hour(d), platform::Minute(d), platform::Second(d));
    return text;
}

} // namespace

// Only what is set leaves a mark after the bar count: a time of 0 is left out with its comma, and
// so is a save interval of 0. With a count of 0, both times given, bars from outside the session
// and bid and ask bars written, an hourly key ends in IW and has no S part.
std::string generateTimeframeKey(int32_t barLength, velmora::TimePeriodUnits unit, int32_t numberOfBarsToFetch,
                                 platform::Date fromTime, platform::Date toTime, bool includeBarsOutsideSession,
                                 bool excludeCurrentBar, int32_t saveIntervalSeconds, bool writeBidAndAskBars) {
    std::string key =
        std::to_string(barLength) + velmora::timePeriodUnitsToString(unit) + "(" + std::to_string(numberOfBarsToFetch);
    if (static_cast<double>(fromTime) != 0) {
        key += ',';
        key += keyTime(fromTime);
    }
    if (static_cast<double>(toTime) != 0) {
        key += ',';
        key += keyTime(toTime);
    }
    key += ")";
    if (includeBarsOutsideSession) key += "I";
    if (excludeCurrentBar) key += "X";
    if (saveIntervalSeconds > 0) {
        key += 'S';
        key += std::to_string(saveIntervalSeconds);
    }
    if (writeBidAndAskBars) key += "W";
    return key;
}

Timeframes::Timeframes(platform::Passkey<korvane::Ticker>) : table_(InitialRoom) {}

Timeframes::~Timeframes() = default;

// A live timeframe has no time limits, so both times go on as 0. Save intervals of 1 to 4 seconds
// are refused, while 0 passes because it asks for no saving. The checks come before addCommon, so
// a refused request leaves the table untouched.
std::shared_ptr<Timeframe> Timeframes::add(int32_t TimePeriod, velmora::TimePeriodUnits timePeriodUnit,
                                           const std::string& key, int32_t numberOfBarsToFetch,
                                           bool includeBarsOutsideSession, bool excludeCurrentbar,
                                           int32_t saveIntervalSeconds, bool writeBidAndAskBars) {
    if (!unitSupported(timePeriodUnit)) {
        throw platform::Error(platform::errors::InvalidArgument, "Korvane25.Timeframes:add",
                              "Time period units not supported");
    }
    if (saveIntervalSeconds >= 1 && saveIntervalSeconds <= 4) {
        throw platform::Error(platform::errors::InvalidArgument, "Korvane25.Timeframes::add",
                              "Save interval cannot be less than 5 seconds");
    }
    return addCommon(TimePeriod, timePeriodUnit, key, numberOfBarsToFetch, 0, 0, includeBarsOutsideSession,
                     excludeCurrentbar, saveIntervalSeconds, writeBidAndAskBars);
}

// Only a from time later than the to time is refused: equal times pass, and so do the two defaults
// of 0.
std::shared_ptr<Timeframe> Timeframes::addHistorical(int32_t TimePeriod, velmora::TimePeriodUnits timePeriodUnit,
                                                     const std::string& key, int32_t numberOfBarsToFetch,
                                                     platform::Date fromTime, platform::Date toTime,
                                                     bool includeBarsOutsideSession, int32_t saveIntervalSeconds,
                                                     bool writeBidAndAskBars) {
    if (!unitSupported(timePeriodUnit)) {
        throw platform::Error(platform::errors::InvalidArgument, "Korvane25.Timeframes:addHistorical",
                              "Time period units not supported");
    }
    if (static_cast<double>(fromTime) > static_cast<double>(toTime)) {
        throw platform::Error(platform::errors::InvalidArgument, "Korvane25.Timeframes:addHistorical",
                              "fromTime must be earlier than toTime");
    }
    return addCommon(TimePeriod, timePeriodUnit, key, numberOfBarsToFetch, fromTime, toTime, includeBarsOutsideSession,
                     false, saveIntervalSeconds, writeBidAndAskBars);
}

// The lookup compares neither the key nor excludeCurrentBar. A request that differs only in these
// gets the timeframe already made, which keeps its own key and setting, and no change is
// announced.
std::shared_ptr<Timeframe> Timeframes::addCommon(int32_t barLength, velmora::TimePeriodUnits unit,
                                                 const std::string& key, int32_t numberOfBarsToFetch,
                                                 platform::Date fromTime, platform::Date toTime,
                                                 bool includeBarsOutsideSession, bool excludeCurrentBar,
                                                 int32_t saveIntervalSeconds, bool writeBidAndAskBars) {
    for (int32_t i = 0; i < count_; ++i) {
        const Entry& e = table_[static_cast<size_t>(i)];
        if (e.timeframe && e.barLength == barLength && e.barUnit == unit &&
            e.numberOfBarsToFetch == numberOfBarsToFetch &&
            static_cast<double>(e.fromTime) == static_cast<double>(fromTime) &&
            static_cast<double>(e.toTime) == static_cast<double>(toTime) &&
            e.includeBarsOutsideSession == includeBarsOutsideSession && e.saveIntervalSeconds == saveIntervalSeconds &&
            e.writeBidAndAskBars == writeBidAndAskBars) {
            return e.timeframe;
        }
    }
    // Nothing is entered until initialise has returned, so an error raised there leaves count_ and
    // the table as they were. contract_ may still be null at this point; the timeframe then
    // receives it later through Contract.
    auto timeframe = std::make_shared<Timeframe>(platform::Passkey<Timeframes>{});
    timeframe->korvaneAPI(platform::libraryKey, root_);
    const std::string theKey = !key.empty() ? key
                                            : generateTimeframeKey(barLength, unit, numberOfBarsToFetch, fromTime,
                                                                   toTime, includeBarsOutsideSession, excludeCurrentBar,
                                                                   saveIntervalSeconds, writeBidAndAskBars);
    timeframe->initialise(platform::libraryKey, contract_, theKey, ticker_.lock(), barLength, unit, numberOfBarsToFetch,
                          fromTime, toTime, includeBarsOutsideSession, excludeCurrentBar, saveIntervalSeconds,
                          writeBidAndAskBars);
    if (static_cast<size_t>(count_) >= table_.size()) table_.resize(table_.size() + RoomIncrement);
    table_[static_cast<size_t>(count_)] = Entry{barLength,
                                                unit,
                                                theKey,
                                                timeframe,
                                                numberOfBarsToFetch,
                                                fromTime,
                                                toTime,
                                                includeBarsOutsideSession,
                                                saveIntervalSeconds,
                                                writeBidAndAskBars};
    // Counted before the announcement, so that a handler asking for Count or item already finds
    // the new timeframe.
    ++count_;
    notifyChange(velmora::CollectionItemAdded, timeframe);
    return timeframe;
}

// Keys are compared exactly, upper and lower case being different, and an unknown key gives null
// rather than an error.
std::shared_ptr<Timeframe> Timeframes::item(const std::string& key) const {
    for (int32_t i = 0; i < count_; ++i) {
        const Entry& e = table_[static_cast<size_t>(i)];
        if (e.timeframe && e.key == key) return e.timeframe;
    }
    return nullptr;
}

// Resetting the timeframe pointer is what takes the entry out of use. The times and flags left
// standing do no harm, because no scan looks at them once the pointer is null.
void Timeframes::clear(Entry& e) {
    e.key.clear();
    e.numberOfBarsToFetch = 0;
    e.timeframe.reset();
    e.barLength = 0;
    e.barUnit = velmora::TimePeriodUnits{};
}

// An unknown key does nothing. count_ is not lowered, so Count still includes the place of a
// removed timeframe.
void Timeframes::remove(const std::string& key) {
    // Keeps the collection alive until the call returns, even if a handler drops the last other
    // reference to it.
    auto self = shared_from_this();
    for (int32_t i = 0; i < count_; ++i) {
        Entry& e = table_[static_cast<size_t>(i)];
        if (!e.timeframe || e.key != key) continue;
        // Held beyond the clearing of the entry, because the change event still has to carry the
        // timeframe.
        auto timeframe = e.timeframe;
        timeframe->finish(platform::libraryKey);
        clear(e);
        notifyChange(velmora::CollectionItemRemoved, timeframe);
        return;
    }
}

// count_ is read again on each round, so a timeframe that a handler adds meanwhile is entered at
// the end and removed as well.
void Timeframes::RemoveAll() {
    auto self = shared_from_this();
    for (int32_t i = 0; i < count_; ++i) {
        Entry& e = table_[static_cast<size_t>(i)];
        if (!e.timeframe) continue;
        auto timeframe = e.timeframe;
        timeframe->finish(platform::libraryKey);
        // Looked up afresh instead of through e, which would dangle if the table had grown during
        // finish.
        clear(table_[static_cast<size_t>(i)]);
        notifyChange(velmora::CollectionItemRemoved, timeframe);
    }
}

void Timeframes::Contract(platform::LibraryKey, std::shared_ptr<korvane::Contract> value) {
    contract_ = std::move(value);
    for (int32_t i = 0; i < count_; ++i) {
        if (auto tf = table_[static_cast<size_t>(i)].timeframe) tf->Contract(platform::libraryKey, contract_);
    }
}

// Works in two passes, so that every bar in progress is completed before the first removal is
// announced. Afterwards the ticker is let go of.
void Timeframes::finish(platform::LibraryKey) {
    auto self = shared_from_this();
    // The ticker's stream has ended, so each timeframe's bar in progress is complete; the timeframes are
    // then finished whatever a handler of that news raises, and its error is passed on after.
    std::exception_ptr failure;
    for (int32_t i = 0; i < count_; ++i) {
        // A copy, so that the timeframe outlives a handler that removes it while its bars are
        // being completed.
        auto timeframe = table_[static_cast<size_t>(i)].timeframe;
        if (!timeframe) continue;
        try {
            timeframe->endBars(platform::libraryKey);
        } catch (...) {
            // The first error is the one passed on; the loop continues, so the remaining
            // timeframes complete their bars too.
            if (!failure) failure = std::current_exception();
        }
    }
    RemoveAll();
    ticker_.reset();
    if (failure) std::rethrow_exception(failure);
}

// Listeners hear of a change before the handlers of CollectionChanged. On a removal the entry is
// already clear, so item no longer finds the timeframe the event carries.
void Timeframes::notifyChange(velmora::CollectionChangeTypes changeType, const std::shared_ptr<Timeframe>& timeframe) {
    const velmora::CollectionChangeEvent ev{shared_from_this(), changeType, timeframe};
    listeners_.notify([&](velmora::CollectionChangeListener& l) { l.Change(ev); });
    CollectionChanged(ev);
}

} // namespace korvane
