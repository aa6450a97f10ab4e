// One bracket order: an entry order, an optional stop and target, and a market close-out order when what
// is left must be flattened. An order context builds it, creates its orders through it and executes it;
// from then on the plex follows its orders (statuses and fills), keeps its signed size, books every fill
// with the position manager, drives its state engine over the shared table and carries out the actions
// the engine answers with, mostly through the order submitter. It reports through its events, its change
// and profit listeners and log lines on the ticker. Submitters see it as IOrderPlex: every plex is also a
// korvanesp::IOrderPlex (std::dynamic_pointer_cast), whose getters hand out its orders as IOrder.
// Holds its neighbours strongly until finish. One thread; order events, quotes and timer expiries re-enter
// it while it runs actions, and it takes that into account.
#pragma once
#include "api/common/QuoteListener.h"
#include "api/orders/CompactForms.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContextServices.h"
#include "api/orders/OrderPlexStateTable.h"
#include "api/orders/PositionManagerServices.h"
#include "api/orders/ProfitListener.h"
#include "api/orders/TickerServices.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Passkey.h"
#include "platform/ScopeGuard.h"
#include "runtime/TimerListItem.h"
#include "spinterfaces/IOrderPlex.h"
#include "spinterfaces/IOrderSubmitter.h"
#include "velmora/ChangeListener.h"
#include "velmora/StateTable.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace korvane {

class StopManagementStrategy;
class PositionManagementStrategy;

enum OrderPlexChangeTypes : int32_t {
    OrderPlexCreated = 1,
    OrderPlexCompleted = 2,
    OrderPlexSelfCancelled = 3,
    OrderPlexEntryOrderChanged = 4,
    OrderPlexStopOrderChanged = 5,
    OrderPlexTargetOrderChanged = 6,
    OrderPlexCloseoutOrderCreated = 7,
    OrderPlexCloseoutOrderChanged = 8,
    OrderPlexProfitThresholdExceeded = 9,
    OrderPlexLossThresholdExceeded = 10,
    OrderPlexDrawdownThresholdExceeded = 11,
    OrderPlexSizeChanged = 12,
    OrderPlexStateChanged = 13,
    OrderPlexChangesPending = 14,
    OrderPlexChangesApplied = 15,
    OrderPlexChangesCancelled = 16,
};

