#include "api/orders/SimulatedOrderSubmitter.h"

#include "api/common/LibraryObject.h"
#include "api/contracts/Contract.h"
#include "api/orders/AdvancedOrderSimulator.h"
#include "api/orders/Order.h"
#include "api/orders/SimulatorOrder.h"
#include "api/orders/SimulatorStatusTable.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Variant.h"
#include "spinterfaces/IOrder.h"
#include "spinterfaces/IOrderPlex.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "velmora/UtilityGlobals.h"

namespace korvane {

namespace {

std::string source(const char* member) {
    return platform::errorSource("Korvane25", "SimulatedOrderSubmitter", member);
}

// What the exchange offers, and nothing more.
constexpr int32_t PermittedOrderTypes = OrderTypeMarket | OrderTypeLimit | OrderTypeStop | OrderTypeStopLimit;
constexpr int32_t PermittedOrderTifs = TIFDay;
constexpr int32_t PermittedStopTriggerMethods = StopTriggerLast;
constexpr int32_t PermittedOrderAttributes = OrderAttOriginatorRef | OrderAttAction | OrderAttLimitPrice |
                                             OrderAttOrderType | OrderAttQuantity | OrderAttTimeInForce |
                                             OrderAttTriggerPrice;
static_assert(PermittedOrderTypes == 101 && PermittedOrderAttributes == 132120580);

bool isPlacedLater(const std::shared_ptr<korvanesp::IOrder>& order, OrderTypes automaticType) {
    return order->orderType() == automaticType;
}

} // namespace

std::shared_ptr<SimulatedOrderSubmitter> createSimulatedOrderSubmitter() {
    return std::make_shared<SimulatedOrderSubmitter>(SimulatedOrderSubmitter::key());
}

void SimulatedOrderSubmitter::serviceConsumer(std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer> value) {
    if (!value) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("serviceConsumer"));
    serviceConsumer_ = std::move(value);
    serviceConsumer_->requestTickData(shared_from_this(), false);
}

void SimulatedOrderSubmitter::simulator(std::shared_ptr<AdvancedOrderSimulator> value) {
    if (!value || !contract_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source("simulator"));
    simulator_ = std::move(value);
    marketIndex_ = simulator_->openMarket(serviceConsumer_, contract_->specifier());
}

AdvancedOrderSimulator& SimulatedOrderSubmitter::exchange(const char* member) const {
    // Only a finished submitter has none; nothing calls it then.
    if (!simulator_) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source(member));
    return *simulator_;
}

void SimulatedOrderSubmitter::place(const std::shared_ptr<korvanesp::IOrder>& order, const std::string& parentId,
                                    const std::string& ocaGroup, bool transmit, const char* member) {
    auto own = libraryObject<Order>(order, source(member));
    exchange(member).placeOrder(own, parentId, ocaGroup, marketIndex_, transmit);
}

void SimulatedOrderSubmitter::cancel(const std::shared_ptr<korvanesp::IOrder>& order, const char* member) {
    exchange(member).cancelOrder(platform::CLng(platform::Variant(order->brokerId())));
}

// --- IOrderSubmitter ----------------------------------------------------------------------------------

void SimulatedOrderSubmitter::clockRate(float value) {
    exchange("clockRate").setClockRate(marketIndex_, value);
}

int32_t SimulatedOrderSubmitter::permittedOrderAttributes() const {
    return PermittedOrderAttributes;
}

int32_t SimulatedOrderSubmitter::permittedOrderTifs() const {
    return PermittedOrderTifs;
}

int32_t SimulatedOrderSubmitter::permittedOrderTypes() const {
    return PermittedOrderTypes;
}

int32_t SimulatedOrderSubmitter::permittedStopTriggerMethods() const {
    return PermittedStopTriggerMethods;
}

void SimulatedOrderSubmitter::executeOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    const char* member = "executeOrderPlex";
    auto self = shared_from_this();
    const auto entry = plex->entryOrder();
    if (!entry) return;
    const auto stop = plex->stoporder();
    const auto target = plex->targetOrder();
    // Automatic stops and targets are priced from the entry fill and come later through modifyOrderPlex.
    const bool placeStop = stop && !isPlacedLater(stop, OrderTypeAutoStop);
    const bool placeTarget = target && !isPlacedLater(target, OrderTypeAutoLimit);
    place(entry, {}, {}, !placeStop && !placeTarget, member);
    const std::string group = velmora::generateTextID();
    if (placeStop) place(stop, entry->korvaneId(), group, !placeTarget, member);
    if (placeTarget) place(target, entry->korvaneId(), group, true, member);
}

void SimulatedOrderSubmitter::modifyOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex,
                                              bool entryOrderChanged, bool stopOrderChanged, bool targetOrderChanged,
                                              bool closeoutOrderChanged) {
    const char* member = "modifyOrderPlex";
    auto self = shared_from_this();
    const auto stop = plex->stoporder();
    const auto target = plex->targetOrder();
    // A stop or target that reaches the exchange only now (an automatic one, priced at the entry fill)
    // joins a one-cancels-all group with the other of the two, as the children of an entry do: else the
    // fill of one would leave the other working on a flat position. The group is the one the exchange
    // holds the other under, or a new one when the other is new too or has none.
    const bool newStop = stopOrderChanged && stop && stop->brokerId().empty();
    const bool newTarget = targetOrderChanged && target && target->brokerId().empty();
    std::string group;
    if ((newStop || newTarget) && stop && target) {
        const auto& other = newStop ? target : stop;
        if (!(newStop && newTarget))
            if (auto held = exchange(member).findOrder(other->korvaneId())) group = held->ocaGroup();
        if (group.empty()) group = velmora::generateTextID();
    }
    if (entryOrderChanged) place(plex->entryOrder(), {}, {}, true, member);
    if (stopOrderChanged) place(stop, {}, newStop ? group : std::string(), true, member);
    if (targetOrderChanged) place(target, {}, newTarget ? group : std::string(), true, member);
    if (closeoutOrderChanged) place(plex->closeoutOrder(), {}, {}, true, member);
}

