// A money-management component, made by its programmatic identifier. The arguments passed by reference
// are ones the component may change for the caller.
#pragma once
#include "parameters/Parameters.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fundara {

class IMoneyManagement : public virtual platform::Object {
public:
    // Whether the order may be placed.
    virtual bool allowOrder(int32_t currentSize, int32_t pendingSize, bool orderLong, int32_t& orderSize,
                            platform::Currency& risk, platform::Currency dayProfit, platform::Currency dayDrawdown,
                            platform::Currency tradeProfit, platform::Currency tradeDrawdown, platform::Date Timestamp,
                            std::string& message, bool& endSession) = 0;
    // Whether all positions must be closed.
    virtual bool closeAll(platform::Currency dayProfit, platform::Currency dayDrawdown, platform::Currency tradeProfit,
                          platform::Currency tradeDrawdown, platform::Date Timestamp, std::string& message,
                          bool& endSession) = 0;
    virtual platform::Variant flat() = 0;
    virtual void parameters(const std::shared_ptr<knobbox::Parameters>& value) = 0;
    // The component's parameters with their default values.
    virtual std::shared_ptr<knobbox::Parameters> defaultParameters() const = 0;
};

} // namespace fundara
