#include "api/orders/OrderPlex.h"

#include "api/common/EnumTexts.h"
#include "api/common/InfoListener.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/OrderPlexErrors.h"
#include "api/common/EnumTexts.h"
#include "api/common/InfoListener.h"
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

// The plex's documented sources, "(let)" before the name of a pending-change property included.
const std::string SourcePrefix = "Korvane25.OrderPlex::";
const std::string LetPrefix = "Korvane25.OrderPlex::(let)";
const std::string UpdateSource = "Korvane25.OrderPlex::update";

std::string num(double value) {
    return platform::CStr(value);
}
std::string num(int32_t value) {
    return std::to_string(value);
}

bool isOneOf(OrderTypes t, std::initializer_list<OrderTypes> types) {
    for (OrderTypes x : types)
        if (t == x) return true;
    return false;
}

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
    korvane::Order& order = *s.order;
    if (role != Role::Closeout) s.dirtyConnection = order.Dirty.connect([this] { setDirty(); });
    switch (role) {
    case Role::Entry:
        s.statusConnection = order.StatusChanged.connect([this] { onEntryStatusChanged(); });
        s.fillConnection = order.fill.connect([this](int32_t q, double p) { onEntryFill(q, p); });
        break;
    case Role::Stop:
    case Role::Target:
        s.statusConnection = order.StatusChanged.connect([this, role] { onChildStatusChanged(role); });
        s.fillConnection = order.fill.connect([this, role](int32_t q, double p) { onChildFill(role, q, p); });
        break;
    case Role::Closeout:
        s.statusConnection = order.StatusChanged.connect([this] { onCloseoutStatusChanged(); });
        s.fillConnection = order.fill.connect([this](int32_t q, double p) { onCloseoutFill(q, p); });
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
    for (Slot* s : {&entry_, &stop_, &target_, &closeout_}) {
        s->dirtyConnection.disconnect();
        s->statusConnection.disconnect();
        s->fillConnection.disconnect();
    }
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
        closeout_.statusConnection.disconnect();
        closeout_.fillConnection.disconnect();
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
}

// ---------------------------------------------------------------------------------------------------------
// Order events

bool OrderPlex::canAdjust() const {
    const auto s = State();
    return s == OrderPlexStateCreated || s == OrderPlexStateSubmitted;
}

void OrderPlex::onEntryStatusChanged() {
    auto self = shared_from_this();
    OrderEventScope scope(handlingOrderEvent_);
    korvane::Order& entry = *entry_.order;
    notifyChange(OrderPlexEntryOrderChanged);
    switch (entry.status()) {
    case OrderStatusSubmitted:
        if (entry.quantityFilled() > 0 && canAdjust()) setAutoStopAndTarget();
        break;
    case OrderStatusFilled:
        cancelPrice_ = 0;
        if (logging())
            log("Entry order completed (" + entry.id() + "): " + OrderActionToString(entry.action()) + " " +
                num(entry.quantityFilled()) + " at " + num(entry.averagePrice()));
        EntryOrderFilled();
        entry_.complete = true;
        checkComplete();
        break;
    case OrderStatusCancelled:
        entry_.complete = true;
        if (logging()) log("Entry order cancelled (" + entry.id() + ") ");
        applyStimulus(OrderPlexStimulusEntryOrderCancelled);
        checkComplete();
        break;
    default:
        break;
    }
}

