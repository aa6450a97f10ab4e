#include "api/orders/OrderPlex.h"

#include "api/common/EnumTexts.h"
#include "api/common/InfoListener.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/OrderPlexErrors.h"
#include "api/orders/OrderPlexInternal.h"
#include "api/orders/OrderPlexStateTableInternal.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Text.h"
#include "platform/Variant.h"

#include <cstdlib>
#include <string>

namespace korvane {

namespace {

using namespace orderplexerrors;
using orderplex_detail::num;
using orderplex_detail::SourcePrefix;

} // namespace

OrderPlex::OrderPlex(platform::Passkey<OrderPlex>)
    : indexApplication_(gNextOrderPlexIndex()), engine_(gOrderPlexStateTable(), OrderPlexStateCreated) {}

namespace {

std::shared_ptr<korvanesp::IOrder> providerOrder(const std::shared_ptr<korvane::Order>& order) {
    return std::dynamic_pointer_cast<korvanesp::IOrder>(order);
}

// The plex as submitters see it. The interface hands out orders as IOrder where the class hands out the
// library's Order; one class cannot have both getters, so the object, not the class, implements it.
class OrderPlexObject final : public OrderPlex, public korvanesp::IOrderPlex {
public:
    explicit OrderPlexObject(platform::Passkey<OrderPlex> key) : OrderPlex(key) {}

    std::shared_ptr<korvanesp::IOrder> closeoutOrder() const override {
        return providerOrder(OrderPlex::closeoutOrder());
    }
    std::shared_ptr<korvanesp::IOrder> entryOrder() const override { return providerOrder(OrderPlex::entryOrder()); }
    std::string Key() const override { return key(); }
    std::shared_ptr<korvanesp::IOrder> Order(int32_t index) const override {
        return providerOrder(OrderPlex::Order(index));
    }
    int32_t numberOfOrders() const override { return OrderPlex::numberOfOrders(); }
    std::shared_ptr<korvanesp::IOrder> stoporder() const override { return providerOrder(OrderPlex::stoporder()); }
    std::shared_ptr<korvanesp::IOrder> targetOrder() const override { return providerOrder(OrderPlex::targetOrder()); }
};

} // namespace

std::shared_ptr<OrderPlex> createOrderPlex() {
    return std::make_shared<OrderPlexObject>(OrderPlex::passkey());
}

std::shared_ptr<korvanesp::IOrderPlex> OrderPlex::asProviderView() {
    return std::static_pointer_cast<OrderPlexObject>(shared_from_this());
}

// ---------------------------------------------------------------------------------------------------------
// Building

void OrderPlex::Ticker(platform::LibraryKey, std::shared_ptr<TickerServices> value) {
    ticker_ = std::move(value);
    contract_ = ticker_ ? ticker_->Contract() : nullptr;
    if (!contract_) return;
    tickSize_ = contract_->TickSize();
    multiplier_ = static_cast<double>(contract_->multiplier());
    tickValue_ = platform::Currency::fromDouble(contract_->tickValue());
    if (const auto& spec = contract_->specifier()) currencyCode_ = spec->currencyCode();
}

OrderPlex::Slot& OrderPlex::slot(Role role) {
    switch (role) {
    case Role::Entry:
        return entry_;
    case Role::Stop:
        return stop_;
    case Role::Target:
        return target_;
    default:
        return closeout_;
    }
}

void OrderPlex::rebuildOrdersList() {
    // Always entry, stop, target, close-out, whatever the order in which they were created.
    orders_.clear();
    for (Slot* s : {&entry_, &stop_, &target_, &closeout_})
        if (s->order) orders_.push_back(s->order);
}

void OrderPlex::watch(Role role) {
    Slot& s = slot(role);
    s.watch.attach(*this, role, *s.order);
}

void OrderPlex::Watch::attach(OrderPlex& plex, Role role, korvane::Order& order) {
    detach();
    plex_ = &plex;
    role_ = role;
    order_ = &order;
    order.watcher(platform::libraryKey, this);
}

void OrderPlex::Watch::detach() {
    if (order_ && order_->watcher(platform::libraryKey) == this) order_->watcher(platform::libraryKey, nullptr);
    order_ = nullptr;
    plex_ = nullptr;
}

void OrderPlex::Watch::orderDirty() {
    if (role_ != Role::Closeout) plex_->setDirty();
}

void OrderPlex::Watch::orderStatusChanged() {
    switch (role_) {
    case Role::Entry:
        plex_->onEntryStatusChanged();
        break;
    case Role::Stop:
    case Role::Target:
        plex_->onChildStatusChanged(role_);
        break;
    case Role::Closeout:
        plex_->onCloseoutStatusChanged();
        break;
    }
}

void OrderPlex::Watch::orderFilled(int32_t quantity, double price) {
    switch (role_) {
    case Role::Entry:
        plex_->onEntryFill(quantity, price);
        break;
    case Role::Stop:
    case Role::Target:
        plex_->onChildFill(role_, quantity, price);
        break;
    case Role::Closeout:
        plex_->onCloseoutFill(quantity, price);
        break;
    }
}

std::shared_ptr<korvane::Order> OrderPlex::createEntryOrder(platform::LibraryKey) {
    if (entry_.order)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createEntryOrder",
                              "Entry order already exists");
    if (!orderContext_)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createEntryOrder",
                              "The order plex has no order context");
    entry_.order = orderContext_->newOrder();
    watch(Role::Entry);
    rebuildOrdersList();
    return entry_.order;
}

