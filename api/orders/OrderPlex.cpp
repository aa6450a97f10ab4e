/*
 * Runs the life of a bracket order: it creates the orders, turns reports on them and calls such as
 * execute, Cancel and CloseOut into stimuli for the state engine, and carries out the actions the
 * engine answers with. Control mostly passes through applyStimulus to doActions, which calls the
 * submitter, the ticker and the order context; their callbacks can re-enter the plex before the
 * outer call returns. The engine's condition bits, the complete_ flags and size_ tie the steps
 * together. Links and orders must be in place before execute. After finish the neighbours are
 * gone, and an action that needs them is refused or, inside an order report, dropped.
 */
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
    : engine_(gOrderPlexStateTable(), OrderPlexStateCreated), indexApplication_(gNextOrderPlexIndex()) {}

namespace {

std::shared_ptr<korvanesp::IOrder> providerOrder(const std::shared_ptr<korvane::Order>& order) {
    // The cast is checked at run time: an empty slot gives null, and so would an order whose
    // object does not implement IOrder.
    return std::dynamic_pointer_cast<korvanesp::IOrder>(order);
}

// The plex as submitters see it. The interface hands out orders as IOrder where the class hands out the
// library's Order; one class cannot have both getters, so the object, not the class, implements it.
class OrderPlexObject final : public OrderPlex, public korvanesp::IOrderPlex {
public:
    explicit OrderPlexObject(platform::Passkey<OrderPlex> key) : OrderPlex(key) {}

