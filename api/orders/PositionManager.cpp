/*
 * Keeps the books of one position: fills change its size and total price, quotes revalue its
 * profit, and a linked table of profiles follows the order plexes in the same way.
 * executionDetails passes a fill to its order, and orderFilled books one on the position first and
 * on the plex's profile second. A close cancels the contexts, places a market order in a settling
 * context once they are complete, and settles the open profiles at its price. While closing_ is
 * set, new orders are refused. Most entry points hold a reference to the manager, because the
 * calls they make may release it.
 */
#include "api/orders/PositionManager.h"

#include "api/common/InfoListener.h"
#include "api/common/TradingEnums.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/Execution.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ScopeGuard.h"
#include "platform/Variant.h"
#include "spinterfaces/EventCodes.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace korvane {

namespace {

// The limit is tested before the increment, so the counter cannot overflow: the last number given
// is 2147483646 and the next call raises.
int32_t nextPositionManagerIndex() {
    static int32_t next = 0;
    if (next == std::numeric_limits<int32_t>::max())
        platform::raiseRuntimeError(platform::vberr::Overflow, "Korvane25.PositionManager");
    return next++;
}

// Money figures are revalued on every quote; Currency::fromDouble takes the common case without formatting.
platform::Currency cy(double value) {
    return platform::Currency::fromDouble(value);
}

// Division as the profit formulas need it: a zero divisor raises rather than turning into inf or NaN.
double divide(double a, double b) {
    if (b == 0) platform::raiseRuntimeError(platform::vberr::DivisionByZero, "Korvane25.PositionManager");
    return a / b;
}

int32_t checkedAdd(int32_t a, int32_t b) {
    // The sum is formed in 64 bits, where two 32-bit values cannot overflow, and is narrowed only
    // after the range check.
    int64_t r = static_cast<int64_t>(a) + b;
    if (r > std::numeric_limits<int32_t>::max() || r < std::numeric_limits<int32_t>::min())
        platform::raiseRuntimeError(platform::vberr::Overflow, "Korvane25.PositionManager");
    return static_cast<int32_t>(r);
}

// The money of n contracts held against a total price T, marked at price.
platform::Currency markedProfit(platform::Currency tickValue, double tickSize, int32_t n, double total, double price) {
    // With a tick value of 12.5 and a tick size of 0.25, 2 bought at 100 have a total of 200;
    // marked at 101 they give 25 * (101 - 100) / 0.25 = 100. For a short, n and total are both
    // negative, so total / n is still the average price.
    if (n != 0)
        return cy(divide((tickValue * platform::Currency::fromInt(n)).toDouble() * (price - total / n), tickSize));
    // When flat, the total is the net cost and the price is not used: 2 bought at 100 and sold at
    // 101 leave 200 - 202 = -2, and -12.5 * -2 / 0.25 = 100, the same profit as when marked at
    // 101.
    return cy(divide((tickValue * platform::Currency::fromInt(-1)).toDouble() * total, tickSize));
}

std::string text(const platform::Variant& v) {
    return platform::CStr(v);
}

// Zero stands for a submitter code with no counterpart here; NotifyEvent drops such an event
// without telling anyone.
int32_t mapSubmitterCode(int32_t code) {
    switch (code) {
    case korvanesp::OrderSubmissionEventCantConnect:
        return ApiNotifyCantConnectToBroker;
    case korvanesp::OrderSubmissionEventRetryingConnection:
        return ApiNotifyRetryConnectToBroker;
    case korvanesp::OrderSubmissionEventConnectionLost:
        return ApiNotifyLostConnectionToBroker;
    case korvanesp::OrderSubmissionEventReconnecting:
        return ApiNotifyReConnectingToBroker;
    case korvanesp::OrderSubmissionEventContractNotRecognised:
        return ApiNotifyContractSpecifierInvalid;
    case korvanesp::OrderSubmissionEventInvalidOrder:
        return ApiNotifyInvalidOrder;
    case korvanesp::OrderSubmissionEventContractAmbiguous:
        return ApiNotifyContractSpecifierAmbiguous;
    case korvanesp::OrderSubmissionEventInsufficientFunds:
        return ApiNotifyInsufficientFunds;
    case korvanesp::OrderSubmissionEventDisconnected:
        return ApiNotifyDisconnectedFromBroker;
    case korvanesp::OrderSubmissionEventConnected:
        return ApiNotifyConnectedToBroker;
    default:
        return 0;
    }
}

// The name is reserved for the close-out: placeCloseout uses whatever context is filed under it.
constexpr const char* SettlingName = "$settling";

} // namespace

PositionManager::PositionManager(platform::Passkey<PositionManager>)
    : index_(nextPositionManagerIndex()), profileBlocks_(1) {
    profileBlocks_[0] = std::make_unique<ProfileRow[]>(ProfileBlock);
    // Row 0 is the head and row 1 the tail of the list of active profiles. Linked to each other
    // they form the empty list, and because both are always there, linking and unlinking need no
    // special case at the ends.
    row(0).next(1);
    row(1).prev(0);
}

std::shared_ptr<PositionManager> createPositionManager() {
    auto pm = std::make_shared<PositionManager>(PositionManager::passkey());
    // Done here and not in the constructor, because no shared pointer to the manager exists until
    // make_shared has returned.
    pm->contexts_->PositionManager(platform::libraryKey, pm);
    return pm;
}

// Time is the ticker's and not the system's, so the stamps of trades, bars and profiles follow it.
// With no ticker bound, the answer is the zero date.
platform::Date PositionManager::now() const {
    return ticker_ ? ticker_->timestamp() : platform::Date(0);
}