std::shared_ptr<korvane::Order> OrderPlex::createStopOrder(platform::LibraryKey) {
    if (stop_.order)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createStopOrder",
                              "Stop order already exists");
    if (!orderContext_)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createStopOrder",
                              "The order plex has no order context");
    stop_.order = orderContext_->newOrder();
    watch(Role::Stop);
    engine_.setCondition(OrderPlexConditionStopOrderExists);
    engine_.clearCondition(OrderPlexConditionStopOrderCancelled);
    rebuildOrdersList();
    return stop_.order;
}

std::shared_ptr<korvane::Order> OrderPlex::createTargetOrder(platform::LibraryKey) {
    if (target_.order)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createTargetOrder",
                              "Target order already exists");
    if (!orderContext_)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createTargetOrder",
                              "The order plex has no order context");
    target_.order = orderContext_->newOrder();
    watch(Role::Target);
    engine_.setCondition(OrderPlexConditionTargetOrderExists);
    engine_.clearCondition(OrderPlexConditionTargetOrderCancelled);
    rebuildOrdersList();
    return target_.order;
}

void OrderPlex::setBaseline(platform::LibraryKey) {
    for (Slot* s : {&entry_, &stop_, &target_}) {
        if (!s->order) continue;
        s->baseline = s->order->clone();
        s->order->setClean(platform::libraryKey);
    }
}

void OrderPlex::execute(platform::LibraryKey, double cancelPrice) {
    auto self = shared_from_this();
    cancelPrice_ = cancelPrice;
    notifyChange(OrderPlexCreated);
    applyStimulus(OrderPlexStimulusExecute);
}

void OrderPlex::finish(platform::LibraryKey) {
    finished_ = true;
    // Reports on its orders that still come in no longer reach a plex without neighbours.
    for (Slot* s : {&entry_, &stop_, &target_, &closeout_})
        s->watch.detach();
    ticker_.reset();
    positionManager_.reset();
    orderContext_.reset();
    submitter_.reset();
    stopStrategy_.reset();
    exitStrategy_.reset();
    scalingStrategy_.reset();
    for (Slot* s : {&entry_, &stop_, &target_, &closeout_}) {
        if (s->order) s->order->releaseReferences(platform::libraryKey);
        // The snapshots hold the same neighbours; they would otherwise keep the context alive.
        if (s->baseline) s->baseline->releaseReferences(platform::libraryKey);
    }
    for (auto& order : retiredCloseouts_)
        order->releaseReferences(platform::libraryKey);
}

