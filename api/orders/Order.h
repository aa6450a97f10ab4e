// One order to the broker: the attributes a client or an order plex gives it, the status the broker
// reports and the fills it receives. Made by an order context (createOrder), which gives it its identity,
// owner, ticker and defaults; providers read it through IOrder and write back only the broker's id. Every
// order is also a korvanesp::IOrder (std::dynamic_pointer_cast): the object implements the interface, the
// class keeps the library's own types (Contract).
// An order guards its attributes: a client may set one only while the status and order type allow it and
// the order context says the submitting provider supports it. Changes mark it dirty until its owner
// declares it clean. Holds its ticker, contract and order context strongly until releaseReferences.
// One thread; events are raised synchronously inside the call that causes them.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/orders/CompactForms.h"
#include "api/orders/OrderContextServices.h"
#include "api/orders/OrderEnumBounds.h"
#include "api/orders/TickerServices.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "spinterfaces/IOrder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace korvane {

class Contract;
class Execution;
class Order;

// library-only: the one owner (its order plex) that hears of an order's changes, as the first handler of
// Dirty, StatusChanged and fill would: before the handlers of the event, with the same arguments. It costs
// the order a pointer where a handler of each event would cost a connection apiece. The order names
// itself, so that one watcher serves all the orders of its owner.
class OrderWatcher {
public:
    virtual void orderDirty(Order& order) = 0;
    virtual void orderStatusChanged(Order& order) = 0;
    virtual void orderFilled(Order& order, int32_t quantity, double price) = 0;

protected:
    ~OrderWatcher() = default;
};

class Order : public virtual platform::Object, public std::enable_shared_from_this<Order> {
public:
    explicit Order(platform::Passkey<Order>);

    OrderActions action() const { return narrowRead<OrderActions>(action_, ActionSlot); }
    bool allOrNone() const { return flag(AllOrNoneFlag); }
    void allOrNone(bool value);
    double averagePrice() const { return averagePrice_; }
    bool blockOrder() const { return flag(BlockOrderFlag); }
    void blockOrder(bool value);
    std::string brokerId() const { return brokerId_.str(); }
    std::shared_ptr<korvane::Contract> Contract() const { return links_.get<ContractLink>(); }
    int32_t displaySize() const { return rare().displaySize; }
    void displaySize(int32_t value);
    double discretionaryAmount() const { return rare().discretionaryAmount; }
    void discretionaryAmount(double value);
    bool dummy() const { return dummy_; }
    bool eTradeOnly() const { return flag(ETradeOnlyFlag); }
    void eTradeOnly(bool value);
    platform::Date fillTime() const { return fillTime_; }
    bool firmQuoteOnly() const { return flag(FirmQuoteOnlyFlag); }
    void firmQuoteOnly(bool value);
    platform::Date goodAfterTime() const { return rare().goodAfterTime; }
    void goodAfterTime(platform::Date value);
    std::string goodAfterTimeTZ() const { return rare().goodAfterTimeTZ.str(); }
    void goodAfterTimeTZ(const std::string& value);
    platform::Date goodTillDate() const { return rare().goodTillDate; }
    void goodTillDate(platform::Date value);
    std::string goodTillDateTZ() const { return rare().goodTillDateTZ.str(); }
    void goodTillDateTZ(const std::string& value);
    bool hidden() const { return flag(HiddenFlag); }
    void hidden(bool value);
    const std::string& id() const { return id_.str(); }
    bool ignoreRegularTradingHours() const { return flag(IgnoreRTHFlag); }
    void ignoreRegularTradingHours(bool value);
    bool isDirty() const { return isDirty_; }
    double lastFillPrice() const { return lastFillPrice_; }
    double limitPrice() const { return limitPrice_; }
    int32_t minimumQuantity() const { return rare().minimumQuantity; }
    void minimumQuantity(int32_t value);
    double NbboPriceCap() const { return rare().nbboPriceCap; }
    void NbboPriceCap(double value);
    std::shared_ptr<OrderContextServices> OrderContext() const { return links_.get<ContextLink>(); }
    OrderTypes orderType() const { return orderType_; }
    OrderOrigins origin() const { return narrowRead<OrderOrigins>(origin_, OriginSlot); }
    void origin(OrderOrigins value);
    std::string originatorRef() const { return rare().originatorRef.str(); }
    void originatorRef(const std::string& value);
    bool overrideConstraints() const { return flag(OverrideConstraintsFlag); }
    void overrideConstraints(bool value);
    double percentOffset() const { return rare().percentOffset; }
    void percentOffset(double value);
    int32_t quantity() const { return quantity_; }
    void quantity(int32_t value);
    int32_t quantityFilled() const { return quantityFilled_; }
    int32_t quantityRemaining() const { return quantityRemaining_; }
    bool regularTradingHoursOnly() const { return flag(RTHOnlyFlag); }
    void regularTradingHoursOnly(bool value);
    std::string settlingFirm() const { return rare().settlingFirm.str(); }
    void settlingFirm(const std::string& value);
    bool simulated() const { return simulated_; }
    OrderStatuses status() const { return narrowRead<OrderStatuses>(status_, StatusSlot); }
    StopTriggerMethods StopTriggerMethod() const {
        return narrowRead<StopTriggerMethods>(stopTriggerMethod_, StopTriggerSlot);
    }
    void StopTriggerMethod(StopTriggerMethods value);
    bool SweepToFill() const { return flag(SweepToFillFlag); }
    void SweepToFill(bool value);
    std::shared_ptr<TickerServices> Ticker() const { return links_.get<TickerLink>(); }
    OrderTifs timeInForce() const { return narrowRead<OrderTifs>(timeInForce_, TifSlot); }
    void timeInForce(OrderTifs value);
    double triggerPrice() const { return triggerPrice_; }