    // The base getter is named with its class here and in the overrides below. Unqualified, the
    // name would find the override itself and recurse without end.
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

// The object made is an OrderPlexObject, never a bare OrderPlex, and asProviderView relies on
// that. The shared pointer is needed as well, because most methods call shared_from_this.
std::shared_ptr<OrderPlex> createOrderPlex() {
    return std::make_shared<OrderPlexObject>(OrderPlex::passkey());
}

// The static cast is valid because createOrderPlex, which alone can obtain the private passkey,
// makes the derived object. Making a plex in another way would leave this cast undefined.
std::shared_ptr<korvanesp::IOrderPlex> OrderPlex::asProviderView() {
    return std::static_pointer_cast<OrderPlexObject>(shared_from_this());
}

// ---------------------------------------------------------------------------------------------------------
// Building

void OrderPlex::Ticker(platform::LibraryKey, std::shared_ptr<TickerServices> value) {
    links_.set<TickerLink>(std::move(value));
    // The link is set first, since takeContract reads the contract through ticker().
    takeContract(nullptr);
}

void OrderPlex::links(platform::LibraryKey, const std::shared_ptr<OrderContextServices>& context,
                      const std::shared_ptr<PositionManagerServices>& positionManager,
                      const std::shared_ptr<TickerServices>& ticker,
                      const std::shared_ptr<korvanesp::IOrderSubmitter>& submitter, const OrderPlex* like) {
    links_.assign(context, positionManager, ticker, submitter, like ? &like->links_ : nullptr);
    takeContract(like);
}

void OrderPlex::key(platform::LibraryKey, const std::string& value) {
    // A collection reads the key it holds the plex under through the plex: the key it was added under is
    // kept for it when the plex is given another.
    if (heldByStore_ && (!seldom_ || seldom_->collectionKey.empty()) && value != key_.str())
        seldom().collectionKey = key_;
    // Only the first change after a collection took the plex is remembered. Added under "A", then
    // renamed "B" and "C", the plex has key() "C" while collectionKey() still gives "A", so the
    // collection goes on finding it where it was filed.
    key_ = SharedText(value);
}

void OrderPlex::takeContract(const OrderPlex* like) {
    auto contract = ticker() ? ticker()->Contract() : nullptr;
    if (!contract) {
        // Without a contract the figures stay as they were.
        if (terms_->contract) {
            // The terms may be held jointly with other plexes of the contract, so a copy is
            // changed and assigned back rather than the shared value edited. Tick size,
            // multiplier, tick value and currency survive in the copy.
            ContractTerms terms = terms_.get();
            terms.contract = nullptr;
            terms_.assign(std::move(terms), nullptr);
        }
        return;
    }
    ContractTerms terms;
    terms.contract = std::move(contract);
    terms.tickSize = terms.contract->TickSize();
    terms.multiplier = static_cast<double>(terms.contract->multiplier());
    terms.tickValue = platform::Currency::fromDouble(terms.contract->tickValue());
    // Every plex of a session names one currency or a few.
    thread_local RepeatedText currencies;
    if (const auto& spec = terms.contract->specifier())
        terms.currencyCode = currencies(spec->currencyCode());
    else
        terms.currencyCode = terms_->currencyCode; // as it was
    terms_.assign(std::move(terms), like ? &like->terms_ : nullptr);
}

// Returns a reference to the member itself, or to a shared null when no close-out part was made. A
// caller that keeps the reference across a call that re-enters the plex sees the slot as it is
// then, not as it was.
const std::shared_ptr<korvane::Order>& OrderPlex::slot(Role role) const {
    switch (role) {
    case Role::Entry:
        return entry_;
    case Role::Stop:
        return stop_;
    case Role::Target:
        return target_;
    default:
        return closeout();
    }
}

// Nothing called from here may use shared_from_this, which throws once the last shared pointer is
// gone. unwatch touches only the slots and the orders.
OrderPlex::~OrderPlex() {
    // An order may outlive its plex: it must not report to a plex that is gone.
    for (Role role : {Role::Entry, Role::Stop, Role::Target, Role::Closeout})
        unwatch(role);
}

void OrderPlex::watch(Role role) {
    slot(role)->watcher(platform::libraryKey, this);
}

// The watcher is cleared only while it is still this plex, so an order that has since been given
// another watcher keeps it.
void OrderPlex::unwatch(Role role) {
    const auto& order = slot(role);
    if (order && order->watcher(platform::libraryKey) == this) order->watcher(platform::libraryKey, nullptr);
}

// Orders are matched by address, not by id. When no slot matches, role is left unset, so callers
// must test the result before reading it.
bool OrderPlex::roleOf(const korvane::Order& order, Role& role) const {
    for (Role r : {Role::Entry, Role::Stop, Role::Target, Role::Closeout})
        if (slot(r).get() == &order) {
            role = r;
            return true;
        }
    return false;
}

// Edits to the close-out order do not count: it has no snapshot to go back to and no pending
// values, so it never makes the plex dirty.
void OrderPlex::orderDirty(korvane::Order& order) {
    if (Role role; roleOf(order, role) && role != Role::Closeout) setDirty();
}

void OrderPlex::orderStatusChanged(korvane::Order& order) {
    Role role;
    if (!roleOf(order, role)) return;
    switch (role) {
    case Role::Entry:
        onEntryStatusChanged();
        break;
    case Role::Stop:
    case Role::Target:
        onChildStatusChanged(role);
        break;
    case Role::Closeout:
        onCloseoutStatusChanged();
        break;
    }
}

void OrderPlex::orderFilled(korvane::Order& order, int32_t quantity, double price) {
    Role role;
    if (!roleOf(order, role)) return;
    switch (role) {
    case Role::Entry:
        onEntryFill(quantity, price);
        break;
    case Role::Stop:
    case Role::Target:
        onChildFill(role, quantity, price);
        break;
    case Role::Closeout:
        onCloseoutFill(quantity, price);
        break;
    }
}

// Compares each pending value with that of a fresh Pending, whose none values differ by field (-1
// for prices and quantities, NoOffset for offsets). A field added to Pending or Working has to be
// tested here too; otherwise releaseIdleWorking would throw its value away.
bool OrderPlex::Working::idle() const {
    for (const auto& b : baselines)
        if (b) return false;
    const Pending none;
    const Pending& p = pending;
    return !stopStrategy && !exitStrategy && !scalingStrategy && !cancelTimer && cancelPrice == 0 &&
           p.quantity == none.quantity && p.entryPrice == none.entryPrice &&
           p.entryTriggerPrice == none.entryTriggerPrice && p.stopPrice == none.stopPrice &&
           p.stopOffset == none.stopOffset && p.stopQuantity == none.stopQuantity &&
           p.stopTriggerPrice == none.stopTriggerPrice && p.targetPrice == none.targetPrice &&
           p.targetOffset == none.targetOffset && p.targetQuantity == none.targetQuantity &&
           p.targetTriggerPrice == none.targetTriggerPrice;
}

OrderPlex::Working& OrderPlex::working() {
    if (!working_) working_ = std::make_unique<Working>();
    return *working_;
}

// Readers share one constant set of none values, so asking for pending values never allocates a
// working part.
const OrderPlex::Pending& OrderPlex::pending() const {
    static const Pending none;
    return working_ ? working_->pending : none;
}

const korvane::Order* OrderPlex::baselineIfAny(Role role) const {
    return working_ ? working_->baselines[static_cast<size_t>(role)].get() : nullptr;
}

// References obtained from working(), pending() or baseline() may dangle after this call.
void OrderPlex::releaseIdleWorking() {
    // Only what a fresh part would hold again goes: a later call finds the same as if it had stayed.
    if (working_ && working_->idle()) working_.reset();
}

std::shared_ptr<korvane::Order> OrderPlex::createEntryOrder(platform::LibraryKey) {
    if (entry_)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createEntryOrder",
                              "Entry order already exists");
    if (!orderContext())
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createEntryOrder",
                              "The order plex has no order context");
    entry_ = orderContext()->newOrder();
    watch(Role::Entry);
    return entry_;
}