void OrderPlex::onEntryFill(int32_t quantity, double price) {
    auto self = shared_from_this();
    OrderEventScope scope(handlingOrderEvent_);
    // The fill is booked with the manager it was reported to, even when a listener stops the ticker
    // meanwhile (which finishes the plex and lets go of the manager).
    const auto positionManager = positionManager_;
    korvane::Order& entry = *entry_.order;
    const int32_t signedQuantity = signedFill(entry, quantity);
    // The size counts the fill before any listener hears of it: one that cancels the plex from the first
    // notification may complete it at once, and it must complete holding this fill.
    storeSize(size_ + signedQuantity);
    notifyChange(OrderPlexEntryOrderChanged);
    cancelAfter(0);
    cancelPrice_ = 0;
    notifyChange(OrderPlexSizeChanged);
    if (logging())
        log("Entry order fill (" + entry.id() + "): " + OrderActionToString(entry.action()) + " " + num(quantity) +
            " at " + num(price));
    if (profileIndex_ == -1) {
        const platform::Currency riskAmount = riskAtFirstFill(price);
        profileIndex_ = positionManager->addOrderPlexProfile(key_, description_, entry.action(), riskAmount);
        positionManager->setOrderPlexProfileReason(profileIndex_, ReasonEntry, entryReason_);
        positionManager->setOrderPlexProfileReason(profileIndex_, ReasonTarget, targetReason_);
        positionManager->setOrderPlexProfileReason(profileIndex_, ReasonStop, stopReason_);
    }
    positionManager->orderFilled(signedQuantity, price, profileIndex_, false);
    if (finished_) return;
    // Once the plex is cancelling or closing out, its stop and target are on their way out: the fill is
    // booked, and nothing is sent to the submitter from inside its own report.
    if (canAdjust()) {
        setAutoStopAndTarget();
        const int32_t absSize = std::abs(size_);
        if (stop_.order && size_ != 0 && stop_.order->quantity() != absSize)
            adjustStop(stop_.order->triggerPrice(), absSize);
        if (target_.order && size_ != 0 && target_.order->quantity() != absSize)
            adjustTarget(target_.order->limitPrice(), absSize);
    }
    EntryOrderPartiallyFilled();
    applyStimulus(OrderPlexStimulusEntryOrderFill);
}

void OrderPlex::onChildStatusChanged(Role role) {
    auto self = shared_from_this();
    OrderEventScope scope(handlingOrderEvent_);
    const bool isStop = role == Role::Stop;
    Slot& s = slot(role);
    korvane::Order& order = *s.order;
    notifyChange(isStop ? OrderPlexStopOrderChanged : OrderPlexTargetOrderChanged);
    switch (order.status()) {
    case OrderStatusFilled:
        if (logging())
            log(std::string(isStop ? "Stop" : "Target") + " order completed (" + order.id() +
                "): " + OrderActionToString(order.action()) + " " + num(order.quantityFilled()) + " at " +
                num(order.averagePrice()));
        if (isStop)
            StopOrderFilled();
        else
            TargetOrderFilled();
        s.complete = true;
        checkComplete();
        break;
    case OrderStatusCancelled:
        s.complete = true;
        if (logging()) log(std::string(isStop ? "Stop" : "Target") + " order cancelled (" + order.id() + ")");
        engine_.setCondition(isStop ? OrderPlexConditionStopOrderCancelled : OrderPlexConditionTargetOrderCancelled);
        applyStimulus(isStop ? OrderPlexStimulusStopOrderCancelled : OrderPlexStimulusTargetOrderCancelled);
        checkComplete();
        break;
    default:
        break;
    }
}

void OrderPlex::onChildFill(Role role, int32_t quantity, double price) {
    auto self = shared_from_this();
    OrderEventScope scope(handlingOrderEvent_);
    const auto positionManager = positionManager_; // as for an entry fill
    const bool isStop = role == Role::Stop;
    korvane::Order& order = *slot(role).order;
    updateProfit(price);
    notifyChange(isStop ? OrderPlexStopOrderChanged : OrderPlexTargetOrderChanged);
    const int32_t signedQuantity = signedFill(order, quantity);
    setSize(size_ + signedQuantity);
    if (logging())
        log(std::string(isStop ? "Stop" : "Target") + " order fill (" + order.id() +
            "): " + OrderActionToString(order.action()) + " " + num(quantity) + " at " + num(price));
    positionManager->orderFilled(signedQuantity, price, profileIndex_, false);
    if (finished_) return;
    const int32_t absSize = std::abs(size_);
    if (canAdjust()) {
        if (isStop && target_.order && size_ != 0 && target_.order->quantity() != absSize)
            adjustTarget(target_.order->limitPrice(), absSize);
        if (!isStop && stop_.order && size_ != 0 && stop_.order->quantity() != absSize)
            adjustStop(stop_.order->triggerPrice(), absSize);
    }
    if (isStop)
        StopOrderPartiallyFilled();
    else
        TargetOrderPartiallyFilled();
}