    std::shared_ptr<Order> clone() const;
    bool isAttributeModifiable(int32_t attributeId) const;
    bool isModifiable() const;

    // The names the provider interface gives some of the fields.
    OrderActions Action() const { return action(); }
    std::string korvaneId() const { return id_.str(); }
    StopTriggerMethods stopTriggerMethod() const { return StopTriggerMethod(); }
    bool sweepToFill() const { return flag(SweepToFillFlag); }

    platform::Event<> Clean;
    platform::Event<> Dirty;
    platform::Event<> StatusChanged;
    platform::Event<int32_t, double> fill; // this execution's quantity and price

    // library-only: plain stores, no check, no dirty flag, no event.
    void action(platform::LibraryKey, OrderActions value) { narrowStore(action_, ActionSlot, value); }
    void averagePrice(platform::LibraryKey, double value) { averagePrice_ = value; }
    // The providers' one write, through IOrder.
    void brokerId(platform::LibraryKey, const std::string& value) { brokerId_ = value; }
    void dummy(platform::LibraryKey, bool value) { dummy_ = value; }
    void fillTime(platform::LibraryKey, platform::Date value) { fillTime_ = value; }
    void id(platform::LibraryKey, const std::string& value) { giveId(SharedText(value)); }
    // The id as the collections and executions share it.
    const SharedText& sharedId(platform::LibraryKey) const { return id_; }
    void lastFillPrice(platform::LibraryKey, double value) { lastFillPrice_ = value; }
    void limitPrice(platform::LibraryKey, double value) { limitPrice_ = value; }
    void OrderContext(platform::LibraryKey, std::shared_ptr<OrderContextServices> value) {
        links_.set<ContextLink>(std::move(value));
    }
    void quantityFilled(platform::LibraryKey, int32_t value) { quantityFilled_ = value; }
    void quantityRemaining(platform::LibraryKey, int32_t value) { quantityRemaining_ = value; }
    void simulated(platform::LibraryKey, bool value) { simulated_ = value; }
    void status(platform::LibraryKey, OrderStatuses value) { changeStatus(value, StatusChange::Store); }
    void triggerPrice(platform::LibraryKey, double value) { triggerPrice_ = value; }
    int32_t offset(platform::LibraryKey) const { return rare().offset; }
    void offset(platform::LibraryKey, int32_t value);
    // Which price triggers a stop order on the simulated exchange: TickTypeBid, TickTypeAsk, or trades
    // (TickTypeLast, the default). Set by the order context for the stop kinds that name a price.
    TickTypes triggerTickType(platform::LibraryKey) const { return rare().triggerTickType; }
    void triggerTickType(platform::LibraryKey, TickTypes value);
    // Also takes the ticker's contract of this moment.
    void Ticker(platform::LibraryKey, std::shared_ptr<TickerServices> value);
    // OrderContext then Ticker, at once; the order holds them with `like` when `like` holds the same.
    void links(platform::LibraryKey, const std::shared_ptr<OrderContextServices>& context,
               const std::shared_ptr<TickerServices>& ticker, const Order* like);
    // Guarded like a public attribute (OrderAttOrderType) and checked with the order context.
    void orderType(platform::LibraryKey, OrderTypes value);