// Both checks come before any change, so a refusal leaves the plex as it was. The two conditions
// tell the state engine that there is a stop and that it is not cancelled.
std::shared_ptr<korvane::Order> OrderPlex::createStopOrder(platform::LibraryKey) {
    if (stop_)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createStopOrder",
                              "Stop order already exists");
    if (!orderContext())
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createStopOrder",
                              "The order plex has no order context");
    stop_ = orderContext()->newOrder();
    watch(Role::Stop);
    engine_.setCondition(OrderPlexConditionStopOrderExists);
    engine_.clearCondition(OrderPlexConditionStopOrderCancelled);
    return stop_;
}

std::shared_ptr<korvane::Order> OrderPlex::createTargetOrder(platform::LibraryKey) {
    if (target_)
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createTargetOrder",
                              "Target order already exists");
    if (!orderContext())
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + "createTargetOrder",
                              "The order plex has no order context");
    target_ = orderContext()->newOrder();
    watch(Role::Target);
    engine_.setCondition(OrderPlexConditionTargetOrderExists);
    engine_.clearCondition(OrderPlexConditionTargetOrderCancelled);
    return target_;
}

// Each clone is the state that cancelChanges can return to, and marking the order clean starts the
// count of edits from that point. The close-out role must stay out of this loop: baselines has
// three places, and its role value, 3, would index past the end.
void OrderPlex::setBaseline(platform::LibraryKey) {
    for (Role role : {Role::Entry, Role::Stop, Role::Target}) {
        const auto& order = slot(role);
        if (!order) continue;
        baseline(role) = order->clone();
        order->setClean(platform::libraryKey);
    }
}

// The cancel price is stored before the stimulus, because submitting adds the plex as a quote
// listener and trades are tested against that price from then on. A price of 0 means none and goes
// through clearCancelPrice, which does not make a working part just to hold a zero.
void OrderPlex::execute(platform::LibraryKey, double cancelPrice) {
    auto self = shared_from_this();
    if (cancelPrice != 0)
        working().cancelPrice = cancelPrice;
    else
        clearCancelPrice();
    notifyChange(OrderPlexCreated);
    applyStimulus(OrderPlexStimulusExecute);
}

