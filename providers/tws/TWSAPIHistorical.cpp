// Historical bars in the engine: the request table, the conversion of a timeframe into a bar size the
// workstation offers, sub-requests that step back through time within one year, their pacing (at most 50
// at the workstation), the decoding of the answers in any pieces, the time-ordered store of the bars, the
// cursor the reader takes them from, cancellation and the workstation's refusals.
#include "collections/LinkedList.h"
#include "collections/Queue.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Variant.h"
#include "providers/tws/EnumTexts.h"
#include "providers/tws/HistDataReader.h"
#include "providers/tws/TWSAPI.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "spinterfaces/IComboLeg.h"
#include "spinterfaces/IComboLegs.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "velmora/NumberText.h"
#include "velmora/UtilityGlobals.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace brokerlink {

namespace {

// Private signal of the clamps below that no part of the wanted period lies within the last year.
// RequestHistoricalData turns it into a plain -1 without the fatal handler, and getHistoricalData
// ends the request with the bars it already has.
constexpr int32_t NoMoreHistory = static_cast<int32_t>(0x80040000u);
// The table starts at 51 entries and grows by 10 at a time: 61, 71 and so on to 251. The last step
// is cut to reach 256 instead of 261.
constexpr int32_t InitialEntries = 51;
constexpr int32_t GrowthEntries = 10;
// Request ids carry the entry in their low 8 bits: beyond 256 entries two requests could not be told apart.
constexpr int32_t MaxEntries = 256;
// Tested where a sub-request is queued. After that each answer, refusal or cancellation frees one
// place and sends one more from the queue.
constexpr int32_t MaxPending = 50;

using velmora::TimePeriodUnits;

// Raises an overflow error for a product that does not fit 32 bits, so that a huge count of long
// bars is refused rather than wrapped into a wrong count.
int32_t checkedProduct(int64_t value) {
    if (value > INT32_MAX || value < INT32_MIN) throw platform::Error(platform::vberr::Overflow, "", "Overflow");
    return static_cast<int32_t>(value);
}

// Converts in place to a length the workstation offers; says whether the unit is a day or longer.
bool convert(korvanesp::BarDataSpecifier& spec) {
    // Held in 64 bits so that the products below are formed at full width before checkedProduct
    // narrows them.
    const int64_t n = spec.maxNumberOfBars;
    const int32_t l = spec.barLength;
    // Sets the new length and the new count together, so that the stretch of time asked for stays
    // the same.
    auto to = [&](int32_t length, int64_t bars) {
        spec.barLength = length;
        spec.maxNumberOfBars = checkedProduct(bars);
    };
    switch (spec.barUnit) {
    case velmora::TimePeriodSeconds:
        // The tests run from the longest length down, which gives the fewest bars. Ten bars of 45
        // seconds fail on 30 and match 15, giving 10 * 45 / 15 = 30 bars of 15 seconds. A length
        // of 7 falls through to seven times as many one-second bars.
        if (l % 30 == 0)
            to(30, n * l / 30);
        else if (l % 15 == 0)
            to(15, n * l / 15);
        else if (l % 5 == 0)
            to(5, n * l / 5);
        else if (l > 1)
            to(1, n * l);
        return false;
    case velmora::TimePeriodMinutes:
        // As for seconds, with 2 minutes as an extra step: five bars of 4 minutes become ten of 2
        // minutes, and five of 60 minutes become ten of 30.
        if (l % 30 == 0)
            to(30, n * l / 30);
        else if (l % 15 == 0)
            to(15, n * l / 15);
        else if (l % 5 == 0)
            to(5, n * l / 5);
        else if (l % 2 == 0)
            to(2, n * l / 2);
        else if (l > 1)
            to(1, n * l);
        return false;
    case velmora::TimePeriodHours:
        // Three bars of 4 hours become twelve of one hour.
        if (l > 1) to(1, n * l);
        return false;
    case velmora::TimePeriodDays:
        if (l > 1) to(1, n * l);
        return true;
    case velmora::TimePeriodWeeks:
    case velmora::TimePeriodMonths:
        to(1, n * l);
        return true;
    case velmora::TimePeriodYears:
        // Years are turned into months, unit included: two bars of one year become 24 of one
        // month, and the planning needs no case for years.
        to(1, n * l * 12);
        spec.barUnit = velmora::TimePeriodMonths;
        return true;
    default:
        // Tick movement and volume keep their length and count. planHistoricalSubRequest asks for
        // short time bars in their place.
        return false;
    }
}

std::string durationText(int32_t amount, const char* unit) {
    return std::to_string(amount) + " " + unit;
}

} // namespace

