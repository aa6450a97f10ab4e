// The history side of the connection: OHLC and TICK requests, the queue that keeps at most 20 OHLC
// requests at the program, and the HO, HT and HE records that answer them. Replies carry only a symbol,
// so the per-symbol lock keeps one history request per symbol on the wire.
#include "collections/LinkedList.h"
#include "collections/Queue.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "providers/quotetracker/Globals.h"
#include "providers/quotetracker/QTAPI.h"
#include "sessions/GlobalsClass.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/ProviderRecords.h"
#include "spinterfaces/TickfileRecords.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace tickferry {

namespace {

// Bar and tick requests take the same lock type, so a bar request and a tick request for one
// symbol exclude each other as well. handleHistoryEnd relies on this when it looks among the ticks
// first.
constexpr const char* lockType = "GHD";
constexpr double oneMinute = 1.0 / 1440;

// Folds the letters a to z and leaves other bytes as they are, whatever the locale. The entries
// hold symbols in this form, and matches folds the record's side in the same way.
std::string upperText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The entry's symbol must already be in upper case, since only the record's characters are folded.
// An empty entry symbol matches nothing. Comparing in place spares a string for each record that
// arrives.
bool matches(std::string_view entry, std::string_view record) {
    if (entry.empty() || entry.size() != record.size()) return false;
    for (size_t i = 0; i < entry.size(); ++i) {
        char c = record[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (entry[i] != c) return false;
    }
    return true;
}

// Times on the wire are whole seconds; sums of a time and an offset are put back on the second, so that a
// record at the end of a span compares equal to it.
platform::Date wholeSecond(double days) {
    // Dates count in days, so a day has 86400 steps. For example 0.5000001 is 43200.00864 seconds,
    // which rounds to 43200 and comes back as exactly 0.5. Offsets go through here too, so that
    // two of them can be compared with ==.
    return platform::Date(std::round(days * 86400.0) / 86400.0);
}

// Gives text such as 2024/03/05 14:30:00. In the pattern mm is the month and nn the minutes.
std::string requestTime(platform::Date value) {
    return platform::FormatDate(value, "yyyy\\/mm\\/dd hh\\:nn\\:ss");
}

// The bar length enters the text for days alone: 3 days give "3D". A unit that is not listed gives
// an empty text.
std::string frequency(int32_t barLength, velmora::TimePeriodUnits units) {
    switch (units) {
    case velmora::TimePeriodSeconds:
    case velmora::TimePeriodMinutes:
        return "1";
    case velmora::TimePeriodHours:
        return "60";
    case velmora::TimePeriodDays:
        return std::to_string(barLength) + "D";
    case velmora::TimePeriodWeeks:
        return "1W";
    case velmora::TimePeriodMonths:
        return "1M";
    case velmora::TimePeriodYears:
        return "1Y";
    default:
        return "";
    }
}

// Ends the handling of a record whose symbol belongs to no request at the program; the error
// leaves the handler and the record changes nothing.
[[noreturn]] void noEntry(std::string_view symbol) {
    throw platform::Error(platform::errors::InvalidArgument, "",
                          "No entry for symbol " + upperText(symbol) + " exists");
}

// The view may point into scratch, so it has to be used or copied before the same scratch takes
// another symbol.
std::string_view symbolOf(const FieldValue& value, std::string& scratch) {
    return toText(value, scratch);
}

// The local text has to live until the parse is done, because the view of a value that was not
// sent as text points into it.
platform::Date quoteTime(const FieldValue& value) {
    std::string text;
    return parseQuoteTime(value.kind == ValueKind::Text ? value.text : toText(value, text));
}

} // namespace

// The queue is made with the first bar request, so no queue counts as none waiting.
int32_t QTAPI::queuedRequests() const {
    return queue_ ? queue_->count() : 0;
}

// A cancelled entry is still found here, because it stays in use until its HE. Its late records
// then reach their own entry instead of failing as unknown.
int32_t QTAPI::barEntryOf(std::string_view symbol) const {
    for (size_t i = 0; i < bars_.size(); ++i)
        if (bars_[i].inUse && matches(bars_[i].symbol, symbol)) return static_cast<int32_t>(i);
    return -1;
}

int32_t QTAPI::tickEntryOf(std::string_view symbol) const {
    // A suspended request is no longer at the program: nothing that arrives can be its reply.
    for (size_t i = 0; i < ticks_.size(); ++i)
        if (ticks_[i].inUse && !ticks_[i].suspended && matches(ticks_[i].symbol, symbol))
            return static_cast<int32_t>(i);
    return -1;
}

// ---- bars ----

int32_t QTAPI::requestHistoricalBarData(const korvanesp::BarDataSpecifier& barSpecifier,
                                        const std::shared_ptr<HistoricalBarReceiver>& reader, int32_t& lockId) {
    // Holds the connection for the length of the call: a listener called from here might drop the
    // last other reference.
    auto self = shared_from_this();
    size_t index = bars_.size();
    bool filled = false;
    try {
        if (state_ != ConnConnected) throw platform::Error(platform::errors::InvalidState, "", "Not connected");
        if (!barSpecifier.contract)
            throw platform::Error(platform::errors::InvalidArgument, "", "No contract supplied");
        // The upper-cased symbol is both the name of the lock and the key by which replies find
        // the entry, so the two cannot differ. It is checked before the lock is taken, so a symbol
        // that cannot be sent leaves no lock behind.
        const std::string symbol = upperText(barSpecifier.contract->ProviderID(providerKey_));
        (void)requestText(symbol, "symbol");
        // The reader does not have the lock yet. Nothing has been entered in the table, and the
        // request has to be made again once the lock is granted.
        if (!locks_.acquireOrVerifyLock(lockId, symbol, lockType, reader)) return -1;
        for (size_t i = 0; i < bars_.size(); ++i) {
            if (!bars_[i].inUse && !bars_[i].cancelled) {
                index = i;
                break;
            }
        }
        // No free slot was found, so index still equals the old size and becomes the first new
        // slot: a full table of 21 grows to 31 and index 21 is used. Growing may move the entries,
        // so the reference below is taken afterwards.
        if (index == bars_.size()) bars_.resize(bars_.size() + BarGrowth);
        HistoricalBarRequestEntry& e = bars_[index];
        e = HistoricalBarRequestEntry{};
        e.inUse = true;
        e.lockId = lockId;
        // The entry works on its own copy, because handleHistoricBar lowers both the to time and
        // the number of bars while the replies arrive.
        e.barSpecifier = std::make_shared<korvanesp::BarDataSpecifier>(barSpecifier);
        e.symbol = symbol;
        e.cursor = -1;
        e.reader = reader;
        e.bars = collections::createLinkedList();
        const int32_t capacity = barSpecifier.maxNumberOfBars > 0 ? barSpecifier.maxNumberOfBars : 50;
        e.bars->initialCapacity(capacity);
        // Growing one slot at a time would copy the whole list for every bar past the first guess.
        e.bars->capacityIncrement(std::max(capacity, 1000));
        // From here on a failure has an entry to undo. Before this point index may name a slot
        // that this call has not filled, and the handlers below must leave it alone.
        filled = true;
        prepareBarRequest(index);
        return static_cast<int32_t>(index);
    } catch (const platform::Error& e) {
        // The entry and its lock are given up before the failure is reported. The test of inUse
        // covers an entry that was already cleared while the request was being sent.
        if (filled && index < bars_.size() && bars_[index].inUse) releaseBarEntry(index);
        handleFatal(e.number(), "requestHistoricalBarData", e.description());
    } catch (const std::exception& e) {
        if (filled && index < bars_.size() && bars_[index].inUse) releaseBarEntry(index);
        handleFatal(platform::errors::Unexpected, "requestHistoricalBarData", e.what());
    }
    return -1;
}

// Asks for one chunk of the entry's bars. It runs for the first request and again from
// handleHistoryEnd, when the to time and the number of bars have moved on to what is still wanted.
void QTAPI::prepareBarRequest(size_t index) {
    HistoricalBarRequestEntry& e = bars_[index];
    const korvanesp::BarDataSpecifier& spec = *e.barSpecifier;
    platform::Date start = spec.fromTime;
    // Without a number of bars the whole span from the from time to the to time is asked for in
    // one request.
    if (spec.maxNumberOfBars != 0) {
        // Counted back from the to time as it goes on the wire, on the whole second. The end of a bar in
        // progress lies a microsecond short of the next bar's start, so close that the rounding of the
        // day's fraction puts it in one bar in some minutes and in the next in others: the window would
        // hold one bar more than asked for in those minutes.
        start = periodix::OffsetBarStartTime(wholeSecond(spec.toTime), spec.barLength, spec.barUnit,
                                             -spec.maxNumberOfBars, 0, 0);
        // The from time is the lower limit: if the count reaches back to 09:30 and the from time
        // is 10:00, the chunk starts at 10:00.
        if (start < spec.fromTime) start = spec.fromTime;
    }
    const platform::Date easternStart = gLocalToEastern(start);
    const platform::Date easternEnd = gLocalToEastern(spec.toTime);
    // The offset is local minus Eastern: 15:00 local for 09:00 Eastern gives 0.25 days. If the
    // other end of the span gives 5 hours, about 0.2083, the two differ and handleHistoricBar
    // converts each time on its own.
    const double offsetStart = wholeSecond(start - easternStart);
    const double offsetEnd = wholeSecond(spec.toTime - easternEnd);
    // Decided afresh for every chunk: a later chunk may cross a change of daylight time that an earlier
    // one did not.
    e.fixedOffset = offsetStart == offsetEnd;
    e.offset = e.fixedOffset ? offsetStart : 0;
    auto record = std::make_shared<QTHistoricalDataRequestQueueEntry>();
    record->symbol = e.symbol;
    record->startDateTime = easternStart;
    record->endDateTime = easternEnd;
    record->barLength = spec.barLength;
    record->barUnits = spec.barUnit;
    // Counts the bars of this chunk alone, so that handleHistoryEnd can tell a chunk that brought
    // nothing.
    e.barsInChunk = 0;
    if (!queue_) {
        queue_ = collections::createQueue();
        queue_->initialCapacity(MaxOutstanding);
    }
    // A key that is not empty marks the request as unfinished, whether it is still queued or
    // already at the program. Reading, cancelling and the clean-up after a loss go by it, and
    // handleHistoryEnd clears it.
    e.queueKey = queue_->addToEnd(platform::Variant(record));
    // The front of the queue is sent, which need not be the record just added, so requests leave
    // in the order they came. With 20 at the program nothing goes out here, and the record waits
    // for an HE to make room.
    if (outstanding_ < MaxOutstanding)
        sendQueued(
            std::dynamic_pointer_cast<QTHistoricalDataRequestQueueEntry>(queue_->removeFromFront().objectValue()));
}

// Raises its failures instead of reporting them, so that the caller can first undo what it has set
// up. The times in the record are already Eastern.
void QTAPI::sendQueued(const std::shared_ptr<QTHistoricalDataRequestQueueEntry>& record) {
    if (state_ != ConnConnected || !connection_.hasSocket())
        throw platform::Error(platform::errors::InvalidState, "", "Not connected");
    std::string request = "<GetHistory><ReqType>OHLC</ReqType><Symbol>" + requestText(record->symbol, "symbol") +
                          "</Symbol><FREQ>" + frequency(record->barLength, record->barUnits) + "</FREQ><FROM>" +
                          requestTime(record->startDateTime) + "</FROM><TO>" + requestTime(record->endDateTime) +
                          "</TO><RTH>" + (record->rth ? "YES" : "NO") + "</RTH></GetHistory>";
    request += static_cast<char>(0xFF);
    send(request);
    // Counted after the send, so a request that fails on the way out takes no place among the 20.
    ++outstanding_;
}

// Reads one bar record into a local bar and files it under the entry its symbol names. The fields
// may come in any order, except that the symbol has to stand before the time.
void QTAPI::handleHistoricBar(std::string_view body) {
    RecordReader reader(body, descriptors_);
    int32_t index = -1;
    bool haveTime = false;
    HistoricBar bar;
    int16_t id = 0;
    FieldValue value;
    while (reader.next(id, value)) {
        switch (id) {
        case 1: {
            const std::string_view symbol = symbolOf(value, symbolScratch_);
            index = barEntryOf(symbol);
            if (index < 0) noEntry(symbol);
            break;
        }
        case 7:
            bar.openValue = toDouble(value);
            break;
        case 12:
            bar.highValue = toDouble(value);
            break;
        case 13:
            bar.lowValue = toDouble(value);
            break;
        case 31:
            bar.closeValue = toDouble(value);
            break;
        case 6:
            bar.volume = toInt32(value);
            break;
        case 15: {
            // The conversion to local time needs the offset of the entry, which is not known until
            // the symbol has been read.
            if (index < 0)
                throw platform::Error(qterr::ReplyFailed, "", "A bar record gives its time before its symbol");
            const platform::Date eastern = quoteTime(value);
            const HistoricalBarRequestEntry& e = bars_[static_cast<size_t>(index)];
            // With a fixed offset of 0.25 days, 09:30 Eastern becomes 15:30 local by a plain
            // addition. Otherwise the offset is looked up for this very time.
            bar.timestamp = e.fixedOffset ? wholeSecond(eastern + e.offset) : gEasternToLocal(eastern);
            haveTime = true;
            break;
        }
        default:
            break;
        }
    }
    // Reached by a record that has neither a symbol nor a time; one with a time but no symbol has
    // already failed above.
    if (index < 0) throw platform::Error(qterr::ReplyFailed, "", "A bar record does not carry its symbol");
    // Filed only once the whole record has been read: a record that fails leaves the entry as it was.
    HistoricalBarRequestEntry& e = bars_[static_cast<size_t>(index)];
    // The to time moves back to the earliest bar seen, which is where the next chunk will end.
    // With a to time of 16:00 and bars at 15:58 and 15:59 it becomes 15:58. A record without a
    // time is left out, as its zero date would pull the to time back to the beginning.
    if (haveTime && bar.timestamp < e.barSpecifier->toTime) e.barSpecifier->toTime = bar.timestamp;
    if (e.cancelled) return;
    auto item = std::make_shared<HistoricBar>(bar);
    // The position the list answers is kept as the hint for the next bar of this entry.
    e.insertionHint = e.bars->add(platform::Variant(item), platform::Variant(bar.timestamp), e.insertionHint);
    // Counts down the bars still wanted: after 60 of 100 have arrived, 40 remain for the next
    // chunk. A request without a number starts at 0 and goes below it, so handleHistoryEnd asks
    // for no further chunk.
    --e.barSpecifier->maxNumberOfBars;
    ++e.barsInChunk;
}

// Hands out one bar for each call, from the position that handleHistoryEnd set before barsReady.
// The call after the last bar answers False and frees the entry and its lock, so the handle must
// not be used again after that.
bool QTAPI::readHistoricalBar(int32_t handle, platform::Date& timestamp, int32_t& barLength,
                              velmora::TimePeriodUnits& barUnits, double& openPrice, double& highPrice,
                              double& lowPrice, double& closePrice, int32_t& volume, int32_t& tickVolume,
                              int32_t& openInterest) {
    auto self = shared_from_this();
    try {
        if (handle < 0 || static_cast<size_t>(handle) >= bars_.size() || !bars_[static_cast<size_t>(handle)].inUse)
            throw platform::Error(platform::errors::InvalidArgument, "",
                                  "Invalid bar request handle " + std::to_string(handle));
        HistoricalBarRequestEntry& e = bars_[static_cast<size_t>(handle)];
        // While a key is set more bars may still arrive, and the cursor has not been placed yet.
        if (!e.queueKey.empty())
            throw platform::Error(platform::errors::InvalidState, "", "The bars of this request are not complete");
        // The cursor has run past the last bar. The reader is done, so it needs no separate cancel
        // to give back the lock.
        if (e.cursor == -1) {
            releaseBarEntry(static_cast<size_t>(handle));
            return false;
        }
        const auto bar = std::dynamic_pointer_cast<HistoricBar>(e.bars->itemAt(e.cursor).objectValue());
        timestamp = bar->timestamp;
        openPrice = bar->openValue;
        highPrice = bar->highValue;
        lowPrice = bar->lowValue;
        closePrice = bar->closeValue;
        volume = bar->volume;
        barLength = e.barSpecifier->barLength;
        barUnits = e.barSpecifier->barUnit;
        // The stored bar holds neither of these two, so they are answered as 0.
        tickVolume = 0;
        openInterest = 0;
        e.cursor = e.bars->nextIndex(e.cursor);
        return true;
    } catch (const platform::Error& e) {
        handleFatal(e.number(), "readHistoricalBar", e.description());
    } catch (const std::exception& e) {
        handleFatal(platform::errors::Unexpected, "readHistoricalBar", e.what());
    }
    return false;
}

// The lock id and the reader are copied first, because clearing the entry wipes both. The lock
// goes back last, when the slot is already free and e is no longer used, so whoever gets the lock
// next finds the table in order.
void QTAPI::releaseBarEntry(size_t index) {
    HistoricalBarRequestEntry& e = bars_[index];
    const int32_t lockId = e.lockId;
    const std::shared_ptr<LockConsumer> reader = e.reader.lock();
    e = HistoricalBarRequestEntry{};
    e.cursor = 0;
    giveBackLock(lockId, reader);
}

// There are three cases for a request of this reader: a complete one is freed at once, a queued
// one is taken out of the queue and freed, and one at the program is only marked. Without such a
// request, which includes a handle of -1, just the lock is dealt with.
void QTAPI::cancelHistoricalBarData(int32_t handle, int32_t lockId, const std::shared_ptr<LockConsumer>& reader) {
    auto self = shared_from_this();
    try {
        if (handle >= 0 && static_cast<size_t>(handle) >= bars_.size())
            throw platform::Error(platform::errors::InvalidArgument, "",
                                  "Invalid bar request handle " + std::to_string(handle));
        // The reader is compared because the slot may have been freed and taken by another reader
        // since this handle was given out.
        if (handle >= 0 && bars_[static_cast<size_t>(handle)].inUse &&
            bars_[static_cast<size_t>(handle)].reader.lock() == reader) {
            HistoricalBarRequestEntry& e = bars_[static_cast<size_t>(handle)];
            if (e.queueKey.empty()) {
                releaseBarEntry(static_cast<size_t>(handle));
                return;
            }
            bool waiting = false;
            if (queue_ && queue_->count() > 0) {
                try {
                    // An InvalidArgument error means that the key is no longer in the queue, so
                    // the request has already been sent. Other errors are passed on.
                    queue_->remove(platform::Variant(e.queueKey));
                    waiting = true;
                } catch (const platform::Error& error) {
                    if (error.number() != platform::errors::InvalidArgument) throw;
                }
            }
            if (waiting)
                releaseBarEntry(static_cast<size_t>(handle));
            else
                e.cancelled = true; // at the program: its HE frees it
            // The entry keeps the symbol's lock until then. If it were freed now, a new request
            // for the same symbol would collect the bars still on their way for this one.
            return;
        }
        withdrawLock(lockId, reader);
    } catch (const platform::Error& e) {
        handleFatal(e.number(), "cancelHistoricalBarData", e.description());
    } catch (const std::exception& e) {
        handleFatal(platform::errors::Unexpected, "cancelHistoricalBarData", e.what());
    }
}

// A reader with no request in the tables either holds its lock (its request ended, or was lost with the
// connection) or still waits for it. Only its own lock is given back, and a waiting reader is taken out of
// the queue, so a stale id never takes the lock from its holder.
void QTAPI::withdrawLock(int32_t lockId, const std::shared_ptr<LockConsumer>& reader) {
    if (lockId == 0 || !reader) return;
    if (locks_.holdsLock(lockId, reader)) {
        locks_.releaseLock(lockId, reader);
        return;
    }
    // The lower bound is tested first, so the subtraction cannot go below zero. An id outside the
    // table names no lock, and there is nothing to withdraw.
    if (lockId < LockManager::FirstLockId || lockId - LockManager::FirstLockId >= locks_.tableSize()) return;
    const LockTableEntry& entry = locks_.entry(lockId);
    if (!entry.inUse || !entry.waiters) return;
    try {
        locks_.cancelAcquireLock(entry.resourceName, entry.lockType, reader);
    } catch (const platform::Error&) {
        // not among the waiters: nothing of its own to withdraw
    }
}

// The lock of an entry whose reader is gone is handed on all the same: no one else could give it back.
void QTAPI::giveBackLock(int32_t lockId, const std::shared_ptr<LockConsumer>& reader) {
    // An id of 0 means that no lock was ever assigned.
    if (lockId == 0) return;
    if (reader)
        locks_.releaseLock(lockId, reader);
    else
        locks_.releaseAbandonedLock(lockId);
}

// ---- ticks ----

int32_t QTAPI::requestHistoricalTickData(const korvanesp::TickfileSpecifier& specifier,
                                         const std::shared_ptr<HistoricalTickReceiver>& reader, int32_t& lockId,
                                         int32_t currentHandle) {
    auto self = shared_from_this();
    try {
        if (state_ != ConnConnected) throw platform::Error(platform::errors::InvalidState, "", "Not connected");
        if (!specifier.Contract) throw platform::Error(platform::errors::InvalidArgument, "", "No contract supplied");
        const std::string symbol = upperText(specifier.Contract->ProviderID(providerKey_));
        (void)requestText(symbol, "symbol");
        if (!locks_.acquireOrVerifyLock(lockId, symbol, lockType, reader)) return -1;
        // A replay lost with its connection picks up where it stopped.
        if (currentHandle >= 0 && static_cast<size_t>(currentHandle) < ticks_.size()) {
            HistoricalTickRequestEntry& e = ticks_[static_cast<size_t>(currentHandle)];
            // The slot has to hold a suspended request of the same reader for the same symbol.
            // Otherwise the handle is stale and the request is entered as a new one below.
            if (e.inUse && e.suspended && e.reader.lock() == reader && e.symbol == symbol) {
                e.suspended = false;
                e.resumed = true;
                // The program will send the interrupted second again from its first record. With
                // the values from before that record, the comparisons in handleHistoricTick give
                // the same ticks in the same order, which lets the ones already passed be counted
                // off. Without a resume point no second inside the span had begun, so the replay
                // starts afresh.
                if (e.resume.valid) {
                    e.primed = e.resume.primed;
                    e.lastBid = e.resume.lastBid;
                    e.lastAsk = e.resume.lastAsk;
                    e.lastVolume = e.resume.lastVolume;
                } else {
                    e.primed = false;
                    e.lastBid = 0;
                    e.lastAsk = 0;
                    e.lastVolume = 0;
                }
                sendTickRequest(static_cast<size_t>(currentHandle));
                return currentHandle;
            }
        }
        size_t index = ticks_.size();
        for (size_t i = 0; i < ticks_.size(); ++i) {
            // Testing inUse is enough here, since a cancelled tick entry stays in use until it is
            // released.
            if (!ticks_[i].inUse) {
                index = i;
                break;
            }
        }
        if (index == ticks_.size()) ticks_.resize(ticks_.size() + TickGrowth);
        HistoricalTickRequestEntry& e = ticks_[index];
        e = HistoricalTickRequestEntry{};
        e.inUse = true;
        e.lockId = lockId;
        e.reader = reader;
        e.symbol = symbol;
        // For an entire session the from time merely picks the session, whose start and end then
        // bound the span; the to time is not used.
        if (specifier.EntireSession) {
            auto builder = periodix::createSessionBuilder();
            builder->sessionStartTime(specifier.Contract->SessionStartTime());
            builder->sessionEndTime(specifier.Contract->SessionEndTime());
            platform::Date start{0}, end{0};
            builder->Session()->SessionTimes(specifier.From, start, end);
            e.startTime = start;
            e.endTime = end;
        } else {
            e.startTime = specifier.From;
            e.endTime = specifier.To;
        }
        // As for bars: one offset when the span has the same at both ends, else each tick's time on its own.
        e.offset = wholeSecond(e.startTime - gLocalToEastern(e.startTime));
        e.fixedOffset = e.offset == wholeSecond(e.endTime - gLocalToEastern(e.endTime));
        try {
            sendTickRequest(index);
        } catch (...) {
            // Frees the entry and its lock before the error goes on to the handlers below, which
            // report it.
            releaseTickEntry(index);
            throw;
        }
        return static_cast<int32_t>(index);
    } catch (const platform::Error& e) {
        handleFatal(e.number(), "requestHistoricalTickData", e.description());
    } catch (const std::exception& e) {
        handleFatal(platform::errors::Unexpected, "requestHistoricalTickData", e.what());
    }
    return -1;
}

// Tick requests go out at once: they do not pass through the queue and are not counted among the
// 20 outstanding ones.
void QTAPI::sendTickRequest(size_t index) {
    const HistoricalTickRequestEntry& e = ticks_[index];
    if (!connection_.hasSocket()) throw platform::Error(platform::errors::InvalidState, "", "Not connected");
    // A fresh request starts a minute early, so that the stored values are primed before the span; a
    // resumed one starts at the second it stopped in, with the values it had then.
    const platform::Date from =
        e.resume.valid ? e.resume.eastern : platform::Date(gLocalToEastern(e.startTime) - oneMinute);
    // A fresh request for a span that starts at 09:30:00 Eastern asks from 09:29:00. A resumed one
    // uses the time just as the program gave it, without converting it back from local.
    std::string request = "<GetHistory><ReqType>TICK</ReqType><Symbol>" + requestText(e.symbol, "symbol") +
                          "</Symbol><FROM>" + requestTime(from) + "</FROM><TO>" +
                          requestTime(gLocalToEastern(e.endTime)) + "</TO></GetHistory>";
    request += static_cast<char>(0xFF);
    send(request);
}

// Turns one record into at most four ticks, in the order bid, ask, trade, volume, by comparing it
// with the values stored from earlier records. Later records depend on those values, so the steps
// have to keep their order.
void QTAPI::handleHistoricTick(std::string_view body) {
    RecordReader reader(body, descriptors_);
    int32_t index = -1;
    double bidPrice = 0, askPrice = 0, lastPrice = 0;
    int32_t vol = 0;
    platform::Date eastern{0};
    int16_t id = 0;
    FieldValue value;
    while (reader.next(id, value)) {
        switch (id) {
        case 1: {
            const std::string_view symbol = symbolOf(value, symbolScratch_);
            index = tickEntryOf(symbol);
            if (index < 0) noEntry(symbol);
            break;
        }
        case 2:
            bidPrice = toDouble(value);
            break;
        case 3:
            askPrice = toDouble(value);
            break;
        case 4:
            lastPrice = toDouble(value);
            break;
        case 6:
            vol = toInt32(value);
            break;
        case 15:
            eastern = quoteTime(value);
            break;
        default:
            break;
        }
    }
    if (index < 0) throw platform::Error(qterr::ReplyFailed, "", "A tick record does not carry its symbol");
    const size_t i = static_cast<size_t>(index);
    HistoricalTickRequestEntry& e = ticks_[i];
    const platform::Date t = e.fixedOffset ? wholeSecond(eastern + e.offset) : gEasternToLocal(eastern);
    // The start belongs to the span and the end does not, so a record exactly at the end passes no
    // ticks.
    const bool inside = t >= e.startTime && t < e.endTime;
    if (e.resumed && t < e.resume.second) return; // already reflected in the values resumed with
    // The first record of a new second saves the stored values before the comparisons below change
    // them. Taken any later, the resume point would already hold this record's prices, and a
    // repeat of the second would lose their ticks. Nothing of the new second has been passed yet,
    // so skip is cleared too.
    if (inside && !e.cancelled && (!e.resume.valid || t > e.resume.second)) {
        e.resume = TickResumePoint{true, t, eastern, e.primed, e.lastBid, e.lastAsk, e.lastVolume, 0};
        e.skip = 0;
    }

    Tick out[4];
    int n = 0;
    Tick bidTick, askTick, tradeTick, volumeTick;
    bool haveBid = false, haveAsk = false, haveTrade = false, haveVolume = false;
    // A price of 0 counts as absent, and an unchanged price gives no tick. The same holds for the
    // ask.
    if (bidPrice != 0 && bidPrice != e.lastBid) {
        bidTick = Tick{bid, t, bidPrice, 0};
        haveBid = true;
        e.lastBid = bidPrice;
    }
    if (askPrice != 0 && askPrice != e.lastAsk) {
        askTick = Tick{ask, t, askPrice, 0};
        haveAsk = true;
        e.lastAsk = askPrice;
    }
    if (vol != 0 && vol != e.lastVolume) {
        // Volume is a running total. Going from 1000 to 1300 gives a trade of 300 and a volume
        // tick of 1300; a drop to 200 gives the volume tick alone.
        if (vol > e.lastVolume) {
            // With no earlier volume the first one is the day's total so far, not one trade's size.
            tradeTick = Tick{last, t, lastPrice, e.lastVolume == 0 ? 0 : vol - e.lastVolume};
            haveTrade = true;
        }
        volumeTick = Tick{volume, t, 0, vol};
        haveVolume = true;
        e.lastVolume = vol;
    }
    // The return stands after the comparisons on purpose: records of the minute before the span
    // pass nothing, but they fill the stored values.
    if (e.cancelled || !inside) return;
    // The first record inside the span also passes a bid that has not changed since before it.
    // With 10.25 stored from the lead-in minute and 10.25 again in this record, the reader still
    // gets a bid tick of 10.25, stamped with this record's time. The ask is treated alike.
    if (haveBid)
        out[n++] = bidTick;
    else if (!e.primed && e.lastBid != 0)
        out[n++] = Tick{bid, t, e.lastBid, 0};
    if (haveAsk)
        out[n++] = askTick;
    else if (!e.primed && e.lastAsk != 0)
        out[n++] = Tick{ask, t, e.lastAsk, 0};
    if (haveTrade) out[n++] = tradeTick;
    if (haveVolume) out[n++] = volumeTick;
    e.primed = true;

    const auto receiver = e.reader.lock();
    if (!receiver) return;
    // A change of this number means that the socket was closed from inside a handler; the
    // remaining ticks are then dropped.
    const uint64_t generation = generation_;
    for (int k = 0; k < n; ++k) {
        // Looked up again for each tick, because the reader may make or end requests from inside
        // addTick, and a table that grows leaves older references dangling.
        HistoricalTickRequestEntry& cur = ticks_[i];
        if (!cur.inUse || cur.cancelled || cur.reader.lock() != receiver || generation_ != generation) return;
        // Counted before the tick is handed over, so a connection lost from inside addTick already
        // has this tick in the count. If 3 ticks of a second were passed before a loss and its
        // repeat gives 5, the first 3 are skipped and 2 go out.
        ++cur.resume.passed;
        if (cur.resume.passed <= cur.skip) continue; // passed on before the connection was lost
        receiver->addTick(out[k]);
    }
}

void QTAPI::cancelHistoricalTickData(int32_t handle, int32_t lockId, const std::shared_ptr<LockConsumer>& reader) {
    auto self = shared_from_this();
    try {
        if (handle >= 0 && static_cast<size_t>(handle) >= ticks_.size())
            throw platform::Error(platform::errors::InvalidArgument, "",
                                  "Invalid tick request handle " + std::to_string(handle));
        // A request at the program is just marked, and keeps its slot and lock until its HE, so
        // that its remaining records are not taken for those of a later request.
        if (handle >= 0 && ticks_[static_cast<size_t>(handle)].inUse &&
            ticks_[static_cast<size_t>(handle)].reader.lock() == reader) {
            HistoricalTickRequestEntry& e = ticks_[static_cast<size_t>(handle)];
            if (e.suspended)
                releaseTickEntry(static_cast<size_t>(handle)); // not at the program: no HE will come
            else
                e.cancelled = true;
            return;
        }
        withdrawLock(lockId, reader);
    } catch (const platform::Error& e) {
        handleFatal(e.number(), "cancelHistoricalTickData", e.description());
    } catch (const std::exception& e) {
        handleFatal(platform::errors::Unexpected, "cancelHistoricalTickData", e.what());
    }
}

// Keeps the same order as releaseBarEntry: copy, clear, then give back the lock.
void QTAPI::releaseTickEntry(size_t index) {
    HistoricalTickRequestEntry& e = ticks_[index];
    const int32_t lockId = e.lockId;
    const std::shared_ptr<LockConsumer> reader = e.reader.lock();
    e = HistoricalTickRequestEntry{};
    giveBackLock(lockId, reader);
}

// ---- end of a request ----

void QTAPI::handleHistoryEnd(std::string_view body) {
    RecordReader reader(body, descriptors_);
    std::string symbol;
    int16_t id = 0;
    FieldValue value;
    while (reader.next(id, value))
        if (id == 1) symbol = upperText(symbolOf(value, symbolScratch_));

    if (const int32_t t = tickEntryOf(symbol); t >= 0) {
        const size_t i = static_cast<size_t>(t);
        const auto receiver = ticks_[i].reader.lock();
        if (!ticks_[i].cancelled && receiver) receiver->noMoreTicks();
        // The reader may have closed from inside its handler; the entry is freed only if it is still its.
        if (ticks_[i].inUse && ticks_[i].reader.lock() == receiver && !ticks_[i].suspended) releaseTickEntry(i);
        return;
    }
    const int32_t b = barEntryOf(symbol);
    if (b < 0) throw platform::Error(platform::errors::InvalidState, "", "no entry for symbol: " + symbol);
    const size_t i = static_cast<size_t>(b);
    // The ended request no longer takes up a place at the program, so the next one in the queue
    // can go out before this entry is looked at.
    if (outstanding_ > 0) --outstanding_;
    if (queue_ && queue_->count() > 0)
        sendQueued(
            std::dynamic_pointer_cast<QTHistoricalDataRequestQueueEntry>(queue_->removeFromFront().objectValue()));
    HistoricalBarRequestEntry& e = bars_[i];
    // The request now counts as complete; prepareBarRequest sets a new key if another chunk
    // follows.
    e.queueKey.clear();
    // A reader that is gone reads no bars: they are dropped and the lock handed on.
    const auto receiver = e.reader.lock();
    if (e.cancelled || !receiver) {
        releaseBarEntry(i);
        return;
    }
    // Another chunk is asked for while bars are still wanted and the last chunk brought some. If
    // 100 were wanted and 60 came, 40 more are requested, ending at the earliest bar so far. A
    // chunk with no bars ends the request, which would otherwise be repeated without end.
    if (e.barSpecifier->maxNumberOfBars > 0 && e.barsInChunk != 0) {
        // The new chunk joins the end of the queue, behind requests already waiting, so a long
        // history takes turns with the others.
        prepareBarRequest(i);
        return;
    }
    if (e.bars->count() > 0) {
        // The cursor is set before the call because the reader may read its bars from inside
        // barsReady. The entry then stays in the table until it has been read to its end or
        // cancelled.
        e.cursor = e.bars->firstIndex();
        receiver->barsReady();
        return;
    }
    receiver->notifyNoData("No data available");
    // The reader may have closed or asked again from inside its handler. A key that is not empty
    // shows that the slot already holds a new request, which must stay.
    if (bars_[i].inUse && bars_[i].reader.lock() == receiver && bars_[i].queueKey.empty()) releaseBarEntry(i);
}

// ---- a lost connection ----

void QTAPI::endHistoryRequests() {
    // The locks are collected and given back after both tables are settled, since a lock handed on
    // may bring in a reader whose request changes the tables during the loops.
    std::vector<std::pair<int32_t, std::shared_ptr<LockConsumer>>> releases;
    for (auto& e : bars_) {
        if (!e.inUse && !e.cancelled) continue;
        if (e.cancelled) {
            // The HE that would have freed this entry will not come any more, so its lock has to
            // be released here.
            releases.emplace_back(e.lockId, e.reader.lock());
            e = HistoricalBarRequestEntry{};
        } else if (!e.queueKey.empty()) {
            e = HistoricalBarRequestEntry{}; // its reader keeps the lock and asks again on Connected
        }
        // complete: its bars are still read back
    }
    if (queue_) {
        // The records still waiting belong to entries cleared above, so the whole queue is
        // replaced.
        queue_ = collections::createQueue();
        queue_->initialCapacity(MaxOutstanding);
    }
    outstanding_ = 0;
    for (auto& e : ticks_) {
        if (!e.inUse) continue;
        if (e.cancelled) {
            releases.emplace_back(e.lockId, e.reader.lock());
            e = HistoricalTickRequestEntry{};
            continue;
        }
        if (e.suspended) continue;
        e.suspended = true;
        // The larger number counts when a connection is lost again during a repeat. If 3 ticks had
        // been passed and the second loss comes after 1 repeated tick, passed is 1 but 3 must
        // still be skipped next time. Passed then starts again at 0 for the next repeat.
        e.skip = std::max(e.skip, e.resume.passed);
        e.resume.passed = 0;
    }
    for (const auto& [lockId, reader] : releases)
        giveBackLock(lockId, reader);
}

} // namespace tickferry