void OrderPlex::onCloseoutStatusChanged() {
    auto self = shared_from_this();
    OrderEventScope scope(handlingOrderEvent_);
    korvane::Order& order = *closeout_.order;
    notifyChange(OrderPlexCloseoutOrderChanged);
    switch (order.status()) {
    case OrderStatusFilled:
        if (logging())
            log("Closeout order completed (" + order.id() + "): " + OrderActionToString(order.action()) + " " +
                num(order.quantityFilled()) + " at " + num(order.averagePrice()));
        checkComplete();
        if (size_ != 0)
            throw platform::Error(CloseoutIncomplete, SourcePrefix + "mCloseoutOrder_StatusChanged",
                                  "Closeout incomplete: size remaining is " + num(size_));
        break;
    case OrderStatusCancelled:
    case OrderStatusRejected:
        // The position is still open and nothing protects it: say so, and let CloseOut try again.
        if (logging())
            log(std::string("Closeout order ") + (order.status() == OrderStatusCancelled ? "cancelled" : "rejected") +
                " (" + order.id() + ")");
        closeoutFailed_ = true;
        CloseoutOrderFailed();
        break;
    default:
        break;
    }
}

void OrderPlex::onCloseoutFill(int32_t quantity, double price) {
    auto self = shared_from_this();
    OrderEventScope scope(handlingOrderEvent_);
    const auto positionManager = positionManager_; // as for an entry fill
    korvane::Order& order = *closeout_.order;
    updateProfit(price);
    notifyChange(OrderPlexCloseoutOrderChanged);
    const int32_t signedQuantity = signedFill(order, quantity);
    setSize(size_ + signedQuantity);
    if (logging())
        log("Closeout order fill (" + order.id() + "): " + OrderActionToString(order.action()) + " " + num(quantity) +
            " at " + num(price));
    positionManager->orderFilled(signedQuantity, price, profileIndex_, true);
    if (finished_) return;
    CloseoutOrderPartiallyFilled();
}

// ---------------------------------------------------------------------------------------------------------
// Quotes, cancel price and cancel timer

void OrderPlex::bid(const QuoteEvent& ev) {
    if (longPosition()) updateProfit(ev.price);
}

void OrderPlex::ask(const QuoteEvent& ev) {
    if (entry_.order && !longPosition()) updateProfit(ev.price);
}

void OrderPlex::trade(const QuoteEvent& ev) {
    if (finished_) return;
    // A price of 0 is the ticker saying nothing has traded yet (a new listener hears it at submission);
    // taken as a trade it would cancel every stop-entry plex executed before the first trade.
    if (cancelPrice_ == 0 || ev.price == 0 || !entry_.order) return;
    const double p = ev.price;
    const double c = cancelPrice_;
    const OrderTypes type = entry_.order->orderType();
    bool hit = false;
    if (type == OrderTypeLimit)
        hit = longPosition() ? p >= c : p <= c;
    else if (type == OrderTypeStop || type == OrderTypeStopLimit)
        hit = longPosition() ? p <= c : p >= c;
    if (hit) selfCancelled("Cancel price hit (" + tradePriceText() + ")");
}

void OrderPlex::selfCancelled(const std::string& logText) {
    auto self = shared_from_this();
    log(logText);
    Cancel(false);
    notifyChange(OrderPlexSelfCancelled);
    SelfCancelled();
}

void OrderPlex::cancelAfter(int32_t value) {
    if (value != 0) {
        if (finished_ || !ticker_)
            throw platform::Error(platform::errors::InvalidState, SourcePrefix + "cancelAfter",
                                  "The order plex has no ticker");
        // An earlier entry stays on the list but no longer reaches the plex.
        cancelTimer_ = ticker_->addTimerListEntry(value, chronel::ExpiryTimeUnitSeconds, platform::Variant());
        cancelTimerConnection_ = cancelTimer_->Expired.connect([this] { onCancelTimerExpired(); });
        return;
    }
    if (!cancelTimer_) return;
    cancelTimerConnection_.disconnect();
    auto item = std::move(cancelTimer_);
    cancelTimer_.reset();
    if (ticker_) ticker_->removeTimerListEntry(item);
}