class OrderPlex : public virtual platform::Object,
                  public QuoteListener,
                  public std::enable_shared_from_this<OrderPlex>,
                  private OrderWatcher {
public:
    explicit OrderPlex(platform::Passkey<OrderPlex>);
    OrderPlex(const OrderPlex&) = delete;
    OrderPlex& operator=(const OrderPlex&) = delete;
    ~OrderPlex() override;

    // Seconds until the plex cancels itself, on the ticker's timer list; 0 stops the countdown.
    void cancelAfter(int32_t value);
    bool closedOut() const { return State() == OrderPlexStateClosed; }
    std::shared_ptr<korvane::Order> closeoutOrder() const { return closeout(); }
    std::shared_ptr<korvane::Contract> Contract() const { return terms_->contract; }
    platform::Date creationTime() const { return creationTime_; }
    const std::string& Description() const { return texts_.get(DescriptionText); }
    void Description(const std::string& value) { texts_.set(DescriptionText, value); }
    // The plex has pending changes or edited orders not yet applied (the Dirty property).
    bool isDirty() const { return dirty_; }
    void drawdownNotificationThreshold(platform::Currency value) {
        if (seldom_ || value != platform::Currency()) seldom().drawdown = value;
    }
    bool dummy() const { return dummy_; }
    std::shared_ptr<korvane::Order> entryOrder() const { return entry_; }
    const std::string& entryReason() const { return texts_.get(EntryReasonText); }
    void entryReason(const std::string& value);
    int32_t indexApplication() const { return indexApplication_; }
    const std::string& key() const { return key_.str(); }
    bool longPosition() const { return entry_ && entry_->action() == ActionBuy; }
    void lossNotificationThreshold(platform::Currency value) {
        if (seldom_ || value != platform::Currency()) seldom().loss = value;
    }
    void newEntryPrice(double value);
    void newEntryTriggerPrice(double value);
    void newOrderPrice(int32_t orderIndex, double value);
    void newOrderTriggerPrice(int32_t orderIndex, double value);
    void newQuantity(int32_t value);
    void newStopOffset(int32_t value);
    void newStopPrice(double value);
    void newStopQuantity(int32_t value);
    void newStopTriggerPrice(double value);
    void newTargetPrice(double value);
    void newTargetOffset(int32_t value);
    void newTargetQuantity(int32_t value);
    void newTargetTriggerPrice(double value);
    int32_t pendingSize() const;
    // From 1: entry, stop, target, close-out, as present. Outside 1..numberOfOrders raises 0x80040402.
    std::shared_ptr<korvane::Order> Order(int32_t index) const;
    int32_t numberOfOrders() const {
        return (entry_ ? 1 : 0) + (stop_ ? 1 : 0) + (target_ ? 1 : 0) + (closeout() ? 1 : 0);
    }
    void profitNotificationThreshold(platform::Currency value) {
        if (seldom_ || value != platform::Currency()) seldom().profit = value;
    }
    // Money the open position risks down to the stop; positive when the stop lies on the losing side.
    platform::Currency risk() const;
    bool simulated() const { return simulated_; }
    int32_t size() const { return size_; }
    OrderPlexStateCodes State() const { return static_cast<OrderPlexStateCodes>(engine_.state()); }
    std::shared_ptr<korvane::Order> stoporder() const { return stop_; }
    const std::string& stopReason() const { return texts_.get(StopReasonText); }
    void stopReason(const std::string& value);
    std::shared_ptr<korvane::Order> targetOrder() const { return target_; }
    const std::string& targetReason() const { return texts_.get(TargetReasonText); }
    void targetReason(const std::string& value);
    std::shared_ptr<TickerServices> Ticker() const { return ticker(); }

    // Appends the listener and tells it OrderPlexCreated at once, whatever the state.
    void addChangeListener(const std::shared_ptr<velmora::ChangeListener>& value);
    void addProfitListener(const std::shared_ptr<ProfitListener>& value) { listeners().profit.add(value); }
    void adjustStop(double stopPrice, int32_t quantity = -1);
    void adjustTarget(double targetPrice, int32_t quantity = -1);
    // Whether the cancel sent or did anything.
    bool Cancel(bool evenIfFilled = false);
    void cancelChanges();
    // Only "MKT" (in any letter case); anything else raises 0x80040201 before anything happens.
    void CloseOut(const std::string& method);
    void removeChangeListener(const std::shared_ptr<velmora::ChangeListener>& value) {
        if (listeners_) listeners_->change.remove(value);
    }
    void removeProfitListener(const std::shared_ptr<ProfitListener>& value) {
        if (listeners_) listeners_->profit.remove(value);
    }
    // Checks every pending value, then applies them all and sends one modification: a refusal changes no
    // order and leaves every pending value as it was.
    void update();

    // QuoteListener: bid (long) or ask (short) revalues the position, trade tests the cancel price.
    void ask(const QuoteEvent& ev) override;
    void bid(const QuoteEvent& ev) override;
    void high(const QuoteEvent&) override {}
    void low(const QuoteEvent&) override {}
    void openInterest(const QuoteEvent&) override {}
    void previousClose(const QuoteEvent&) override {}
    void trade(const QuoteEvent& ev) override;
    void volume(const QuoteEvent&) override {}

    platform::Event<> ChangesCancelled;
    platform::Event<> Clean;
    platform::Event<> Dirty;
    platform::Event<> Completed;
    platform::Event<> SelfCancelled;
    platform::Event<> EntryOrderFilled;
    platform::Event<> EntryOrderPartiallyFilled;
    platform::Event<> StopOrderFilled;
    platform::Event<> StopOrderPartiallyFilled;
    platform::Event<> TargetOrderFilled;
    platform::Event<> TargetOrderPartiallyFilled;
    platform::Event<> CloseoutOrderPartiallyFilled;
    platform::Event<> StopAdjusted;
    platform::Event<> TargetAdjusted;
    platform::Event<> ProfitThresholdExceeded;
    platform::Event<> LossThresholdExceeded;
    platform::Event<> DrawdownThresholdExceeded;
    // The close-out order was cancelled or rejected: the position is open and unprotected. CloseOut
    // places a new close-out order.
    platform::Event<> CloseoutOrderFailed;

    // library-only, in the order in which the order context calls them.
    void OrderContext(platform::LibraryKey, std::shared_ptr<OrderContextServices> value) {
        links_.set<ContextLink>(std::move(value));
    }
    void key(platform::LibraryKey, const std::string& value);
    // The key as the collections share it.
    const SharedText& sharedKey(platform::LibraryKey) const { return key_; }
    void PositionManager(platform::LibraryKey, std::shared_ptr<PositionManagerServices> value) {
        links_.set<ManagerLink>(std::move(value));
    }
    // Also reads the contract's tick size, tick value, multiplier and currency code.
    void Ticker(platform::LibraryKey, std::shared_ptr<TickerServices> value);
    void OrderSubmitter(platform::LibraryKey, std::shared_ptr<korvanesp::IOrderSubmitter> value) {
        links_.set<SubmitterLink>(std::move(value));
    }
    // OrderContext, PositionManager, Ticker and OrderSubmitter at once; the four are held with `like` when
    // `like` holds the same.
    void links(platform::LibraryKey, const std::shared_ptr<OrderContextServices>& context,
               const std::shared_ptr<PositionManagerServices>& positionManager,
               const std::shared_ptr<TickerServices>& ticker,
               const std::shared_ptr<korvanesp::IOrderSubmitter>& submitter, const OrderPlex* like);
    void dummy(platform::LibraryKey, bool value) { dummy_ = value; }
    void simulated(platform::LibraryKey, bool value) { simulated_ = value; }
    std::shared_ptr<korvane::Order> createEntryOrder(platform::LibraryKey);
    std::shared_ptr<korvane::Order> createStopOrder(platform::LibraryKey);
    std::shared_ptr<korvane::Order> createTargetOrder(platform::LibraryKey);
    void setBaseline(platform::LibraryKey);
    void stopStrategy(platform::LibraryKey, std::shared_ptr<StopManagementStrategy> value) {
        working().stopStrategy = std::move(value);
    }
    void exitStrategy(platform::LibraryKey, std::shared_ptr<PositionManagementStrategy> value) {
        working().exitStrategy = std::move(value);
    }
    void scalingStrategy(platform::LibraryKey, std::shared_ptr<PositionManagementStrategy> value) {
        working().scalingStrategy = std::move(value);
    }
    void execute(platform::LibraryKey, double cancelPrice = 0);
    void finish(platform::LibraryKey);
    // Runs a list of actions; the result of the last action run (CancelOrders: whether anything was
    // cancelled). A value outside the table raises 0x8004020b.
    bool doActions(platform::LibraryKey, std::span<const int32_t> actions);
    int32_t conditions(platform::LibraryKey) const { return engine_.conditions(); }

private:
    static platform::Passkey<OrderPlex> passkey() { return {}; }
    friend std::shared_ptr<OrderPlex> createOrderPlex();
    template <class, class> friend struct platform::KeptKeys;

    // The collections that hold a plex read its key through it: the key it had when first added to one,
    // kept apart should it be given another since (heldByStore_), else its key.
    const SharedText& collectionKey() const noexcept {
        return seldom_ && !seldom_->collectionKey.empty() ? seldom_->collectionKey : key_;
    }

    enum class Role { Entry, Stop, Target, Closeout };
    // The plex is the watcher of each order it holds in a role until it lets the order go (unwatch); the
    // order names itself, and the role it holds tells what its report means.
    void orderDirty(korvane::Order& order) override;
    void orderStatusChanged(korvane::Order& order) override;
    void orderFilled(korvane::Order& order, int32_t quantity, double price) override;
    // False for an order that holds no role in the plex.
    bool roleOf(const korvane::Order& order, Role& role) const;
    void unwatch(Role role);
    // The pending values; each has its none value when nothing is pending.
    struct Pending {
        static constexpr int32_t NoOffset = std::numeric_limits<int32_t>::max();
        int32_t quantity = -1;
        double entryPrice = -1.0;
        double entryTriggerPrice = -1.0;
        double stopPrice = -1.0;
        int32_t stopOffset = NoOffset;
        int32_t stopQuantity = -1;
        double stopTriggerPrice = -1.0;
        double targetPrice = -1.0;
        int32_t targetOffset = NoOffset;
        int32_t targetQuantity = -1;
        double targetTriggerPrice = -1.0;
    };

    std::shared_ptr<korvanesp::IOrderPlex> asProviderView();
    const std::shared_ptr<korvane::Order>& slot(Role role) const;
    bool completeFlag(Role role) const { return (complete_ >> static_cast<unsigned>(role) & 1u) != 0; }
    void setComplete(Role role, bool value) {
        const auto bit = static_cast<uint8_t>(1u << static_cast<unsigned>(role));
        complete_ = static_cast<uint8_t>(value ? complete_ | bit : complete_ & ~bit);
    }
    void watch(Role role);
    void applyStimulus(int32_t stimulus);
    void checkComplete();
    void setSize(int32_t value);
    void storeSize(int32_t value);
    void setDirty();
    void notifyChange(OrderPlexChangeTypes changeType);
    // Whether a log line would reach anyone: the lines are built only then.
    bool logging() const;
    void log(const std::string& text);
    std::string tradePriceText() const;

    bool cancelOrders();
    void cancelOneOrder(Role role);
    void resubmit(bool stop, bool target);
    void placeCloseoutOrder();
    void complete();

    void onEntryStatusChanged();
    void onEntryFill(int32_t quantity, double price);
    void onChildStatusChanged(Role role);
    void onChildFill(Role role, int32_t quantity, double price);
    void onCloseoutStatusChanged();
    void onCloseoutFill(int32_t quantity, double price);
    void onCancelTimerExpired();
    void selfCancelled(const std::string& logText);

    bool canAdjust() const;
    // Raises 0x80040403 once the plex is finished, or before it has what its actions call.
    void requireNeighbours(const char* procedure) const;
    void setAutoStopAndTarget();
    platform::Currency riskAtFirstFill(double fillPrice) const;
    void updateProfit(double price);
    void fireProfit(ProfitTypes type, platform::Currency amount);
    int32_t signedFill(const korvane::Order& order, int32_t quantity) const;

    // Recording a pending value: whether to go on (false: ignored in Cancelling).
    bool pendingStateTest(const char* property, bool refuseInCancelling) const;
    void recordPending();
    struct UpdateFlags {
        bool entry = false, stop = false, target = false;
    };
    void checkPending() const;
    UpdateFlags applyPending();

    // What only a plex with work in hand needs: the snapshots cancelChanges takes back, the pending
    // values, the strategies, the cancel timer and the entry's cancel price. Made when first needed and let go once all
    // of it is back to nothing (releaseIdleWorking, on completion and finish), so that a closed plex keeps none of it.
    struct Working {
        std::shared_ptr<korvane::Order> baselines[3]; // entry, stop, target
        Pending pending;
        std::shared_ptr<StopManagementStrategy> stopStrategy;
        std::shared_ptr<PositionManagementStrategy> exitStrategy;
        std::shared_ptr<PositionManagementStrategy> scalingStrategy;
        std::shared_ptr<chronel::TimerListItem> cancelTimer;
        platform::Connection cancelTimerConnection;
        // The trade price at which an unfilled entry cancels the plex, or 0 for none.
        double cancelPrice = 0;
        bool idle() const;
    };
    Working& working();
    // The working part's, or none when there is none; never makes it.
    const Pending& pending() const;
    std::shared_ptr<korvane::Order>& baseline(Role role) { return working().baselines[static_cast<size_t>(role)]; }
    const korvane::Order* baselineIfAny(Role role) const;
    void releaseIdleWorking();
    double cancelPrice() const { return working_ ? working_->cancelPrice : 0; }
    void clearCancelPrice() {
        if (working_) working_->cancelPrice = 0;
    }

    // Ordered by size, so that the plex carries no padding to speak of.
    std::shared_ptr<korvane::Order> entry_, stop_, target_; // the close-out order with the seldom part
    std::unique_ptr<Working> working_;
    SharedText key_;
    enum : size_t { DescriptionText, EntryReasonText, StopReasonText, TargetReasonText };
    RareTexts<4> texts_; // seldom set
    velmora::StateEngine engine_;
    platform::Date creationTime_ = 0;

    // The neighbours a plex works with until it is finished: the same for every plex of a context, so
    // held with the plex made before this one where they match, and let go together.
    enum : size_t { ContextLink, ManagerLink, TickerLink, SubmitterLink };
    SharedLinks<OrderContextServices, PositionManagerServices, TickerServices, korvanesp::IOrderSubmitter> links_;
    const std::shared_ptr<OrderContextServices>& orderContext() const { return links_.get<ContextLink>(); }
    const std::shared_ptr<PositionManagerServices>& positionManager() const { return links_.get<ManagerLink>(); }
    const std::shared_ptr<TickerServices>& ticker() const { return links_.get<TickerLink>(); }
    const std::shared_ptr<korvanesp::IOrderSubmitter>& submitter() const { return links_.get<SubmitterLink>(); }
    // The ticker's contract and its figures, as Ticker reads them; held with `like` when it holds the same.
    void takeContract(const OrderPlex* like);

    // The contract and its figures: the same for the plexes of one contract, so held with the plex made
    // before this one where they match. Kept when the plex is finished.
    struct ContractTerms {
        std::shared_ptr<korvane::Contract> contract;
        double tickSize = 0;
        platform::Currency tickValue;
        double multiplier = 0;
        SharedText currencyCode;
        // The figures compared bit for bit, so that a plex shares only what it would have held itself.
        bool operator==(const ContractTerms& other) const {
            return contract == other.contract &&
                   std::bit_cast<uint64_t>(tickSize) == std::bit_cast<uint64_t>(other.tickSize) &&
                   tickValue == other.tickValue &&
                   std::bit_cast<uint64_t>(multiplier) == std::bit_cast<uint64_t>(other.multiplier) &&
                   currencyCode.str() == other.currencyCode.str();
        }
    };
    SharedValue<ContractTerms> terms_;

    platform::Currency profit_, maxProfit_, drawdown_;
    // The price and average of the last valuation, while valued_ (below): a change of size clears it.
    double valuedPrice_ = 0, valuedAverage_ = 0;
    // What most plexes never have: the notification thresholds, the close-out order and those it
    // replaced. Made when a threshold is given a value or a close-out is placed, and kept from then on (a
    // listener told of one threshold may set another; a replaced close-out is kept for good).
    struct Seldom {
        platform::Currency profit, loss, drawdown;
        std::shared_ptr<korvane::Order> closeout;
        std::vector<std::shared_ptr<korvane::Order>> retiredCloseouts;
        SharedText collectionKey; // the key a collection holds the plex under, once it differs (key)
    };
    std::unique_ptr<Seldom> seldom_;
    Seldom& seldom() {
        if (!seldom_) seldom_ = std::make_unique<Seldom>();
        return *seldom_;
    }
    const std::shared_ptr<korvane::Order>& closeout() const {
        static const std::shared_ptr<korvane::Order> none;
        return seldom_ ? seldom_->closeout : none;
    }

    // The client's listeners, in a block made with the first one: the library itself adds none.
    struct Listeners {
        platform::ListenerList<velmora::ChangeListener> change;
        platform::ListenerList<ProfitListener> profit;
    };
    std::unique_ptr<Listeners> listeners_;
    Listeners& listeners() {
        if (!listeners_) listeners_ = std::make_unique<Listeners>();
        return *listeners_;
    }

    int32_t indexApplication_;
    int32_t size_ = 0;
    int32_t profileIndex_ = -1;

    // While the plex handles a report on one of its orders: a listener it reaches may stop the ticker,
    // which finishes the plex. What the report would still have had the plex do through its neighbours is
    // then left undone, not refused.
    int16_t handlingOrderEvent_ = 0; // reports nested within reports: a few deep at most
    auto orderEventScope() {
        ++handlingOrderEvent_;
        return platform::ScopeGuard([this] { --handlingOrderEvent_; });
    }
    bool finishedDuringOrderEvent() const { return finished_ && handlingOrderEvent_ > 0; }

    uint8_t complete_ = 0; // a bit by role: the order has reached its end for the plex
    // As bits of a byte: no member takes one by reference.
    bool closeoutFailed_ : 1 = false;
    bool finished_ : 1 = false;
    bool dummy_ : 1 = false;
    bool simulated_ : 1 = false;
    bool dirty_ : 1 = false;
    bool valued_ : 1 = false;
    bool heldByStore_ : 1 = false; // a collection holds the plex under collectionKey()
};

std::shared_ptr<OrderPlex> createOrderPlex();

} // namespace korvane