int32_t TWSAPI::queuedHistoricalRequests() const {
    return historicalQueue_ ? historicalQueue_->count() : 0;
}

// ---- the one-year clamps ----

int32_t TWSAPI::clampSecondsToYear(platform::Date endTime, int32_t amount) const {
    // Cuts the amount to the seconds between a year ago and the end, plus a margin of one day less
    // two seconds. With the end exactly a year ago the limit is 86398: a request for 30000 passes
    // whole and one for 86400 loses two seconds.
    const platform::Date yearAgo = platform::DateAdd("yyyy", -1, velmora::getTimestamp());
    const int64_t limit = std::llround((endTime - yearAgo) * 86400.0) + 86398;
    if (limit <= 0) throw platform::Error(NoMoreHistory, "", "");
    return static_cast<int32_t>(std::min<int64_t>(amount, limit));
}

int32_t TWSAPI::clampDaysToYear(platform::Date endTime, int32_t amount) const {
    // Compares date parts, so the time of day does not count: an end ten dates after the day a
    // year ago allows at most 10 days, and an end on that same date raises NoMoreHistory.
    const platform::Date yearAgo = platform::DateAdd("yyyy", -1, velmora::getTimestamp());
    const int64_t limit = static_cast<int64_t>(platform::DatePart(endTime) - platform::DatePart(yearAgo));
    if (limit <= 0) throw platform::Error(NoMoreHistory, "", "");
    return static_cast<int32_t>(std::min<int64_t>(amount, limit));
}

int32_t TWSAPI::clampWeeksToYear(platform::Date endTime, int32_t amount) const {
    // The range starts one day later than for days, and the division drops a part week: 20 days
    // allow 2 weeks, while 6 days allow none and raise NoMoreHistory.
    const platform::Date from = platform::DateAdd("yyyy", -1, velmora::getTimestamp()) + 1.0;
    const int64_t days = static_cast<int64_t>(platform::DatePart(endTime) - platform::DatePart(from));
    const int64_t limit = days / 7;
    if (limit <= 0) throw platform::Error(NoMoreHistory, "", "");
    return static_cast<int32_t>(std::min<int64_t>(amount, limit));
}

int32_t TWSAPI::clampMonthsToYear(platform::Date endTime, int32_t amount) const {
    // The range starts a month later than a year ago, and whole months are counted as year * 12 +
    // month. With the end in the current month this gives 12 - 1 = 11, so a request for 12 months
    // becomes 11.
    const platform::Date from = platform::DateAdd("m", 1, platform::DateAdd("yyyy", -1, velmora::getTimestamp()));
    const int64_t limit = (int64_t{platform::Year(endTime)} * 12 + platform::Month(endTime)) -
                          (int64_t{platform::Year(from)} * 12 + platform::Month(from));
    if (limit <= 0) throw platform::Error(NoMoreHistory, "", "");
    return static_cast<int32_t>(std::min<int64_t>(amount, limit));
}

// ---- requests ----