void PositionManager::log(const platform::Variant& value, int32_t mainType, int32_t dummyType) {
    if (!ticker_) return;
    auto self = shared_from_this();
    ticker_->notifyListeners(value, dummy_ ? dummyType : mainType, self);
}

// Asked before a costly text or record is built, with the same choice of type as log makes, so
// that a value nobody listens for costs no formatting.
bool PositionManager::logging(int32_t mainType, int32_t dummyType) const {
    return ticker_ && ticker_->listensFor(dummy_ ? dummyType : mainType);
}

void PositionManager::fireProfit(platform::Currency amount, ProfitTypes type) {
    ProfitEvent ev{shared_from_this(), type, amount, currencyCode_};
    profitListeners_.notify([&ev](ProfitListener& l) { l.profitAmount(ev); });
}

int32_t PositionManager::pendingPositionSize() const {
    int32_t total = 0;
    for (const auto& c : *contexts_)
        total = checkedAdd(total, c->pendingSize());
    return total;
}

platform::Currency PositionManager::risk() const {
    platform::Currency total;
    for (const auto& c : *contexts_)
        total += c->risk();
    return total;
}

void PositionManager::profitProfileIncrementTicks(int32_t value) {
    incrementTicks_ = value;
    // Until a tick value is known only the tick count is kept, and Ticker works out the amount.
    // Once it is known, a count of zero gives a zero amount, which turns the profit bars off.
    if (tickValue_ != platform::Currency()) incrementAmount_ = platform::Currency::fromInt(value) * tickValue_;
}

// The ticker must not be null, but it may have no contract: the tick value, tick size and currency
// then stay as they were.
void PositionManager::Ticker(platform::LibraryKey, const std::shared_ptr<PositionTickerServices>& value) {
    auto self = shared_from_this();
    ticker_ = value;
    contexts_->Ticker(platform::libraryKey, value);
    auto contract = value->Contract();
    if (contract) {
        tickValue_ = cy(contract->tickValue());
        tickSize_ = contract->TickSize();
        incrementAmount_ = platform::Currency::fromInt(incrementTicks_) * tickValue_;
        if (auto spec = contract->specifier()) currencyCode_ = spec->currencyCode();
    }
    // Subscribed last, so that a quote delivered during the subscription is already valued with
    // the right tick figures.
    value->addQuoteListener(self);
}

void PositionManager::dummy(platform::LibraryKey, bool value) {
    dummy_ = value;
    contexts_->dummy(platform::libraryKey, value);
}

void PositionManager::simulated(platform::LibraryKey, bool value) {
    simulated_ = value;
    contexts_->simulated(platform::libraryKey, value);
}

void PositionManager::OrderSubmitter(platform::LibraryKey, const std::shared_ptr<korvanesp::IOrderSubmitter>& value) {
    submitter_ = value;
    contexts_->OrderSubmitter(platform::libraryKey, value);
    // A ready report that came too early is replayed here, after the contexts have been given the
    // submitter. The flag is cleared first, so it is replayed once.
    if (value && readyBeforeSubmitter_) {
        readyBeforeSubmitter_ = false;
        ready();
    }
}

// ---- the submitter's reports

void PositionManager::cancelTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& consumer) {
    if (ticker_) ticker_->removeStreamingDataConsumer(consumer.get());
}

// A request made while no ticker is bound is dropped and not kept for later.
void PositionManager::requestTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& consumer,
                                      bool withDepth) {
    if (ticker_) ticker_->addStreamingDataConsumer(consumer, withDepth);
}

void PositionManager::NotifyEvent(int32_t code, const std::string& message, int32_t) {
    int32_t mapped = mapSubmitterCode(code);
    if (mapped == 0) return;
    NotificationEvent ev{shared_from_this(), mapped, platform::Variant(message)};
    Notification(ev);
}

void PositionManager::ready() {
    // Holds the manager through the calls below, whose receivers may let go of it.
    auto self = shared_from_this();
    // A submitter may report ready from inside its own making, before it is handed to the manager: the
    // contexts would read its permitted sets from nobody. The report waits until the manager holds it.
    if (!submitter_) {
        readyBeforeSubmitter_ = true;
        return;
    }
    // The contexts are told first, so that a client handling ProviderReady finds them ready.
    contexts_->isReady(platform::libraryKey, true);
    ProviderReady();
}

void PositionManager::notReady() {
    auto self = shared_from_this();
    // Withdraws a ready report that is still waiting; otherwise OrderSubmitter would later
    // announce a submitter that has since said it is not ready.
    readyBeforeSubmitter_ = false;
    contexts_->isReady(platform::libraryKey, false);
    ProviderNotReady();
}

void PositionManager::orderStatus(const std::string& orderId, korvane::OrderStatuses status) {
    auto self = shared_from_this();
    auto order = orders_->item(orderId);
    // Asked before setStatus, because that call can complete the settling context, which clears
    // closing_ and would hide that this was the close-out. The same question asked again below
    // then tells the two cases apart: still true means that the context did not complete and the
    // close has to be abandoned here.
    const bool closeoutCancelled = status == OrderStatusCancelled && isCloseoutEntry(*order);
    order->setStatus(platform::libraryKey, status);
    if (closeoutCancelled && order->quantityRemaining() > 0) {
        // A close-out cancelled before it filled has completed its context, which found no price to settle
        // at. One cancelled part way holds part of the position and does not complete: the close is given
        // up as for a rejected one. Either way the close failed, and the trader is told.
        if (isCloseoutEntry(*order)) abandonCloseout();
        const std::string message = "Close positions failed: order cancelled";
        log(platform::Variant(message), VTOrder, VTDummyOrder);
        NotificationEvent ev{self, ApiNotifyInvalidOrder, platform::Variant(message)};
        Notification(ev);
    }
    finishIfDone();
}