// ---------------------------------------------------------------------------------------------------------
// Simple members

bool OrderPlex::longPosition() const {
    return entry_.order && entry_.order->action() == ActionBuy;
}

int32_t OrderPlex::pendingSize() const {
    if (!entry_.order || State() == OrderPlexStateClosed) return 0;
    const int32_t q = entry_.order->quantity();
    return longPosition() ? q : -q;
}

std::shared_ptr<korvane::Order> OrderPlex::Order(int32_t index) const {
    if (index < 1 || index > numberOfOrders())
        throw platform::Error(platform::errors::InvalidArgument, SourcePrefix + "Order",
                              "Index must be from 1 to " + std::to_string(numberOfOrders()));
    return orders_[static_cast<size_t>(index) - 1];
}

void OrderPlex::entryReason(const std::string& value) {
    entryReason_ = value;
    if (profileIndex_ > 0) positionManager_->setOrderPlexProfileReason(profileIndex_, ReasonEntry, value);
}

void OrderPlex::stopReason(const std::string& value) {
    stopReason_ = value;
    if (profileIndex_ > 0) positionManager_->setOrderPlexProfileReason(profileIndex_, ReasonStop, value);
}

void OrderPlex::targetReason(const std::string& value) {
    targetReason_ = value;
    if (profileIndex_ > 0) positionManager_->setOrderPlexProfileReason(profileIndex_, ReasonTarget, value);
}

void OrderPlex::addChangeListener(const std::shared_ptr<velmora::ChangeListener>& value) {
    changeListeners_.add(value);
    auto self = shared_from_this();
    value->Change(velmora::ChangeEvent{self, OrderPlexCreated});
}

void OrderPlex::notifyChange(OrderPlexChangeTypes changeType) {
    auto self = shared_from_this();
    const velmora::ChangeEvent ev{self, changeType};
    changeListeners_.notify([&ev](velmora::ChangeListener& l) { l.Change(ev); });
}

bool OrderPlex::logging() const {
    return ticker_ && ticker_->listensFor(dummy_ ? VTDummyOrder : VTOrder);
}

void OrderPlex::log(const std::string& text) {
    if (!ticker_) return;
    auto self = shared_from_this();
    ticker_->notifyListeners(platform::Variant(text), dummy_ ? VTDummyOrder : VTOrder, self);
}

std::string OrderPlex::tradePriceText() const {
    return num(ticker_ ? ticker_->TradePrice() : 0.0);
}

void OrderPlex::setDirty() {
    if (dirty_) return;
    dirty_ = true;
    auto self = shared_from_this();
    Dirty();
}

void OrderPlex::setSize(int32_t value) {
    storeSize(value);
    notifyChange(OrderPlexSizeChanged);
}

void OrderPlex::storeSize(int32_t value) {
    size_ = value;
    if (value != 0)
        engine_.setCondition(OrderPlexConditionPositionOpen);
    else
        engine_.clearCondition(OrderPlexConditionPositionOpen);
}

int32_t OrderPlex::signedFill(const korvane::Order& order, int32_t quantity) const {
    return order.action() == ActionBuy ? quantity : -quantity;
}

// ---------------------------------------------------------------------------------------------------------
// The state engine and the actions

void OrderPlex::applyStimulus(int32_t stimulus) {
    auto self = shared_from_this();
    const int32_t before = engine_.state();
    doActions(platform::libraryKey, engine_.stimulus(stimulus));
    if (engine_.state() != before) notifyChange(OrderPlexStateChanged);
}

void OrderPlex::checkComplete() {
    if (State() == OrderPlexStateClosed) return;
    if (entry_.complete && stop_.complete && target_.complete) applyStimulus(OrderPlexStimulusOrdersComplete);
}

