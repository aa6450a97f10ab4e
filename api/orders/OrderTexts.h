// Texts and log value types that orders and order plexes write into their log lines and errors.
// library-only
#pragma once
#include "api/orders/OrderEnums.h"

#include <cstdint>
#include <string>

namespace korvane {

// The info-listener value types the order side logs under.
inline constexpr int32_t VTOrder = 11;
inline constexpr int32_t VTDummyOrder = 12;
inline constexpr int32_t VTOrderDetail = 23;

// "Buy", "Sell"; empty for any other value.
std::string orderActionText(int32_t action);
// The order type's display name ("Market", "Stop Limit" ...); empty for None, the automatic types and any
// other value.
std::string orderTypeText(int32_t orderType);

} // namespace korvane
