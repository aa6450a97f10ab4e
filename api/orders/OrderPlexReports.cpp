// The order plex's reports, quotes and timers: its orders' status changes and fills, quotes, cancel price and timer.
#include "api/orders/OrderPlex.h"

#include "api/common/EnumTexts.h"
#include "api/orders/OrderPlexErrors.h"
#include "api/orders/OrderPlexInternal.h"
#include "api/orders/OrderPlexStateTableInternal.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/Variant.h"

#include <cstdlib>
#include <string>

namespace korvane {

namespace {

using namespace orderplexerrors;
using orderplex_detail::num;
using orderplex_detail::SourcePrefix;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Order events

bool OrderPlex::canAdjust() const {
    const auto s = State();
    return s == OrderPlexStateCreated || s == OrderPlexStateSubmitted;
}

void OrderPlex::onEntryStatusChanged() {
    auto self = shared_from_this();
    const auto scope = orderEventScope();
    korvane::Order& entry = *entry_;
    notifyChange(OrderPlexEntryOrderChanged);
    switch (entry.status()) {
    case OrderStatusSubmitted:
        if (entry.quantityFilled() > 0 && canAdjust()) setAutoStopAndTarget();
        break;
    case OrderStatusFilled:
        clearCancelPrice();
        if (logging())
            log("Entry order completed (" + entry.id() + "): " + OrderActionToString(entry.action()) + " " +
                num(entry.quantityFilled()) + " at " + num(entry.averagePrice()));
        EntryOrderFilled();
        setComplete(Role::Entry, true);
        checkComplete();
        break;
    case OrderStatusCancelled:
        setComplete(Role::Entry, true);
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
    const auto scope = orderEventScope();
    // The fill is booked with the manager it was reported to, even when a listener stops the ticker
    // meanwhile (which finishes the plex and lets go of the manager).
    const auto manager = positionManager();
    korvane::Order& entry = *entry_;
    const int32_t signedQuantity = signedFill(entry, quantity);
    // The size counts the fill before any listener hears of it: one that cancels the plex from the first
    // notification may complete it at once, and it must complete holding this fill.
    storeSize(size_ + signedQuantity);
    notifyChange(OrderPlexEntryOrderChanged);
    cancelAfter(0);
    clearCancelPrice();
    notifyChange(OrderPlexSizeChanged);
    if (logging())
        log("Entry order fill (" + entry.id() + "): " + OrderActionToString(entry.action()) + " " + num(quantity) +
            " at " + num(price));
    if (profileIndex_ == -1) {
        const platform::Currency riskAmount = riskAtFirstFill(price);
        profileIndex_ = manager->addOrderPlexProfileSharingKey(key_, Description(), entry.action(), riskAmount);
        manager->setOrderPlexProfileReason(profileIndex_, ReasonEntry, entryReason());
        manager->setOrderPlexProfileReason(profileIndex_, ReasonTarget, targetReason());
        manager->setOrderPlexProfileReason(profileIndex_, ReasonStop, stopReason());
    }
    manager->orderFilled(signedQuantity, price, profileIndex_, false);
    if (finished_) return;
    // Once the plex is cancelling or closing out, its stop and target are on their way out: the fill is
    // booked, and nothing is sent to the submitter from inside its own report.
    if (canAdjust()) {
        setAutoStopAndTarget();
        const int32_t absSize = std::abs(size_);
        if (stop_ && size_ != 0 && stop_->quantity() != absSize) adjustStop(stop_->triggerPrice(), absSize);
        if (target_ && size_ != 0 && target_->quantity() != absSize) adjustTarget(target_->limitPrice(), absSize);
    }
    EntryOrderPartiallyFilled();
    applyStimulus(OrderPlexStimulusEntryOrderFill);
}

void OrderPlex::onChildStatusChanged(Role role) {
    auto self = shared_from_this();
    const auto scope = orderEventScope();
    const bool isStop = role == Role::Stop;
    korvane::Order& order = *slot(role);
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
        setComplete(role, true);
        checkComplete();
        break;
    case OrderStatusCancelled:
        setComplete(role, true);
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
    const auto scope = orderEventScope();
    const auto manager = positionManager(); // as for an entry fill
    const bool isStop = role == Role::Stop;
    korvane::Order& order = *slot(role);
    updateProfit(price);
    notifyChange(isStop ? OrderPlexStopOrderChanged : OrderPlexTargetOrderChanged);
    const int32_t signedQuantity = signedFill(order, quantity);
    setSize(size_ + signedQuantity);
    if (logging())
        log(std::string(isStop ? "Stop" : "Target") + " order fill (" + order.id() +
            "): " + OrderActionToString(order.action()) + " " + num(quantity) + " at " + num(price));
    manager->orderFilled(signedQuantity, price, profileIndex_, false);
    if (finished_) return;
    const int32_t absSize = std::abs(size_);
    if (canAdjust()) {
        if (isStop && target_ && size_ != 0 && target_->quantity() != absSize)
            adjustTarget(target_->limitPrice(), absSize);
        if (!isStop && stop_ && size_ != 0 && stop_->quantity() != absSize) adjustStop(stop_->triggerPrice(), absSize);
    }
    if (isStop)
        StopOrderPartiallyFilled();
    else
        TargetOrderPartiallyFilled();
}

void OrderPlex::onCloseoutStatusChanged() {
    auto self = shared_from_this();
    const auto scope = orderEventScope();
    korvane::Order& order = *closeout();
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
    const auto scope = orderEventScope();
    const auto manager = positionManager(); // as for an entry fill
    korvane::Order& order = *closeout();
    updateProfit(price);
    notifyChange(OrderPlexCloseoutOrderChanged);
    const int32_t signedQuantity = signedFill(order, quantity);
    setSize(size_ + signedQuantity);
    if (logging())
        log("Closeout order fill (" + order.id() + "): " + OrderActionToString(order.action()) + " " + num(quantity) +
            " at " + num(price));
    manager->orderFilled(signedQuantity, price, profileIndex_, true);
    if (finished_) return;
    CloseoutOrderPartiallyFilled();
}

// ---------------------------------------------------------------------------------------------------------
// Quotes, cancel price and cancel timer

void OrderPlex::bid(const QuoteEvent& ev) {
    if (longPosition()) updateProfit(ev.price);
}

void OrderPlex::ask(const QuoteEvent& ev) {
    if (entry_ && !longPosition()) updateProfit(ev.price);
}

void OrderPlex::trade(const QuoteEvent& ev) {
    if (finished_) return;
    // A price of 0 is the ticker saying nothing has traded yet (a new listener hears it at submission);
    // taken as a trade it would cancel every stop-entry plex executed before the first trade.
    const double c = cancelPrice();
    if (c == 0 || ev.price == 0 || !entry_) return;
    const double p = ev.price;
    const OrderTypes type = entry_->orderType();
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
        if (finished_ || !ticker())
            throw platform::Error(platform::errors::InvalidState, SourcePrefix + "cancelAfter",
                                  "The order plex has no ticker");
        // An earlier entry stays on the list but no longer reaches the plex.
        auto item = ticker()->addTimerListEntry(value, chronel::ExpiryTimeUnitSeconds, platform::Variant());
        Working& w = working();
        w.cancelTimer = std::move(item);
        w.cancelTimerConnection = w.cancelTimer->Expired.connect([this] { onCancelTimerExpired(); });
        return;
    }
    if (!working_ || !working_->cancelTimer) return;
    working_->cancelTimerConnection.disconnect();
    auto item = std::move(working_->cancelTimer);
    working_->cancelTimer.reset();
    if (ticker()) ticker()->removeTimerListEntry(item);
    if (State() == OrderPlexStateClosed) releaseIdleWorking();
}

void OrderPlex::onCancelTimerExpired() {
    if (finished_) return;
    auto self = shared_from_this();
    selfCancelled("Cancel time expired (" + tradePriceText() + ")");
    cancelAfter(0);
}

} // namespace korvane
