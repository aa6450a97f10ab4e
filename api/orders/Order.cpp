/*
 * Carries the behaviour of an order: who may change what and when, how fills and status reports
 * are booked, and how one order's state is copied to another. A setter first asks whether the
 * order context, the status and the order type leave the attribute open, then marks the order
 * dirty and stores the value. Fills update the totals before the watcher and the event handlers
 * hear of them, and a status of Filled waits until nothing remains to be filled. Seldom used
 * values live in a separate block made on first need, while ticker, contract and context are held
 * together as links. Orders must be owned by a shared pointer, since the notifying methods take
 * one to themselves.
 */
#include "api/orders/Order.h"

#include "api/common/EnumTexts.h"
#include "api/common/InfoListener.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/Execution.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/Variant.h"
#include "spinterfaces/IContract.h"

#include <cstdint>
#include <limits>
#include <string>

namespace korvane {

namespace {

constexpr const char* Source = "Korvane25.Order";

// The attributes a pending (PendingSubmit, PreSubmitted) and a submitted order still allow.
constexpr int32_t PendingSet = 0x1746C5BC;
// A subset of PendingSet: an order that goes from pending to submitted loses the attributes in
// 0x0006401C and gains none.
constexpr int32_t SubmittedSet = 0x174085A0;

// Decides whether the limit price is open at all. Stop-limit and limit-if-touched orders are in
// this list and in the one for trigger prices, so both of their prices can be set.
bool takesLimitPrice(OrderTypes t) {
    return t == OrderTypeLimit || t == OrderTypeLimitOnClose || t == OrderTypeStopLimit ||
           t == OrderTypeLimitIfTouched || t == OrderTypeLimitOnOpen;
}

bool takesTriggerPrice(OrderTypes t) {
    return t == OrderTypeStop || t == OrderTypeStopLimit || t == OrderTypeLimitIfTouched ||
           t == OrderTypeMarketIfTouched;
}

// The attributes (never 0) that a status leaves open, before the context and the type have their say.
int32_t openAttributes(OrderStatuses status) {
    // Must stay in step with the switch in isAttributeModifiable: copyTo tests this mask where the
    // setters ask that method. Filled, cancelling and cancelled orders fall to the default and
    // leave nothing open.
    switch (status) {
    case OrderStatusCreated:
    case OrderStatusRejected:
        return ~0;
    case OrderStatusPendingSubmit:
    case OrderStatusPreSubmitted:
        return PendingSet;
    case OrderStatusSubmitted:
        return SubmittedSet;
    default:
        return 0;
    }
}

} // namespace

namespace {

// The order as providers see it. The interface names its contract as IContract where the class names
// the library's own; one class cannot have both getters, so the object, not the class, implements it.
class OrderObject final : public Order, public korvanesp::IOrder {
public:
    // The getters below name Order:: explicitly because an unqualified call would find the
    // override itself and recurse without end.
    explicit OrderObject(platform::Passkey<Order> key) : Order(key) {}