bool PositionManager::isCloseoutEntry(const Order& order) const {
    return closing_ && closeoutPlex_ && &order == closeoutPlex_->entryOrder().get();
}

// Price and size come by reference and are left as they are.
void PositionManager::preFill(const std::string&, double&, int32_t&) {}

void PositionManager::rejectOrder(const std::string& orderId, const std::string& reason) {
    auto self = shared_from_this();
    auto order = orders_->item(orderId);
    // The broker's reason is what the trader needs to put the order right.
    log(platform::Variant("Order rejected: " + orderId + ": " + reason), VTOrder, VTDummyOrder);
    order->setStatus(platform::libraryKey, OrderStatusRejected);
    std::string message = reason;
    // The client gets one notification in either case; for a close-out its text says that the
    // close failed, with the broker's reason after it. The log gets both lines.
    if (closing_ && closeoutPlex_ && order == closeoutPlex_->entryOrder()) {
        abandonCloseout();
        message = "Close positions failed: " + reason;
        log(platform::Variant(message), VTOrder, VTDummyOrder);
    }
    NotificationEvent ev{self, ApiNotifyInvalidOrder, platform::Variant(message)};
    Notification(ev);
    finishIfDone();
}

// Undoes what closePositions and placeCloseout set up, without touching the position or its
// profiles. It is called while a report is being handled, so it may run inside placeCloseout's own
// call to executeOrderPlex.
void PositionManager::abandonCloseout() {
    // The position is as open as before the close, and the manager must be free to close it again.
    auto settling = std::move(settlingContext_);
    closeoutPlex_.reset();
    closeoutProfile_ = 0;
    closing_ = false;
    contexts_->enabled(platform::libraryKey, true);
    // The refused plex can never complete, and a later close would wait for it: its context leaves the
    // collection (a later close makes a new one) and is finished with the manager.
    if (settling) {
        retiredContexts_.push_back(settling);
        contexts_->remove(settling);
    }
}

// Each fill passes its tests in a fixed order: a repeat is dropped silently, one without a known
// order or of a foreign type is reported, and one the order refuses stops at checkFill. What is
// left is listed and then booked.
void PositionManager::executionDetails(const std::shared_ptr<korvanesp::IContractSpecifier>&,
                                       const std::shared_ptr<korvanesp::IExecution>& execution) {
    auto self = shared_from_this();
    // Before a ticker is bound there is no list to keep it in, but the fill is still booked.
    std::shared_ptr<korvane::Executions> executions;
    // A dummy manager's fills have a list of their own, so the same execution id in the other list
    // does not count as a repeat.
    if (ticker_) executions = dummy_ ? ticker_->dummyExecutions() : ticker_->Executions();
    // Looked up without raising: every fill passes here, and an absent id is the common answer.
    const std::string execId = execution->execId();
    if (executions && executions->find(platform::libraryKey, execId)) return; // a repeat
    // An execution for an order we do not hold would be listed and never booked: report it instead.
    const std::string orderId = execution->orderKorvaneId();
    auto order = orders_->find(platform::libraryKey, orderId);
    auto exec = order ? std::dynamic_pointer_cast<Execution>(execution) : nullptr;
    if (!exec) {
        // Only the library's own executions can be listed and booked; a fill that cannot be must not
        // pass unseen.
        std::string message =
            order ? "Execution " + execId + " for order " + orderId + " not booked: it was not made by NewExecution"
                  : "Execution " + execId + " for unknown order " + orderId;
        log(platform::Variant(message), VTOrder, VTDummyOrder);
        NotificationEvent ev{self, ApiNotifyInvalidOrder, platform::Variant(message)};
        Notification(ev);
        return;
    }
    // A fill the order refuses is not listed either: a listed execution is a booked one.
    order->checkFill(platform::libraryKey, exec->quantity());
    // Listed before it is booked, so that the same execution reported again while applyExecution
    // runs is recognised as a repeat.
    if (executions) executions->add(platform::libraryKey, exec);
    order->applyExecution(platform::libraryKey, *exec);
    finishIfDone();
}

// ---- quotes

void PositionManager::revalueProfiles(double price) {
    // Walks from the head row to the tail row, so profiles that have left the list are not
    // revalued.
    for (int32_t i = row(0).next(); i != 1;) {
        int32_t next = row(i).next();
        revalueOrderPlexProfile(i, price);
        i = next;
    }
}

void PositionManager::ask(const QuoteEvent& ev) {
    // A zero price means no quote, and an unchanged one could not alter any figure that was marked
    // at it, so both are dropped before the profiles are walked.
    if (ev.price == 0 || ev.price == ask_) return;
    ask_ = ev.price;
    revalueProfiles(ev.price);
    // A short is closed by buying, so its profit is marked at the ask; a long waits for the bid.
    // The active profiles above are revalued in either case.
    if (size_ < 0) {
        // Only the profit's listeners and the money manager call out of the manager, and so may drop it:
        // a flat manager's quote is counted without touching its reference count.
        auto self = shared_from_this();
        updateProfit(ev.price);
        checkCloseAll();
    }
}

void PositionManager::bid(const QuoteEvent& ev) {
    if (ev.price == 0 || ev.price == bid_) return;
    bid_ = ev.price;
    revalueProfiles(ev.price);
    if (size_ > 0) {
        // Only the profit's listeners and the money manager call out of the manager, and so may drop it:
        // a flat manager's quote is counted without touching its reference count.
        auto self = shared_from_this();
        updateProfit(ev.price);
        checkCloseAll();
    }
}