int32_t TWSAPI::RequestHistoricalData(korvanesp::BarDataSpecifier& specifier,
                                      const std::shared_ptr<HistDataReader>& reader) {
    // Holds this object until the call returns, even if a handler called on the way drops the last
    // other reference to it.
    auto self = shared_from_this();
    int32_t chosen = -1;
    try {
        // These refusals are thrown inside the try, so they end in handleFatalError and a result
        // of -1. No entry has been chosen yet, hence nothing is released.
        if (state_ != ConnConnected)
            throw platform::Error(platform::errors::InvalidState, source("RequestHistoricalData"), "Not connected");
        if (serverVersion_ < 16)
            throw platform::Error(platform::errors::Unexpected, source("RequestHistoricalData"),
                                  "Server version does not support historical data retrieval");
        // Must come before the specifier is copied into the entry: planning, counting and reading
        // all work in the converted length. The caller's specifier is changed as well.
        const bool daily = convert(specifier);
        if (historical_.empty()) historical_.resize(InitialEntries);
        const platform::Date now = velmora::getTimestamp();
        for (size_t i = 0; i < historical_.size(); ++i) {
            const auto& e = historical_[i];
            // An entry cancelled a short while ago is passed over until its reuseAfter. Its next
            // use would start again with the same request id, and a late answer to the old request
            // would be taken for the new one.
            if (!e.inUse && !(e.cancelled && now < e.reuseAfter)) {
                chosen = static_cast<int32_t>(i);
                break;
            }
        }
        if (chosen < 0) {
            const auto size = static_cast<int32_t>(historical_.size());
            if (size >= MaxEntries) {
                logMessage("Too many historical requests in progress", korvanesp::LogLevelLow);
                return -1;
            }
            // Growing can move the entries, so no reference into the table may be held across this
            // line. The reference e is taken after it.
            historical_.resize(static_cast<size_t>(std::min(size + GrowthEntries, MaxEntries)));
            chosen = size;
        }
        auto& e = historical_[static_cast<size_t>(chosen)];
        // Wipes what the former user left: releaseHistoricalRequest does not clear the specifier,
        // the session or its builder.
        e = HistoricalRequest{};
        e.inUse = true;
        e.barSpec = specifier;
        e.dailyOrLonger = daily;
        e.sessionBuilder = periodix::createSessionBuilder();
        if (specifier.contract) {
            e.sessionBuilder->sessionStartTime(specifier.contract->SessionStartTime());
            e.sessionBuilder->sessionEndTime(specifier.contract->SessionEndTime());
        }
        e.session = e.sessionBuilder->Session();
        // The entry does not keep the reader alive. Each later use locks it first and passes over
        // a reader that has gone.
        e.reader = reader;
        e.bars = collections::createLinkedList();
        // The count may run to billions after conversion, so the first reservation stops at
        // 100000. A count of zero or less reserves 50.
        e.bars->initialCapacity(specifier.maxNumberOfBars > 0 ? std::min(specifier.maxNumberOfBars, 100000) : 50);
        // Queues the first stretch only. Each answer that leaves bars wanting plans the next one
        // from getHistoricalData, so just one sub-request of an entry is open at a time.
        planHistoricalSubRequest(chosen);
        // The table index is the handle that ReadHistoricalBar and CancelHistoricalData expect.
        return chosen;
    } catch (const platform::Error& e) {
        // The wanted period lies before the available year. This is an ordinary outcome, so the
        // entry is freed and -1 returned with no error raised.
        if (e.number() == NoMoreHistory) {
            if (chosen >= 0) releaseHistoricalRequest(chosen);
            return -1;
        }
        if (chosen >= 0 && historical_[static_cast<size_t>(chosen)].inUse) releaseHistoricalRequest(chosen);
        handleFatalError(e.number(), source("RequestHistoricalData"), e.description());
    } catch (const std::exception& e) {
        if (chosen >= 0) releaseHistoricalRequest(chosen);
        handleFatalError(platform::errors::Unexpected, source("RequestHistoricalData"), e.what());
    }
    return -1;
}

