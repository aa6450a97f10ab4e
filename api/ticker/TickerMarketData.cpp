// The tick path: every provider call, what it accepts, and the order it passes an accepted tick on in:
// tick consumers, the input study, quote listeners and the event, the depth cells, the tick file.
#include "api/marketdata/TickfileWriter.h"
#include "api/ticker/Ticker.h"
#include "platform/DecimalText.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Log.h"
#include "platform/Variant.h"
#include "runtime/TimerList.h"
#include "studies/framework/StudyManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

// Turns provider ticks into ticker state and passes them on. A call first goes through enter(),
// which counts it and sets the clock, and a call with a price then goes through the price checks;
// only after that are the current values stored and announced. Bid, Ask and Trade leave the prev
// fields alone until the end of the call, because the filter, the directions and the depth cells
// compare against them. Trades also add to accumulatedVolume_, and Volume reconciles the
// provider's own totals with that sum, sometimes by running an implied trade through
// tradeProcessing().
ValueChanges direction(double now, double before) {
    return now > before ? ValueChangeUp : now < before ? ValueChangeDown : ValueChangeNone;
}

// Volumes are summed in 64 bits but handed to consumers, studies and events in 32. A value out of
// range raises Overflow instead of wrapping: 2147483647 passes, one more raises.
int32_t size32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        platform::raiseRuntimeError(platform::vberr::Overflow, "Korvane25.Ticker");
    return static_cast<int32_t>(value);
}

// The quote filter: at least half the last accepted price of the kind, and no negative size.
bool accepted(double price, int32_t size, double previous) {
    // There is a floor but no ceiling: after 100 a price of 50 passes, 49.99 is refused and 500
    // passes. With a previous price of 0 the floor is 0, so only negative prices are refused.
    return 0.5 * previous <= price && size >= 0;
}

// A price that is no number (NaN, infinite) is a fault of the feed, not a price of the market. Taken, it
// would stand as the ticker's price, reach the studies, the orders and the tick file, and an infinite
// quote would make the filter refuse every quote of its kind after it. It is dropped, and said so. So is
// a price beyond the largest that a tick file keeps: its text has 15 significant digits, and those of the
// last doubles below the largest round above it. The largest double taken would also shut out every
// later quote of its kind.
constexpr double largestKeptPrice = 1.797693134862315e308;
// Kept out of line so that the message building stays off the tick path. The constant false lets
// isPrice() return the result directly.
[[gnu::cold, gnu::noinline]] bool notAPrice(double price, const std::string& key, const char* member) {
    platform::log(platform::LogLevel::Warning, std::string("Korvane25.TickerIStreamingDataConsumer:") + member,
                  key + ": a price of " + platform::CStr(price) + " is no price: the tick is dropped");
    return false;
}

// Tests only that the value is usable as a number: zero and negative prices pass here. Bid, Ask
// and Trade add the floor of accepted(); High, Low and PreviousClose have no further check.
bool isPrice(double price, const std::string& key, const char* member) {
    // False for NaN as well.
    if (std::abs(price) <= largestKeptPrice) [[likely]]
        return true;
    return notAPrice(price, key, member);
}

} // namespace

// Runs first in the provider calls, so that listeners find the clock at the tick's own time. The
// clock moves even when the price or size is refused afterwards.
bool Ticker::enter(platform::Date timestamp) {
    // Counted before the state test, so calls that arrive while the ticker is not running are in
    // the number too.
    ++tickNumber_;
    if (state_ != TickerStateRunning) return false;
    // In a replay the timers follow the recorded timestamps; otherwise the timer list is left
    // alone here.
    if (replaying_ && timerList_) timerList_->SetTime(timestamp);
    clock_.setTime(platform::libraryKey, timestamp);
    return true;
}

QuoteEvent Ticker::quote(const std::shared_ptr<Ticker>& self, double price, const platform::PriceText& text,
                         int32_t size, ValueChanges pc, ValueChanges sc) {
    return QuoteEvent{self, price, text, size, pc, sc};
}

// Every tick sets a price text. For the usual format strings ("0", "0.00" ...) the digits are written
// when the text is first read, straight into its own storage, which keeps the tick path free of
// allocation and of formatting nobody reads; anything else goes through the general formatter at once.
void Ticker::setPriceText(platform::PriceText& text, double price) const {
    // contractReady() sets fixedDecimals_ to -1 when the format is not a plain run of zeros. A
    // contract quoted in 1/32 goes to formatPrice() whatever its format string is.
    if (fixedDecimals_ >= 0 && !thirtySeconds_) {
        text.setFixed(price, fixedDecimals_);
        return;
    }
    text = formatPrice(price);
}