void PositionManager::trade(const QuoteEvent& ev) {
    if (ev.price == 0 || size_ == 0) return;
    auto self = shared_from_this();
    // Take a long position with bid 100 and ask 102. A trade at 102 or higher is ignored; one at
    // 99 becomes the new bid and is used to mark the profit; one at 101 marks the profit and
    // leaves both quotes alone. A short is the mirror image: trades at or below the bid are
    // ignored, and one at or above the ask moves the ask.
    if (ev.price >= ask_) {
        if (size_ > 0) return;
        ask_ = ev.price;
    }
    if (ev.price <= bid_) {
        if (size_ < 0) return;
        bid_ = ev.price;
    }
    revalueProfiles(ev.price);
    updateProfit(ev.price);
    checkCloseAll();
}

// ---- profit

void PositionManager::updateProfit(double price) {
    // Marks the position and then brings the session figures, the trade figures and the profit
    // bars into line, in that order, since the later ones are worked out from the earlier.
    // Listeners are called along the way and can see figures further down that are not updated
    // yet.
    const platform::Currency p = markedProfit(tickValue_, tickSize_, size_, totalPrice_, price);
    if (p != profit_) {
        profit_ = p;
        fireProfit(p, ProfitTypeSessionProfit);
        if (studies_->count() > 0) {
            indicore::StudyValueEvent ev;
            ev.source = shared_from_this();
            ev.value = platform::Variant(p);
            ev.valueName = "profit";
            ev.timestamp = now();
            studies_->notify(ev);
        }
        log(platform::Variant(p), VTProfit, VTDummyProfit);
        // maxProfit_ is still the old maximum here. Taking the larger of the two makes a new high
        // log a drawdown of 0: with a maximum of 50 and a profit of 60 it would otherwise be -10.
        log(platform::Variant(std::max(maxProfit_, p) - p), VTDrawdown, VTDummyDrawdown);
    }
    if (p > maxProfit_) {
        maxProfit_ = p;
        fireProfit(maxProfit_, ProfitTypeSessionMaxProfit);
        log(platform::Variant(maxProfit_), VTMaxProfit, VTDummyMaxProfit);
    }
    // The step above has raised the maximum to p where needed, so p is now either equal to it,
    // with no drawdown, or below it.
    if (p == maxProfit_) {
        if (drawdown_ != platform::Currency()) {
            drawdown_ = platform::Currency();
            fireProfit(drawdown_, ProfitTypeSessionDrawdown);
        }
    } else {
        drawdown_ = maxProfit_ - p;
        fireProfit(drawdown_, ProfitTypeSessionDrawdown);
    }

    // The trade's profit is the session's profit less what the session had when the last trade
    // ended: 300 then and 340 now make 40.
    tradeProfit_ = p - tradeStartProfit_;
    fireProfit(tradeProfit_, ProfitTypetradeProfit);
    if (tradeProfit_ > tradeMaxProfit_) {
        tradeMaxProfit_ = tradeProfit_;
        fireProfit(tradeMaxProfit_, ProfitTypeTradeMaxProfit);
    } else if (tradeMaxProfit_ - tradeProfit_ > tradeDrawdown_) {
        // The deepest fall below the trade's best so far; listeners hear when it deepens.
        tradeDrawdown_ = tradeMaxProfit_ - tradeProfit_;
        fireProfit(tradeDrawdown_, ProfitTypetradeDrawdown);
    }
    if (tradeProfit_ < tradeMinProfit_) tradeMinProfit_ = tradeProfit_;

    if (incrementAmount_ != platform::Currency()) {
        // A bar takes in profits as long as it spans less than the increment. With an increment of
        // 25, a low of 10 and a high of 30, a profit of 34 raises the high, but 35 is 25 above the
        // low: the bar is written out and a new one opens at 35. However far the profit jumps, one
        // new bar is opened.
        if (p - barLow_ < incrementAmount_ && barHigh_ - p < incrementAmount_) {
            if (p > barHigh_) barHigh_ = p;
            if (p < barLow_) barLow_ = p;
            barLast_ = p;
        } else {
            if (logging(VTProfitProfile, VTDummyProfitProfile))
                log(platform::Variant(text(barStart_) + "," + std::to_string(barNumber_) + "," + text(barOpen_) + "," +
                                      text(barHigh_) + "," + text(barLow_) + "," + text(barLast_)),
                    VTProfitProfile, VTDummyProfitProfile);
            barStart_ = now();
            barNumber_ = checkedAdd(barNumber_, 1);
            barOpen_ = barHigh_ = barLow_ = barLast_ = p;
        }
    }
}

// ---- fills

void PositionManager::orderFilled(int32_t size, double price, int32_t profileIndex, bool closedOut) {
    auto self = shared_from_this();
    // A trade runs from flat to flat. A fill that carries the position straight from long to short
    // does not end it.
    if (size_ == 0) tradeStart_ = now();
    // size is positive for a buy and negative for a sell. The total is never reset when flat, so
    // it carries earlier profit along: 1 bought at 100 and sold at 103 leaves -3; 1 more bought at
    // 104 makes 101, and marked at 104 that is still a gain of 3.
    totalPrice_ += size * price;
    size_ = checkedAdd(size_, size);
    if (size_ != 0) {
        log(platform::Variant(size_), VTPosition, VTDummyPosition);
        // Valued at the price the position could be closed at. With no such quote yet, the profit
        // waits for the first one.
        const double valuation = size_ < 0 ? ask_ : bid_;
        if (valuation != 0) updateProfit(valuation);
    } else {
        // The price does not matter when flat, since the profit then comes from the total alone.
        updateProfit(0);
        log(platform::Variant(size_), VTPosition, VTDummyPosition);
        if (logging(VTTradeProfile, VTDummyTradeProfile))
            log(platform::Variant(text(tradeStart_) + "," + text(now()) + "," + text(tradeProfit_) + "," +
                                  text(tradeMaxProfit_) + "," + text(tradeMinProfit_)),
                VTTradeProfile, VTDummyTradeProfile);
        // Taken before the reset below. The last trade's drawdown is its final fall from its best
        // profit, not the deepest fall that tradeDrawdown_ holds.
        lastTradeProfit_ = tradeProfit_;
        lastTradeDrawdown_ = tradeMaxProfit_ - tradeProfit_;
        tradeProfit_ = tradeMaxProfit_ = tradeMinProfit_ = tradeDrawdown_ = platform::Currency();
        // The next trade's profit is counted from this point of the session.
        tradeStartProfit_ = profit_;
    }
    applyProfileFill(size, price, profileIndex, closedOut);
    // The money manager's flat call and the change listeners come after both the position and the
    // profile are booked, so they read finished figures.
    if (size_ == 0 && moneyManager_) moneyManager_->flat();
    velmora::ChangeEvent ev{self, PositionSizeChanged};
    changeListeners_.notify([&ev](velmora::ChangeListener& l) { l.Change(ev); });
    PositionChanged();
}