// Turns what is still wanting, the count and the end time in the entry's specifier, into one
// request. getHistoricalData lowers the count and moves the end back between calls, so repeated
// calls walk back through time.
void TWSAPI::planHistoricalSubRequest(int32_t s) {
    auto& e = historical_[static_cast<size_t>(s)];
    const int32_t k = e.subRequestCount++;
    auto entry = std::make_shared<TWSHistoricalDataRequestQueueEntry>();
    // The low 8 bits carry the entry and the rest the number of the sub-request. Entry 3 with its
    // third one (k = 2) gets the base + 515, which decodes as 515 % 256 = 3 and 515 / 256 = 2.
    entry->id = HistoricalIdBase + s + 256 * k;
    entry->contractSpec = e.barSpec.contract ? e.barSpec.contract->Specifier() : nullptr;
    // Empties the keys of earlier sub-requests and makes room for this one at index k, so that a
    // key's position always matches the number in its id.
    e.subRequestKeys.assign(static_cast<size_t>(k) + 1, std::string());
    if (serverVersion_ >= 20) {
        const platform::Date end = e.barSpec.toTime;
        const int32_t n = e.barSpec.maxNumberOfBars;
        const int32_t l = e.barSpec.barLength;
        const auto unit = e.barSpec.barUnit;
        entry->endDateTime = velmora::formatTimestamp(end, 0, "yyyymmdd hh\\:nn\\:ss");
        // Sessions needed for n bars, rounded up: 100 bars at 39 to the session give (100 + 38) /
        // 39 = 3. The lower bound of 1 guards the division against a session that holds no bar of
        // this length.
        auto sessionsFilled = [&] {
            const int32_t p = std::max(1, e.session->NumberOfBarsInSession(l, unit));
            return (n + p - 1) / p;
        };
        // Counts that fit into 24 hours are asked for in seconds, since each smallBound * seconds
        // comes to 86400. Above that, up to three sessions ask for one day and more ask for days
        // up to maxDays. With 78 five-minute bars to the session, 1000 bars need 13 sessions and
        // are cut to 6 D; later sub-requests fetch the rest.
        auto minuteRule = [&](TWSBarSizes size, int32_t smallBound, int32_t seconds, int32_t maxDays) {
            entry->barSizeSetting = size;
            if (n <= smallBound) {
                entry->duration = durationText(clampSecondsToYear(end, seconds * n), "S");
                return;
            }
            const int32_t c = sessionsFilled();
            entry->duration = c <= 3 ? durationText(clampSecondsToYear(end, 86400), "S")
                                     : durationText(clampDaysToYear(end, std::min(c, maxDays)), "D");
        };
        // True when the end is less than a day old. Only then may the long spans below be asked
        // for as a fixed year, since that reaches back no further than the year the clamps allow,
        // give or take a day.
        const bool endRecent = static_cast<double>(end) + 1.0 > static_cast<double>(velmora::getTimestamp());
        switch (unit) {
        case velmora::TimePeriodSeconds:
            // One sub-request covers at most 2000 bars, or 2880 at 30 seconds, which is one day. A
            // wish for 5000 one-second bars starts with 2000 S and leaves 3000 for later if all of
            // them arrive.
            if (l == 1) {
                entry->barSizeSetting = BarSize1Second;
                entry->duration = durationText(clampSecondsToYear(end, n <= 2000 ? n : 2000), "S");
            } else if (l == 5) {
                entry->barSizeSetting = BarSize5Seconds;
                entry->duration = durationText(clampSecondsToYear(end, n <= 2000 ? 5 * n : 10000), "S");
            } else if (l == 15) {
                entry->barSizeSetting = BarSize15Seconds;
                entry->duration = durationText(clampSecondsToYear(end, n <= 2000 ? 15 * n : 30000), "S");
            } else if (l == 30) {
                entry->barSizeSetting = BarSize30Seconds;
                entry->duration = durationText(clampSecondsToYear(end, n <= 2880 ? 30 * n : 86400), "S");
            }
            break;
        case velmora::TimePeriodMinutes:
            if (l == 1)
                minuteRule(BarSize1Minute, 1440, 60, 6);
            else if (l == 2)
                minuteRule(BarSize2Minutes, 720, 120, 6);
            else if (l == 5)
                minuteRule(BarSize5Minutes, 288, 300, 6);
            else if (l == 15)
                minuteRule(BarSize15Minutes, 96, 900, 20);
            else if (l == 30)
                minuteRule(BarSize30Minutes, 48, 1800, 34);
            break;
        case velmora::TimePeriodHours:
            entry->barSizeSetting = BarSize1Hour;
            // Up to 24 bars are asked for as seconds, more as days: 100 bars at 7 to the session
            // need 15 D.
            entry->duration = n <= 24 ? durationText(clampSecondsToYear(end, 3600 * n), "S")
                                      : durationText(clampDaysToYear(end, std::min(sessionsFilled(), 34)), "D");
            break;
        case velmora::TimePeriodDays:
            entry->barSizeSetting = BarSize1Day;
            // From 61 to 259 bars a week counts as five, rounded down: 63 bars ask for 12 W, and
            // the 3 left over go into the next sub-request. From 260 on it is a full year if the
            // end is recent, otherwise steps of 60 days.
            if (n <= 60)
                entry->duration = durationText(clampDaysToYear(end, n), "D");
            else if (n <= 259)
                entry->duration = durationText(clampWeeksToYear(end, n / 5), "W");
            else
                entry->duration = endRecent ? "1 Y" : durationText(clampDaysToYear(end, 60), "D");
            break;
        case velmora::TimePeriodWeeks:
            // Weeks, like months below, are asked for as day bars over the whole span, and the
            // bars are stored as they arrive.
            entry->barSizeSetting = BarSize1Day;
            entry->duration = n <= 52 || !endRecent ? durationText(clampWeeksToYear(end, n), "W") : "52 W";
            break;
        case velmora::TimePeriodMonths:
            entry->barSizeSetting = BarSize1Day;
            entry->duration = n <= 12 || !endRecent ? durationText(clampMonthsToYear(end, n), "M") : "12 M";
            break;
        case velmora::TimePeriodTickMovement:
        case velmora::TimePeriodVolume:
            // Time bars stand in for both units: 30000 seconds hold 2000 bars of 15 seconds. The
            // step is not clamped to the year, so planning these units does not raise
            // NoMoreHistory.
            entry->barSizeSetting = BarSize15Seconds;
            entry->duration = "30000 S";
            break;
        default:
            break;
        }
    }
    switch (e.barSpec.reserved) { // the bar type travels in the specifier's fourth member
    case korvanesp::BarTypeTrade:
        entry->whatToShow = "TRADES";
        break;
    case korvanesp::BarTypeBid:
        entry->whatToShow = "BID";
        break;
    case korvanesp::BarTypeAsk:
        entry->whatToShow = "ASK";
        break;
    default:
        break;
    }
    const std::string key = queueHistoricalSubRequest(entry);
    // The key stays here after the request is sent. CancelHistoricalData tells a waiting request
    // from a sent one by whether the queue still knows the key.
    historical_[static_cast<size_t>(s)].subRequestKeys[static_cast<size_t>(k)] = key;
}