void OrderPlex::requireNeighbours(const char* procedure) const {
    if (finished_ || !ticker_ || !submitter_ || !orderContext_)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + procedure,
                              finished_ ? "The order plex is finished" : "The order plex is not set up");
}

bool OrderPlex::doActions(platform::LibraryKey, std::span<const int32_t> actions) {
    auto self = shared_from_this();
    bool result = false;
    bool checked = false;
    for (int32_t action : actions) {
        if (action != OrderPlexActionNone && !checked) {
            if (finishedDuringOrderEvent()) return false;
            requireNeighbours("doActions");
            checked = true;
        }
        switch (action) {
        case OrderPlexActionNone:
            continue;
        case OrderPlexActionSubmit:
            creationTime_ = ticker_->timestamp();
            for (Slot* s : {&entry_, &stop_, &target_})
                if (!s->order) s->complete = true;
            submitter_->executeOrderPlex(asProviderView());
            ticker_->addQuoteListener(self);
            setBaseline(platform::libraryKey);
            result = false;
            break;
        case OrderPlexActionCancelOrders:
            result = cancelOrders();
            break;
        case OrderPlexActionCancelStopOrder:
            cancelOneOrder(Role::Stop);
            result = false;
            break;
        case OrderPlexActionCancelTargetOrder:
            cancelOneOrder(Role::Target);
            result = false;
            break;
        case OrderPlexActionResubmitStopOrder:
            resubmit(true, false);
            result = false;
            break;
        case OrderPlexActionResubmitTargetOrder:
            resubmit(false, true);
            result = false;
            break;
        case OrderPlexActionResubmitStopAndTargetOrders:
            resubmit(true, true);
            result = false;
            break;
        case OrderPlexActionPlaceCloseoutOrder:
            placeCloseoutOrder();
            result = false;
            break;
        case OrderPlexActionComplete:
            complete();
            result = false;
            break;
        default:
            throw platform::Error(InvalidAction, SourcePrefix + "doActions", "Invalid action " + num(action));
        }
    }
    return result;
}

bool OrderPlex::cancelOrders() {
    cancelAfter(0);
    cancelPrice_ = 0;
    bool cancelledLocally = false;
    // Orders never placed are cancelled here; their own Cancelled reports run at once.
    for (Slot* s : {&entry_, &stop_, &target_}) {
        if (s->order && s->order->status() == OrderStatusCreated) {
            s->order->setStatus(platform::libraryKey, OrderStatusCancelled);
            cancelledLocally = true;
        }
    }
    if (!submitter_->cancelOrderPlex(asProviderView())) return cancelledLocally;
    auto idOf = [](const Slot& s) { return s.order ? s.order->id() : std::string(); };
    if (logging())
        log("Cancel orders: (" + tradePriceText() + ") " + idOf(entry_) + ", " + idOf(stop_) + ", " + idOf(target_));
    return true;
}

void OrderPlex::cancelOneOrder(Role role) {
    Slot& s = slot(role);
    if (!s.order) return;
    switch (s.order->status()) {
    case OrderStatusCreated:
        s.order->setStatus(platform::libraryKey, OrderStatusCancelled);
        return;
    case OrderStatusFilled:
    case OrderStatusCancelling:
    case OrderStatusCancelled:
        return;
    default:
        break;
    }
    if (logging()) log("Cancel order: (" + tradePriceText() + ") " + s.order->id());
    if (role == Role::Stop)
        submitter_->cancelStopOrder(asProviderView());
    else
        submitter_->cancelTargetOrder(asProviderView());
}