// The order of steps matters: finished_ is set and the orders are unwatched before the links go,
// so that no report reaches a plex whose neighbours are null. The orders themselves and the
// contract terms stay readable afterwards.
void OrderPlex::finish(platform::LibraryKey) {
    finished_ = true;
    // Reports on its orders that still come in no longer reach a plex without neighbours.
    for (Role role : {Role::Entry, Role::Stop, Role::Target, Role::Closeout})
        unwatch(role);
    links_.reset();
    if (working_) {
        working_->stopStrategy.reset();
        working_->exitStrategy.reset();
        working_->scalingStrategy.reset();
    }
    for (Role role : {Role::Entry, Role::Stop, Role::Target, Role::Closeout}) {
        if (const auto& order = slot(role)) order->releaseReferences(platform::libraryKey);
        // The snapshots hold the same neighbours; they would otherwise keep the context alive.
        if (role != Role::Closeout && working_)
            if (const auto& b = working_->baselines[static_cast<size_t>(role)])
                b->releaseReferences(platform::libraryKey);
    }
    // Replaced close-outs no longer hold a role, so the loop over the slots misses them and they
    // are released here.
    if (seldom_)
        for (auto& order : seldom_->retiredCloseouts)
            order->releaseReferences(platform::libraryKey);
    releaseIdleWorking();
}

// ---------------------------------------------------------------------------------------------------------
// Simple members

int32_t OrderPlex::pendingSize() const {
    // This is the entry's whole quantity with the sign of its side, not what remains unfilled: a
    // sell entry for 3 gives -3 even after 1 has filled. It is 0 without an entry or once the plex
    // is closed.
    if (!entry_ || State() == OrderPlexStateClosed) return 0;
    const int32_t q = entry_->quantity();
    return longPosition() ? q : -q;
}

// Positions count only the orders present. With an entry and a target but no stop, numberOfOrders
// is 2 and Order(2) is the target: seen reaches 1 at the entry, skips the empty stop and reaches 2
// at the target.
std::shared_ptr<korvane::Order> OrderPlex::Order(int32_t index) const {
    if (index < 1 || index > numberOfOrders())
        throw platform::Error(platform::errors::InvalidArgument, SourcePrefix + "Order",
                              "Index must be from 1 to " + std::to_string(numberOfOrders()));
    // Entry, stop, target, close-out, whatever the order in which they were created.
    int32_t seen = 0;
    for (Role role : {Role::Entry, Role::Stop, Role::Target, Role::Closeout})
        if (const auto& order = slot(role); order && ++seen == index) return order;
    return nullptr;
}

// profileIndex_ starts at -1. Until it is above 0 the text is only kept here; from then on a new
// text also goes to the position manager's profile. The stop and target reasons follow the same
// rule.
void OrderPlex::entryReason(const std::string& value) {
    texts_.set(EntryReasonText, value);
    if (profileIndex_ > 0) positionManager()->setOrderPlexProfileReason(profileIndex_, ReasonEntry, value);
}

void OrderPlex::stopReason(const std::string& value) {
    texts_.set(StopReasonText, value);
    if (profileIndex_ > 0) positionManager()->setOrderPlexProfileReason(profileIndex_, ReasonStop, value);
}

void OrderPlex::targetReason(const std::string& value) {
    texts_.set(TargetReasonText, value);
    if (profileIndex_ > 0) positionManager()->setOrderPlexProfileReason(profileIndex_, ReasonTarget, value);
}

void OrderPlex::addChangeListener(const std::shared_ptr<velmora::ChangeListener>& value) {
    listeners().change.add(value);
    auto self = shared_from_this();
    // The new listener is called directly rather than through notifyChange, so listeners added
    // earlier do not hear OrderPlexCreated again.
    value->Change(velmora::ChangeEvent{self, OrderPlexCreated});
}

void OrderPlex::notifyChange(OrderPlexChangeTypes changeType) {
    if (!listeners_) return;
    auto self = shared_from_this();
    const velmora::ChangeEvent ev{self, changeType};
    listeners_->change.notify([&ev](velmora::ChangeListener& l) { l.Change(ev); });
}

bool OrderPlex::logging() const {
    return ticker() && ticker()->listensFor(dummy_ ? VTDummyOrder : VTOrder);
}

void OrderPlex::log(const std::string& text) {
    if (!ticker()) return;
    auto self = shared_from_this();
    ticker()->notifyListeners(platform::Variant(text), dummy_ ? VTDummyOrder : VTOrder, self);
}

