// Sends one ticker's order plexes to a broker or a simulated exchange. Statuses and fills flow back through
// the consumer at any time, also from inside these calls. The permitted sets are masks of OrderAttributeIds,
// OrderTifs, OrderTypes and StopTriggerMethods and may change between one readiness and the next. After
// finish the submitter is not used again and makes no callback.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>

namespace korvanesp {

class IOrderPlex;

class IOrderSubmitter : public virtual platform::Object {
public:
    // The speed of a simulated clock relative to real time; 0 stops it at the last tick's time.
    virtual void clockRate(float value) = 0;
    virtual int32_t permittedOrderAttributes() const = 0;
    virtual int32_t permittedOrderTifs() const = 0;
    virtual int32_t permittedOrderTypes() const = 0;
    virtual int32_t permittedStopTriggerMethods() const = 0;
    // True when at least one cancellation was sent.
    virtual bool cancelOrderPlex(const std::shared_ptr<IOrderPlex>& plex) = 0;
    virtual void cancelStopOrder(const std::shared_ptr<IOrderPlex>& plex) = 0;
    virtual void cancelTargetOrder(const std::shared_ptr<IOrderPlex>& plex) = 0;
    virtual void executeOrderPlex(const std::shared_ptr<IOrderPlex>& plex) = 0;
    virtual void modifyOrderPlex(const std::shared_ptr<IOrderPlex>& plex, bool entryOrderChanged, bool stopOrderChanged,
                                 bool targetOrderChanged, bool closeoutOrderChanged) = 0;
    virtual void finish() = 0;
    virtual void resubmitStopAndTargetOrders(const std::shared_ptr<IOrderPlex>& plex) = 0;
    virtual void resubmitStopOrder(const std::shared_ptr<IOrderPlex>& plex) = 0;
    virtual void resubmitTargetOrder(const std::shared_ptr<IOrderPlex>& plex) = 0;
};

} // namespace korvanesp