// Appends the entry and, while a place is free, sends the one at the front, which may belong to
// another request. The key returned is that of the new entry in either case.
std::string TWSAPI::queueHistoricalSubRequest(const std::shared_ptr<TWSHistoricalDataRequestQueueEntry>& entry) {
    if (!historicalQueue_) {
        historicalQueue_ = collections::createQueue();
        historicalQueue_->initialCapacity(20);
    }
    std::string key = historicalQueue_->addToEnd(platform::Variant(entry));
    if (pendingHistorical_ < MaxPending) sendNextQueuedHistoricalRequest();
    return key;
}

// Does not test the limit itself: the caller has either compared the pending count with MaxPending
// or just lowered it by one.
void TWSAPI::sendNextQueuedHistoricalRequest() {
    if (!historicalQueue_ || historicalQueue_->count() == 0) return;
    const auto entry = std::dynamic_pointer_cast<TWSHistoricalDataRequestQueueEntry>(
        historicalQueue_->removeFromFront().objectValue());
    if (entry) sendHistoricalDataRequest(*entry);
}

void TWSAPI::sendHistoricalDataRequest(const TWSHistoricalDataRequestQueueEntry& entry) {
    if (state_ != ConnConnected) return;
    const auto& spec = entry.contractSpec;
    // The workstation reads fields by position, so order and number must not change. The empty
    // fields hold places, and the version tests leave out fields an older server does not expect.
    codec_.writeStringField(REQ_HISTORICAL_DATA);
    codec_.writeStringField(3);
    codec_.writeStringField(entry.id);
    codec_.writeStringField(spec ? spec->Symbol() : std::string());
    codec_.writeStringField(spec ? secTypeToString(spec->SecType()) : std::string());
    codec_.writeStringField(spec ? spec->Expiry() : std::string());
    codec_.writeDoubleField(spec ? spec->Strike() : 0.0);
    codec_.writeStringField(spec ? optionRightToString(spec->Right()) : std::string());
    codec_.writeStringField("");
    codec_.writeStringField(spec ? spec->Exchange() : std::string());
    codec_.writeStringField("");
    codec_.writeStringField(spec ? spec->CurrencyCode() : std::string());
    codec_.writeStringField(spec ? spec->LocalSymbol() : std::string());
    if (serverVersion_ >= 20) {
        codec_.writeStringField(entry.endDateTime);
        codec_.writeStringField(static_cast<int32_t>(entry.barSizeSetting));
    }
    codec_.writeStringField(entry.duration);
    codec_.writeStringField("0");
    codec_.writeStringField(entry.whatToShow);
    if (serverVersion_ >= 17) codec_.writeStringField("1");
    const auto legs = spec ? spec->ComboLegs() : nullptr;
    if (!legs) {
        codec_.writeStringField("0");
    } else {
        // The number of legs goes first so that the receiver knows how many groups of four fields
        // follow. Legs are numbered from 1.
        codec_.writeStringField(legs->Count());
        for (int32_t i = 1; i <= legs->Count(); ++i) {
            const auto leg = legs->Item(i);
            codec_.writeStringField(leg->ContractID());
            codec_.writeStringField(leg->Ratio());
            codec_.writeStringField(orderActionToString(leg->Action()));
            codec_.writeStringField(leg->Exchange());
        }
    }
    codec_.sendMessage();
    // Counted only once the message has gone out; the early return above leaves the count alone.
    ++pendingHistorical_;
}

// Frees an entry for reuse and tolerates an index outside the table. It also clears the cancelled
// mark and the waiting time, so a caller that wants to keep them must set them afterwards.
void TWSAPI::releaseHistoricalRequest(int32_t s) {
    if (s < 0 || static_cast<size_t>(s) >= historical_.size()) return;
    auto& e = historical_[static_cast<size_t>(s)];
    e.bars.reset();
    e.subRequestKeys.clear();
    e.reader.reset();
    e.subRequestCount = 0;
    e.readCursor = -1;
    e.inUse = false;
    e.cancelled = false;
    e.dataComplete = false;
    e.dailyOrLonger = false;
    e.reuseAfter = 0;
}