void Ticker::setPriceText(std::string& text, double price) const {
    if (fixedDecimals_ >= 0 && !thirtySeconds_) {
        // Unlike the PriceText overload, this one writes the digits at once, through a stack
        // buffer.
        char buf[platform::maxFixedText];
        text.assign(buf, platform::writeFixed(buf, price, fixedDecimals_));
        return;
    }
    text = formatPrice(price);
}

void Ticker::Ask(platform::Date timestamp, double price, int32_t size) {
    // Keeps the ticker alive to the end of the call: a listener may drop the last other reference
    // while members are still needed below.
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        // The order matters: enter() must count and time a tick that is then refused, and
        // isPrice() must come before accepted(), which an infinite price would pass.
        if (!enter(timestamp) || !isPrice(price, key_, "Ask") || !accepted(price, size, prevAskPrice_)) return;
        askPrice_ = price;
        setPriceText(askPriceString_, price);
        askSize_ = size;
        tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
            deliver("IStreamingDataConsumer.Ask", [&] { c.Ask(timestamp, price, size); });
        });
        deliver("the studies' Ask input",
                [&] { studyManager_->notifyInput(askInput_, platform::Variant(price), timestamp); });
        // Compared with the last accepted ask: after 100.25 with size 5, a tick of 100.50 with
        // size 3 gives price up and size down.
        const QuoteEvent ev =
            quote(self, price, askPriceString_, size, direction(price, prevAskPrice_), direction(size, prevAskSize_));
        quoteListeners_.notify([&](QuoteListener& l) { deliver("QuoteListener.ask", [&] { l.ask(ev); }); });
        deliver("Ticker.ask", [&] { ask(ev); });
        // A rising ask has left its old level, so that cell is emptied: from 100.25 to 100.50, the
        // cell at 100.25 gets size 0. A falling ask leaves the old level behind the new one, and
        // its cell stays. With a previous price of 0 there is no level to empty.
        if (prevAskPrice_ != 0 && price > prevAskPrice_) notifyCell(DOMAsk, prevAskPrice_, 0);
        if (size != 0) notifyCell(DOMAsk, price, size);
        if (writeToTickFile_ && writer_) writer_->writeAsk(timestamp, price, size);
        // Moved on only now, since the directions and the cell clearing above need the earlier
        // quote. A refused tick returns before this and so never becomes the next floor.
        prevAskPrice_ = price;
        prevAskSize_ = askSize_;
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:Ask");
    }
}

void Ticker::Bid(platform::Date timestamp, double price, int32_t size) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        if (!enter(timestamp) || !isPrice(price, key_, "Bid") || !accepted(price, size, prevBidPrice_)) return;
        bidPrice_ = price;
        setPriceText(bidPriceString_, price);
        bidSize_ = size;
        tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
            deliver("IStreamingDataConsumer.Bid", [&] { c.Bid(timestamp, price, size); });
        });
        deliver("the studies' Bid input",
                [&] { studyManager_->notifyInput(bidInput_, platform::Variant(price), timestamp); });
        const QuoteEvent ev =
            quote(self, price, bidPriceString_, size, direction(price, prevBidPrice_), direction(size, prevBidSize_));
        quoteListeners_.notify([&](QuoteListener& l) { deliver("QuoteListener.bid", [&] { l.bid(ev); }); });
        deliver("Ticker.bid", [&] { bid(ev); });
        // The mirror of the ask: a bid falling from 100.25 to 100.00 empties the cell at 100.25,
        // while a rising bid leaves the lower cell as it is.
        if (prevBidPrice_ != 0 && price < prevBidPrice_) notifyCell(DOMBid, prevBidPrice_, 0);
        if (size != 0) notifyCell(DOMBid, price, size);
        if (writeToTickFile_ && writer_) writer_->writeBid(timestamp, price, size);
        prevBidPrice_ = price;
        prevBidSize_ = bidSize_;
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:Bid");
    }
}

void Ticker::Trade(platform::Date timestamp, double price, int32_t size) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        if (!enter(timestamp) || !isPrice(price, key_, "Trade") || !accepted(price, size, prevTradePrice_)) return;
        // The Trade input is fed here and not in tradeProcessing(), so the implied trades of
        // Volume() do not reach it.
        deliver("the studies' Trade input",
                [&] { studyManager_->notifyInput(tradeInput_, platform::Variant(price), timestamp); });
        tradeProcessing(self, timestamp, price, size);
        if (writeToTickFile_ && writer_) writer_->writeTrade(timestamp, price, size);
        // Set after tradeProcessing(), which compares with the earlier trade. Volume() reads both
        // fields to recognise an implied trade.
        prevTradePrice_ = price;
        prevTradeSize_ = size;
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:Trade");
    }
}

