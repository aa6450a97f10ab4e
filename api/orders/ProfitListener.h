// The callback through which an order plex or a position manager reports its profit, its best profit and
// its drawdown as they move. Client-implemented; the default body does nothing.
#pragma once
#include "platform/Currency.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

enum ProfitTypes : int32_t {
    ProfitTypeProfit = 0,
    ProfitTypeMaxProfit = 1,
    ProfitTypeDrawdown = 2,
    ProfitTypeSessionProfit = 3,
    ProfitTypeSessionMaxProfit = 4,
    ProfitTypeSessionDrawdown = 5,
    ProfitTypetradeProfit = 6,
    ProfitTypeTradeMaxProfit = 7,
    ProfitTypetradeDrawdown = 8,
};

struct ProfitEvent {
    std::shared_ptr<platform::Object> source;
    ProfitTypes profitType = ProfitTypeProfit;
    platform::Currency profitAmount;
    std::string currencyCode;
};

class ProfitListener {
public:
    virtual ~ProfitListener() = default;
    virtual void profitAmount(const ProfitEvent& ev) { (void)ev; }
};

} // namespace korvane