    // Books one execution: average, filled and remaining quantities, last price and time, then `fill`.
    // A fill that does not fit (checkFill) is refused before anything is written or sent.
    void applyExecution(platform::LibraryKey, Execution& execution);
    // Raises 6 "Overflow" when a fill of this quantity would carry the filled or the remaining quantity
    // past 32 bits; the order is left as it was.
    void checkFill(platform::LibraryKey, int32_t quantity) const;
    // Stores a different status and raises StatusChanged. A Filled report that comes while some quantity
    // is still unfilled is held until the fills that complete the order are booked.
    void setStatus(platform::LibraryKey, OrderStatuses value);
    void setClean(platform::LibraryKey);
    void copyTo(platform::LibraryKey, Order& target) const;
    // Takes back the attributes a client can change (those copyTo copies through the setters) from a
    // snapshot, leaving what the order has received from the submitter since then. No event, no dirty flag.
    void restoreAttributesFrom(platform::LibraryKey, const Order& snapshot);
    void releaseReferences(platform::LibraryKey);
    // None by default; a watcher clears itself before it goes. A clone has none.
    OrderWatcher* watcher(platform::LibraryKey) const { return watcher_; }
    void watcher(platform::LibraryKey, OrderWatcher* value) { watcher_ = value; }

private:
    static platform::Passkey<Order> key() { return {}; }
    friend std::shared_ptr<Order> createOrder();
    template <class, class> friend struct platform::KeptKeys;

    // The collections that hold an order read its key through it: the id it had when first added to one,
    // kept apart should the order be given another id since (heldByStore_), else its id.
    const SharedText& collectionKey() const noexcept {
        return rare_ && !rare_->collectionId.empty() ? rare_->collectionId : id_;
    }
    void giveId(SharedText value);

    void checkModifiable(int32_t attributeId) const;
    void markDirty();
    // The one place where the status changes; every setter of it comes here. A report (setStatus, and the
    // Filled that the completing fill releases) raises StatusChanged when the status differs, and holds a
    // Filled that comes while some quantity is still unfilled. A store (the plain status setter, copyTo)
    // takes the value as it is: no event, nothing held. Any status may follow any other.
    enum class StatusChange { Report, Store };
    void changeStatus(OrderStatuses value, StatusChange how);
    template <class T> void setAttribute(int32_t attributeId, T& field, const T& value);
    // setAttribute for a caller that has already found the attribute modifiable.
    template <class T> void storeAttribute(T& field, const T& value);

    // The attributes most orders leave at their defaults, kept apart until one is given another value:
    // an order that never sets one carries a pointer, not eighty bytes.
    struct Rare {
        double discretionaryAmount = 0;
        platform::Date goodAfterTime = 0;
        platform::Date goodTillDate = 0;
        double percentOffset = 0;
        double nbboPriceCap = 0;
        int32_t displaySize = 0;
        int32_t minimumQuantity = 0;
        // The whole value of an enumeration kept in a byte (WideSlot) when it does not fit there.
        int32_t wide[5] = {};
        // Not attributes: plain stores, no event; the plexes' offsets and the stops priced by bid or ask.
        int32_t offset = 0;
        TickTypes triggerTickType = TickTypeLast;
        RareText originatorRef;
        RareText goodAfterTimeTZ;
        RareText goodTillDateTZ;
        RareText settlingFirm;
        SharedText collectionId; // the id a collection holds the order under, once it differs (giveId)
    };
    // What an order without rare attributes reads: a static member, not a local static, so that a read
    // costs no check of its initialisation.
    static const Rare noRare_;
    const Rare& rare() const { return rare_ ? *rare_ : noRare_; }

