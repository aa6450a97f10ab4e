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
    virtual OrderActions Action() = 0;
    virtual bool allOrNone() = 0;
    virtual bool blockOrder() = 0;
    virtual void brokerId(const std::string& value) = 0;
    virtual std::string brokerId() = 0;
    virtual std::shared_ptr<IContract> Contract() = 0;
    virtual int32_t displaySize() = 0;
    virtual double discretionaryAmount() = 0;
    virtual bool eTradeOnly() = 0;
    virtual bool firmQuoteOnly() = 0;
    virtual platform::Date goodAfterTime() = 0;
    virtual std::string goodAfterTimeTZ() = 0;
    virtual platform::Date goodTillDate() = 0;
    virtual std::string goodTillDateTZ() = 0;
    virtual bool hidden() = 0;
    virtual bool ignoreRegularTradingHours() = 0;
    virtual double limitPrice() = 0;
    virtual int32_t minimumQuantity() = 0;
    virtual double NbboPriceCap() = 0;
    virtual std::string originatorRef() = 0;
    virtual OrderTypes orderType() = 0;
    virtual OrderOrigins origin() = 0;
    virtual bool overrideConstraints() = 0;
    virtual int32_t quantity() = 0;
    virtual int32_t quantityFilled() = 0;
    virtual int32_t quantityRemaining() = 0;
    virtual bool regularTradingHoursOnly() = 0;
    virtual std::string settlingFirm() = 0;
    virtual OrderStatuses status() = 0;
    virtual StopTriggerMethods stopTriggerMethod() = 0;
    virtual bool sweepToFill() = 0;
    virtual OrderTifs timeInForce() = 0;
    // The order's own id, by which a submitter names the order to its consumer.
    virtual std::string korvaneId() = 0;
    virtual double triggerPrice() = 0;
};

} // namespace korvanesp
