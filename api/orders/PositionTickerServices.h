// What order contexts and position managers need of their ticker beyond what orders and plexes need: its
// key (plex keys start with it), its trade price as shown, the executions lists it keeps for the main and
// the dummy side, and its tick-consumer list, which simulated submitters join through their position
// manager. The signatures are the ticker's own, so that the ticker implements this by naming it a base.
#pragma once
#include "api/orders/Executions.h"
#include "api/orders/TickerServices.h"
#include "spinterfaces/IStreamingDataConsumer.h"

#include <memory>
#include <string>

namespace korvane {

class PositionTickerServices : public TickerServices {
public:
    virtual const std::string& key() const = 0;
    virtual const std::string& TradePriceString() const = 0;
    virtual const std::shared_ptr<korvane::Executions>& Executions() const = 0;
    virtual const std::shared_ptr<korvane::Executions>& dummyExecutions() const = 0;
    virtual void addStreamingDataConsumer(std::shared_ptr<korvanesp::IStreamingDataConsumer> consumer,
                                          bool includeMarketDepth) = 0;
    virtual void removeStreamingDataConsumer(const korvanesp::IStreamingDataConsumer* consumer) = 0;
};

} // namespace korvane