std::string OrderPlex::tradePriceText() const {
    return num(ticker() ? ticker()->TradePrice() : 0.0);
}

void OrderPlex::setDirty() {
    if (dirty_) return;
    // The flag is set before the event is raised, so an edit made by a handler returns at the test
    // above instead of raising Dirty again.
    dirty_ = true;
    auto self = shared_from_this();
    Dirty();
}

void OrderPlex::setSize(int32_t value) {
    storeSize(value);
    notifyChange(OrderPlexSizeChanged);
}

// Does the bookkeeping of a new size without telling listeners; setSize adds the notification. The
// open-position condition follows the size here, so any stimulus applied afterwards is judged on
// the new position.
void OrderPlex::storeSize(int32_t value) {
    if (value != size_) valued_ = false; // the next valuation is made anew
    size_ = value;
    if (value != 0)
        engine_.setCondition(OrderPlexConditionPositionOpen);
    else
        engine_.clearCondition(OrderPlexConditionPositionOpen);
}

// Buys count up and sells down, so signed fills can be added to a signed size: a sell of 2 gives
// -2.
int32_t OrderPlex::signedFill(const korvane::Order& order, int32_t quantity) const {
    return order.action() == ActionBuy ? quantity : -quantity;
}

// ---------------------------------------------------------------------------------------------------------
// The state engine and the actions

void OrderPlex::applyStimulus(int32_t stimulus) {
    auto self = shared_from_this();
    const int32_t before = engine_.state();
    // The actions can re-enter this method. If a nested call changes the state, it reports that
    // itself, and this call then compares its own starting state with the final one and may report
    // again. Listeners should read State() rather than count notifications.
    doActions(platform::libraryKey, engine_.stimulus(stimulus));
    if (engine_.state() != before) notifyChange(OrderPlexStateChanged);
}

// All three flags must be set, and an order the plex never had counts as complete because
// submitting sets its flag. A plex with only an entry therefore completes as soon as the entry
// does. The close-out order has no part in this test.
void OrderPlex::checkComplete() {
    if (State() == OrderPlexStateClosed) return;
    if (completeFlag(Role::Entry) && completeFlag(Role::Stop) && completeFlag(Role::Target))
        applyStimulus(OrderPlexStimulusOrdersComplete);
}

// finish empties the links, so finished_ is what tells a plex that has ended from one never set
// up, and it selects the message.
void OrderPlex::requireNeighbours(const char* procedure) const {
    if (finished_ || !ticker() || !submitter() || !orderContext())
        throw platform::Error(platform::errors::InvalidState, SourcePrefix + procedure,
                              finished_ ? "The order plex is finished" : "The order plex is not set up");
}

bool OrderPlex::doActions(platform::LibraryKey, std::span<const int32_t> actions) {
    auto self = shared_from_this();
    bool result = false;
    bool checked = false;
    for (int32_t action : actions) {
        // Neighbours are checked once, at the first action that needs them. An empty list, or one
        // holding only OrderPlexActionNone, therefore succeeds with false even on a finished plex.
        if (action != OrderPlexActionNone && !checked) {
            if (finishedDuringOrderEvent()) return false;
            requireNeighbours("doActions");
            checked = true;
        }
        switch (action) {
        // Skipped without touching result, so the answer stays that of the last real action:
        // CancelOrders followed by None returns what the cancel returned, while CancelOrders
        // followed by Complete returns false.
        case OrderPlexActionNone:
            continue;
        case OrderPlexActionSubmit:
            creationTime_ = ticker()->timestamp();
            // Absent orders are marked complete before the submitter is called. It may report on
            // the orders before it returns, and checkComplete could not pass with a missing order
            // still flagged as outstanding.
            for (Role role : {Role::Entry, Role::Stop, Role::Target})
                if (!slot(role)) setComplete(role, true);
            submitter()->executeOrderPlex(asProviderView());
            ticker()->addQuoteListener(self);
            // Taken after submission, so that the snapshots hold the orders as they were sent and
            // later edits are measured against that.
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
            // Actions earlier in the list have already been carried out when this is raised;
            // nothing is rolled back.
            throw platform::Error(InvalidAction, SourcePrefix + "doActions", "Invalid action " + num(action));
        }
    }
    return result;
}

