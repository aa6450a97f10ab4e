// Market depth: which feed the ticker asks for, the requests and cancels of its clients, the ladders it
// keeps from the provider's updates, and the depth events.
#include "api/common/TradingEnums.h"
#include "api/marketdata/TickfileWriter.h"
#include "api/ticker/Ticker.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "runtime/TimerList.h"
#include "spinterfaces/IRealtimeDataReader.h"

#include <string>

namespace korvane {

namespace {
constexpr const char* requestSource = "Korvane25.Ticker::requestMarketDepth";
}

// Matches the events wanted to a feed the reader offers: Supports(2) allows mode 1 and Supports(1)
// allows mode 2. Raw events prefer mode 1, the other kinds prefer mode 2, and each falls back to
// the one on offer. With only Supports(2) true, DOMBothEvents gives 1. A result of 0 means there
// is nothing to start.
int32_t Ticker::depthMode() {
    const bool byPosition = reader_->Supports(2);
    const bool otherForm = reader_->Supports(1);
    if (!byPosition && !otherForm) {
        depthUnavailable("Market depth not supported by service provider");
        return 0;
    }
    switch (domEventsRequired_) {
    case DOMRawEvents:
        return byPosition ? 1 : 2;
    case DOMProcessedEvents:
    case DOMBothEvents:
        return otherForm ? 2 : 1;
    default:
        return 0;
    }
}

// A request on a closing ticker is dropped silently, while one on a stopped ticker raises
// InvalidState. The argument checks come before any field changes, so a refused request leaves a
// running depth feed and its recording as they were.
void Ticker::RequestMarketDepth(DOMEvents DOMEventsRequired, bool writeToTickFile) {
    if (state_ == TickerStateClosing) return;
    if (state_ == TickerStateStopped)
        throw platform::Error(platform::errors::InvalidState, requestSource,
                              "Can't call requestMarketDepth on a dead ticker object");
    if (DOMEventsRequired == DOMNoEvents && !writeToTickFile)
        throw platform::Error(platform::errors::InvalidArgument, requestSource,
                              "writeToTickFile must be true if DOMEventsRequired=DOMNoevents");
    if (writeToTickFile && !writer_)
        throw platform::Error(platform::errors::InvalidArgument, requestSource,
                              "Can't write market depth to tickfile: no output tickfile for this ticker");
    auto self = shared_from_this();
    // During a replay the refusal is reported from a 1 ms timer, so the caller gets it after this
    // call has returned. A second request stops the pending timer and sets a new one, which leaves
    // one report instead of two.
    if (replaying_) {
        if (noDepthNotifyTimer_) noDepthNotifyTimer_->StopTimer();
        noDepthNotifyTimer_ =
            chronel::createIntervalTimer(platform::Variant(1), chronel::ExpiryTimeUnitMilliseconds, 0, false);
        noDepthNotifyConnection_ = noDepthNotifyTimer_->TimerExpired.connect([this] {
            // The local references keep the ticker and the timer alive until the handler ends.
            // Moving the timer out of its field also lets a client that asks for depth again from
            // inside the notification set a new one.
            auto keep = shared_from_this();
            ProviderCall call(*this);
            auto timer = std::move(noDepthNotifyTimer_);
            noDepthNotifyConnection_.disconnect();
            depthUnavailable("Can't start market depth replay during tickfile replay");
        });
        noDepthNotifyTimer_->StartTimer();
        return;
    }
    // Taken from every request that gets this far, even when depth is already active, so a later
    // request with writeToTickFile false ends the recording of depth updates.
    includeMarketDepthInTickfile_ = writeToTickFile;
    if (!depthActive_) {
        domEventsRequired_ = DOMEventsRequired;
        if (reader_) {
            // depthMode reads domEventsRequired_, which must therefore be set first.
            const int32_t mode = depthMode();
            if (mode == 0) return;
            reader_->StartMarketDepth(mode);
        }
        // Set only once StartMarketDepth has returned: if that throws, the next request tries to
        // start the feed again instead of taking it as running.
        depthActive_ = true;
        startLadders();
        return;
    }
    // The feed can be active with events off, for instance after a cancel that left it running for
    // the recording. The ladders were kept up meanwhile, so the client is brought up to date from
    // them, bid side first. If events are already on, their kind stays as first requested.
    if (DOMEventsRequired != DOMNoEvents && domEventsRequired_ == DOMNoEvents) {
        domEventsRequired_ = DOMEventsRequired;
        replayLadder(bidLadder_, DOMBid);
        replayLadder(askLadder_, DOMAsk);
    }
}

// Events go off at once, but the feed itself stops only if nothing still holds it. Unless forced,
// a recording that includes depth keeps it running, and remaining depth listeners postpone the
// stop until removeMarketDepthListener takes away the last one.
void Ticker::CancelMarketDepth(bool forceCancel) {
    if (state_ == TickerStateStopped || state_ == TickerStateClosing || !depthActive_) return;
    domEventsRequired_ = DOMNoEvents;
    if (replayController_) return;
    if (writeToTickFile_ && includeMarketDepthInTickfile_ && !forceCancel) return;
    if (!reader_) return;
    if (!depthListeners_.empty() && !forceCancel) {
        cancelPending_ = true;
        return;
    }
    reader_->StopMarketDepth();
    depthActive_ = false;
}

void Ticker::removeMarketDepthListener(const MarketDepthListener* value) {
    depthListeners_.remove(value);
    if (depthListeners_.empty() && cancelPending_) {
        cancelPending_ = false;
        if (reader_) {
            reader_->StopMarketDepth();
            depthActive_ = false;
        }
    }
}

// Runs each time depth becomes active, so also on a request that follows a completed cancel.
void Ticker::startLadders() {
    askLadder_.start();
    bidLadder_.start();
}

// The wanted kind is checked here, so applyLadder and replayLadder can call it for any cell.
void Ticker::notifyCell(DOMSides side, double price, int32_t size) {
    if (!processedWanted()) return;
    const MarketDepthEvent ev{shared_from_this(), side, price, size};
    depthListeners_.notify([&](MarketDepthListener& l) {
        deliver("MarketDepthListener.setMarketDepthCell", [&] { l.setMarketDepthCell(ev); });
    });
    deliver("Ticker.DOMSetCell", [&] { DOMSetCell(ev); });
}

void Ticker::depthUnavailable(const std::string& message) {
    notify(ApiNotifyMarketDepthNotAvailable, message);
}

void Ticker::rawMarketDepthUpdate(platform::LibraryKey, platform::Date timestamp, int32_t position,
                                  DOMOperations operation, DOMSides side, double price, int32_t size) {
    rawMarketDepthUpdateL2(platform::libraryKey, timestamp, position, {}, operation, side, price, size);
}

void Ticker::rawMarketDepthUpdateL2(platform::LibraryKey, platform::Date timestamp, int32_t position,
                                    const std::string& marketMaker, DOMOperations operation, DOMSides side,
                                    double price, int32_t size) {
    // In a replay the timer list follows the time of the ticks. Both it and the clock are set
    // before the handlers run, so a handler that reads timestamp() sees the time of this update.
    if (replaying_ && timerList_) timerList_->SetTime(timestamp);
    clock_.setTime(platform::libraryKey, timestamp);
    const RawMarketDepthEvent ev{shared_from_this(), position, marketMaker, operation, side, price, size};
    rawDepthListeners_.notify([&](RawMarketDepthListener& l) {
        deliver("RawMarketDepthListener.updateMarketDepth", [&] { l.updateMarketDepth(ev); });
    });
    deliver("Ticker.RawMarketDepthUpdate", [&] { RawMarketDepthUpdate(ev); });
}

// The ladder works out which cells an update changes and calls back for each, which becomes a cell
// event. It is also given the side's last price, prevAskPrice_ or prevBidPrice_. An update that is
// not applied is logged only when its position is negative.
void Ticker::applyLadder(DOMSides side, int32_t position, DOMOperations operation, double price, int32_t size) {
    DepthLadder& ladder = side == DOMAsk ? askLadder_ : bidLadder_;
    const double best = side == DOMAsk ? prevAskPrice_ : prevBidPrice_;
    const bool applied = ladder.apply(position, operation, price, size, best, [&](double cellPrice, int32_t cellSize) {
        notifyCell(side, cellPrice, cellSize);
    });
    if (!applied && position < 0)
        platform::log(platform::LogLevel::Warning, "Korvane25.Ticker::UpdateMktDepth",
                      "Depth update with negative position " + std::to_string(position) + " ignored");
}

// Presents the kept cells as if they had just arrived, each as a DOMInsert at its ladder index,
// skipping those of size 0. The ticker's own current time is used, so the clock does not move.
void Ticker::replayLadder(const DepthLadder& ladder, DOMSides side) {
    if (!ladder.started()) return;
    const platform::Date now = timestamp();
    for (int32_t i = 0; i <= ladder.highestIndex(); ++i) {
        const DepthCell& c = ladder.cell(i);
        if (c.size == 0) continue;
        // Copied because c refers into the ladder, and a handler of the raw event may change the
        // cell before notifyCell uses the values.
        const double price = c.price;
        const int32_t size = c.size;
        if (!c.marketMaker.empty())
            rawMarketDepthUpdateL2(platform::libraryKey, now, i, c.marketMaker, DOMInsert, side, price, size);
        else
            rawMarketDepthUpdate(platform::libraryKey, now, i, DOMInsert, side, price, size);
        notifyCell(side, price, size);
    }
}

void Ticker::ResetMarketDepth(platform::Date timestamp, bool marketDepthReRequested) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        if (!enter(timestamp)) return;
        tickConsumers_.notify(
            [&](korvanesp::IStreamingDataConsumer& c) { c.ResetMarketDepth(timestamp, marketDepthReRequested); });
        if (domEventsRequired_ != DOMNoEvents) {
            // One event is sent per reset, not one per side; its side, price and size are fixed
            // values that say nothing about the book.
            const MarketDepthEvent ev{self, DOMAsk, 0, 0};
            depthListeners_.notify([&](MarketDepthListener& l) { l.resetMarketDepth(ev); });
            DOMReset(ev);
            RawMarketDepthEvent raw;
            raw.source = self;
            rawDepthListeners_.notify([&](RawMarketDepthListener& l) { l.resetMarketDepth(raw); });
        }
        if (writeToTickFile_ && writer_) writer_->writeMarketDepthReset(timestamp);
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:ResetMarketDepth");
    }
}

