// What an order plex needs of its position manager: a trade profile opened at the first entry fill, the
// reasons given for entry, stop and target, and every fill booked with its signed quantity. The position
// manager implements it.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/orders/CompactForms.h"
#include "platform/Currency.h"

#include <cstdint>
#include <string>

namespace korvane {

enum ReasonTypes : int32_t { ReasonNone = 0, ReasonEntry = 1, ReasonTarget = 2, ReasonStop = 3 };

class PositionManagerServices {
public:
    virtual ~PositionManagerServices() = default;

    // The index of the new trade profile.
    virtual int32_t addOrderPlexProfile(const std::string& key, const std::string& description, OrderActions action,
                                        platform::Currency risk) = 0;
    // The same for a plex that holds its key as shared text: a manager that keeps the key may share it.
    virtual int32_t addOrderPlexProfileSharingKey(const SharedText& key, const std::string& description,
                                                  OrderActions action, platform::Currency risk) {
        return addOrderPlexProfile(key.str(), description, action, risk);
    }
    virtual void setOrderPlexProfileReason(int32_t index, ReasonTypes reasonType, const std::string& text) = 0;
    virtual void orderFilled(int32_t signedQuantity, double price, int32_t profileIndex, bool closedOut) = 0;
};

} // namespace korvane