// ---- order-plex profiles

OrderPlexProfile PositionManager::profileRecord(int32_t index) const {
    // Joins a row with its entries in the side table into a copy of its own, which later fills and
    // quotes do not change.
    const ProfileRow& r = row(index);
    OrderPlexProfile p;
    p.NextActiveIndex = r.next();
    p.PrevActiveIndex = r.prev();
    p.key = r.key.str();
    p.action = profileAction(index);
    p.quantity = r.quantity;
    p.EntryPrice = r.EntryPrice;
    p.ExitPrice = r.ExitPrice;
    p.QuantityOutstanding = r.QuantityOutstanding;
    p.TotalEntryPrice = r.TotalEntryPrice;
    p.profit = r.profit;
    p.MaxProfit = r.MaxProfit;
    p.MaxLoss = r.MaxLoss;
    p.risk = r.risk;
    p.StartTime = r.StartTime;
    p.endTime = r.endTime;
    p.Description = profileText(index, DescriptionText);
    p.entryReason = profileText(index, EntryReasonText);
    p.stopReason = profileText(index, StopReasonText);
    p.targetReason = profileText(index, TargetReasonText);
    p.closedOut = r.closedOut();
    return p;
}

OrderActions PositionManager::profileAction(int32_t index) const {
    // The list's ends and rows not yet handed out have no action, as every field of theirs is 0.
    if (index < 2 || index >= nextProfile_) return ActionNone;
    // The row itself can tell only buy from sell; another action is kept in the side table and
    // wins while its actionHere flag is set.
    if (!profileRare_.empty()) {
        const auto found = profileRare_.find(index);
        if (found != profileRare_.end() && found->second.actionHere) return found->second.action;
    }
    return row(index).sells() ? ActionSell : ActionBuy;
}

void PositionManager::profileAction(int32_t index, OrderActions value) {
    row(index).sells(value == ActionSell);
    if (value == ActionBuy || value == ActionSell) {
        const auto found = profileRare_.find(index);
        // The side table's entry is switched off and not erased, because it may also hold the
        // profile's texts.
        if (found != profileRare_.end()) found->second.actionHere = false;
        return;
    }
    ProfileRare& rare = profileRare_[index];
    rare.action = value;
    rare.actionHere = true;
}

// A profile without an entry gets a reference to one shared empty string, so reading never adds to
// the side table.
const std::string& PositionManager::profileText(int32_t index, size_t which) const {
    static const std::string none;
    if (profileRare_.empty()) return none;
    const auto found = profileRare_.find(index);
    return found == profileRare_.end() ? none : found->second.texts[which];
}

void PositionManager::profileText(int32_t index, size_t which, const std::string& value) {
    // An empty value clears a text that is there but never makes an entry, so profiles without
    // texts take no room in the side table.
    if (value.empty()) {
        const auto found = profileRare_.find(index);
        if (found != profileRare_.end()) found->second.texts[which].clear();
        return;
    }
    profileRare_[index].texts[which] = value;
}

OrderPlexProfile PositionManager::orderPlexProfile(platform::LibraryKey, int32_t index) const {
    // A negative index turns into a huge unsigned number, so the one comparison refuses both ends.
    // The list's two end rows, and rows allocated but not yet handed out, can be read here, unlike
    // through profileAt.
    const auto i = static_cast<size_t>(index);
    if (i >= profileBlocks_.size() * ProfileBlock) throw std::out_of_range("order plex profile");
    return profileRecord(index);
}

PositionManager::ProfileRow& PositionManager::profileAt(int32_t index) {
    if (index < 2 || index >= nextProfile_)
        platform::raiseRuntimeError(platform::vberr::SubscriptOutOfRange, "Korvane25.PositionManager");
    return row(index);
}

int32_t PositionManager::addOrderPlexProfile(const std::string& key, const std::string& description,
                                             OrderActions action, platform::Currency risk) {
    return addOrderPlexProfileSharingKey(SharedText(key), description, action, risk);
}

int32_t PositionManager::addOrderPlexProfileSharingKey(const SharedText& key, const std::string& description,
                                                       OrderActions action, platform::Currency risk) {
    // A new block is added while the last row is still spare. Blocks are allocated one by one and
    // never moved, so references to existing rows stay good as the table grows.
    if (static_cast<size_t>(nextProfile_) >= profileBlocks_.size() * ProfileBlock - 1)
        profileBlocks_.push_back(std::make_unique<ProfileRow[]>(ProfileBlock));
    const int32_t index = nextProfile_;
    // Raises at the 32-bit limit before the row or the list has been touched.
    nextProfile_ = checkedAdd(nextProfile_, 1);
    auto& p = row(index);
    p.key = key;
    profileText(index, DescriptionText, description);
    p.risk = risk;
    profileAction(index, action);
    // Inserted just before the tail, which keeps the list in order of creation. If row 4 was last,
    // row 5 gets prev 4 and next 1, then row 4 points on to 5 and the tail back to 5. The tail's
    // old prev has to be read before it is overwritten.
    p.next(1);
    p.prev(row(1).prev());
    row(p.prev()).next(index);
    row(1).prev(index);
    // The close-out's profile is recognised by the plex key, and settleProfiles later takes its
    // price from this row.
    if (closeoutPlex_ && key.str() == closeoutPlex_->key()) closeoutProfile_ = index;
    return index;
}

