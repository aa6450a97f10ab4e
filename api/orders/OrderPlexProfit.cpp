// The order plex's profit and risk: valuing its position at each quote and reporting the amounts.
#include "api/orders/OrderPlex.h"

#include "platform/Currency.h"
#include "platform/LibraryKeyInternal.h"

namespace korvane {

// ---------------------------------------------------------------------------------------------------------
// Profit and risk

void OrderPlex::fireProfit(ProfitTypes type, platform::Currency amount) {
    if (!listeners_) return;
    auto self = shared_from_this();
    const ProfitEvent ev{self, type, amount, terms_->currencyCode.str()};
    listeners_->profit.notify([&ev](ProfitListener& l) { l.profitAmount(ev); });
}

void OrderPlex::updateProfit(double price) {
    if (!entry_) return;
    // Most quotes repeat the last valuation; converting to money is the costly part, so it is skipped then.
    const double average = entry_->averagePrice();
    if (valued_ && price == valuedPrice_ && average == valuedAverage_) return;
    valued_ = true;
    valuedPrice_ = price;
    valuedAverage_ = average;
    const platform::Currency p = platform::Currency::fromDouble((price - average) * size_ * terms_->multiplier);
    const bool profitMoved = p != profit_;
    if (profitMoved) profit_ = p;
    const bool maxMoved = p > maxProfit_;
    if (maxMoved) maxProfit_ = p;
    // A quote that leaves the profit where it was leaves the drawdown too, and tells nobody.
    const platform::Currency drawdown = p < maxProfit_ ? maxProfit_ - p : platform::Currency();
    const bool drawdownMoved = drawdown != drawdown_;
    drawdown_ = drawdown;
    if (!profitMoved && !maxMoved && !drawdownMoved) return;
    auto self = shared_from_this();
    if (profitMoved) fireProfit(ProfitTypeProfit, profit_);
    if (maxMoved) fireProfit(ProfitTypeMaxProfit, maxProfit_);
    if (drawdownMoved) fireProfit(ProfitTypeDrawdown, drawdown_);
    if (!profitMoved) return;
    const platform::Currency zero;
    // Each looked at anew: a listener told of one may have set another.
    if (seldom_ && seldom_->profit != zero && profit_ >= seldom_->profit) {
        seldom_->profit = zero;
        notifyChange(OrderPlexProfitThresholdExceeded);
        ProfitThresholdExceeded();
    }
    if (seldom_ && seldom_->loss != zero && profit_ <= seldom_->loss) {
        seldom_->loss = zero;
        notifyChange(OrderPlexLossThresholdExceeded);
        LossThresholdExceeded();
    }
    if (seldom_ && seldom_->drawdown != zero && maxProfit_ - p >= seldom_->drawdown) {
        seldom_->drawdown = zero;
        notifyChange(OrderPlexDrawdownThresholdExceeded);
        DrawdownThresholdExceeded();
    }
}

// The risk the position manager records for the trade. The whole entry quantity counts once, filled or not,
// and the amount is positive when the stop lies on the losing side, for a priced and an automatic stop alike.
platform::Currency OrderPlex::riskAtFirstFill(double fillPrice) const {
    if (!stop_) return {};
    korvane::Order& entry = *entry_;
    korvane::Order& stop = *stop_;
    const int64_t q = static_cast<int64_t>(entry.quantityFilled()) + entry.quantityRemaining();
    if (stop_->orderType() == OrderTypeAutoStop) {
        // A long position's automatic stop lies below the entry, so its offset is negative.
        const int64_t ticks = q * stop.offset(platform::libraryKey);
        return platform::Currency::fromInt(longPosition() ? -ticks : ticks) * terms_->tickValue;
    }
    const double distance = longPosition() ? fillPrice - stop_->triggerPrice() : stop_->triggerPrice() - fillPrice;
    return platform::Currency::fromDouble(distance * static_cast<double>(q) * terms_->multiplier);
}

platform::Currency OrderPlex::risk() const {
    if (!stop_ || !entry_ || State() == OrderPlexStateClosed || stop_->status() == OrderStatusFilled) return {};
    korvane::Order& entry = *entry_;
    korvane::Order& stop = *stop_;
    const double filled = entry.quantityFilled();
    // What is still to fill is the remaining quantity, not the whole order again.
    const double remaining = entry.quantityRemaining();
    const double a = filled * entry.averagePrice();
    double b = 0;
    switch (entry.orderType()) {
    case OrderTypeMarket:
        b = remaining *
            (longPosition() ? (ticker() ? ticker()->AskPrice() : 0.0) : (ticker() ? ticker()->BidPrice() : 0.0));
        break;
    case OrderTypeLimit:
    case OrderTypeStopLimit:
        b = remaining * entry.limitPrice();
        break;
    case OrderTypeStop:
        b = remaining * entry.triggerPrice();
        break;
    default:
        break;
    }
    const double c = (filled + remaining) * stop.triggerPrice();
    const double x = longPosition() ? a + b - c : c - a - b;
    if (terms_->tickSize == 0) return {};
    return platform::Currency::fromDouble(terms_->tickValue.toDouble() / terms_->tickSize * x);
}

} // namespace korvane