// The countdown and the cancel price go first, so that neither can start a second cancel while
// this one is under way. The result is true when an unplaced order was cancelled here or the
// submitter accepted the cancel, so cancelling a plex that was never placed can still give true.
bool OrderPlex::cancelOrders() {
    cancelAfter(0);
    clearCancelPrice();
    bool cancelledLocally = false;
    // Orders never placed are cancelled here; their own Cancelled reports run at once.
    for (Role role : {Role::Entry, Role::Stop, Role::Target}) {
        if (const auto& order = slot(role); order && order->status() == OrderStatusCreated) {
            order->setStatus(platform::libraryKey, OrderStatusCancelled);
            cancelledLocally = true;
        }
    }
    if (!submitter()->cancelOrderPlex(asProviderView())) return cancelledLocally;
    auto idOf = [](const std::shared_ptr<korvane::Order>& order) { return order ? order->id() : std::string(); };
    if (logging())
        log("Cancel orders: (" + tradePriceText() + ") " + idOf(entry_) + ", " + idOf(stop_) + ", " + idOf(target_));
    return true;
}

// Meant for the stop and the target only: any role other than Stop ends in cancelTargetOrder. An
// unplaced order is cancelled here without the submitter, and one that is filled, cancelling or
// cancelled is left alone.
void OrderPlex::cancelOneOrder(Role role) {
    const auto& order = slot(role);
    if (!order) return;
    switch (order->status()) {
    case OrderStatusCreated:
        order->setStatus(platform::libraryKey, OrderStatusCancelled);
        return;
    case OrderStatusFilled:
    case OrderStatusCancelling:
    case OrderStatusCancelled:
        return;
    default:
        break;
    }
    if (logging()) log("Cancel order: (" + tradePriceText() + ") " + order->id());
    if (role == Role::Stop)
        submitter()->cancelStopOrder(asProviderView());
    else
        submitter()->cancelTargetOrder(asProviderView());
}

// At least one flag must be true, since the last branch is taken for the target without testing
// it. When both are set, the submitter gets a single call for the pair instead of two separate
// ones.
void OrderPlex::resubmit(bool stop, bool target) {
    if (stop && target)
        submitter()->resubmitStopAndTargetOrders(asProviderView());
    else if (stop)
        submitter()->resubmitStopOrder(asProviderView());
    else
        submitter()->resubmitTargetOrder(asProviderView());
    if (stop) {
        // Logged after the submitter's call, so that the line reads the broker id as that call
        // left it.
        if (logging())
            log("Resubmit stop order: (" + tradePriceText() + ") id " + stop_->id() + " new broker id " +
                stop_->brokerId());
        // A resubmitted order is live again. If its cancelled condition and complete flag stayed
        // set, checkComplete would count it as ended and could finish the bracket while the order
        // was working.
        engine_.clearCondition(OrderPlexConditionStopOrderCancelled);
        setComplete(Role::Stop, false);
    }
    if (target) {
        if (logging())
            log("Resubmit target order: (" + tradePriceText() + ") id " + target_->id() + " new broker id " +
                target_->brokerId());
        engine_.clearCondition(OrderPlexConditionTargetOrderCancelled);
        setComplete(Role::Target, false);
    }
}