// Opens the store for reading and tells the reader. Flag and cursor are set first because the
// reader may read or cancel from inside the call, which can release the entry; e must not be used
// after it.
void TWSAPI::completeHistoricalRequest(int32_t s) {
    auto& e = historical_[static_cast<size_t>(s)];
    e.dataComplete = true;
    e.readCursor = e.bars && e.bars->count() != 0 ? e.bars->firstIndex() : -1;
    if (auto reader = e.reader.lock()) reader->historicalDataReady(platform::libraryKey);
}

// Requests whose data is complete are left alone, so their bars can still be read after the
// connection has gone.
void TWSAPI::historicalConnectionLost() {
    // Nothing sent or queued on the lost connection will be answered: the queue and the pending count
    // start afresh, and the requests still collecting are freed (their readers ask again once connected).
    while (historicalQueue_ && historicalQueue_->count() > 0)
        (void)historicalQueue_->removeFromFront();
    pendingHistorical_ = 0;
    // Drops a half-decoded answer. Otherwise the first bytes of the next connection would be taken
    // as its continuation.
    histParse_ = HistoricalParseState{};
    for (size_t i = 0; i < historical_.size(); ++i)
        if (historical_[i].inUse && !historical_[i].dataComplete) releaseHistoricalRequest(static_cast<int32_t>(i));
}

bool TWSAPI::ReadHistoricalBar(int32_t handle, korvanesp::BarData& bar, int32_t& barLength,
                               velmora::TimePeriodUnits& barUnit) {
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            if (handle < 0 || static_cast<size_t>(handle) >= historical_.size()) return false;
            auto& e = historical_[static_cast<size_t>(handle)];
            // No bar left. For a completed request this call also frees the entry, so the handle
            // is spent once false is returned. An entry still collecting is left as it is.
            if (e.readCursor == -1 || !e.bars) {
                if (e.inUse && e.dataComplete) releaseHistoricalRequest(handle);
                return false;
            }
            const auto stored = std::dynamic_pointer_cast<HistoricBar>(e.bars->itemAt(e.readCursor).objectValue());
            bar.timestamp = stored->timestamp;
            bar.openValue = stored->openValue;
            bar.highValue = stored->highValue;
            bar.lowValue = stored->lowValue;
            bar.closeValue = stored->closeValue;
            bar.volume = stored->volume;
            bar.tickVolume = 0;
            bar.reserved = 0;
            // The converted length and unit, which may differ from those first asked for: 45
            // seconds are reported as 15.
            barLength = e.barSpec.barLength;
            barUnit = e.barSpec.barUnit;
            e.readCursor = e.bars->nextIndex(e.readCursor);
            return true;
        },
        fatalAt("ReadHistoricalBar"));
}

// Handles three cases: a complete request is just released, an older server gets a mark on the
// entry, and otherwise the open sub-request is taken from the queue or cancelled at the
// workstation.
void TWSAPI::CancelHistoricalData(int32_t handle) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            if (handle < 0 || static_cast<size_t>(handle) >= historical_.size()) return;
            auto& e = historical_[static_cast<size_t>(handle)];
            if (!e.inUse) return;
            if (e.dataComplete) {
                releaseHistoricalRequest(handle);
                return;
            }
            if (serverVersion_ < 24) {
                // Such a server is sent no cancel message. The entry stays in use, so the answer
                // still finds it, is decoded to its end and has its bars dropped.
                e.cancelled = true;
                return;
            }
            for (size_t i = 0; i < e.subRequestKeys.size(); ++i) {
                const std::string key = e.subRequestKeys[i];
                // An empty key belongs to a sub-request that has been answered or dealt with.
                if (key.empty()) continue;
                bool queued = true;
                try {
                    // The queue exists here, since a key that is not empty can only have come from
                    // it. One of the two errors named below means the key has left the queue, so
                    // the request was already sent; other errors are passed on.
                    historicalQueue_->remove(platform::Variant(key));
                } catch (const platform::Error& err) {
                    if (err.number() != platform::errors::InvalidArgument &&
                        err.number() != platform::errors::InvalidState)
                        throw;
                    queued = false;
                }
                e.subRequestKeys[i].clear();
                // Removed before it was sent: the workstation knows nothing of it and it never
                // counted as pending.
                if (queued) continue;
                if (state_ == ConnConnected) {
                    codec_.writeStringField(CANCEL_HISTORICAL_DATA);
                    codec_.writeStringField(1);
                    // The same sum as in planHistoricalSubRequest, so the workstation can match
                    // the sub-request.
                    codec_.writeStringField(HistoricalIdBase + handle + 256 * static_cast<int32_t>(i));
                    codec_.sendMessage();
                }
                e.cancelled = true;
                pendingHistorical_ = std::max(0, pendingHistorical_ - 1);
                sendNextQueuedHistoricalRequest();
            }
            auto& again = historical_[static_cast<size_t>(handle)];
            if (again.cancelled) {
                // The release clears the cancelled mark, so mark and waiting time are set after
                // it. Dates count in days: 60 / 86400 is one minute, during which
                // RequestHistoricalData passes over the entry. Without a cancel message the entry
                // is free at once.
                releaseHistoricalRequest(handle);
                again.cancelled = true;
                again.reuseAfter = velmora::getTimestamp() + 60.0 / 86400.0;
            } else {
                releaseHistoricalRequest(handle);
            }
        },
        fatalAt("CancelHistoricalData"));
}