    // The enumerations the library names have small values: each is kept in a byte (NarrowByte), and a
    // value outside -127..127 (none the library names, as checked here, but a caller may give one) whole
    // with the rare attributes, so that every value reads back exactly.
    enum WideSlot : uint8_t { StatusSlot, ActionSlot, TifSlot, OriginSlot, StopTriggerSlot };
    static_assert(std::extent_v<decltype(Rare::wide)> == StopTriggerSlot + 1, "a whole value for every slot");
    static_assert(platform::NarrowByte::holds<OrderStatusBounds> && platform::NarrowByte::holds<OrderActionBounds> &&
                      platform::NarrowByte::holds<OrderTifBounds> && platform::NarrowByte::holds<OrderOriginBounds> &&
                      platform::NarrowByte::holds<StopTriggerBounds>,
                  "every value the library names is kept in its byte");
    static constexpr int8_t WideValue = platform::NarrowByte::Wide; // the byte of a value kept whole
    template <class E> E narrowRead(int8_t stored, WideSlot slot) const {
        return stored != WideValue ? static_cast<E>(stored) : static_cast<E>(rare().wide[slot]);
    }
    void narrowStore(int8_t& stored, WideSlot slot, int32_t value) {
        if (platform::NarrowByte::fits(value)) [[likely]]
            stored = static_cast<int8_t>(value);
        else
            storeWide(stored, slot, value);
    }
    void storeWide(int8_t& stored, WideSlot slot, int32_t value);
    // As setAttribute and storeAttribute for an enumeration kept in a byte.
    void setNarrow(int32_t attributeId, int8_t& stored, WideSlot slot, int32_t value);
    void storeNarrow(int8_t& stored, WideSlot slot, int32_t value);
    // As setAttribute and storeAttribute for one of those; nothing is made for a value that is no change.
    template <class T> void setRare(int32_t attributeId, T Rare::*field, const T& value);
    template <class T> void storeRare(T Rare::*field, const T& value);
    // A plain store, no event.
    template <class T> void putRare(T Rare::*field, const T& value);
    void setRareText(int32_t attributeId, RareText Rare::*field, const std::string& value);

    const std::shared_ptr<OrderContextServices>& context() const { return links_.get<ContextLink>(); }
    // The yes-or-no attributes, as bits of flags_; setFlag, storeFlag and putFlag do for them what
    // setAttribute, storeAttribute and a plain store do for the other attributes.
    enum Flag : uint16_t {
        BlockOrderFlag = 1 << 0,
        SweepToFillFlag = 1 << 1,
        IgnoreRTHFlag = 1 << 2,
        RTHOnlyFlag = 1 << 3,
        HiddenFlag = 1 << 4,
        AllOrNoneFlag = 1 << 5,
        ETradeOnlyFlag = 1 << 6,
        FirmQuoteOnlyFlag = 1 << 7,
        OverrideConstraintsFlag = 1 << 8,
    };
    bool flag(Flag f) const { return (flags_ & f) != 0; }
    void putFlag(Flag f, bool value) { flags_ = static_cast<uint16_t>(value ? flags_ | f : flags_ & ~f); }
    void setFlag(int32_t attributeId, Flag f, bool value);
    void storeFlag(Flag f, bool value) {
        if (flag(f) == value) return;
        markDirty(); // before the value is stored, as for every attribute
        putFlag(f, value);
    }

    // Grouped by size, so that the order carries no padding to speak of.
    // The ticker, its contract and the order context: the same for every order of a context, so held
    // with the orders before this one where they match.
    enum : size_t { TickerLink, ContractLink, ContextLink };
    SharedLinks<TickerServices, korvane::Contract, OrderContextServices> links_;
    OrderWatcher* watcher_ = nullptr;
    SharedText id_;
    TinyText brokerId_; // the simulated exchange's are a number's digits
    std::unique_ptr<Rare> rare_;
    platform::Date fillTime_ = 0;
    double averagePrice_ = 0;
    double lastFillPrice_ = 0;
    double limitPrice_ = 0;
    double triggerPrice_ = 0;
    int32_t quantity_ = 0;
    int32_t quantityFilled_ = 0;
    int32_t quantityRemaining_ = 0;
    OrderTypes orderType_ = OrderTypeNone;
    // Enumerations in a byte each (narrowRead, narrowStore).
    int8_t status_ = OrderStatusCreated;
    int8_t action_ = ActionBuy;
    int8_t timeInForce_ = TIFDay;
    int8_t origin_ = OriginCustomer;
    int8_t stopTriggerMethod_ = StopTriggerNone;
    // Flags no setter takes by reference, as bits of one byte.
    bool isDirty_ : 1 = false;
    bool dummy_ : 1 = false;
    bool filledReportHeld_ : 1 = false;
    bool simulated_ : 1 = false;
    bool heldByStore_ : 1 = false; // a collection holds the order under collectionKey()
    uint16_t flags_ = 0;           // the yes-or-no attributes, a bit each (Flag)
};

// A new order in status Created: action Buy, type None, time in force Day, clean.
std::shared_ptr<Order> createOrder();

} // namespace korvane
