// The order plex's pending changes: recording, checking and applying new prices and quantities on update.
#include "api/orders/OrderPlex.h"

#include "api/common/EnumTexts.h"
#include "api/orders/OrderPlexErrors.h"
#include "api/orders/OrderPlexInternal.h"
#include "api/orders/OrderPlexStateTableInternal.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"

#include <string>

namespace korvane {

namespace {

using namespace orderplexerrors;
using orderplex_detail::num;

// The plex's documented sources for pending changes, "(let)" before the name of a pending-change property included.
const std::string LetPrefix = "Korvane25.OrderPlex::(let)";
// Refusals raised by update itself carry this source, while the setters build theirs from
// LetPrefix, so newQuantity reports Korvane25.OrderPlex::(let)newQuantity.
const std::string UpdateSource = "Korvane25.OrderPlex::update";

// Linear search over a short list written at the call. The setters use it to name the order types
// they refuse, so a type missing from the list is let through.
bool isOneOf(OrderTypes t, std::initializer_list<OrderTypes> types) {
    for (OrderTypes x : types)
        if (t == x) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Pending changes

bool OrderPlex::pendingStateTest(const char* property, bool refuseInCancelling) const {
    // Gate for the pending-change setters, with three outcomes. Submitted returns true and the
    // setter goes on; Cancelling returns false and the setter leaves quietly, unless
    // refuseInCancelling is set; any other state throws, Created included. The state is read once,
    // so the number in the message is the one that was tested.
    const auto s = State();
    if (s == OrderPlexStateSubmitted) return true;
    if (s == OrderPlexStateCancelling && !refuseInCancelling) return false;
    throw platform::Error(ActionNotAllowedInState, LetPrefix + property, "Action not allowed in state " + num(s));
}

// Last step of the setters, called after the value has been stored. The flag is set before the two
// calls below, so code they run already finds the plex dirty. The local shared pointer keeps the
// plex alive should that code release the last outside reference; it also means the plex must be
// owned by a shared_ptr.
void OrderPlex::recordPending() {
    auto self = shared_from_this();
    dirty_ = true;
    notifyChange(OrderPlexChangesPending);
    Dirty();
}

// Stores a wanted entry quantity without touching the order itself; the order changes only when
// update applies the value. The checks run before the store, so a refused call leaves the earlier
// pending values as they were.
void OrderPlex::newQuantity(int32_t value) {
    if (!pendingStateTest("newQuantity", false)) return;
    korvane::Order& entry = *entry_;
    if (entry.status() == OrderStatusFilled)
        throw platform::Error(OrderAlreadyFilled, LetPrefix + "newQuantity",
                              "Can't change quantity - order " + entry.id() + " already filled");
    // Asking for the quantity the order already has records nothing, so the plex does not become
    // dirty because of it.
    if (value == entry.quantity()) return;
    working().pending.quantity = value;
    recordPending();
}

void OrderPlex::newEntryPrice(double value) {
    if (!pendingStateTest("newEntryPrice", false)) return;
    korvane::Order& entry = *entry_;
    const std::string source = LetPrefix + "newEntryPrice";
    if (entry.status() == OrderStatusFilled)
        throw platform::Error(OrderAlreadyFilled, source,
                              "Can't change entry price - order " + entry.id() + " already filled");
    // These types are refused here rather than at update, so the caller learns of the mistake at
    // the assignment. A Limit entry passes this test, whereas newEntryTriggerPrice refuses it.
    if (isOneOf(entry.orderType(),
                {OrderTypeMarket, OrderTypeStop, OrderTypeTrail, OrderTypeAutoStop, OrderTypeAutoLimit}))
        throw platform::Error(PriceForOrderType, source,
                              "Can't change entry price for order type " + OrderTypeToString(entry.orderType()));
    if (value == entry.limitPrice()) return;
    working().pending.entryPrice = value;
    recordPending();
}

void OrderPlex::newEntryTriggerPrice(double value) {
    if (!pendingStateTest("newEntryTriggerPrice", false)) return;
    korvane::Order& entry = *entry_;
    const std::string source = LetPrefix + "newEntryTriggerPrice";
    if (entry.status() == OrderStatusFilled)
        throw platform::Error(OrderAlreadyFilled, source,
                              "Can't change entry trigger price - order " + entry.id() + " already filled");
    // The list differs from the one in newEntryPrice: Stop may change its trigger price but not
    // its limit price, and Limit the other way round. Market, Trail and AutoLimit are on both
    // lists.
    if (isOneOf(entry.orderType(), {OrderTypeMarket, OrderTypeLimit, OrderTypeTrail, OrderTypeAutoLimit}))
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change trigger price for order type " + OrderTypeToString(entry.orderType()));
    if (value == entry.triggerPrice()) return;
    working().pending.entryTriggerPrice = value;
    recordPending();
}

// Sets the limit price of a stop-limit order, not the price that triggers it; that one goes
// through newStopTriggerPrice. Other stop types are refused.
void OrderPlex::newStopPrice(double value) {
    if (!pendingStateTest("newStopPrice", false)) return;
    const std::string source = LetPrefix + "newStopPrice";
    if (!stop_) throw platform::Error(NoStopOrder, source, "No stop order exists");
    korvane::Order& stop = *stop_;
    if (stop.orderType() != OrderTypeStopLimit)
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change trigger price for order type " + OrderTypeToString(stop.orderType()));
    if (value == stop.limitPrice()) return;
    working().pending.stopPrice = value;
    recordPending();
}

// Unlike the price and quantity setters, the offset setters pass true to the state test, so a call
// while the plex is cancelling throws instead of being ignored.
void OrderPlex::newStopOffset(int32_t value) {
    if (!pendingStateTest("newStopOffset", true)) return;
    const std::string source = LetPrefix + "newStopOffset";
    if (!stop_) throw platform::Error(NoStopOrder, source, "No stop order exists");
    korvane::Order& stop = *stop_;
    if (stop.orderType() != OrderTypeAutoStop)
        throw platform::Error(OffsetForOrderType, source,
                              "Can't change offset for order type " + OrderTypeToString(stop.orderType()));
    // An offset can change only while the stop order is still in status Created. checkPending
    // repeats this test, because the order may be placed between this call and update.
    if (stop.status() != OrderStatusCreated)
        throw platform::Error(OrderAlreadyPlaced, source,
                              "Can't change stop offset - order " + stop.id() + " already placed");
    if (value == stop.offset(platform::libraryKey)) return;
    working().pending.stopOffset = value;
    recordPending();
}

// No order status is examined here. A stop that is already filled, or whose quantity cannot be
// modified, is refused later by checkPending, when update runs.
void OrderPlex::newStopQuantity(int32_t value) {
    if (!pendingStateTest("newStopQuantity", false)) return;
    if (!stop_) throw platform::Error(NoStopOrder, LetPrefix + "newStopQuantity", "No stop order exists");
    if (value == stop_->quantity()) return;
    working().pending.stopQuantity = value;
    recordPending();
}

void OrderPlex::newStopTriggerPrice(double value) {
    if (!pendingStateTest("newStopTriggerPrice", false)) return;
    const std::string source = LetPrefix + "newStopTriggerPrice";
    if (!stop_) throw platform::Error(NoStopOrder, source, "No stop order exists");
    korvane::Order& stop = *stop_;
    // Both types accepted here have a trigger price. AutoStop is refused, which is why
    // setAutoStopAndTarget changes the order type before it calls this setter.
    if (stop.orderType() != OrderTypeStop && stop.orderType() != OrderTypeStopLimit)
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change trigger price for order type " + OrderTypeToString(stop.orderType()));
    if (value == stop.triggerPrice()) return;
    working().pending.stopTriggerPrice = value;
    recordPending();
}

void OrderPlex::newTargetPrice(double value) {
    if (!pendingStateTest("newTargetPrice", false)) return;
    const std::string source = LetPrefix + "newTargetPrice";
    if (!target_) throw platform::Error(NoTargetOrder, source, "No target order exists");
    korvane::Order& target = *target_;
    // Only the two target types that carry a limit price pass; a MarketIfTouched target has a
    // trigger price alone and goes through newTargetTriggerPrice.
    if (target.orderType() != OrderTypeLimit && target.orderType() != OrderTypeLimitIfTouched)
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change price for order type " + OrderTypeToString(target.orderType()));
    if (value == target.limitPrice()) return;
    working().pending.targetPrice = value;
    recordPending();
}

void OrderPlex::newTargetOffset(int32_t value) {
    if (!pendingStateTest("newTargetOffset", true)) return;
    const std::string source = LetPrefix + "newTargetOffset";
    if (!target_) throw platform::Error(NoTargetOrder, source, "No target order exists");
    korvane::Order& target = *target_;
    // The mirror of newStopOffset for the target: AutoLimit only, and only until the order is
    // placed.
    if (target.orderType() != OrderTypeAutoLimit)
        throw platform::Error(OffsetForOrderType, source,
                              "Can't change offset for order type " + OrderTypeToString(target.orderType()));
    if (target.status() != OrderStatusCreated)
        throw platform::Error(OrderAlreadyPlaced, source,
                              "Can't change target offset - order " + target.id() + " already placed");
    if (value == target.offset(platform::libraryKey)) return;
    working().pending.targetOffset = value;
    recordPending();
}

void OrderPlex::newTargetQuantity(int32_t value) {
    if (!pendingStateTest("newTargetQuantity", false)) return;
    if (!target_) throw platform::Error(NoTargetOrder, LetPrefix + "newTargetQuantity", "No target order exists");
    if (value == target_->quantity()) return;
    working().pending.targetQuantity = value;
    recordPending();
}

void OrderPlex::newTargetTriggerPrice(double value) {
    if (!pendingStateTest("newTargetTriggerPrice", false)) return;
    const std::string source = LetPrefix + "newTargetTriggerPrice";
    if (!target_) throw platform::Error(NoTargetOrder, source, "No target order exists");
    korvane::Order& target = *target_;
    if (target.orderType() != OrderTypeLimitIfTouched && target.orderType() != OrderTypeMarketIfTouched)
        throw platform::Error(TriggerPriceForOrderType, source,
                              "Can't change trigger price for order type " + OrderTypeToString(target.orderType()));
    if (value == target.triggerPrice()) return;
    working().pending.targetTriggerPrice = value;
    recordPending();
}

// Finds the order by index and passes the value to the setter for its role, so that setter's
// state, type and status checks apply unchanged. An order that matches none of the three roles is
// left alone without an error.
void OrderPlex::newOrderPrice(int32_t orderIndex, double value) {
    auto order = Order(orderIndex);
    if (order == entry_)
        newEntryPrice(value);
    else if (order == stop_)
        newStopPrice(value);
    else if (order == target_)
        newTargetPrice(value);
}

// Same routing as newOrderPrice, but to the trigger price setters.
void OrderPlex::newOrderTriggerPrice(int32_t orderIndex, double value) {
    auto order = Order(orderIndex);
    if (order == entry_)
        newEntryTriggerPrice(value);
    else if (order == stop_)
        newStopTriggerPrice(value);
    else if (order == target_)
        newTargetTriggerPrice(value);
}

namespace {
// Builds the message as what, order id, tail, so what must end with a space and tail must begin
// with one. Being noreturn, it lets callers use it as the last statement of a check.
[[noreturn]] void refuse(int32_t number, const std::string& what, const korvane::Order& order, const char* tail) {
    throw platform::Error(number, UpdateSource, what + order.id() + tail);
}
// Throws with the order's own source text instead of UpdateSource. It is called only when the
// quantity really differs, so an unmodifiable order does not block an update that leaves its
// quantity alone.
void requireQuantityModifiable(const korvane::Order& order) {
    // The order's own quantity setter would refuse half way through; ask it first.
    if (!order.isAttributeModifiable(OrderAttQuantity))
        throw platform::Error(platform::errors::InvalidState, "Korvane25.Order",
                              "This attribute is not currently modifiable");
}
} // namespace

// Every refusal that applying the pending values could meet, in the order applying would meet them.
void OrderPlex::checkPending() const {
    // Must stay in step with applyPending: each condition here repeats the test under which that
    // method writes the value. A refusal missing here could surface after some orders had already
    // been altered. For prices and quantities a negative value means not set and zero counts as
    // set; with a quantity of 5 on the order, a pending -1 or 5 is skipped and a pending 0 or 8 is
    // checked.
    const Pending& v = pending();
    korvane::Order& entry = *entry_;
    // The status is read again although the setters tested it, since the entry may have filled
    // after the change was recorded.
    const bool entryFilled = entry.status() == OrderStatusFilled;
    if (v.quantity >= 0 && v.quantity != entry.quantity()) {
        if (entryFilled) refuse(OrderAlreadyFilled, "Can't change size - order ", entry, " already filled");
        requireQuantityModifiable(entry);
    }
    if (v.entryPrice >= 0 && v.entryPrice != entry.limitPrice() && entryFilled)
        refuse(OrderAlreadyFilled, "Can't change price - order ", entry, " already filled");
    if (v.entryTriggerPrice >= 0 && v.entryTriggerPrice != entry.triggerPrice() && entryFilled)
        refuse(OrderAlreadyFilled, "Can't change trigger price - order ", entry, " already filled");
    if (stop_) {
        korvane::Order& stop = *stop_;
        const bool filled = stop.status() == OrderStatusFilled;
        // The stop's limit price has a stricter rule than its trigger price below: it is refused
        // once the order is filled and also while its status is Submitted.
        if (v.stopPrice >= 0 && v.stopPrice != stop.limitPrice()) {
            if (filled) refuse(OrderAlreadyFilled, "Can't change trigger price - order ", stop, " already filled");
            if (stop.status() == OrderStatusSubmitted)
                refuse(OrderAlreadySubmitted, "Can't change price - order ", stop, " already submitted");
        }
        // Offsets are compared with a sentinel instead of being tested for zero or above, because
        // a negative offset is a usable value.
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
    if (target_) {
        korvane::Order& target = *target_;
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
    // This has to be a copy: the next line resets the stored pending values, and a reference would
    // then read the cleared ones.
    const Pending v = pending();
    // Clearing comes before applying, so a caller that needs to put the values back must save them
    // first, as update does.
    if (working_) working_->pending = Pending{};
    UpdateFlags changed;
    korvane::Order& entry = *entry_;
    // The flag starts from the order's own dirty state, so edits made directly on the order are
    // sent along with the pending ones. The stop and target flags start the same way.
    changed.entry = entry.isDirty();
    if (v.quantity >= 0 && v.quantity != entry.quantity()) {
        entry.quantity(v.quantity);
        changed.entry = true;
    }
    // Prices are compared exactly, without a tolerance, so even a tiny difference counts as a
    // change.
    if (v.entryPrice >= 0 && v.entryPrice != entry.limitPrice()) {
        entry.limitPrice(platform::libraryKey, v.entryPrice);
        changed.entry = true;
    }
    if (v.entryTriggerPrice >= 0 && v.entryTriggerPrice != entry.triggerPrice()) {
        entry.triggerPrice(platform::libraryKey, v.entryTriggerPrice);
        changed.entry = true;
    }
    // A plex without a stop keeps the default for that flag; the target block works likewise.
    if (stop_) {
        korvane::Order& stop = *stop_;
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
    if (target_) {
        korvane::Order& target = *target_;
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

// Runs in a fixed order: check everything, apply to the orders, send to the submitter, take the
// new baseline, then notify. Each step relies on the one before, and a failure while sending
// undoes the apply step. The shared pointer keeps the plex alive through the notifications at the
// end.
void OrderPlex::update() {
    auto self = shared_from_this();
    const auto state = State();
    // While cancelling, an update is ignored rather than refused, which matches the price and
    // quantity setters.
    if (state == OrderPlexStateCancelling) return;
    if (state != OrderPlexStateCreated && state != OrderPlexStateSubmitted)
        throw platform::Error(ActionNotAllowedInState, UpdateSource, "Action not allowed in state " + num(state));
    if (!entry_) return;
    // A plex in state Created skips these tests and the submitter call below; its changes are
    // applied to the orders and become the baseline. If finishedDuringOrderEvent returns true, the
    // pending changes are left as they are.
    if (state != OrderPlexStateCreated) {
        if (finishedDuringOrderEvent()) return;
        requireNeighbours("update");
    }
    // Checking first means a refusal found here throws while the orders and the pending values are
    // still untouched.
    checkPending();
    // Saved because applyPending clears the pending values; the catch block below needs them to
    // restore the state before the call.
    const Pending before = pending();
    const UpdateFlags changed = applyPending();
    // With no order flagged there is nothing to send, so no baseline is taken and no notification
    // goes out.
    if (!changed.entry && !changed.stop && !changed.target) return;
    if (state != OrderPlexStateCreated) {
        try {
            submitter()->modifyOrderPlex(asProviderView(), changed.entry, changed.stop, changed.target, false);
        } catch (...) {
            // The submitter did not take the changes: the orders go back to what it has, and the changes
            // stay pending.
            for (Role role : {Role::Entry, Role::Stop, Role::Target})
                if (const korvane::Order* b = baselineIfAny(role); slot(role) && b)
                    slot(role)->restoreAttributesFrom(platform::libraryKey, *b);
            // dirty_ has not been cleared at this point, so after the rethrow the plex still
            // counts as having changes and the caller can try update again or call cancelChanges.
            working().pending = before;
            throw;
        }
    }
    // Reached only once the submitter call has returned without throwing, or in state Created. The
    // baseline is what a later failed update and cancelChanges restore from, so taking it before
    // the call would make the rollback keep the rejected values.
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
    // Cleared after the order notifications and before ChangesApplied, so code run by that last
    // notification and by Clean finds the plex no longer dirty.
    dirty_ = false;
    notifyChange(OrderPlexChangesApplied);
    Clean();
}

// Records the changes and applies them in one call. The price is the stop's trigger price, not its
// limit price. A quantity of -1 leaves the quantity alone: adjustStop(99.5, -1) records only the
// trigger price, then updates. The setters' checks apply, so a missing stop or one of another type
// throws before update is reached.
void OrderPlex::adjustStop(double stopPrice, int32_t quantity) {
    if (logging())
        log("Adjust stop: (" + tradePriceText() + ") " + " stop " + num(stopPrice) + ", quantity " + num(quantity));
    newStopTriggerPrice(stopPrice);
    if (quantity != -1) newStopQuantity(quantity);
    update();
}

// Here the price is the target's limit price, so a MarketIfTouched target is refused by
// newTargetPrice. As in adjustStop, -1 means keep the quantity.
void OrderPlex::adjustTarget(double targetPrice, int32_t quantity) {
    if (logging())
        log("Adjust target: (" + tradePriceText() + ") " + " target " + num(targetPrice) + ", quantity " +
            num(quantity));
    newTargetPrice(targetPrice);
    if (quantity != -1) newTargetQuantity(quantity);
    update();
}

// Turns offsets given in ticks into real prices, based on the entry's last fill, so the entry must
// exist. Orders that are no longer in status Created, or are of another type, are skipped. Both
// orders are recorded first and a single update follows, so stop and target go out in one
// modification.
void OrderPlex::setAutoStopAndTarget() {
    korvane::Order& entry = *entry_;
    if (stop_ && stop_->status() == OrderStatusCreated && stop_->orderType() == OrderTypeAutoStop) {
        korvane::Order& stop = *stop_;
        // The type must change before the setter below runs, since newStopTriggerPrice throws for
        // AutoStop.
        stop.orderType(platform::libraryKey, OrderTypeStop);
        // Offset times tick size, added to the fill price. With an offset of -8, a tick size of
        // 0.25 and a fill at 100, the trigger price becomes -2 + 100 = 98. The sign of the offset
        // decides the side, so no test for buy or sell is needed.
        newStopTriggerPrice(stop.offset(platform::libraryKey) * terms_->tickSize + entry.lastFillPrice());
        // Uses the filled quantity rather than the ordered one, so the stop covers what was
        // actually traded.
        newStopQuantity(entry.quantityFilled());
    }
    if (target_ && target_->status() == OrderStatusCreated && target_->orderType() == OrderTypeAutoLimit) {
        korvane::Order& target = *target_;
        target.orderType(platform::libraryKey, OrderTypeLimit);
        // Same arithmetic for the limit price: an offset of 12 with a tick size of 0.25 and a fill
        // at 100 gives 3 + 100 = 103.
        newTargetPrice(target.offset(platform::libraryKey) * terms_->tickSize + entry.lastFillPrice());
        newTargetQuantity(entry.quantityFilled());
    }
    update();
}

// Drops the recorded values and also reverts edits made directly on the orders, back to the last
// baseline. Nothing is sent to the submitter.
void OrderPlex::cancelChanges() {
    auto self = shared_from_this();
    if (working_) working_->pending = Pending{};
    for (Role role : {Role::Entry, Role::Stop, Role::Target}) {
        const auto& order = slot(role);
        if (!order) continue;
        // An order without a baseline keeps its present attributes but is still marked clean.
        // Marking comes after restoring, so the order ends clean whatever restoring does to its
        // flag; otherwise the next applyPending could pick it up as changed.
        if (const korvane::Order* b = baselineIfAny(role)) order->restoreAttributesFrom(platform::libraryKey, *b);
        order->setClean(platform::libraryKey);
    }
    // Cleared before the notifications, as in update, so the code they run sees a plex with no
    // changes outstanding.
    dirty_ = false;
    notifyChange(OrderPlexChangesCancelled);
    ChangesCancelled();
    Clean();
}

} // namespace korvane