void Ticker::UpdateMktDepth(platform::Date timestamp, int32_t position, int32_t operation, int32_t side, double price,
                            int32_t size) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        if (!enter(timestamp)) return;
        tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
            c.UpdateMktDepth(timestamp, position, operation, side, price, size);
        });
        if (rawWanted())
            rawMarketDepthUpdate(platform::libraryKey, timestamp, position, static_cast<DOMOperations>(operation),
                                 static_cast<DOMSides>(side), price, size);
        // The ladder is updated even when no events are wanted, so that a later request can replay
        // it. Any side other than DOMAsk goes to the bid ladder.
        applyLadder(side == DOMAsk ? DOMAsk : DOMBid, position, static_cast<DOMOperations>(operation), price, size);
        if (includeMarketDepthInTickfile_ && writer_)
            writer_->writeMarketDepthData(timestamp, position, {}, operation, side, price, size);
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:UpdateMktDepth");
    }
}

// Reaches clients as raw events only: the ladders are not touched, so no cell events follow from
// it.
void Ticker::UpdateMktDepthL2(platform::Date timestamp, int32_t position, const std::string& marketMaker,
                              int32_t operation, int32_t side, double price, int32_t size) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        if (!enter(timestamp)) return;
        tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
            c.UpdateMktDepthL2(timestamp, position, marketMaker, operation, side, price, size);
        });
        if (rawWanted())
            rawMarketDepthUpdateL2(platform::libraryKey, timestamp, position, marketMaker,
                                   static_cast<DOMOperations>(operation), static_cast<DOMSides>(side), price, size);
        if (includeMarketDepthInTickfile_ && writer_)
            writer_->writeMarketDepthData(timestamp, position, marketMaker, operation, side, price, size);
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:UodateMktDepthL2");
    }
}

} // namespace korvane