bool SimulatedOrderSubmitter::cancelOrderPlex(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    const char* member = "cancelOrderPlex";
    auto self = shared_from_this();
    const auto entry = plex->entryOrder();
    if (!entry) return false;
    bool sent = false;
    // An order the exchange never took (rejected before it had a broker id) has nothing to cancel.
    auto cancelOpen = [&](const std::shared_ptr<korvanesp::IOrder>& order) {
        if (!order || !submitterStatusRules(order->status()).cancelSent || order->brokerId().empty()) return;
        cancel(order, member);
        sent = true;
    };
    cancelOpen(entry);
    // While the entry is open its cancellation takes the children with it.
    if (submitterStatusRules(entry->status()).entryClosed) {
        cancelOpen(plex->stoporder());
        cancelOpen(plex->targetOrder());
    }
    return sent;
}

void SimulatedOrderSubmitter::cancelStopOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    const char* errorSource = "OrderSubmissionServiceProvider::cancelStopOrder";
    const auto stop = plex->stoporder();
    if (!stop) throw platform::Error(platform::errors::InvalidState, errorSource, "Order plex has no stop order");
    if (!submitterStatusRules(stop->status()).cancelSent)
        throw platform::Error(platform::errors::InvalidState, errorSource, "Stop order state invalid for cancellation");
    auto self = shared_from_this();
    cancel(stop, "cancelStopOrder");
}

void SimulatedOrderSubmitter::cancelTargetOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    const char* errorSource = "OrderSubmissionServiceProvider::cancelTargetOrder";
    const auto target = plex->targetOrder();
    if (!target) throw platform::Error(platform::errors::InvalidState, errorSource, "Order plex has no target order");
    // A filled target is let through: the exchange then has nothing to do.
    if (!submitterStatusRules(target->status()).targetCancellable)
        throw platform::Error(platform::errors::InvalidState, errorSource,
                              "Target order state invalid for cancellation");
    auto self = shared_from_this();
    cancel(target, "cancelTargetOrder");
}

void SimulatedOrderSubmitter::resubmitStopAndTargetOrders(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    const char* member = "resubmitStopAndTargetOrders";
    auto self = shared_from_this();
    const std::string group = velmora::generateTextID();
    const auto stop = plex->stoporder();
    const auto target = plex->targetOrder();
    stop->brokerId("");
    place(stop, {}, group, false, member);
    // The target, transmitted, releases the held stop of its group.
    target->brokerId("");
    place(target, {}, group, true, member);
}

void SimulatedOrderSubmitter::resubmitOne(const std::shared_ptr<korvanesp::IOrder>& order,
                                          const std::shared_ptr<korvanesp::IOrder>& other, const char* member) {
    auto self = shared_from_this();
    if (!order) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source(member));
    order->brokerId("");
    // The other order's group, so that a fill of either cancels the other; none when the exchange does
    // not hold the other order (an automatic one not yet placed).
    std::string group;
    if (other) {
        if (auto held = exchange(member).findOrder(other->korvaneId())) group = held->ocaGroup();
    }
    place(order, {}, group, true, member);
}

void SimulatedOrderSubmitter::resubmitStopOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    resubmitOne(plex->stoporder(), plex->targetOrder(), "resubmitStopOrder");
}

void SimulatedOrderSubmitter::resubmitTargetOrder(const std::shared_ptr<korvanesp::IOrderPlex>& plex) {
    resubmitOne(plex->targetOrder(), plex->stoporder(), "resubmitTargetOrder");
}

void SimulatedOrderSubmitter::finish() {
    auto self = shared_from_this();
    // The price subscription stays: the ticker is stopping, and ticks that still come are ignored.
    if (simulator_) simulator_->closeMarket(marketIndex_);
    serviceConsumer_.reset();
    simulator_.reset();
    contract_.reset();
}

// --- IStreamingDataConsumer ---------------------------------------------------------------------------

// No reference taken for a tick: the exchange holds itself while it reports, and a tick that reports
// nothing is the common case.

void SimulatedOrderSubmitter::Ask(platform::Date timestamp, double price, int32_t) {
    if (AdvancedOrderSimulator* exchange = simulator_.get()) exchange->processAsk(timestamp, marketIndex_, price);
}

void SimulatedOrderSubmitter::Bid(platform::Date timestamp, double price, int32_t) {
    if (AdvancedOrderSimulator* exchange = simulator_.get()) exchange->processBid(timestamp, marketIndex_, price);
}

void SimulatedOrderSubmitter::Trade(platform::Date timestamp, double price, int32_t) {
    if (AdvancedOrderSimulator* exchange = simulator_.get()) exchange->processTrade(timestamp, marketIndex_, price);
}

} // namespace korvane