void PositionManager::setOrderPlexProfileReason(int32_t index, ReasonTypes reasonType, const std::string& value) {
    profileAt(index); // raises outside the profiles handed out
    switch (reasonType) {
    case ReasonEntry:
        profileText(index, EntryReasonText, value);
        break;
    case ReasonTarget:
        profileText(index, TargetReasonText, value);
        break;
    case ReasonStop:
        profileText(index, StopReasonText, value);
        break;
    default:
        break;
    }
}

void PositionManager::setOrderPlexProfileRisk(platform::LibraryKey, int32_t index, platform::Currency value) {
    profileAt(index).risk = value;
}

void PositionManager::unlink(int32_t index) {
    auto& p = row(index);
    row(p.prev()).next(p.next());
    row(p.next()).prev(p.prev());
    // Marked off the list, so that a late fill can never unlink it a second time.
    p.next(-1);
    p.prev(-1);
}

void PositionManager::applyProfileFill(int32_t size, double price, int32_t index, bool closedOut) {
    auto& p = profileAt(index);
    // A next of -1 marks a profile that has already left the list; this is noted here for the
    // unlink further down.
    const bool onList = p.next() >= 0;
    p.closedOut(closedOut);
    // A fill that starts from nothing outstanding sets the start time, also on a profile that had
    // ended before.
    if (p.QuantityOutstanding == 0) p.StartTime = now();
    p.TotalEntryPrice += size * price;
    p.QuantityOutstanding = checkedAdd(p.QuantityOutstanding, size);
    // quantity keeps the largest holding reached, with its sign: buys of 2 and 3 make it 2 and
    // then 5, and later sells leave it at 5. The comparison is made in 64 bits because the lowest
    // 32-bit value has no 32-bit absolute value.
    if (std::abs(static_cast<int64_t>(p.QuantityOutstanding)) > std::abs(static_cast<int64_t>(p.quantity)))
        p.quantity = p.QuantityOutstanding;
    // Only fills in the direction of entry move the entry price: 2 bought at 100 and 3 at 101 give
    // 503 / 5 = 100.6. For a short, both figures are negative and the price comes out positive.
    const OrderActions action = profileAction(index);
    if ((action == ActionBuy && size > 0) || (action == ActionSell && size < 0))
        p.EntryPrice = divide(p.TotalEntryPrice, p.quantity);
    if (p.QuantityOutstanding < 0) {
        if (ask_ != 0) revalueOrderPlexProfile(index, ask_);
    } else if (p.QuantityOutstanding == 0) {
        // The end time and the closing figures are set before the profile is logged, so that what
        // is written out is complete.
        p.endTime = now();
        revalueOrderPlexProfile(index, 0);
        logOrderPlexProfile(index);
        // A late fill on a profile that had already ended is booked and written out again, but the
        // profile is not on the active list any more.
        if (onList) unlink(index);
    } else {
        if (bid_ != 0) revalueOrderPlexProfile(index, bid_);
    }
}

void PositionManager::revalueOrderPlexProfile(int32_t index, double price) {
    auto& p = row(index);
    const int32_t q = p.QuantityOutstanding;
    if (q != 0) {
        p.profit = markedProfit(tickValue_, tickSize_, q, p.TotalEntryPrice, price);
        p.ExitPrice = price;
    } else {
        p.profit = markedProfit(tickValue_, tickSize_, 0, p.TotalEntryPrice, 0);
        // The average exit price is worked back from the net cost: 5 entered at 100.6 and sold at
        // 102 leave 503 - 510 = -7, and (5 * 100.6 + 7) / 5 = 102.
        p.ExitPrice = divide(p.quantity * p.EntryPrice - p.TotalEntryPrice, p.quantity);
    }
    if (p.profit > p.MaxProfit) p.MaxProfit = p.profit;
    if (p.profit < p.MaxLoss) p.MaxLoss = p.profit;
}

void PositionManager::logOrderPlexProfile(int32_t index) {
    const auto& p = row(index);
    // The same profile goes out in two forms, a record and a line of comma-separated values, and
    // each is built only if someone listens for it.
    if (logging(VTOrderPlexProfileStruct, VTDummyOrderPlexProfileStruct))
        log(platform::Variant(std::make_shared<OrderPlexProfileRecord>(profileRecord(index))), VTOrderPlexProfileStruct,
            VTDummyOrderPlexProfileStruct);
    if (!logging(VTOrderPlexProfileString, VTDummyOrderPlexProfileString)) return;
    const OrderActions a = profileAction(index);
    const std::string action = a == ActionBuy ? "Buy" : a == ActionSell ? "Sell" : "";
    log(platform::Variant(text(p.StartTime) + "," + text(p.endTime) + "," + profileText(index, DescriptionText) + "," +
                          p.key.str() + "," + action + "," + std::to_string(p.quantity) + "," + text(p.EntryPrice) +
                          "," + text(p.ExitPrice) + "," + profileText(index, EntryReasonText) + "," +
                          profileText(index, TargetReasonText) + "," + profileText(index, StopReasonText) + "," +
                          (p.closedOut() ? "1," : "0,") + text(p.profit) + "," + text(p.MaxProfit) + "," +
                          text(p.MaxLoss) + "," + text(p.risk) + "," + std::to_string(p.QuantityOutstanding)),
        VTOrderPlexProfileString, VTDummyOrderPlexProfileString);
}

