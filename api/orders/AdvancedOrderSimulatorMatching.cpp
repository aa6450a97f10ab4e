// The simulated exchange: matching orders against the ticks, and filling them.
#include "api/orders/AdvancedOrderSimulator.h"

#include "api/contracts/ContractSpecifier.h"
#include "api/orders/AdvancedOrderSimulatorInternal.h"
#include "api/orders/Execution.h"
#include "api/orders/Order.h"
#include "api/orders/SimulatorOrder.h"
#include "api/orders/SimulatorStatusTable.h"
#include "platform/EventLoop.h"
#include "platform/LibraryKeyInternal.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IExecution.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "velmora/NumberText.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

ExecutionClockReading wallClockReading() {
    const double now = platform::currentTime();
    const double day = std::floor(now);
    // Whole microseconds first: a day fraction read straight into milliseconds can land a hair below the
    // millisecond it stands for.
    const auto micros = static_cast<int64_t>(std::llround((now - day) * 86400000000.0));
    return {static_cast<int32_t>(day), static_cast<int32_t>(micros / 1000)};
}

} // namespace

AdvancedOrderSimulator::TickKind AdvancedOrderSimulator::triggeredBy(const SimulatorOrder& o) {
    switch (o.triggerTick_) {
    case TickTypeBid:
        return TickKind::Bid;
    case TickTypeAsk:
        return TickKind::Ask;
    default:
        return TickKind::Trade;
    }
}

// --- matching and filling -----------------------------------------------------------------------------

bool AdvancedOrderSimulator::matchesQuotes(const SimulatedMarket& m, const SimulatorOrder& o, double& fillPrice) {
    const bool buy = o.buy_;
    fillPrice = buy ? m.ask : m.bid;
    switch (o.type_) {
    case OrderTypeMarket:
    case OrderTypeStop:
        break;
    case OrderTypeLimit:
    case OrderTypeStopLimit:
        if (!(buy ? o.limitPrice_ >= m.ask : o.limitPrice_ <= m.bid)) return false;
        break;
    default:
        return false;
    }
    return fillPrice != 0; // no quote yet on that side
}

bool AdvancedOrderSimulator::matchesTrade(const SimulatedMarket& m, const SimulatorOrder& o, double price,
                                          double& fillPrice) {
    const bool buy = o.buy_;
    switch (o.type_) {
    case OrderTypeMarket:
    case OrderTypeStop:
        fillPrice = buy ? m.ask : m.bid;
        break;
    case OrderTypeLimit:
        if (!(buy ? o.limitPrice_ >= price : o.limitPrice_ <= price)) return false;
        fillPrice = o.limitPrice_;
        break;
    default: // a stop-limit trades against the quotes only
        return false;
    }
    return fillPrice != 0;
}

void AdvancedOrderSimulator::matchQuotes(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o) {
    double fillPrice = 0;
    if (matchesQuotes(m, *o, fillPrice)) fill(m, o, fillPrice, o->order_->quantity());
}

std::string AdvancedOrderSimulator::newExecutionId() {
    const ExecutionClockReading now = executionClock_ ? executionClock_() : wallClockReading();
    int32_t time = now.millisecondsSinceMidnight;
    if (time <= lastExecutionTime_) time = lastExecutionTime_ + 1;
    lastExecutionTime_ = time;
    // Each part as eight upper-case hex digits; written by hand, as every fill makes one.
    char text[] = "00000000.00000000.01.01";
    velmora::writeHex(text, static_cast<uint32_t>(now.date), 8);
    velmora::writeHex(text + 9, static_cast<uint32_t>(time), 8);
    return std::string(text, sizeof text - 1);
}

void AdvancedOrderSimulator::fill(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o, double price,
                                  int32_t quantity) {
    if (price == 0) return; // no quote yet on that side
    Order& order = *o->order_;
    const int32_t remaining = order.quantityRemaining();
    if (remaining < 1) return;
    auto consumer = m.serviceConsumer;
    if (!consumer) return;

    std::shared_ptr<korvanesp::IExecution> execution =
        commonServiceConsumer_ ? commonServiceConsumer_->NewExecution() : createExecution();
    const auto specifier = m.executionSpecifier;
    execution->ContractSpecifier(specifier);
    execution->accountIdentifier("");
    execution->fillingExchange(m.contractSpecifier ? m.contractSpecifier->exchange() : std::string());
    execution->execId(newExecutionId());
    execution->isLiquidation(false);
    execution->orderBrokerId(order.brokerId());
    // The library's own execution shares the order's id text; another takes a copy.
    if (auto* own = dynamic_cast<Execution*>(execution.get()))
        own->orderKorvaneId(platform::libraryKey, order.sharedId(platform::libraryKey));
    else
        execution->orderKorvaneId(order.id());
    execution->action(order.action());
    execution->time(m.time());

    double fillPrice = price;
    int32_t fillSize = quantity;
    consumer->preFill(order.id(), fillPrice, fillSize);
    if (!m.inUse) return;
    // What the consumer cannot take away: a fill larger than what is left, or none at all. A size it
    // sets below 1 goes back to the size asked for, itself never more than what is left, so that the
    // remaining quantity never falls below 0 and the order always ends Filled.
    const int32_t asked = std::min(quantity, remaining);
    if (fillSize > remaining) fillSize = remaining;
    if (fillSize < 1) fillSize = asked;
    if (fillPrice == 0) fillPrice = price;
    execution->price(fillPrice);
    execution->quantity(fillSize);

    order.quantityRemaining(platform::libraryKey, remaining - fillSize);
    if (order.quantityRemaining() == 0) walkStatus(m, *o, SimulatorStimulusFilledUp);

    consumer->executionDetails(specifier, execution);
    if (!m.inUse) return;
    report(m, *o);
    if (!m.inUse) return;
    fillConsequences(m, *o);
    if (!m.inUse) return;
    if (o->status_ == OrderStatusFilled && o->place_ == SimulatorOrder::Place::Working) removeFinished(m, *o);
}

void AdvancedOrderSimulator::fillConsequences(SimulatedMarket& m, SimulatorOrder& x) {
    const std::string xId = x.order_->id();
    const std::string xParent = x.parentId_;
    const std::string xGroup = x.ocaGroup_;
    auto& working = m.workingOrders.items;
    for (size_t i = 0; i < working.size(); ++i) {
        if (!working[i]) continue;
        auto y = working[i];
        if (y->parentId_ == xId) {
            y->parentId_.clear();
            m.stepsDue = true;
            walkStatus(m, *y, SimulatorStimulusParentFilled);
        } else if (y.get() != &x) {
            // The other child of X's parent, or a partner in X's group: cancelled once, even when both.
            const bool sibling = !y->parentId_.empty() && y->parentId_ == xParent;
            const bool partner = !xGroup.empty() && y->ocaGroup_ == xGroup;
            if (sibling || partner) cancelOne(m, y);
        }
        if (!m.inUse) return;
    }
}

} // namespace korvane