// Ends a collecting request the workstation refused. Bars from earlier sub-requests are handed
// over as a complete result without the message; only a request with no bars reports the error.
// Ids that match no collecting request go to ownerGone.
void TWSAPI::historicalError(int32_t id, const std::string& errorMsg) {
    const int32_t s = id >= HistoricalIdBase && id < OrderIdBase ? (id - HistoricalIdBase) % 256 : -1;
    // Only a request still collecting can be ended by the workstation.
    if (s < 0 || static_cast<size_t>(s) >= historical_.size() || !historical_[static_cast<size_t>(s)].inUse ||
        historical_[static_cast<size_t>(s)].dataComplete || historical_[static_cast<size_t>(s)].cancelled)
        return ownerGone(id, 162, errorMsg);
    auto& e = historical_[static_cast<size_t>(s)];
    pendingHistorical_ = std::max(0, pendingHistorical_ - 1);
    if (e.bars && e.bars->count() != 0) {
        completeHistoricalRequest(s);
    } else {
        // The reader is locked before the release drops the reference, and called after it, so
        // that it can start a new request from inside the call and find the entry free.
        auto reader = e.reader.lock();
        releaseHistoricalRequest(s);
        if (reader) reader->historicalDataError(platform::libraryKey, errorMsg);
    }
    sendNextQueuedHistoricalRequest();
}

// ---- HISTORICAL_DATA ----

