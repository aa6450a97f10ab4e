// What orders and order plexes need of their ticker: its contract, its latest prices and clock, its info
// listeners as the log channel, its quote listeners, and entries on its timer list (which runs on replayed
// time while the ticker replays). The ticker implements it.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "runtime/IntervalTimer.h"
#include "runtime/TimerListItem.h"

#include <cstdint>
#include <memory>

namespace korvane {

class Contract;
class QuoteListener;

class TickerServices {
public:
    virtual ~TickerServices() = default;

    virtual std::shared_ptr<korvane::Contract> Contract() const = 0;
    virtual double AskPrice() const = 0;
    virtual double BidPrice() const = 0;
    virtual double TradePrice() const = 0;
    virtual platform::Date timestamp() const = 0;

    virtual void notifyListeners(const platform::Variant& value, int32_t valueType,
                                 const std::shared_ptr<platform::Object>& source) = 0;
    // Whether notifyListeners would reach any listener for that type, so that a text nobody takes need
    // not be built. A ticker that cannot tell answers yes.
    virtual bool listensFor(int32_t valueType) const {
        (void)valueType;
        return true;
    }
    virtual void addQuoteListener(const std::shared_ptr<QuoteListener>& listener) = 0;
    virtual void removeQuoteListener(const std::shared_ptr<QuoteListener>& listener) = 0;
    virtual std::shared_ptr<chronel::TimerListItem> addTimerListEntry(double expiry, chronel::ExpiryTimeUnits units,
                                                                      const platform::Variant& data) = 0;
    virtual void removeTimerListEntry(const std::shared_ptr<chronel::TimerListItem>& item) = 0;
};

} // namespace korvane
