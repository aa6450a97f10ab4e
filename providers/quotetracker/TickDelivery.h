// A quote-program tick handed to a ticker's streaming consumer, by its kind; kinds the consumer has no call for
// go nowhere. Both the real-time and the recorded-tick readers deliver this way.
#pragma once
#include "providers/quotetracker/QuoteTrackerTypes.h"
#include "spinterfaces/IStreamingDataConsumer.h"

namespace tickferry {

inline void deliverTick(korvanesp::IStreamingDataConsumer& consumer, const Tick& tick) {
    switch (tick.TickType) {
    case bid:
        consumer.Bid(tick.timestamp, tick.Price, tick.size);
        break;
    case ask:
        consumer.Ask(tick.timestamp, tick.Price, tick.size);
        break;
    case last:
        consumer.Trade(tick.timestamp, tick.Price, tick.size);
        break;
    case volume:
        consumer.Volume(tick.timestamp, tick.size);
        break;
    case prevClose:
        consumer.PreviousClose(tick.timestamp, tick.Price);
        break;
    case high:
        consumer.High(tick.timestamp, tick.Price);
        break;
    case low:
        consumer.Low(tick.timestamp, tick.Price);
        break;
    case openInterest:
        consumer.OpenInterest(tick.timestamp, tick.size);
        break;
    default:
        break;
    }
}

} // namespace tickferry
