// Stands in for a ticker on the order side: a contract, latest bid, ask and trade prices that a test
// pushes (each push reaches the quote listeners), a clock the test sets, a timer list on that clock (as
// a replaying ticker's runs on replayed time), and a record of every log line sent to its info listeners.
// A quote listener added gets the current quotes at once, in the ticker's order.
#pragma once
#include "api/common/QuoteListener.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/orders/TickerServices.h"
#include "platform/Date.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ListenerList.h"
#include "platform/Variant.h"
#include "runtime/TimerList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A future on XYZ at GLOBEX, expiring 202603, in USD, with the given tick size and multiplier.
inline std::shared_ptr<korvane::Contract> makeOrderContract(double tickSize, int32_t multiplier) {
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, "XYZ");
    spec->localSymbol(platform::libraryKey, "XYZH6");
    spec->exchange(platform::libraryKey, "GLOBEX");
    spec->expiry(platform::libraryKey, "202603");
    spec->currencyCode(platform::libraryKey, "USD");
    spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    contract->TickSize(platform::libraryKey, tickSize);
    contract->multiplier(platform::libraryKey, multiplier);
    return contract;
}

class FakeOrderTicker : public korvane::TickerServices,
                        public platform::Object,
                        public std::enable_shared_from_this<FakeOrderTicker> {
public:
    struct LogLine {
        std::string text;
        int32_t valueType;
    };

    std::shared_ptr<korvane::Contract> contract;
    double ask = 0, bid = 0, last = 0;
    platform::Date now = 45000.5; // a plain day, mid-day
    std::vector<LogLine> lines;

    std::shared_ptr<korvane::Contract> Contract() const override { return contract; }
    double AskPrice() const override { return ask; }
    double BidPrice() const override { return bid; }
    double TradePrice() const override { return last; }
    platform::Date timestamp() const override { return now; }

    void notifyListeners(const platform::Variant& value, int32_t valueType,
                         const std::shared_ptr<platform::Object>&) override {
        lines.push_back({platform::CStr(value), valueType});
    }
    void addQuoteListener(const std::shared_ptr<korvane::QuoteListener>& listener) override {
        listeners_.add(listener);
        listener->ask(quote(ask));
        listener->bid(quote(bid));
        listener->high(quote(0));
        listener->low(quote(0));
        listener->openInterest(quote(0));
        listener->previousClose(quote(0));
        listener->trade(quote(last));
        listener->volume(quote(0));
    }
    void removeQuoteListener(const std::shared_ptr<korvane::QuoteListener>& listener) override {
        listeners_.remove(listener);
    }
    size_t quoteListenerCount() const { return listeners_.count(); }

    std::shared_ptr<chronel::TimerListItem> addTimerListEntry(double expiry, chronel::ExpiryTimeUnits units,
                                                              const platform::Variant& data) override {
        if (!timers_) {
            timers_ = chronel::createTimerList(500, true);
            timers_->StartTiming();
            timers_->SetTime(now);
        }
        return timers_->Add(data, expiry, units);
    }
    void removeTimerListEntry(const std::shared_ptr<chronel::TimerListItem>& item) override {
        if (timers_) timers_->Remove(item);
    }
    // Moves the clock (the replayed time) on; due timer entries expire.
    void setTime(platform::Date value) {
        now = value;
        if (timers_) timers_->SetTime(value);
    }

    void pushBid(double price) {
        bid = price;
        auto ev = quote(price);
        listeners_.notify([&](korvane::QuoteListener& l) { l.bid(ev); });
    }
    void pushAsk(double price) {
        ask = price;
        auto ev = quote(price);
        listeners_.notify([&](korvane::QuoteListener& l) { l.ask(ev); });
    }
    void pushTrade(double price) {
        last = price;
        auto ev = quote(price);
        listeners_.notify([&](korvane::QuoteListener& l) { l.trade(ev); });
    }

    // The log lines sent with this value type, in order.
    std::vector<std::string> texts(int32_t valueType) const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.valueType == valueType) out.push_back(l.text);
        return out;
    }

private:
    korvane::QuoteEvent quote(double price) {
        korvane::QuoteEvent ev;
        ev.price = price;
        ev.priceString = platform::CStr(price);
        return ev;
    }
    platform::ListenerList<korvane::QuoteListener> listeners_;
    std::shared_ptr<chronel::TimerList> timers_;
};

} // namespace testsupport