void OrderPlex::placeCloseoutOrder() {
    // A close-out order that failed before is replaced: the position still has to be flattened.
    auto& seldom = this->seldom();
    if (seldom.closeout) {
        unwatch(Role::Closeout);
        // The old order moves to a list instead of being dropped, so that finish can still release
        // its references.
        seldom.retiredCloseouts.push_back(std::move(seldom.closeout));
    }
    closeoutFailed_ = false;
    auto order = orderContext()->newOrder();
    // The side follows what is open, so that an over-filled position is brought back, not doubled.
    order->action(platform::libraryKey, size_ > 0 ? ActionSell : ActionBuy);
    // size_ is signed, so the quantity is its absolute value: at -3 the order buys 3, at 2 it
    // sells 2.
    order->quantity(std::abs(size_));
    order->orderType(platform::libraryKey, OrderTypeMarket);
    // A submitter that does not take GTC orders would refuse the order or leave it for the day at best:
    // only a day order reaches it.
    const bool gtcPermitted = (submitter()->permittedOrderTifs() & TIFGoodTillCancelled) != 0;
    order->timeInForce(gtcPermitted ? TIFGoodTillCancelled : TIFDay);
    // The order takes its slot and its watcher before the submitter hears of it. A report arriving
    // during modifyOrderPlex would otherwise find no role in roleOf, and its fill would be lost to
    // size_.
    seldom.closeout = order;
    watch(Role::Closeout);
    notifyChange(OrderPlexCloseoutOrderCreated);
    submitter()->modifyOrderPlex(asProviderView(), false, false, false, true);
}

// The order context hears of the completion first, then the change listeners, then the Completed
// handlers; the clean-up follows once they have all returned.
void OrderPlex::complete() {
    auto self = shared_from_this();
    orderContext()->orderPlexCompleted(self);
    notifyChange(OrderPlexCompleted);
    Completed();
    // Tested only now because the callbacks above may have called finish, which empties the links
    // and can free the working part. The test of ticker() below is needed for the same reason.
    if (working_) {
        working_->stopStrategy.reset();
        working_->exitStrategy.reset();
        working_->scalingStrategy.reset();
    }
    // With a position still open the plex keeps listening, so that its profit stays current.
    if (size_ == 0 && ticker()) ticker()->removeQuoteListener(self);
    // A closed plex takes no more changes, and a filled or cancelled order has no attribute open to a
    // change that a snapshot could take back: only an order still open to them (a rejected one) keeps
    // its snapshot, for cancelChanges.
    for (Role role : {Role::Entry, Role::Stop, Role::Target}) {
        const auto& order = slot(role);
        // baselineIfAny is asked first because baseline() would create a working part just to find
        // it empty.
        if (!order || !baselineIfAny(role)) continue;
        const OrderStatuses status = order->status();
        if (status == OrderStatusFilled || status == OrderStatusCancelled) baseline(role).reset();
    }
    // A snapshot kept for a rejected order makes idle() false, so the working part stays with it;
    // otherwise it can go here.
    releaseIdleWorking();
}

// ---------------------------------------------------------------------------------------------------------
// Cancel and close out

bool OrderPlex::Cancel(bool evenIfFilled) {
    // Calls doActions directly rather than through applyStimulus, because the caller needs the
    // result of the cancel and applyStimulus returns none.
    auto self = shared_from_this();
    if (evenIfFilled) {
        // The condition is set or cleared before the stimulus, so that the engine answers under
        // the right rule. Clearing it matters when a plain Cancel came earlier: Cancel() followed
        // by Cancel(true) must not stay bound by the unless-filled condition.
        engine_.clearCondition(OrderPlexConditionCancelUnlessFilled);
        return doActions(platform::libraryKey, engine_.stimulus(OrderPlexStimulusCancelEvenIfFilled));
    }
    engine_.setCondition(OrderPlexConditionCancelUnlessFilled);
    return doActions(platform::libraryKey, engine_.stimulus(OrderPlexStimulusCancel));
}

// The method is checked before anything is logged or changed; "mkt" passes because the comparison
// is made in upper case.
void OrderPlex::CloseOut(const std::string& method) {
    auto self = shared_from_this();
    if (platform::UCase(method) != "MKT")
        throw platform::Error(CloseoutNotImplemented, SourcePrefix + "closeout",
                              "method " + method + " not implemented");
    if (logging())
        log("Closing out: (" + tradePriceText() + ") size " + num(size_) + ", pending size " + num(pendingSize()));
    // This is the retry after CloseoutOrderFailed: the state is ClosingOut already, so the
    // completeness check is repeated instead of the close-out stimulus. A second CloseOut while
    // the first close-out order is still working has closeoutFailed_ false and takes the stimulus
    // below.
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
