// A trading account with its risk limits, as strategy and money-management components read it.
#pragma once
#include "dataobjects/base/ITimeRange.h"
#include "platform/Currency.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fundara {

class IAccount : public virtual platform::Object {
public:
    virtual platform::Currency balance() const = 0;
    virtual platform::Currency dailyProfitTarget() const = 0;
    virtual platform::Currency maxDailyLoss() const = 0;
    virtual platform::Currency tradeProfitTarget() const = 0;
    virtual platform::Currency maxTradeLoss() const = 0;
    virtual platform::Currency dailyProfitLockinTrigger() const = 0;
    virtual float dailyProfitLockinFactor() const = 0;
    virtual platform::Currency tradeProfitLockinTrigger() const = 0;
    virtual float tradeProfitLockinFactor() const = 0;
    virtual platform::Currency maxDailyDrawdown() const = 0;
    virtual platform::Currency maxTradeDrawdown() const = 0;
    virtual int32_t maxSize() const = 0;
    // The periods of the day in which trading is allowed.
    virtual std::vector<std::shared_ptr<ITimeRange>> tradingTimes() const = 0;
    // Fills the object with the stored account of that name.
    virtual void load(const std::string& name) = 0;
};

} // namespace fundara