void OrderPlex::resubmit(bool stop, bool target) {
    if (stop && target)
        submitter_->resubmitStopAndTargetOrders(asProviderView());
    else if (stop)
        submitter_->resubmitStopOrder(asProviderView());
    else
        submitter_->resubmitTargetOrder(asProviderView());
    if (stop) {
        if (logging())
            log("Resubmit stop order: (" + tradePriceText() + ") id " + stop_.order->id() + " new broker id " +
                stop_.order->brokerId());
        engine_.clearCondition(OrderPlexConditionStopOrderCancelled);
        stop_.complete = false;
    }
    if (target) {
        if (logging())
            log("Resubmit target order: (" + tradePriceText() + ") id " + target_.order->id() + " new broker id " +
                target_.order->brokerId());
        engine_.clearCondition(OrderPlexConditionTargetOrderCancelled);
        target_.complete = false;
    }
}

void OrderPlex::placeCloseoutOrder() {
    // A close-out order that failed before is replaced: the position still has to be flattened.
    if (closeout_.order) {
        closeout_.watch.detach();
        retiredCloseouts_.push_back(std::move(closeout_.order));
    }
    closeoutFailed_ = false;
    auto order = orderContext_->newOrder();
    // The side follows what is open, so that an over-filled position is brought back, not doubled.
    order->action(platform::libraryKey, size_ > 0 ? ActionSell : ActionBuy);
    order->quantity(std::abs(size_));
    order->orderType(platform::libraryKey, OrderTypeMarket);
    // A submitter that does not take GTC orders would refuse the order or leave it for the day at best:
    // only a day order reaches it.
    const bool gtcPermitted = (submitter_->permittedOrderTifs() & TIFGoodTillCancelled) != 0;
    order->timeInForce(gtcPermitted ? TIFGoodTillCancelled : TIFDay);
    closeout_.order = order;
    watch(Role::Closeout);
    rebuildOrdersList();
    notifyChange(OrderPlexCloseoutOrderCreated);
    submitter_->modifyOrderPlex(asProviderView(), false, false, false, true);
}

void OrderPlex::complete() {
    auto self = shared_from_this();
    orderContext_->orderPlexCompleted(self);
    notifyChange(OrderPlexCompleted);
    Completed();
    stopStrategy_.reset();
    exitStrategy_.reset();
    scalingStrategy_.reset();
    // With a position still open the plex keeps listening, so that its profit stays current.
    if (size_ == 0 && ticker_) ticker_->removeQuoteListener(self);
    // A closed plex takes no more changes, and a filled or cancelled order has no attribute open to a
    // change that a snapshot could take back: only an order still open to them (a rejected one) keeps
    // its snapshot, for cancelChanges.
    for (Slot* s : {&entry_, &stop_, &target_}) {
        if (!s->order || !s->baseline) continue;
        const OrderStatuses status = s->order->status();
        if (status == OrderStatusFilled || status == OrderStatusCancelled) s->baseline.reset();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Cancel and close out

bool OrderPlex::Cancel(bool evenIfFilled) {
    auto self = shared_from_this();
    if (evenIfFilled) {
        engine_.clearCondition(OrderPlexConditionCancelUnlessFilled);
        return doActions(platform::libraryKey, engine_.stimulus(OrderPlexStimulusCancelEvenIfFilled));
    }
    engine_.setCondition(OrderPlexConditionCancelUnlessFilled);
    return doActions(platform::libraryKey, engine_.stimulus(OrderPlexStimulusCancel));
}

void OrderPlex::CloseOut(const std::string& method) {
    auto self = shared_from_this();
    if (platform::UCase(method) != "MKT")
        throw platform::Error(CloseoutNotImplemented, SourcePrefix + "closeout",
                              "method " + method + " not implemented");
    if (logging())
        log("Closing out: (" + tradePriceText() + ") size " + num(size_) + ", pending size " + num(pendingSize()));
    if (State() == OrderPlexStateClosingOut && closeoutFailed_) {
        // Every other order is complete already (the failed close-out was placed for that reason), so the
        // completeness check places a new close-out order for what is open.
        closeoutFailed_ = false;
        checkComplete();
        return;
    }
    applyStimulus(OrderPlexStimulusCloseOut);
}

} // namespace korvane