void PositionManager::flushProfitProfile(platform::LibraryKey, platform::Date time) {
    // A zero increment means that no bars are kept, so there is nothing to write.
    if (incrementAmount_ == platform::Currency()) return;
    log(platform::Variant(text(barStart_) + "," + std::to_string(barNumber_) + "," + text(barOpen_) + "," +
                          text(barHigh_) + "," + text(barLow_) + "," + text(barLast_)),
        VTProfitProfile, VTDummyProfitProfile);
    // After the unfinished bar comes a closing bar at the given time, with the next number and the
    // present profit as all four of its figures. The running bar and its number are not changed.
    const std::string p = text(profit_);
    log(platform::Variant(text(time) + "," + std::to_string(checkedAdd(barNumber_, 1)) + "," + p + "," + p + "," + p +
                          "," + p),
        VTProfitProfile, VTDummyProfitProfile);
}

void PositionManager::endOrderPlexProfiles(platform::LibraryKey) {
    for (int32_t i = row(0).next(); i != 1;) {
        // Read before unlink, which sets the row's own links to -1 and would end the walk in the
        // wrong place.
        int32_t next = row(i).next();
        row(i).endTime = now();
        // The profile is written with its last valuation and whatever quantity is still
        // outstanding; nothing is settled here.
        logOrderPlexProfile(i);
        unlink(i);
        i = next;
    }
}

void PositionManager::settleProfiles() {
    if (closeoutProfile_ < 2) return; // the close-out never filled: there is no price to settle at
    auto& closeout = row(closeoutProfile_);
    // The close-out's own profile leaves the list first, so that the loop below does not settle it
    // against itself.
    if (closeout.next() >= 0) unlink(closeoutProfile_);
    if (closeout.QuantityOutstanding == 0) return;
    // The average price of the close-out: 5 sold at 102 have a total of -510 over -5, which is
    // 102.
    const double x = closeout.TotalEntryPrice / closeout.QuantityOutstanding;
    for (int32_t i = row(0).next(); i != 1;) {
        auto& p = row(i);
        int32_t next = p.next();
        p.endTime = now();
        p.ExitPrice = x;
        p.closedOut(true);
        // Books the exit as if the profile had been filled at x: a long 5 with a total of 503
        // becomes 503 - 510 = -7. The outstanding quantity is zeroed before the revaluation, which
        // then uses the formula for a flat holding.
        p.TotalEntryPrice -= p.QuantityOutstanding * x;
        p.QuantityOutstanding = 0;
        revalueOrderPlexProfile(i, 0);
        logOrderPlexProfile(i);
        unlink(i);
        i = next;
    }
}

// ---- money management and closing the position

bool PositionManager::allowOrder(bool orderLong, int32_t& orderSize, platform::Currency risk, std::string& message) {
    // A running close refuses every order before the money manager is asked.
    if (closing_) {
        message = "Closing positions";
        return false;
    }
    // Without a money manager an order goes ahead at the size asked for.
    if (!moneyManager_) return true;
    // The money manager judges the risk of this order together with that of the contexts. It gets
    // a local total, so a change it makes there goes no further, while its changes to orderSize
    // and message reach the caller.
    platform::Currency totalRisk = risk + this->risk();
    // The drawdowns passed are the present falls from the best profit. endingSession_ itself goes
    // by reference, so the money manager can end the session from here.
    return moneyManager_->allowOrder(size_, pendingPositionSize(), orderLong, orderSize, totalRisk, profit_,
                                     maxProfit_ - profit_, tradeProfit_, tradeMaxProfit_ - tradeProfit_, now(), message,
                                     endingSession_);
}

void PositionManager::checkCloseAll() {
    // A dummy manager never consults the money manager on closing, so its position is not closed
    // from here.
    if (dummy_ || !moneyManager_) return;
    std::string message;
    bool endSession = false;
    bool closeAll = moneyManager_->closeAll(profit_, maxProfit_ - profit_, tradeProfit_, tradeMaxProfit_ - tradeProfit_,
                                            now(), message, endSession);
    if (closeAll) {
        if (!closing_) {
            log(platform::Variant("Close all positions: " + message), VTMoneyManagement, VTMoneyManagement);
            closePositions();
        }
    } else if (endSession && !closing_ && !endingSession_) {
        endingSession_ = true;
        log(platform::Variant("Ending session: " + message), VTMoneyManagement, VTMoneyManagement);
    }
}

void PositionManager::endingSessionCheck() {
    if (endingSession_) log(platform::Variant("Ending session"), VTMoneyManagement, VTMoneyManagement);
}

// A manager with no contexts counts as complete.
bool PositionManager::allComplete() const {
    for (const auto& c : *contexts_)
        if (!c->Complete()) return false;
    return true;
}

void PositionManager::closePositions() {
    if (closing_) return;
    auto self = shared_from_this();
    // A copy is walked, so that a context added or removed in the course of a Cancel cannot upset
    // the loop.
    std::vector<std::shared_ptr<OrderContext>> contexts(contexts_->begin(), contexts_->end());
    for (const auto& c : contexts) {
        // One true answer puts the whole close on hold: the market order is then placed from
        // orderContextCompleted, when all contexts are complete.
        if (c->Cancel()) {
            closing_ = true;
            contexts_->enabled(platform::libraryKey, false);
        }
    }
    if (closing_) return;
    // Nothing was cancelled and nothing is held, so closing_ stays false and orders remain
    // allowed.
    if (size_ == 0) return;
    // Placed directly, the close-out still runs through the close-out states, so that the profiles it
    // flattens are settled at its price when it completes.
    closing_ = true;
    contexts_->enabled(platform::libraryKey, false);
    try {
        placeCloseout();
    } catch (...) {
        // A close-out that could not be placed must not leave the manager refusing every order.
        if (!closeoutPlex_ || settlingContext_->activeOrderPlexes()->Count() == 0) {
            closing_ = false;
            settlingContext_.reset();
            contexts_->enabled(platform::libraryKey, true);
        }
        throw;
    }
}

