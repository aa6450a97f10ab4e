// An order as order-submission providers read it. Every get returns the order's field of the same meaning;
// the one thing a provider writes back is the broker's id of the order.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "spinterfaces/OrderEnums.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IContract;

class IOrder : public virtual platform::Object {
public:
    virtual OrderActions Action() const = 0;
    virtual bool allOrNone() const = 0;
    virtual bool blockOrder() const = 0;
    virtual void brokerId(const std::string& value) = 0;
    virtual std::string brokerId() const = 0;
    virtual std::shared_ptr<IContract> Contract() const = 0;
    virtual int32_t displaySize() const = 0;
    virtual double discretionaryAmount() const = 0;
    virtual bool eTradeOnly() const = 0;
    virtual bool firmQuoteOnly() const = 0;
    virtual platform::Date goodAfterTime() const = 0;
    virtual std::string goodAfterTimeTZ() const = 0;
    virtual platform::Date goodTillDate() const = 0;
    virtual std::string goodTillDateTZ() const = 0;
    virtual bool hidden() const = 0;
    virtual bool ignoreRegularTradingHours() const = 0;
    virtual double limitPrice() const = 0;
    virtual int32_t minimumQuantity() const = 0;
    virtual double NbboPriceCap() const = 0;
    virtual std::string originatorRef() const = 0;
    virtual OrderTypes orderType() const = 0;
    virtual OrderOrigins origin() const = 0;
    virtual bool overrideConstraints() const = 0;
    virtual int32_t quantity() const = 0;
    virtual int32_t quantityFilled() const = 0;
    virtual int32_t quantityRemaining() const = 0;
    virtual bool regularTradingHoursOnly() const = 0;
    virtual std::string settlingFirm() const = 0;
    virtual OrderStatuses status() const = 0;
    virtual StopTriggerMethods stopTriggerMethod() const = 0;
    virtual bool sweepToFill() const = 0;
    virtual OrderTifs timeInForce() const = 0;
    // The order's own id, by which a submitter names the order to its consumer.
    virtual std::string korvaneId() const = 0;
    virtual double triggerPrice() const = 0;
};

} // namespace korvanesp