    OrderActions Action() const override { return Order::Action(); }
    bool allOrNone() const override { return Order::allOrNone(); }
    bool blockOrder() const override { return Order::blockOrder(); }
    // The interface's setter takes no key, so the library key is supplied here on the provider's
    // behalf.
    void brokerId(const std::string& value) override { Order::brokerId(platform::libraryKey, value); }
    std::string brokerId() const override { return Order::brokerId(); }
    // Gives null when the order has no contract, and also when the contract object does not
    // implement IContract.
    std::shared_ptr<korvanesp::IContract> Contract() const override {
        return std::dynamic_pointer_cast<korvanesp::IContract>(Order::Contract());
    }
    int32_t displaySize() const override { return Order::displaySize(); }
    double discretionaryAmount() const override { return Order::discretionaryAmount(); }
    bool eTradeOnly() const override { return Order::eTradeOnly(); }
    bool firmQuoteOnly() const override { return Order::firmQuoteOnly(); }
    platform::Date goodAfterTime() const override { return Order::goodAfterTime(); }
    std::string goodAfterTimeTZ() const override { return Order::goodAfterTimeTZ(); }
    platform::Date goodTillDate() const override { return Order::goodTillDate(); }
    std::string goodTillDateTZ() const override { return Order::goodTillDateTZ(); }
    bool hidden() const override { return Order::hidden(); }
    bool ignoreRegularTradingHours() const override { return Order::ignoreRegularTradingHours(); }
    double limitPrice() const override { return Order::limitPrice(); }
    int32_t minimumQuantity() const override { return Order::minimumQuantity(); }
    double NbboPriceCap() const override { return Order::NbboPriceCap(); }
    std::string originatorRef() const override { return Order::originatorRef(); }
    OrderTypes orderType() const override { return Order::orderType(); }
    OrderOrigins origin() const override { return Order::origin(); }
    bool overrideConstraints() const override { return Order::overrideConstraints(); }
    int32_t quantity() const override { return Order::quantity(); }
    int32_t quantityFilled() const override { return Order::quantityFilled(); }
    int32_t quantityRemaining() const override { return Order::quantityRemaining(); }
    bool regularTradingHoursOnly() const override { return Order::regularTradingHoursOnly(); }
    std::string settlingFirm() const override { return Order::settlingFirm(); }
    OrderStatuses status() const override { return Order::status(); }
    StopTriggerMethods stopTriggerMethod() const override { return Order::stopTriggerMethod(); }
    bool sweepToFill() const override { return Order::sweepToFill(); }
    OrderTifs timeInForce() const override { return Order::timeInForce(); }
    std::string korvaneId() const override { return Order::korvaneId(); }
    double triggerPrice() const override { return Order::triggerPrice(); }
};

} // namespace

Order::Order(platform::Passkey<Order>) {}

// Callers get an Order, but the object made is an OrderObject, so it can be handed to providers as
// an IOrder too. Making it with make_shared also gives it the owner that shared_from_this needs in
// markDirty, applyExecution, changeStatus and setClean.
std::shared_ptr<Order> createOrder() {
    return std::make_shared<OrderObject>(Order::key());
}

// The defaults that stand in for an order without a Rare of its own, so that reading a rare
// attribute needs no block. It is shared between orders and therefore const; writers make the
// order's own Rare first.
const Order::Rare Order::noRare_;

bool Order::isAttributeModifiable(int32_t attributeId) const {
    // Without an order context nothing is known to be supported.
    const auto& context = this->context();
    // The context must support the attribute whatever the status says, so even a newly created
    // order refuses an attribute its provider does not know.
    if (!context || !context->isAttributeSupported(attributeId)) return false;
    bool allowed = false;
    switch (status()) {
    case OrderStatusCreated:
    case OrderStatusRejected:
        allowed = true;
        break;
    case OrderStatusPendingSubmit:
    case OrderStatusPreSubmitted:
        allowed = (attributeId & PendingSet) != 0;
        break;
    case OrderStatusSubmitted:
        allowed = (attributeId & SubmittedSet) != 0;
        break;
    default:
        allowed = false;
        break;
    }
    // The type has the last word on prices: a created order of type OrderTypeStop refuses the
    // limit price but takes the trigger price, even where the context supports both.
    if (attributeId == OrderAttLimitPrice && !takesLimitPrice(orderType_)) return false;
    if (attributeId == OrderAttTriggerPrice && !takesTriggerPrice(orderType_)) return false;
    return allowed;
}

// Looks at the status alone. It can be true while isAttributeModifiable refuses every attribute,
// as for a created order that has no context.
bool Order::isModifiable() const {
    const OrderStatuses status = this->status();
    return status != OrderStatusFilled && status != OrderStatusCancelling && status != OrderStatusCancelled;
}

void Order::checkModifiable(int32_t attributeId) const {
    if (!isAttributeModifiable(attributeId))
        throw platform::Error(platform::errors::InvalidState, Source, "This attribute is not currently modifiable");
}

void Order::markDirty() {
    if (isDirty_) return;
    // Set before anyone is told, so a handler that changes another attribute comes back here and
    // returns at once instead of raising Dirty again. The event is raised once until setClean
    // clears the flag.
    isDirty_ = true;
    // Keeps the order alive until the event has run, should the watcher or a handler let go of the
    // last other reference.
    auto self = shared_from_this();
    if (watcher_) watcher_->orderDirty(*this);
    Dirty();
}

// The set functions check that the attribute is open and pass on to their store counterparts,
// which compare, mark the order dirty and write. The check comes first, so giving a closed
// attribute the value it already has still raises InvalidState.
template <class T> void Order::setAttribute(int32_t attributeId, T& field, const T& value) {
    checkModifiable(attributeId);
    storeAttribute(field, value);
}

template <class T> void Order::storeAttribute(T& field, const T& value) {
    if (field == value) return;
    // The Dirty event runs before the value is stored, as handlers have always seen it.
    markDirty();
    field = value;
}

// Keeps a value whole in the Rare block, under its slot, and leaves the marker WideValue in the
// byte. The block is made before the byte is touched: if the allocation throws, the byte still
// holds the old value and not a marker with nothing behind it.
void Order::storeWide(int8_t& stored, WideSlot slot, int32_t value) {
    if (!rare_) rare_ = std::make_unique<Rare>();
    rare_->wide[slot] = value;
    stored = WideValue;
}

void Order::setNarrow(int32_t attributeId, int8_t& stored, WideSlot slot, int32_t value) {
    checkModifiable(attributeId);
    storeNarrow(stored, slot, value);
}

void Order::storeNarrow(int8_t& stored, WideSlot slot, int32_t value) {
    // Read back through the slot, so a value kept whole is compared whole; the byte by itself
    // would show just the marker.
    if (narrowRead<int32_t>(stored, slot) == value) return;
    markDirty(); // before the value is stored, as for every attribute
    narrowStore(stored, slot, value);
}

void Order::setFlag(int32_t attributeId, Flag f, bool value) {
    checkModifiable(attributeId);
    storeFlag(f, value);
}

template <class T> void Order::setRare(int32_t attributeId, T Rare::*field, const T& value) {
    checkModifiable(attributeId);
    storeRare(field, value);
}

// Comparing first means that giving an order without a Rare block a default value neither raises
// Dirty nor makes the block.
template <class T> void Order::storeRare(T Rare::*field, const T& value) {
    if (rare().*field == value) return;
    markDirty(); // before the value is stored, as for every attribute
    putRare(field, value);
}

// Writes without asking whether the attribute is open and without raising Dirty, for values the
// library sets itself and for restoring. The comparison is repeated after storeRare's because a
// Dirty handler may have changed the field in between, and because the other callers have not
// compared.
template <class T> void Order::putRare(T Rare::*field, const T& value) {
    if (rare().*field == value) return;
    if (!rare_) rare_ = std::make_unique<Rare>();
    (*rare_).*field = value;
}

void Order::giveId(SharedText value) {
    // A collection reads the key it holds the order under through the order: the id it was added under
    // is kept for it when the order is given another.
    if (heldByStore_ && (!rare_ || rare_->collectionId.empty()) && value.str() != id_.str()) {
        if (!rare_) rare_ = std::make_unique<Rare>();
        // Kept from the first change only: an order added under "A1" and then named "A2" and "A3"
        // still has "A1" here, which is the key the collection knows it by.
        rare_->collectionId = id_;
    }
    id_ = std::move(value);
}

// Offset has no attribute id here, so it can be set in any status and does not make the order
// dirty; triggerTickType below follows the same rule.
void Order::offset(platform::LibraryKey, int32_t value) {
    putRare(&Rare::offset, value);
}

void Order::triggerTickType(platform::LibraryKey, TickTypes value) {
    putRare(&Rare::triggerTickType, value);
}

void Order::setRareText(int32_t attributeId, RareText Rare::*field, const std::string& value) {
    checkModifiable(attributeId);
    if ((rare().*field).str() == value) return;
    markDirty(); // before the value is stored, as for every attribute
    // Looked at after markDirty, since a Dirty handler that sets another rare attribute may
    // already have made the block.
    if (!rare_) rare_ = std::make_unique<Rare>();
    ((*rare_).*field).assign(value);
}

namespace {
// Raised as InvalidArgument, to tell a value the provider does not take from an attribute that is
// closed at the moment, which is InvalidState.
[[noreturn]] void valueNotSupported() {
    throw platform::Error(platform::errors::InvalidArgument, Source,
                          "This attribute value not supported by service provider");
}
} // namespace

// This setter and the simple ones after it differ in the attribute id and the place of storage.
// The id is a plain integer, so the compiler will not notice one paired with another attribute's
// field.
void Order::allOrNone(bool value) {
    setFlag(OrderAttAllOrNone, AllOrNoneFlag, value);
}
void Order::blockOrder(bool value) {
    setFlag(OrderAttBlockOrder, BlockOrderFlag, value);
}
void Order::displaySize(int32_t value) {
    setRare(OrderAttDisplaySize, &Rare::displaySize, value);
}
void Order::discretionaryAmount(double value) {
    setRare(OrderAttDiscretionaryAmount, &Rare::discretionaryAmount, value);
}
void Order::eTradeOnly(bool value) {
    setFlag(OrderAttETradeOnly, ETradeOnlyFlag, value);
}
void Order::firmQuoteOnly(bool value) {
    setFlag(OrderAttFirmQuoteOnly, FirmQuoteOnlyFlag, value);
}
void Order::goodAfterTime(platform::Date value) {
    setRare(OrderAttGoodAfterTime, &Rare::goodAfterTime, value);
}
void Order::goodAfterTimeTZ(const std::string& value) {
    setRareText(OrderAttGoodAfterTimeTZ, &Rare::goodAfterTimeTZ, value);
}
void Order::goodTillDate(platform::Date value) {
    setRare(OrderAttGoodTillDate, &Rare::goodTillDate, value);
}
void Order::goodTillDateTZ(const std::string& value) {
    setRareText(OrderAttGoodTillDateTZ, &Rare::goodTillDateTZ, value);
}
void Order::hidden(bool value) {
    setFlag(OrderAttHidden, HiddenFlag, value);
}
void Order::ignoreRegularTradingHours(bool value) {
    setFlag(OrderAttIgnoreRTH, IgnoreRTHFlag, value);
}
void Order::minimumQuantity(int32_t value) {
    setRare(OrderAttMinimumQuantity, &Rare::minimumQuantity, value);
}
void Order::NbboPriceCap(double value) {
    setRare(OrderAttNBBOPriceCap, &Rare::nbboPriceCap, value);
}
void Order::origin(OrderOrigins value) {
    setNarrow(OrderAttOrigin, origin_, OriginSlot, value);
}
void Order::originatorRef(const std::string& value) {
    setRareText(OrderAttOriginatorRef, &Rare::originatorRef, value);
}
void Order::overrideConstraints(bool value) {
    setFlag(OrderAttOverrideConstraints, OverrideConstraintsFlag, value);
}
void Order::percentOffset(double value) {
    setRare(OrderAttPercentOffset, &Rare::percentOffset, value);
}
void Order::regularTradingHoursOnly(bool value) {
    setFlag(OrderAttRTHOnly, RTHOnlyFlag, value);
}
void Order::settlingFirm(const std::string& value) {
    setRareText(OrderAttSettlingFirm, &Rare::settlingFirm, value);
}
void Order::SweepToFill(bool value) {
    setFlag(OrderAttSweepToFill, SweepToFillFlag, value);
}

void Order::StopTriggerMethod(StopTriggerMethods value) {
    // Not made redundant by the check in setNarrow: it proves that there is a context before the
    // next line calls through it. It also makes a closed attribute raise InvalidState before the
    // value is looked at.
    checkModifiable(OrderAttStopTriggerMethod);
    if (!context()->isStopTriggerMethodValueSupported(value)) valueNotSupported();
    setNarrow(OrderAttStopTriggerMethod, stopTriggerMethod_, StopTriggerSlot, value);
}

void Order::timeInForce(OrderTifs value) {
    // As in StopTriggerMethod, this must come before the context is used, because an order without
    // a context is turned away here.
    checkModifiable(OrderAttTimeInForce);
    if (!context()->isOrderTifValueSupported(value)) valueNotSupported();
    setNarrow(OrderAttTimeInForce, timeInForce_, TifSlot, value);
}

// A new type does not clear the prices. An order changed from limit to market keeps its limit
// price stored, though the price can no longer be set until the type takes one again. Dirty
// handlers still see the old type.
void Order::orderType(platform::LibraryKey, OrderTypes value) {
    checkModifiable(OrderAttOrderType);
    if (!context()->isOrderTypeValueSupported(value)) valueNotSupported();
    setAttribute(OrderAttOrderType, orderType_, value);
}

void Order::quantity(int32_t value) {
    checkModifiable(OrderAttQuantity);
    if (quantity_ == value) return;
    // Below what is filled the remainder is negative; past 32 bits it is refused before anything changes.
    const int64_t remaining = static_cast<int64_t>(value) - quantityFilled_;
    if (remaining < std::numeric_limits<int32_t>::min() || remaining > std::numeric_limits<int32_t>::max())
        platform::raiseRuntimeError(platform::vberr::Overflow, "Korvane25.Order::quantity");
    // With 30 filled, a quantity of 100 leaves 70 and a quantity of 20 leaves -10. A filled
    // quantity of -1 with a new quantity of 2147483647 would leave 2147483648, which the test
    // above refuses.
    quantity_ = value;
    quantityRemaining_ = static_cast<int32_t>(remaining);
    // Raised after both fields are stored, unlike for the other attributes, so a handler reads a
    // quantity and a remainder that agree.
    markDirty();
}

void Order::Ticker(platform::LibraryKey, std::shared_ptr<TickerServices> value) {
    // Read before the ticker is moved into the links, as value is empty afterwards. The contract
    // is the ticker's at this moment and does not follow a later change; a null ticker clears it.
    auto contract = value ? value->Contract() : nullptr;
    links_.set<TickerLink>(std::move(value));
    links_.set<ContractLink>(std::move(contract));
}

void Order::links(platform::LibraryKey, const std::shared_ptr<OrderContextServices>& context,
                  const std::shared_ptr<TickerServices>& ticker, const Order* like) {
    // The contract is derived from the ticker as in Ticker, so the two cannot be given separately
    // and disagree.
    const auto contract = ticker ? ticker->Contract() : nullptr;
    links_.assign(ticker, contract, context, like ? &like->links_ : nullptr);
}

// Tests a fill without booking it. The sums are made in 64 bits because they could wrap in 32:
// 2147483600 filled plus 100 is 2147483700, above the limit of 2147483647, and raises Overflow. A
// negative quantity is tested against the lower limits in the same way.
void Order::checkFill(platform::LibraryKey, int32_t quantity) const {
    constexpr int64_t Low = std::numeric_limits<int32_t>::min();
    constexpr int64_t High = std::numeric_limits<int32_t>::max();
    const int64_t filled = static_cast<int64_t>(quantityFilled_) + quantity;
    const int64_t remaining = static_cast<int64_t>(quantityRemaining_) - quantity;
    if (filled < Low || filled > High || remaining < Low || remaining > High)
        platform::raiseRuntimeError(platform::vberr::Overflow, "Korvane25.Order::applyExecution");
}

void Order::applyExecution(platform::LibraryKey, Execution& execution) {
    const int32_t q = execution.quantity();
    const double p = execution.price();
    // Before the detail line: a fill the order cannot take must not be reported as booked.
    checkFill(platform::libraryKey, q);
    // Listeners, the watcher and event handlers all run below, and any of them might drop the last
    // other reference to the order.
    auto self = shared_from_this();
    // The detail line is built only when someone listens for it, and not for a dummy order.
    if (const auto& ticker = links_.get<TickerLink>(); !dummy_ && ticker && ticker->listensFor(VTOrderDetail)) {
        std::string exchange, symbol, expiry;
        // Without a contract or a specifier these three texts stay empty but their commas remain,
        // so the line keeps its nine fields in place.
        if (const auto& contract = links_.get<ContractLink>()) {
            if (const auto& spec = contract->specifier()) {
                exchange = spec->exchange();
                symbol = spec->symbol();
                expiry = spec->expiry();
            }
        }
        std::string line = exchange + "," + symbol + "," + expiry + "," + std::to_string(q) + "," + platform::CStr(p) +
                           "," + OrderActionToString(execution.action()) + "," +
                           platform::GeneralDate(execution.time()) + "," + execution.orderKorvaneId() + "," +
                           execution.orderBrokerId();
        // Sent before the totals change: a listener that reads the order here still sees the
        // filled quantity and average price from before this fill.
        ticker->notifyListeners(platform::Variant(std::move(line)), VTOrderDetail, self);
    }
    // A fill that brings the total to nothing would divide zero by zero: the average then stays.
    const int32_t total = quantityFilled_ + q;
    // The average is weighted by quantity: 100 filled at 10 followed by 50 at 13 gives (1000 +
    // 650) / 150 = 11. It must be worked out before quantityFilled_ is overwritten, since the old
    // total is the weight of the old average.
    if (total != 0)
        averagePrice_ = (static_cast<double>(quantityFilled_) * averagePrice_ + static_cast<double>(q) * p) / total;
    quantityFilled_ = total;
    quantityRemaining_ -= q;
    lastFillPrice_ = p;
    fillTime_ = execution.time();
    // Told only once all totals are stored, so the watcher and then the event's handlers see the
    // order with this fill included.
    if (watcher_) watcher_->orderFilled(*this, q, p);
    fill(q, p);
    // Releases a Filled report that came early. With 60 of 100 filled the report is held; a fill
    // of 40 brings the remainder to 0, and the status changes after that fill has been announced.
    // An overfill, with a negative remainder, releases it too.
    if (filledReportHeld_ && quantityRemaining_ <= 0) {
        filledReportHeld_ = false;
        changeStatus(OrderStatusFilled, StatusChange::Report);
    }
}

void Order::setStatus(platform::LibraryKey, OrderStatuses value) {
    changeStatus(value, StatusChange::Report);
}

void Order::changeStatus(OrderStatuses value, StatusChange how) {
    // Store is for copying: the status is taken as it is, with no event, no word to the watcher
    // and no holding back of Filled.
    if (how == StatusChange::Store) {
        narrowStore(status_, StatusSlot, value);
        return;
    }
    // A broker may report Filled before the last execution arrives. Taking it then would let the order
    // plex complete with part of the position unbooked, so the report waits for the fills.
    if (value == OrderStatusFilled && quantityRemaining_ > 0) {
        filledReportHeld_ = true;
        return;
    }
    // A later report replaces one that is held: if Cancelled arrives while Filled is waiting, a
    // late fill no longer turns the order to Filled. This comes before the comparison, so a repeat
    // of the current status drops the held report too.
    filledReportHeld_ = false;
    if (value == status()) return;
    // Stored before the watcher and the handlers are told, so both read the new status from the
    // order.
    narrowStore(status_, StatusSlot, value);
    auto self = shared_from_this();
    if (watcher_) watcher_->orderStatusChanged(*this);
    StatusChanged();
}

// Lets the next change raise Dirty again. Clean is raised on every call, even when the order was
// not dirty, and the watcher is not told.
void Order::setClean(platform::LibraryKey) {
    isDirty_ = false;
    auto self = shared_from_this();
    Clean();
}

void Order::copyTo(platform::LibraryKey, Order& target) const {
    // The target takes this order's context and status first, so it allows exactly what this order allows
    // (the prices, which also depend on the type, are stored directly): what this order finds modifiable
    // the target's setters would find so again, and they store without asking once more. The status is
    // looked at once, as isAttributeModifiable would for each attribute.
    const int32_t open = openAttributes(status());
    const auto& source = context();
    // Inlined: it is asked some thirty times a copy.
    auto modifiable = [ this, open, &source ](int32_t attributeId) __attribute__((always_inline)) {
        if ((open & attributeId) == 0 || !source || !source->isAttributeSupported(attributeId)) return false;
        if (attributeId == OrderAttLimitPrice) return takesLimitPrice(orderType_);
        if (attributeId == OrderAttTriggerPrice) return takesTriggerPrice(orderType_);
        return true;
    };
    // With neither order holding a rare attribute, every one of them is at its default in both.
    const bool anyRare = rare_ || target.rare_;
    if (!target.links_.sameBlock(links_)) target.links_.set<ContextLink>(context());
    target.changeStatus(status(), StatusChange::Store);
    // Prices of past fills, ids, the action and the order's own marks are not subject to the
    // context or the status, so they are copied without asking modifiable.
    target.averagePrice_ = averagePrice_;
    target.narrowStore(target.action_, ActionSlot, action());
    if (modifiable(OrderAttAllOrNone)) target.storeFlag(AllOrNoneFlag, flag(AllOrNoneFlag));
    if (modifiable(OrderAttBlockOrder)) target.storeFlag(BlockOrderFlag, flag(BlockOrderFlag));
    target.brokerId_ = brokerId_;
    if (anyRare && modifiable(OrderAttDiscretionaryAmount))
        target.storeRare(&Rare::discretionaryAmount, rare().discretionaryAmount);
    if (anyRare && modifiable(OrderAttDisplaySize)) target.storeRare(&Rare::displaySize, rare().displaySize);
    target.dummy_ = dummy_;
    if (modifiable(OrderAttETradeOnly)) target.storeFlag(ETradeOnlyFlag, flag(ETradeOnlyFlag));
    target.fillTime_ = fillTime_;
    if (modifiable(OrderAttFirmQuoteOnly)) target.storeFlag(FirmQuoteOnlyFlag, flag(FirmQuoteOnlyFlag));
    if (anyRare && modifiable(OrderAttGoodAfterTime)) target.storeRare(&Rare::goodAfterTime, rare().goodAfterTime);
    if (anyRare && modifiable(OrderAttGoodAfterTimeTZ))
        target.storeRare(&Rare::goodAfterTimeTZ, rare().goodAfterTimeTZ);
    if (anyRare && modifiable(OrderAttGoodTillDate)) target.storeRare(&Rare::goodTillDate, rare().goodTillDate);
    if (anyRare && modifiable(OrderAttGoodTillDateTZ)) target.storeRare(&Rare::goodTillDateTZ, rare().goodTillDateTZ);
    if (modifiable(OrderAttHidden)) target.storeFlag(HiddenFlag, flag(HiddenFlag));
    // Goes through giveId rather than a plain assignment, so a target that sits in a collection
    // can still be found under the key it was added with.
    target.giveId(id_);
    if (modifiable(OrderAttIgnoreRTH)) target.storeFlag(IgnoreRTHFlag, flag(IgnoreRTHFlag));
    target.lastFillPrice_ = lastFillPrice_;
    // Written directly, so a target that differs in its prices alone is not marked dirty.
    if (modifiable(OrderAttLimitPrice)) target.limitPrice_ = limitPrice_;
    if (anyRare && modifiable(OrderAttMinimumQuantity))
        target.storeRare(&Rare::minimumQuantity, rare().minimumQuantity);
    if (anyRare && modifiable(OrderAttNBBOPriceCap)) target.storeRare(&Rare::nbboPriceCap, rare().nbboPriceCap);
    if (anyRare) {
        target.putRare(&Rare::offset, rare().offset);
        target.putRare(&Rare::triggerTickType, rare().triggerTickType);
    }
    if (modifiable(OrderAttOrderType)) {
        // The context is known to exist because modifiable has just said yes. An unsupported type
        // raises here with the fields above already copied to the target.
        if (!context()->isOrderTypeValueSupported(orderType_)) valueNotSupported();
        target.storeAttribute(target.orderType_, orderType_);
    }
    if (modifiable(OrderAttOrigin)) target.storeNarrow(target.origin_, OriginSlot, origin());
    if (anyRare && modifiable(OrderAttOriginatorRef)) target.storeRare(&Rare::originatorRef, rare().originatorRef);
    if (modifiable(OrderAttOverrideConstraints))
        target.storeFlag(OverrideConstraintsFlag, flag(OverrideConstraintsFlag));
    if (anyRare && modifiable(OrderAttPercentOffset)) target.storeRare(&Rare::percentOffset, rare().percentOffset);
    if (modifiable(OrderAttQuantity) && target.quantity_ != quantity_) {
        // As the quantity setter: the remaining quantity follows from the target's own filled quantity,
        // and the Dirty event runs after the change.
        target.quantity_ = quantity_;
        target.quantityRemaining_ = target.quantity_ - target.quantityFilled_;
        target.markDirty();
    }
    target.quantityFilled_ = quantityFilled_;
    if (modifiable(OrderAttRTHOnly)) target.storeFlag(RTHOnlyFlag, flag(RTHOnlyFlag));
    if (anyRare && modifiable(OrderAttSettlingFirm)) target.storeRare(&Rare::settlingFirm, rare().settlingFirm);
    target.simulated_ = simulated_;
    // StopTriggerNone is not passed on: the target then keeps the method it has, and the context
    // is not asked about it.
    if (const StopTriggerMethods method = StopTriggerMethod();
        modifiable(OrderAttStopTriggerMethod) && method != StopTriggerNone) {
        if (!context()->isStopTriggerMethodValueSupported(method)) valueNotSupported();
        target.storeNarrow(target.stopTriggerMethod_, StopTriggerSlot, method);
    }
    if (modifiable(OrderAttSweepToFill)) target.storeFlag(SweepToFillFlag, flag(SweepToFillFlag));
    // As target.Ticker(ticker): the ticker and its contract of this moment, shared with this order when
    // they are what it holds.
    {
        const auto& ticker = links_.get<TickerLink>();
        // Asked of the ticker anew, because its contract may have changed since this order took
        // its links.
        auto contract = ticker ? ticker->Contract() : nullptr;
        if (!target.links_.sameBlock(links_) || contract != links_.get<ContractLink>()) {
            target.links_.set<TickerLink>(ticker);
            target.links_.set<ContractLink>(std::move(contract));
            target.links_.shareWith(links_);
        }
    }
    if (modifiable(OrderAttTimeInForce)) {
        if (!context()->isOrderTifValueSupported(timeInForce())) valueNotSupported();
        target.storeNarrow(target.timeInForce_, TifSlot, timeInForce());
    }
    if (modifiable(OrderAttTriggerPrice)) target.triggerPrice_ = triggerPrice_;
}

// The copy has what copyTo carries over. For a filled order no attribute is open, so quantity,
// prices and flags stay at a new order's defaults, while the id, the filled quantity and the
// average price are copied. Storing may leave the copy marked dirty.
std::shared_ptr<Order> Order::clone() const {
    auto copy = createOrder();
    // A fresh copy has no handler that could see its links before copyTo sets them, so it takes this
    // order's at once: when copyTo ends with the same, no block of its own is made and let go.
    copy->links_ = links_;
    copyTo(platform::libraryKey, *copy);
    return copy;
}

// Takes back the attributes of an earlier copy without raising Dirty and without changing the
// dirty mark. What may be restored is decided by this order's present status and context, not by
// the snapshot's.
void Order::restoreAttributesFrom(platform::LibraryKey, const Order& snapshot) {
    // Asks afresh for each attribute, so the answer for the prices takes account of the order type
    // restored further down.
    auto modifiable = [this](int32_t attributeId) { return isAttributeModifiable(attributeId); };
    const bool anyRare = rare_ || snapshot.rare_;
    if (modifiable(OrderAttAllOrNone)) putFlag(AllOrNoneFlag, snapshot.flag(AllOrNoneFlag));
    if (modifiable(OrderAttBlockOrder)) putFlag(BlockOrderFlag, snapshot.flag(BlockOrderFlag));
    if (anyRare && modifiable(OrderAttDiscretionaryAmount))
        putRare(&Rare::discretionaryAmount, snapshot.rare().discretionaryAmount);
    if (anyRare && modifiable(OrderAttDisplaySize)) putRare(&Rare::displaySize, snapshot.rare().displaySize);
    if (modifiable(OrderAttETradeOnly)) putFlag(ETradeOnlyFlag, snapshot.flag(ETradeOnlyFlag));
    if (modifiable(OrderAttFirmQuoteOnly)) putFlag(FirmQuoteOnlyFlag, snapshot.flag(FirmQuoteOnlyFlag));
    if (anyRare && modifiable(OrderAttGoodAfterTime)) putRare(&Rare::goodAfterTime, snapshot.rare().goodAfterTime);
    if (anyRare && modifiable(OrderAttGoodAfterTimeTZ))
        putRare(&Rare::goodAfterTimeTZ, snapshot.rare().goodAfterTimeTZ);
    if (anyRare && modifiable(OrderAttGoodTillDate)) putRare(&Rare::goodTillDate, snapshot.rare().goodTillDate);
    if (anyRare && modifiable(OrderAttGoodTillDateTZ)) putRare(&Rare::goodTillDateTZ, snapshot.rare().goodTillDateTZ);
    if (modifiable(OrderAttHidden)) putFlag(HiddenFlag, snapshot.flag(HiddenFlag));
    if (modifiable(OrderAttIgnoreRTH)) putFlag(IgnoreRTHFlag, snapshot.flag(IgnoreRTHFlag));
    if (anyRare && modifiable(OrderAttMinimumQuantity))
        putRare(&Rare::minimumQuantity, snapshot.rare().minimumQuantity);
    if (anyRare && modifiable(OrderAttNBBOPriceCap)) putRare(&Rare::nbboPriceCap, snapshot.rare().nbboPriceCap);
    if (modifiable(OrderAttOrderType)) orderType_ = snapshot.orderType_;
    if (modifiable(OrderAttOrigin)) narrowStore(origin_, OriginSlot, snapshot.origin());
    if (anyRare && modifiable(OrderAttOriginatorRef)) putRare(&Rare::originatorRef, snapshot.rare().originatorRef);
    if (modifiable(OrderAttOverrideConstraints))
        putFlag(OverrideConstraintsFlag, snapshot.flag(OverrideConstraintsFlag));
    if (anyRare && modifiable(OrderAttPercentOffset)) putRare(&Rare::percentOffset, snapshot.rare().percentOffset);
    if (modifiable(OrderAttQuantity)) {
        quantity_ = snapshot.quantity_;
        // Uses this order's own fills, which may have grown since the snapshot: back to a quantity
        // of 100 with 30 filled leaves 70.
        quantityRemaining_ = quantity_ - quantityFilled_;
    }
    if (modifiable(OrderAttRTHOnly)) putFlag(RTHOnlyFlag, snapshot.flag(RTHOnlyFlag));
    if (anyRare && modifiable(OrderAttSettlingFirm)) putRare(&Rare::settlingFirm, snapshot.rare().settlingFirm);
    // As in copyTo, a snapshot without a method leaves the present one alone.
    if (modifiable(OrderAttStopTriggerMethod) && snapshot.StopTriggerMethod() != StopTriggerNone)
        narrowStore(stopTriggerMethod_, StopTriggerSlot, snapshot.StopTriggerMethod());
    if (modifiable(OrderAttSweepToFill)) putFlag(SweepToFillFlag, snapshot.flag(SweepToFillFlag));
    if (modifiable(OrderAttTimeInForce)) narrowStore(timeInForce_, TifSlot, snapshot.timeInForce());
    // Prices follow the restored type, so they are tested after it.
    if (modifiable(OrderAttLimitPrice)) limitPrice_ = snapshot.limitPrice_;
    // If the order is now a market order and the snapshot a stop order, the trigger price is open
    // here because the type was put back first.
    if (modifiable(OrderAttTriggerPrice)) triggerPrice_ = snapshot.triggerPrice_;
    // Offset has no attribute id to ask about, so the status alone decides: it is restored while
    // the order is still only created.
    if (status() == OrderStatusCreated) putRare(&Rare::offset, snapshot.rare().offset);
}

// Lets go of the ticker, the contract and the context together. Without a context no attribute is
// modifiable, so the checked setters raise InvalidState from here on.
void Order::releaseReferences(platform::LibraryKey) {
    links_.reset();
}

} // namespace korvane