// Shared by Trade() and the implied trades of Volume(). It adds the size to accumulatedVolume_
// itself, so a caller must not add it again, and it leaves the prev fields to the caller.
void Ticker::tradeProcessing(const std::shared_ptr<Ticker>& self, platform::Date timestamp, double price,
                             int64_t size64) {
    // Narrowed before anything is stored, so an overflow raises with the trade fields unchanged.
    const int32_t size = size32(size64);
    tradePrice_ = price;
    setPriceText(tradePriceString_, price);
    tradeSize_ = size;
    tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
        deliver("IStreamingDataConsumer.Trade", [&] { c.Trade(timestamp, price, size); });
    });
    const QuoteEvent ev = quote(self, price, tradePriceString_, size, direction(price, prevTradePrice_),
                                direction(static_cast<double>(size), static_cast<double>(prevTradeSize_)));
    quoteListeners_.notify([&](QuoteListener& l) { deliver("QuoteListener.trade", [&] { l.trade(ev); }); });
    deliver("Ticker.trade", [&] { trade(ev); });
    // publishPriceChange() divides by the close, so it has to wait for one that is not 0.
    if (closePrice_ != 0) publishPriceChange(self);
    // There is one last price at a time, so a move in either direction empties the old cell,
    // unlike the bid and ask.
    if (prevTradePrice_ != 0 && prevTradePrice_ != price) notifyCell(DOMLast, prevTradePrice_, 0);
    if (size != 0) notifyCell(DOMLast, price, size);
    accumulatedVolume_ += size64;
    publishVolume(self, timestamp, accumulatedVolume_);
}

// Leaves accumulatedVolume_ to the callers, because the volume published is not always that sum.
void Ticker::publishVolume(const std::shared_ptr<Ticker>& self, platform::Date timestamp, int64_t v) {
    // Checked first, so that a total beyond 32 bits raises before volume_ changes or a consumer is
    // called.
    const int32_t v32 = size32(v);
    volume_ = v;
    tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
        deliver("IStreamingDataConsumer.Volume", [&] { c.Volume(timestamp, v32); });
    });
    deliver("the studies' Volume input",
            [&] { studyManager_->notifyInput(volumeInput_, platform::Variant(v32), timestamp); });
    const QuoteEvent ev = quote(self, 0, {}, v32);
    quoteListeners_.notify([&](QuoteListener& l) { deliver("QuoteListener.volume", [&] { l.volume(ev); }); });
    deliver("Ticker.volumeEvent", [&] { volumeEvent(ev); });
}

void Ticker::publishPriceChange(const std::shared_ptr<Ticker>& self) {
    change_ = tradePrice_ - closePrice_;
    setPriceText(changeString_, change_);
    // The caller guarantees a close other than 0. With a close of 200 and a trade at 205 the
    // change is 5 and the percentage 2.5.
    changePercent_ = change_ * 100 / closePrice_;
    const PriceChangeEvent ev{self, change_, changeString_, changePercent_};
    priceChangeListeners_.notify(
        [&](PriceChangeListener& l) { deliver("PriceChangeListener.Change", [&] { l.Change(ev); }); });
    deliver("Ticker.priceChange", [&] { priceChange(ev); });
}