bool TWSAPI::getHistoricalData(int32_t) {
    // The state lives in the object because an answer may arrive in pieces. Returning false means
    // more bytes are needed; each field is committed once complete, so the next call resumes at
    // the field that was cut off.
    auto& p = histParse_;
    try {
        // Looked up afresh for each bar, since the entry may be released or the table moved
        // between two pieces. Without an entry the fields are still read, to keep the stream in
        // step, and the bars dropped.
        auto entry = [&]() -> HistoricalRequest* {
            if (p.entry < 0 || static_cast<size_t>(p.entry) >= historical_.size()) return nullptr;
            auto& e = historical_[static_cast<size_t>(p.entry)];
            return e.inUse ? &e : nullptr;
        };
        if (p.state == 0) {
            const int32_t id = codec_.readLong();
            if (codec_.incomplete()) return false;
            p = HistoricalParseState{};
            p.entry = id >= HistoricalIdBase && id < OrderIdBase ? (id - HistoricalIdBase) % 256 : -1;
            p.subRequest = id >= HistoricalIdBase ? (id - HistoricalIdBase) / 256 : 0;
            codec_.commitParsePosition();
            p.state = 100;
        }
        if (p.state == 100) {
            const int32_t count = codec_.readLong();
            if (codec_.incomplete()) return false;
            // A negative count is taken as zero, which skips the loop and finishes the answer as
            // one without bars.
            p.barCount = std::max(0, count);
            codec_.commitParsePosition();
            p.state = 200;
        }
        while (p.barsHandled < p.barCount) {
            HistoricalRequest* e = entry();
            if (p.state == 200) {
                const std::string_view text = codec_.readString();
                if (codec_.incomplete()) return false;
                p.date = twsDateTime(text);
                p.bar = std::make_shared<HistoricBar>();
                p.bar->timestamp = p.date;
                if (e) {
                    // Day bars and longer carry only a date, so the start of the session is added
                    // as a fraction of a day: a session starting at 6:00 adds 0.25.
                    if (e->dailyOrLonger && e->barSpec.contract)
                        p.bar->timestamp = p.date + static_cast<double>(e->barSpec.contract->SessionStartTime());
                    // Moves the end of the next sub-request to one bar before the first bar of
                    // this answer, which relies on the oldest bar coming first. Tick and volume
                    // units step by the 15-second bars actually asked for.
                    if (p.barsHandled == 0 && !e->cancelled) {
                        const bool ticks = e->barSpec.barUnit == velmora::TimePeriodTickMovement ||
                                           e->barSpec.barUnit == velmora::TimePeriodVolume;
                        e->barSpec.toTime =
                            e->session->OffsetBarStartTime(p.date, ticks ? 15 : e->barSpec.barLength,
                                                           ticks ? velmora::TimePeriodSeconds : e->barSpec.barUnit, -1);
                    }
                }
                codec_.commitParsePosition();
                p.state = 210;
            }
            // One pass reads open, high, low, close, volume and WAP. After an interruption the
            // steps before the saved state are skipped, and each finished field moves the state on
            // to the next step.
            for (int32_t st = 210; st <= 260; st += 10) {
                if (p.state != st) continue;
                if (st == 250) {
                    const int32_t volume = codec_.readLong();
                    if (codec_.incomplete()) return false;
                    p.bar->volume = volume;
                    // Summed over all bars of the answer, including those the session test below
                    // leaves out. The total is used for counting volume bars.
                    p.volumeTotal += volume;
                } else {
                    const double value = codec_.readDouble();
                    if (codec_.incomplete()) return false;
                    (st == 210   ? p.bar->openValue
                     : st == 220 ? p.bar->highValue
                     : st == 230 ? p.bar->lowValue
                     : st == 240 ? p.bar->closeValue
                                 : p.bar->WAP) = value;
                }
                codec_.commitParsePosition();
                p.state = st + 10;
            }
            if (p.state == 270) {
                const bool gaps = codec_.readBoolean();
                if (codec_.incomplete()) return false;
                p.bar->hasGaps = gaps;
                if (e && !e->cancelled) {
                    const platform::Date ts = p.bar->timestamp;
                    // The session must be moved to the bar's time before it is asked whether that
                    // time lies inside it.
                    e->sessionBuilder->setSessionCurrentTime(ts);
                    // Bars shorter than a day are kept only inside the session unless the
                    // specifier asks for the others too. The time is the sort key, and the
                    // position of the last insertion serves as the hint for the next bar.
                    if (e->dailyOrLonger || e->barSpec.includeBarsOutsideSession || e->session->isTimeInSession(ts))
                        p.hint = e->bars->add(platform::Variant(p.bar), platform::Variant(ts), p.hint);
                }
                p.bar.reset();
                ++p.barsHandled;
                codec_.commitParsePosition();
                p.state = 200;
            }
        }
        // The state is copied and reset before the closing steps, because they can throw or call
        // the reader. The next message must start at state 0 in either case.
        const HistoricalParseState done = p;
        p = HistoricalParseState{};
        HistoricalRequest* e = nullptr;
        if (done.entry >= 0 && static_cast<size_t>(done.entry) < historical_.size() &&
            historical_[static_cast<size_t>(done.entry)].inUse)
            e = &historical_[static_cast<size_t>(done.entry)];
        if (!e || e->cancelled || e->dataComplete) return true;
        // Marks the sub-request as answered, so that a later cancellation does not try to withdraw
        // it.
        if (static_cast<size_t>(done.subRequest) < e->subRequestKeys.size())
            e->subRequestKeys[static_cast<size_t>(done.subRequest)].clear();
        pendingHistorical_ = std::max(0, pendingHistorical_ - 1);
        sendNextQueuedHistoricalRequest();
        e = &historical_[static_cast<size_t>(done.entry)];
        if (e->barSpec.barUnit == velmora::TimePeriodVolume) {
            // Volume bars are counted by traded volume: a total of 12600 at 1000 to the bar is
            // 12.6 and counts as 13. The lower bound of 1 avoids a division by zero.
            const double arrived = static_cast<double>(done.volumeTotal) / std::max(1, e->barSpec.barLength);
            e->barSpec.maxNumberOfBars -= static_cast<int32_t>(std::nearbyint(arrived));
        } else {
            // Counts the bars received, whether or not the session test stored them.
            e->barSpec.maxNumberOfBars -= done.barCount;
        }
        // An answer without bars moves nothing back: asking again would ask for the same period for ever.
        if (e->barSpec.maxNumberOfBars > 0 && done.barCount > 0) {
            try {
                planHistoricalSubRequest(done.entry);
                return true;
            } catch (const platform::Error& err) {
                // The next step would lie before the available year. The request then completes
                // with fewer bars than wanted instead of failing.
                if (err.number() != NoMoreHistory) throw;
                historical_[static_cast<size_t>(done.entry)].barSpec.maxNumberOfBars = 0;
            }
        }
        completeHistoricalRequest(done.entry);
        return true;
    } catch (const platform::Error& e) {
        // Keeps number and description and adds this method to the chain of sources, so the caller
        // can see where decoding failed.
        throw platform::Error(e.number(), platform::chainSource(source("getHistoricalData.0"), e.source()),
                              e.description());
    }
}

} // namespace brokerlink