void PositionManager::placeCloseout() {
    log(platform::Variant("Close positions: (" + (ticker_ ? ticker_->TradePriceString() : std::string()) +
                          ") at market"),
        VTOrder, VTDummyOrder);
    // A later close reuses the context of the earlier one.
    settlingContext_ = contexts_->find(platform::libraryKey, SettlingName);
    if (!settlingContext_) {
        // Contexts are disabled during a close, so they are enabled just for the adding. The guard
        // disables them again when the block ends, also when add throws.
        contexts_->enabled(platform::libraryKey, true);
        platform::ScopeGuard disable([this] { contexts_->enabled(platform::libraryKey, false); });
        settlingContext_ = contexts_->add(SettlingName);
    }
    if (settlingContext_->isOrderTifValueSupported(TIFDay)) settlingContext_->timeInForce(TIFDay);
    // The order is the opposite of the position: a size of -3 is closed by buying 3.
    int32_t quantity = std::abs(size_);
    // The traces of an earlier close are cleared, or settleProfiles could settle at the price of
    // the old one.
    closeoutPlex_.reset();
    closeoutProfile_ = 0;
    auto plex = settlingContext_->CreateOrderPlex(platform::libraryKey, size_ < 0 ? ActionBuy : ActionSell, quantity,
                                                  EntryOrderTypeMarket, 0, 0, 0, StopOrderTypeNone, 0, 0, 0,
                                                  TargetOrderTypeNone, 0, 0, 0);
    // Set before the plex is executed, because reports and profiles created during execution are
    // matched against it.
    closeoutPlex_ = plex;
    // Held here: a close-out refused inside the call lets go of the settling context.
    auto settling = settlingContext_;
    settling->executeOrderPlex(plex, false, 0);
}

void PositionManager::orderContextCompleted(const std::shared_ptr<OrderContext>& context) {
    auto self = shared_from_this();
    if (!closing_) {
        // With no close running, the money manager is asked again only when the last active
        // context has finished.
        if (!allComplete()) return;
        checkCloseAll();
        endingSessionCheck();
        return;
    }
    if (settlingContext_ && context == settlingContext_) {
        // The close is over before the profiles are settled: orders are allowed again and a new
        // close may begin.
        settlingContext_.reset();
        closing_ = false;
        contexts_->enabled(platform::libraryKey, true);
        settleProfiles();
        endingSessionCheck();
        return;
    }
    // While closing, a completed context waits for the others; the last one to complete brings on
    // the close-out.
    if (!allComplete()) return;
    // The contexts' sizes decide only whether a close-out is needed; its quantity is taken from
    // size_.
    int32_t total = 0;
    for (const auto& c : *contexts_)
        total = checkedAdd(total, c->size());
    if (total != 0) {
        placeCloseout();
        return;
    }
    closing_ = false;
    contexts_->enabled(platform::libraryKey, true);
    endingSessionCheck();
}

void PositionManager::finish(platform::LibraryKey) {
    auto self = shared_from_this();
    // Cleared first, so that a report arriving while the parts below are shut down does not start
    // a second finish.
    kept_ = false;
    if (ticker_) ticker_->removeQuoteListener(self);
    // From here on log does nothing, and the contexts finish without writing to the stopped
    // ticker.
    ticker_.reset();
    if (contexts_) contexts_->finish(platform::libraryKey);
    for (const auto& context : retiredContexts_)
        context->finish(platform::libraryKey);
    retiredContexts_.clear();
    moneyManager_.reset();
    settlingContext_.reset();
    closeoutPlex_.reset();
    if (submitter_) {
        // Moved out before its finish is called, so that a call back into the manager finds no
        // submitter and cannot finish it twice.
        auto submitter = std::move(submitter_);
        submitter->finish();
    }
}

// A live manager outlives its ticker's stop while it has something at the broker: the broker may still
// fill its orders, and reports them once the link is back. It stays bound to the stopped ticker, whose
// executions list tells a repeated fill, and to its submitter, which holds it; the stopped ticker's
// quotes no longer reach it.
void PositionManager::tickerStopped(platform::LibraryKey) {
    auto self = shared_from_this();
    // A dummy or simulated manager has nothing at a real broker, and one without a submitter could
    // never hear of a fill, so these end at once, as does one that holds nothing.
    if (dummy_ || simulated_ || !submitter_ || !holdsOrders()) {
        finish(platform::libraryKey);
        return;
    }
    kept_ = true;
    if (ticker_) ticker_->removeQuoteListener(self);
}

bool PositionManager::holdsOrders() const {
    // A running close counts even with no size, and so does a context that is not complete
    // although nothing has filled yet.
    return size_ != 0 || closing_ || !allComplete();
}

void PositionManager::submitterReleased() {
    // Once the submitter lets go, a kept manager can expect no more reports and ends even with a
    // position still open; a manager that was not kept is left alone.
    if (kept_) finish(platform::libraryKey);
}

// Called last in each report of the submitter, when the report has been dealt with in full.
void PositionManager::finishIfDone() {
    if (kept_ && !holdsOrders()) finish(platform::libraryKey);
}

} // namespace korvane