void Ticker::Volume(platform::Date timestamp, int32_t size) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        // A total of 0 is ignored altogether: it neither becomes the base nor goes to the tick
        // file.
        if (!enter(timestamp) || size == 0) return;
        // The first total is taken as it stands and replaces whatever the trades had summed up
        // before it.
        if (!volumeSeen_) {
            publishVolume(self, timestamp, size);
            accumulatedVolume_ = size;
            volumeSeen_ = true;
        } else {
            // The offset lifts the provider's totals to the ticker's own sum. With 1050
            // accumulated, a total of 1000 is behind, so the offset becomes 50 and nothing is
            // published; the next total of 1010 then counts as 1060, an excess of 10.
            const int64_t reported = static_cast<int64_t>(size) + volumeOffset_;
            if (reported < accumulatedVolume_) {
                if (noVolumeAdjustments_)
                    publishVolume(self, timestamp, size);
                else
                    volumeOffset_ = accumulatedVolume_ - size;
            } else if (reported > accumulatedVolume_) {
                const int64_t excess = reported - accumulatedVolume_;
                // A rise of exactly the last trade's size is read as that trade repeated without a
                // tick of its own. If the last trade was 10 at 100.25, an excess of 10 becomes
                // another 10 at 100.25.
                if (excess == prevTradeSize_ && !noImpliedTrades_) {
                    tradeProcessing(self, timestamp, prevTradePrice_, excess);
                } else {
                    // No trade explains the rise, so the sum jumps to the total. The branch above
                    // needs no such line, as tradeProcessing() adds the excess.
                    accumulatedVolume_ = reported;
                    publishVolume(self, timestamp, accumulatedVolume_);
                }
            }
        }
        // The file gets the provider's own figure, without the offset, and an implied trade is not
        // written as a trade.
        if (writeToTickFile_ && writer_) writer_->writeVolume(timestamp, size);
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:Volume");
    }
}

void Ticker::High(platform::Date timestamp, double price) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        // No comparison with an earlier high: a lower value simply replaces it.
        if (!enter(timestamp) || !isPrice(price, key_, "High")) return;
        highPrice_ = price;
        setPriceText(highPriceString_, price);
        tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
            deliver("IStreamingDataConsumer.High", [&] { c.High(timestamp, price); });
        });
        const QuoteEvent ev = quote(self, price, highPriceString_, 0);
        quoteListeners_.notify([&](QuoteListener& l) { deliver("QuoteListener.high", [&] { l.high(ev); }); });
        deliver("Ticker.high", [&] { high(ev); });
        if (writeToTickFile_ && writer_) writer_->writeHigh(timestamp, price);
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:High");
    }
}

void Ticker::Low(platform::Date timestamp, double price) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        if (!enter(timestamp) || !isPrice(price, key_, "Low")) return;
        lowPrice_ = price;
        setPriceText(lowPriceString_, price);
        tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
            deliver("IStreamingDataConsumer.Low", [&] { c.Low(timestamp, price); });
        });
        const QuoteEvent ev = quote(self, price, lowPriceString_, 0);
        quoteListeners_.notify([&](QuoteListener& l) { deliver("QuoteListener.low", [&] { l.low(ev); }); });
        deliver("Ticker.low", [&] { low(ev); });
        if (writeToTickFile_ && writer_) writer_->writeLow(timestamp, price);
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:Low");
    }
}

void Ticker::OpenInterest(platform::Date timestamp, int32_t size) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        // The size is not checked, so zero and negative values are stored and passed on too.
        if (!enter(timestamp)) return;
        openInterest_ = size;
        tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
            deliver("IStreamingDataConsumer.OpenInterest", [&] { c.OpenInterest(timestamp, size); });
        });
        const QuoteEvent ev = quote(self, 0, {}, size);
        quoteListeners_.notify(
            [&](QuoteListener& l) { deliver("QuoteListener.openInterest", [&] { l.openInterest(ev); }); });
        deliver("Ticker.openInterest", [&] { openInterest(ev); });
        if (writeToTickFile_ && writer_) writer_->writeOpenInterest(timestamp, size);
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:OpenInterest");
    }
}

void Ticker::PreviousClose(platform::Date timestamp, double price) {
    auto self = shared_from_this();
    ProviderCall call(*this);
    try {
        if (!enter(timestamp) || !isPrice(price, key_, "PreviousClose")) return;
        closePrice_ = price;
        setPriceText(closePriceString_, price);
        tickConsumers_.notify([&](korvanesp::IStreamingDataConsumer& c) {
            deliver("IStreamingDataConsumer.PreviousClose", [&] { c.PreviousClose(timestamp, price); });
        });
        const QuoteEvent ev = quote(self, price, closePriceString_, 0);
        quoteListeners_.notify(
            [&](QuoteListener& l) { deliver("QuoteListener.previousClose", [&] { l.previousClose(ev); }); });
        deliver("Ticker.previousClose", [&] { previousClose(ev); });
        // A new close shifts the change even without a new trade. Both prices must be known: a
        // close of 0 cannot be divided by, and without a trade there is nothing to compare.
        if (tradePrice_ != 0 && closePrice_ != 0) publishPriceChange(self);
        if (writeToTickFile_ && writer_) writer_->writeClose(timestamp, price);
    } catch (...) {
        fatal("Korvane25.TickerIStreamingDataConsumer:PreviousClose");
    }
}

} // namespace korvane