void OrderPlex::onCancelTimerExpired() {
    if (finished_) return;
    auto self = shared_from_this();
    selfCancelled("Cancel time expired (" + tradePriceText() + ")");
    cancelAfter(0);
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

// ---------------------------------------------------------------------------------------------------------
// Profit and risk

void OrderPlex::fireProfit(ProfitTypes type, platform::Currency amount) {
    auto self = shared_from_this();
    const ProfitEvent ev{self, type, amount, currencyCode_};
    profitListeners_.notify([&ev](ProfitListener& l) { l.profitAmount(ev); });
}

void OrderPlex::updateProfit(double price) {
    if (!entry_.order) return;
    // Most quotes repeat the last valuation; converting to money is the costly part, so it is skipped then.
    const double average = entry_.order->averagePrice();
    if (valued_ && price == valuedPrice_ && size_ == valuedSize_ && average == valuedAverage_) return;
    valued_ = true;
    valuedPrice_ = price;
    valuedSize_ = size_;
    valuedAverage_ = average;
    const platform::Currency p = platform::Currency::fromDouble((price - average) * size_ * multiplier_);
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
    if (profitThreshold_ != zero && profit_ >= profitThreshold_) {
        profitThreshold_ = zero;
        notifyChange(OrderPlexProfitThresholdExceeded);
        ProfitThresholdExceeded();
    }
    if (lossThreshold_ != zero && profit_ <= lossThreshold_) {
        lossThreshold_ = zero;
        notifyChange(OrderPlexLossThresholdExceeded);
        LossThresholdExceeded();
    }
    if (drawdownThreshold_ != zero && maxProfit_ - p >= drawdownThreshold_) {
        drawdownThreshold_ = zero;
        notifyChange(OrderPlexDrawdownThresholdExceeded);
        DrawdownThresholdExceeded();
    }
}

// The risk the position manager records for the trade. The whole entry quantity counts once, filled or not,
// and the amount is positive when the stop lies on the losing side, for a priced and an automatic stop alike.
platform::Currency OrderPlex::riskAtFirstFill(double fillPrice) const {
    if (!stop_.order) return {};
    korvane::Order& entry = *entry_.order;
    korvane::Order& stop = *stop_.order;
    const int64_t q = static_cast<int64_t>(entry.quantityFilled()) + entry.quantityRemaining();
    if (stop_.order->orderType() == OrderTypeAutoStop) {
        // A long position's automatic stop lies below the entry, so its offset is negative.
        const int64_t ticks = q * stop.offset(platform::libraryKey);
        return platform::Currency::fromInt(longPosition() ? -ticks : ticks) * tickValue_;
    }
    const double distance =
        longPosition() ? fillPrice - stop_.order->triggerPrice() : stop_.order->triggerPrice() - fillPrice;
    return platform::Currency::fromDouble(distance * static_cast<double>(q) * multiplier_);
}

platform::Currency OrderPlex::risk() const {
    if (!stop_.order || !entry_.order || State() == OrderPlexStateClosed || stop_.order->status() == OrderStatusFilled)
        return {};
    korvane::Order& entry = *entry_.order;
    korvane::Order& stop = *stop_.order;
    const double filled = entry.quantityFilled();
    // What is still to fill is the remaining quantity, not the whole order again.
    const double remaining = entry.quantityRemaining();
    const double a = filled * entry.averagePrice();
    double b = 0;
    switch (entry.orderType()) {
    case OrderTypeMarket:
        b = remaining *
            (longPosition() ? (ticker_ ? ticker_->AskPrice() : 0.0) : (ticker_ ? ticker_->BidPrice() : 0.0));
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
    if (tickSize_ == 0) return {};
    return platform::Currency::fromDouble(tickValue_.toDouble() / tickSize_ * x);
}

// ---------------------------------------------------------------------------------------------------------
// Pending changes

bool OrderPlex::pendingStateTest(const char* property, bool refuseInCancelling) const {
    const auto s = State();
    if (s == OrderPlexStateSubmitted) return true;
    if (s == OrderPlexStateCancelling && !refuseInCancelling) return false;
    throw platform::Error(ActionNotAllowedInState, LetPrefix + property, "Action not allowed in state " + num(s));
}

void OrderPlex::recordPending() {
    auto self = shared_from_this();
    dirty_ = true;
    notifyChange(OrderPlexChangesPending);
    Dirty();
}

void OrderPlex::newQuantity(int32_t value) {
    if (!pendingStateTest("newQuantity", false)) return;
    korvane::Order& entry = *entry_.order;
    if (entry.status() == OrderStatusFilled)
        throw platform::Error(OrderAlreadyFilled, LetPrefix + "newQuantity",
                              "Can't change quantity - order " + entry.id() + " already filled");
    if (value == entry.quantity()) return;
    pending_.quantity = value;
    recordPending();
}

void OrderPlex::newEntryPrice(double value) {
    if (!pendingStateTest("newEntryPrice", false)) return;
    korvane::Order& entry = *entry_.order;
    const std::string source = LetPrefix + "newEntryPrice";
    if (entry.status() == OrderStatusFilled)
        throw platform::Error(OrderAlreadyFilled, source,
                              "Can't change entry price - order " + entry.id() + " already filled");
    if (isOneOf(entry.orderType(),
                {OrderTypeMarket, OrderTypeStop, OrderTypeTrail, OrderTypeAutoStop, OrderTypeAutoLimit}))
        throw platform::Error(PriceForOrderType, source,
                              "Can't change entry price for order type " + OrderTypeToString(entry.orderType()));
    if (value == entry.limitPrice()) return;
    pending_.entryPrice = value;
    recordPending();
}

void OrderPlex::newEntryTriggerPrice(double value) {
    if (!pendingStateTest("newEntryTriggerPrice", false)) return;
    korvane::Order& entry = *entry_.order;
    const std::string source = LetPrefix + "newEntryTriggerPrice";
    if (entry.status() == OrderStatusFilled)
        throw platform::Error(OrderAlreadyFilled, source,
                              "Can't change entry trigger price - order " + entry.id() + " already filled");
    if (isOneOf(entry.orderType(), {OrderTypeMarket, OrderTypeLimit, OrderTypeTrail, OrderTypeAutoLimit}))
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change trigger price for order type " + OrderTypeToString(entry.orderType()));
    if (value == entry.triggerPrice()) return;
    pending_.entryTriggerPrice = value;
    recordPending();
}

void OrderPlex::newStopPrice(double value) {
    if (!pendingStateTest("newStopPrice", false)) return;
    const std::string source = LetPrefix + "newStopPrice";
    if (!stop_.order) throw platform::Error(NoStopOrder, source, "No stop order exists");
    korvane::Order& stop = *stop_.order;
    if (stop.orderType() != OrderTypeStopLimit)
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change trigger price for order type " + OrderTypeToString(stop.orderType()));
    if (value == stop.limitPrice()) return;
    pending_.stopPrice = value;
    recordPending();
}

void OrderPlex::newStopOffset(int32_t value) {
    if (!pendingStateTest("newStopOffset", true)) return;
    const std::string source = LetPrefix + "newStopOffset";
    if (!stop_.order) throw platform::Error(NoStopOrder, source, "No stop order exists");
    korvane::Order& stop = *stop_.order;
    if (stop.orderType() != OrderTypeAutoStop)
        throw platform::Error(OffsetForOrderType, source,
                              "Can't change offset for order type " + OrderTypeToString(stop.orderType()));
    if (stop.status() != OrderStatusCreated)
        throw platform::Error(OrderAlreadyPlaced, source,
                              "Can't change stop offset - order " + stop.id() + " already placed");
    if (value == stop.offset(platform::libraryKey)) return;
    pending_.stopOffset = value;
    recordPending();
}

void OrderPlex::newStopQuantity(int32_t value) {
    if (!pendingStateTest("newStopQuantity", false)) return;
    if (!stop_.order) throw platform::Error(NoStopOrder, LetPrefix + "newStopQuantity", "No stop order exists");
    if (value == stop_.order->quantity()) return;
    pending_.stopQuantity = value;
    recordPending();
}

void OrderPlex::newStopTriggerPrice(double value) {
    if (!pendingStateTest("newStopTriggerPrice", false)) return;
    const std::string source = LetPrefix + "newStopTriggerPrice";
    if (!stop_.order) throw platform::Error(NoStopOrder, source, "No stop order exists");
    korvane::Order& stop = *stop_.order;
    if (stop.orderType() != OrderTypeStop && stop.orderType() != OrderTypeStopLimit)
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change trigger price for order type " + OrderTypeToString(stop.orderType()));
    if (value == stop.triggerPrice()) return;
    pending_.stopTriggerPrice = value;
    recordPending();
}

void OrderPlex::newTargetPrice(double value) {
    if (!pendingStateTest("newTargetPrice", false)) return;
    const std::string source = LetPrefix + "newTargetPrice";
    if (!target_.order) throw platform::Error(NoTargetOrder, source, "No target order exists");
    korvane::Order& target = *target_.order;
    if (target.orderType() != OrderTypeLimit && target.orderType() != OrderTypeLimitIfTouched)
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change price for order type " + OrderTypeToString(target.orderType()));
    if (value == target.limitPrice()) return;
    pending_.targetPrice = value;
    recordPending();
}

void OrderPlex::newTargetOffset(int32_t value) {
    if (!pendingStateTest("newTargetOffset", true)) return;
    const std::string source = LetPrefix + "newTargetOffset";
    if (!target_.order) throw platform::Error(NoTargetOrder, source, "No target order exists");
    korvane::Order& target = *target_.order;
    if (target.orderType() != OrderTypeAutoLimit)
        throw platform::Error(OffsetForOrderType, source,
                              "Can't change offset for order type " + OrderTypeToString(target.orderType()));
    if (target.status() != OrderStatusCreated)
        throw platform::Error(OrderAlreadyPlaced, source,
                              "Can't change target offset - order " + target.id() + " already placed");
    if (value == target.offset(platform::libraryKey)) return;
    pending_.targetOffset = value;
    recordPending();
}

void OrderPlex::newTargetQuantity(int32_t value) {
    if (!pendingStateTest("newTargetQuantity", false)) return;
    if (!target_.order) throw platform::Error(NoTargetOrder, LetPrefix + "newTargetQuantity", "No target order exists");
    if (value == target_.order->quantity()) return;
    pending_.targetQuantity = value;
    recordPending();
}

void OrderPlex::newTargetTriggerPrice(double value) {
    if (!pendingStateTest("newTargetTriggerPrice", false)) return;
    const std::string source = LetPrefix + "newTargetTriggerPrice";
    if (!target_.order) throw platform::Error(NoTargetOrder, source, "No target order exists");
    korvane::Order& target = *target_.order;
    if (target.orderType() != OrderTypeLimitIfTouched && target.orderType() != OrderTypeMarketIfTouched)
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change trigger price for order type " + OrderTypeToString(target.orderType()));
    if (value == target.triggerPrice()) return;
    pending_.targetTriggerPrice = value;
    recordPending();
}

void OrderPlex::newOrderPrice(int32_t orderIndex, double value) {
    auto order = Order(orderIndex);
    if (order == entry_.order)
        newEntryPrice(value);
    else if (order == stop_.order)
        newStopPrice(value);
    else if (order == target_.order)
        newTargetPrice(value);
}

void OrderPlex::newOrderTriggerPrice(int32_t orderIndex, double value) {
    auto order = Order(orderIndex);
    if (order == entry_.order)
        newEntryTriggerPrice(value);
    else if (order == stop_.order)
        newStopTriggerPrice(value);
    else if (order == target_.order)
        newTargetTriggerPrice(value);
}

namespace {
[[noreturn]] void refuse(int32_t number, const std::string& what, const korvane::Order& order, const char* tail) {
    throw platform::Error(number, UpdateSource, what + order.id() + tail);
}
void requireQuantityModifiable(const korvane::Order& order) {
    // The order's own quantity setter would refuse half way through; ask it first.
    if (!order.isAttributeModifiable(OrderAttQuantity))
        throw platform::Error(platform::errors::InvalidState, "Korvane25.Order",
                              "This attribute is not currently modifiable");
}
} // namespace

// Every refusal that applying the pending values could meet, in the order applying would meet them.
void OrderPlex::checkPending() const {
    const Pending& v = pending_;
    korvane::Order& entry = *entry_.order;
    const bool entryFilled = entry.status() == OrderStatusFilled;
    if (v.quantity >= 0 && v.quantity != entry.quantity()) {
        if (entryFilled) refuse(OrderAlreadyFilled, "Can't change size - order ", entry, " already filled");
        requireQuantityModifiable(entry);
    }
    if (v.entryPrice >= 0 && v.entryPrice != entry.limitPrice() && entryFilled)
        refuse(OrderAlreadyFilled, "Can't change price - order ", entry, " already filled");
    if (v.entryTriggerPrice >= 0 && v.entryTriggerPrice != entry.triggerPrice() && entryFilled)
        refuse(OrderAlreadyFilled, "Can't change trigger price - order ", entry, " already filled");
    if (stop_.order) {
        korvane::Order& stop = *stop_.order;
        const bool filled = stop.status() == OrderStatusFilled;
        if (v.stopPrice >= 0 && v.stopPrice != stop.limitPrice()) {
            if (filled) refuse(OrderAlreadyFilled, "Can't change trigger price - order ", stop, " already filled");
            if (stop.status() == OrderStatusSubmitted)
                refuse(OrderAlreadySubmitted, "Can't change price - order ", stop, " already submitted");
        }
        if (v.stopOffset != Pending::NoOffset && v.stopOffset != stop.offset(platform::libraryKey) &&
            stop.status() != OrderStatusCreated)
            refuse(OrderAlreadyPlaced, "Can't change stop offset - order ", stop, " already placed");
        if (v.stopQuantity >= 0 && v.stopQuantity != stop.quantity()) {
            if (filled) refuse(OrderAlreadyPlaced, "Can't change stop quantity - order ", stop, " already placed");
            requireQuantityModifiable(stop);
        }
        if (v.stopTriggerPrice >= 0 && v.stopTriggerPrice != stop.triggerPrice() && filled)
            refuse(OrderAlreadyFilled, "Can't change trigger price - order ", stop, " already filled");
    }
    if (target_.order) {
        korvane::Order& target = *target_.order;
        const bool filled = target.status() == OrderStatusFilled;
        if (v.targetPrice >= 0 && v.targetPrice != target.limitPrice() && filled)
            refuse(OrderAlreadyFilled, "Can't change price - order ", target, " already filled");
        if (v.targetOffset != Pending::NoOffset && v.targetOffset != target.offset(platform::libraryKey) &&
            target.status() != OrderStatusCreated)
            refuse(OrderAlreadyPlaced, "Can't change target offset - order ", target, " already placed");
        if (v.targetQuantity >= 0 && v.targetQuantity != target.quantity()) {
            if (filled) refuse(OrderAlreadyPlaced, "Can't change target quantity - order ", target, " already placed");
            requireQuantityModifiable(target);
        }
        if (v.targetTriggerPrice >= 0 && v.targetTriggerPrice != target.triggerPrice() && filled)
            refuse(OrderAlreadyFilled, "Can't change trigger price - order ", target, " already filled");
    }
}

OrderPlex::UpdateFlags OrderPlex::applyPending() {
    const Pending v = pending_;
    pending_ = Pending{};
    UpdateFlags changed;
    korvane::Order& entry = *entry_.order;
    changed.entry = entry.isDirty();
    if (v.quantity >= 0 && v.quantity != entry.quantity()) {
        entry.quantity(v.quantity);
        changed.entry = true;
    }
    if (v.entryPrice >= 0 && v.entryPrice != entry.limitPrice()) {
        entry.limitPrice(platform::libraryKey, v.entryPrice);
        changed.entry = true;
    }
    if (v.entryTriggerPrice >= 0 && v.entryTriggerPrice != entry.triggerPrice()) {
        entry.triggerPrice(platform::libraryKey, v.entryTriggerPrice);
        changed.entry = true;
    }
    if (stop_.order) {
        korvane::Order& stop = *stop_.order;
        changed.stop = stop.isDirty();
        if (v.stopPrice >= 0 && v.stopPrice != stop.limitPrice()) {
            stop.limitPrice(platform::libraryKey, v.stopPrice);
            changed.stop = true;
        }
        if (v.stopOffset != Pending::NoOffset && v.stopOffset != stop.offset(platform::libraryKey))
            stop.offset(platform::libraryKey, v.stopOffset);
        if (v.stopQuantity >= 0 && v.stopQuantity != stop.quantity()) {
            stop.quantity(v.stopQuantity);
            changed.stop = true;
        }
        if (v.stopTriggerPrice >= 0 && v.stopTriggerPrice != stop.triggerPrice()) {
            stop.triggerPrice(platform::libraryKey, v.stopTriggerPrice);
            changed.stop = true;
        }
    }
    if (target_.order) {
        korvane::Order& target = *target_.order;
        changed.target = target.isDirty();
        if (v.targetPrice >= 0 && v.targetPrice != target.limitPrice()) {
            target.limitPrice(platform::libraryKey, v.targetPrice);
            changed.target = true;
        }
        if (v.targetOffset != Pending::NoOffset && v.targetOffset != target.offset(platform::libraryKey))
            target.offset(platform::libraryKey, v.targetOffset);
        if (v.targetQuantity >= 0 && v.targetQuantity != target.quantity()) {
            target.quantity(v.targetQuantity);
            changed.target = true;
        }
        if (v.targetTriggerPrice >= 0 && v.targetTriggerPrice != target.triggerPrice()) {
            target.triggerPrice(platform::libraryKey, v.targetTriggerPrice);
            changed.target = true;
        }
    }
    return changed;
}

void OrderPlex::update() {
    auto self = shared_from_this();
    const auto state = State();
    if (state == OrderPlexStateCancelling) return;
    if (state != OrderPlexStateCreated && state != OrderPlexStateSubmitted)
        throw platform::Error(ActionNotAllowedInState, UpdateSource, "Action not allowed in state " + num(state));
    if (!entry_.order) return;
    if (state != OrderPlexStateCreated) {
        if (finishedDuringOrderEvent()) return;
        requireNeighbours("update");
    }
    checkPending();
    const Pending before = pending_;
    const UpdateFlags changed = applyPending();
    if (!changed.entry && !changed.stop && !changed.target) return;
    if (state != OrderPlexStateCreated) {
        try {
            submitter_->modifyOrderPlex(asProviderView(), changed.entry, changed.stop, changed.target, false);
        } catch (...) {
            // The submitter did not take the changes: the orders go back to what it has, and the changes
            // stay pending.
            for (Slot* s : {&entry_, &stop_, &target_})
                if (s->order && s->baseline) s->order->restoreAttributesFrom(platform::libraryKey, *s->baseline);
            pending_ = before;
            throw;
        }
    }
    setBaseline(platform::libraryKey);
    if (changed.entry) notifyChange(OrderPlexEntryOrderChanged);
    if (changed.stop) {
        notifyChange(OrderPlexStopOrderChanged);
        StopAdjusted();
    }
    if (changed.target) {
        notifyChange(OrderPlexTargetOrderChanged);
        TargetAdjusted();
    }
    dirty_ = false;
    notifyChange(OrderPlexChangesApplied);
    Clean();
}

void OrderPlex::adjustStop(double stopPrice, int32_t quantity) {
    if (logging())
        log("Adjust stop: (" + tradePriceText() + ") " + " stop " + num(stopPrice) + ", quantity " + num(quantity));
    newStopTriggerPrice(stopPrice);
    if (quantity != -1) newStopQuantity(quantity);
    update();
}

void OrderPlex::adjustTarget(double targetPrice, int32_t quantity) {
    if (logging())
        log("Adjust target: (" + tradePriceText() + ") " + " target " + num(targetPrice) + ", quantity " +
            num(quantity));
    newTargetPrice(targetPrice);
    if (quantity != -1) newTargetQuantity(quantity);
    update();
}

void OrderPlex::setAutoStopAndTarget() {
    korvane::Order& entry = *entry_.order;
    if (stop_.order && stop_.order->status() == OrderStatusCreated && stop_.order->orderType() == OrderTypeAutoStop) {
        korvane::Order& stop = *stop_.order;
        stop.orderType(platform::libraryKey, OrderTypeStop);
        newStopTriggerPrice(stop.offset(platform::libraryKey) * tickSize_ + entry.lastFillPrice());
        newStopQuantity(entry.quantityFilled());
    }
    if (target_.order && target_.order->status() == OrderStatusCreated &&
        target_.order->orderType() == OrderTypeAutoLimit) {
        korvane::Order& target = *target_.order;
        target.orderType(platform::libraryKey, OrderTypeLimit);
        newTargetPrice(target.offset(platform::libraryKey) * tickSize_ + entry.lastFillPrice());
        newTargetQuantity(entry.quantityFilled());
    }
    update();
}

void OrderPlex::cancelChanges() {
    auto self = shared_from_this();
    pending_ = Pending{};
    for (Slot* s : {&entry_, &stop_, &target_}) {
        if (!s->order) continue;
        if (s->baseline) s->order->restoreAttributesFrom(platform::libraryKey, *s->baseline);
        s->order->setClean(platform::libraryKey);
    }
    dirty_ = false;
    notifyChange(OrderPlexChangesCancelled);
    ChangesCancelled();
    Clean();
}

} // namespace korvane
