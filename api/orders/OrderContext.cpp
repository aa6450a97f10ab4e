/*
 * Builds groups of orders, an entry with an optional stop and target, hands them over for
 * execution and keeps them listed as active or closed. Buy and Sell run buyOrSell, build and
 * executeOrderPlex in one call, while the CreateBuyOrderPlex and CreateSellOrderPlex methods end
 * after build and return a plex not yet executed. The setters store defaults that newOrder copies
 * onto the orders it makes. Building is refused while ready_ is false; isReady sets that flag and
 * loads what the submitter permits. orderPlexCompleted moves a plex from active_ to closed_, and
 * finish lets go of ticker, owner and submitter.
 */
#include "api/orders/OrderContext.h"

#include "api/common/EnumTexts.h"
#include "api/common/InfoListener.h"
#include "api/contracts/Contract.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ScopeGuard.h"
#include "platform/Variant.h"
#include "velmora/UtilityGlobals.h"

namespace korvane {

namespace {

// These name the origin of an error. CreateSource is used throughout build, so a bad price given
// to Buy or Sell is reported under CreateOrderPlex, while a bad time in force carries the name of
// the buy or sell call.
constexpr const char* ContextSource = "Korvane25.OrderContext";
constexpr const char* CreateSource = "Korvane25.OrderContext::CreateOrderPlex";
constexpr const char* ExecuteSource = "Korvane25.OrderContext::executeOrderPlex";

// Callers use this as the end of a failed check and put no return after it, so it must go on
// throwing and never come back.
[[noreturn]] void invalid(const char* source, const char* text) {
    throw platform::Error(platform::errors::InvalidArgument, source, text);
}

std::string num(double value) {
    return platform::CStr(value);
}

// Narrower than what the timeInForce setter takes: buyOrSell accepts these three values alone,
// even where the submitter permits others.
bool validTif(OrderTifs value) {
    return value == TIFDay || value == TIFGoodTillCancelled || value == TIFImmediateOrCancel;
}

} // namespace

// Both lists exist from construction on, which is why the other methods dereference active_ and
// closed_ without a null test.
OrderContext::OrderContext(platform::Passkey<OrderContext>)
    : active_(createOrderPlexes()), closed_(createOrderPlexes()) {}

// The context has to be owned by a shared_ptr, because log, build, newOrder and others call
// shared_from_this, which throws std::bad_weak_ptr on an object that is not. The constructor must
// be callable by make_shared, so the passkey is what limits who can use it.
std::shared_ptr<OrderContext> createOrderContext() {
    return std::make_shared<OrderContext>(OrderContext::passkey());
}

// Each setter calls this before it assigns, so a refused attribute throws and leaves the stored
// default as it was.
void OrderContext::requireAttribute(int32_t attributeId) const {
    if (!isAttributeSupported(attributeId)) invalid(ContextSource, "This attribute not supported by service provider");
}

// Like the setters that follow, this changes only the default for orders made later by newOrder;
// orders that already exist are not touched.
void OrderContext::allOrNone(bool value) {
    requireAttribute(OrderAttAllOrNone);
    allOrNone_ = value;
}
void OrderContext::blockOrder(bool value) {
    requireAttribute(OrderAttBlockOrder);
    blockOrder_ = value;
}
// Only support for the attribute is checked, not the number itself; zero or a negative value is
// stored as given.
void OrderContext::displaySize(int32_t value) {
    requireAttribute(OrderAttDisplaySize);
    displaySize_ = value;
}
void OrderContext::eTradeOnly(bool value) {
    requireAttribute(OrderAttETradeOnly);
    eTradeOnly_ = value;
}
void OrderContext::firmQuoteOnly(bool value) {
    requireAttribute(OrderAttFirmQuoteOnly);
    firmQuoteOnly_ = value;
}
void OrderContext::goodAfterTime(platform::Date value) {
    requireAttribute(OrderAttGoodAfterTime);
    goodAfterTime_ = value;
}
// The time and its time zone are separate attributes with separate support checks, so one can be
// accepted where the other throws.
void OrderContext::goodAfterTimeTZ(const std::string& value) {
    requireAttribute(OrderAttGoodAfterTimeTZ);
    goodAfterTimeTZ_ = value;
}
void OrderContext::goodTillDate(platform::Date value) {
    requireAttribute(OrderAttGoodTillDate);
    goodTillDate_ = value;
}
void OrderContext::goodTillDateTZ(const std::string& value) {
    requireAttribute(OrderAttGoodTillDateTZ);
    goodTillDateTZ_ = value;
}
void OrderContext::hidden(bool value) {
    requireAttribute(OrderAttHidden);
    hidden_ = value;
}
void OrderContext::ignoreRegularTradingHours(bool value) {
    requireAttribute(OrderAttIgnoreRTH);
    ignoreRegularTradingHours_ = value;
}
// For entry, stop and target orders this is just a starting value: build overwrites it for the
// kinds that carry a limit price and leaves it alone for the others.
void OrderContext::limitPrice(double value) {
    requireAttribute(OrderAttLimitPrice);
    limitPrice_ = value;
}
void OrderContext::minimumQuantity(int32_t value) {
    requireAttribute(OrderAttMinimumQuantity);
    minimumQuantity_ = value;
}
void OrderContext::NbboPriceCap(double value) {
    requireAttribute(OrderAttNBBOPriceCap);
    nbboPriceCap_ = value;
}
// Two checks are made here: the attribute as a whole must be supported, and then this particular
// value. The type is stored only when both pass.
void OrderContext::orderType(OrderTypes value) {
    requireAttribute(OrderAttOrderType);
    if (!isOrderTypeValueSupported(value))
        invalid(ContextSource, "This attribute value not supported by service provider");
    orderType_ = value;
}
void OrderContext::origin(OrderOrigins value) {
    requireAttribute(OrderAttOrigin);
    origin_ = value;
}
void OrderContext::overrideConstraints(bool value) {
    requireAttribute(OrderAttOverrideConstraints);
    overrideConstraints_ = value;
}
void OrderContext::percentOffset(double value) {
    requireAttribute(OrderAttPercentOffset);
    percentOffset_ = value;
}
// build sets the quantity of the entry, stop and target itself, so this default matters for orders
// made outside build.
void OrderContext::quantity(int32_t value) {
    requireAttribute(OrderAttQuantity);
    quantity_ = value;
}
void OrderContext::regularTradingHoursOnly(bool value) {
    requireAttribute(OrderAttRTHOnly);
    regularTradingHoursOnly_ = value;
}
void OrderContext::settlingFirm(const std::string& value) {
    requireAttribute(OrderAttSettlingFirm);
    settlingFirm_ = value;
}
void OrderContext::StopTriggerMethod(StopTriggerMethods value) {
    requireAttribute(OrderAttStopTriggerMethod);
    if (!isStopTriggerMethodValueSupported(value))
        invalid(ContextSource, "This attribute value not supported by service provider");
    stopTriggerMethod_ = value;
}
void OrderContext::SweepToFill(bool value) {
    requireAttribute(OrderAttSweepToFill);
    sweepToFill_ = value;
}
// Buy and Sell replace this default with the values passed to them. A plex made through
// CreateOrderPlex gets no such values, so build does not touch the time in force of its orders.
void OrderContext::timeInForce(OrderTifs value) {
    requireAttribute(OrderAttTimeInForce);
    if (!isOrderTifValueSupported(value))
        invalid(ContextSource, "This attribute value not supported by service provider");
    timeInForce_ = value;
}
void OrderContext::triggerPrice(double value) {
    requireAttribute(OrderAttTriggerPrice);
    triggerPrice_ = value;
}

// Sums over active_ alone. A plex leaves this total in orderPlexCompleted, where its size is added
// to completedSize_ instead.
int32_t OrderContext::ActiveSize() const {
    int32_t total = 0;
    for (const auto& plex : *active_)
        total += plex->size();
    return total;
}

int32_t OrderContext::pendingSize() const {
    int32_t total = 0;
    for (const auto& plex : *active_)
        total += plex->pendingSize();
    return total;
}

// Closed plexes no longer count towards the risk, as only active_ is walked.
platform::Currency OrderContext::risk() const {
    platform::Currency total;
    for (const auto& plex : *active_)
        total += plex->risk();
    return total;
}

// Dummy plexes do not hold up completion: with two active plexes, both dummy, the result is true,
// and one that is not a dummy makes it false. An empty list also gives true.
bool OrderContext::Complete() const {
    for (const auto& plex : *active_)
        if (!plex->dummy()) return false;
    return true;
}

// A null ticker is ignored and the earlier one stays; finish is where ticker_ is cleared. The tick
// size is read once here and kept, so build works with the value from this moment. Without a
// contract it is 0, which makes an offset given in ticks add nothing to a price.
void OrderContext::Ticker(platform::LibraryKey, const std::shared_ptr<PositionTickerServices>& value) {
    if (!value) return;
    ticker_ = value;
    auto contract = value->Contract();
    tickSize_ = contract ? contract->TickSize() : 0.0;
}

// Records the state first and then calls NotReady or Ready, so code run from either already sees
// the new ready_ value.
void OrderContext::isReady(platform::LibraryKey, bool value) {
    ready_ = value;
    // Keeps the context alive until the method ends, even if NotReady or Ready leads to the last
    // outside reference being dropped.
    auto self = shared_from_this();
    if (!value) {
        NotReady();
        return;
    }
    // The permitted sets are fetched anew each time the context becomes ready, and before Ready is
    // called, so code reacting to it sees current values. Without a submitter the earlier sets
    // stay in place.
    if (submitter_) {
        permittedAttributes_ = submitter_->permittedOrderAttributes();
        permittedTifs_ = submitter_->permittedOrderTifs();
        permittedTypes_ = submitter_->permittedOrderTypes();
        permittedStopTriggerMethods_ = submitter_->permittedStopTriggerMethods();
    }
    Ready();
}

// Without a ticker there is no one to notify and the text is dropped; after finish has cleared
// ticker_ this is the normal case. Dummy contexts send under their own value type, so listeners
// can tell the two apart.
void OrderContext::log(const std::string& text) {
    if (!ticker_) return;
    auto self = shared_from_this();
    ticker_->notifyListeners(platform::Variant(text), dummy_ ? VTDummyOrder : VTOrder, self);
}

// The quantity comes in by reference but is handed to build by value, so the caller's variable
// does not change. The closing nullptr stands for no times in force, which leaves those of the
// orders as they were created.
std::shared_ptr<OrderPlex> OrderContext::CreateOrderPlex(platform::LibraryKey, OrderActions action, int32_t& quantity,
                                                         EntryOrderTypes entryType, double price, int32_t entryOffset,
                                                         double triggerPrice, StopOrderTypes stopType, double stopPrice,
                                                         int32_t stopOffset, double stopLimitPrice,
                                                         TargetOrderTypes targetType, double targetPrice,
                                                         int32_t targetOffset, double targetTriggerPrice) {
    return build(action, quantity, entryType, price, entryOffset, triggerPrice, stopType, stopPrice, stopOffset,
                 stopLimitPrice, targetType, targetPrice, targetOffset, targetTriggerPrice, nullptr);
}

// Checks the arguments, creates the plex and its one to three orders, prices them, and only then
// registers the orders with the owner. Any failed check throws, and the half-built plex is not
// returned. Nothing is executed here and the plex is not added to active_; executeOrderPlex does
// both.
std::shared_ptr<OrderPlex> OrderContext::build(OrderActions action, int32_t quantity, EntryOrderTypes entryType,
                                               double price, int32_t entryOffset, double triggerPrice,
                                               StopOrderTypes stopType, double stopPrice, int32_t stopOffset,
                                               double stopLimitPrice, TargetOrderTypes targetType, double targetPrice,
                                               int32_t targetOffset, double targetTriggerPrice, const Tifs* tifs) {
    if (!ready_)
        throw platform::Error(platform::errors::InvalidState, CreateSource, "The service provider is not ready");
    if (quantity < 1) invalid(CreateSource, "The quantity must be greater than zero");
    // The range tests depend on the enumerators being numbered in order, with the named ones first
    // and last. A new kind placed outside these ends would be refused, and one placed inside
    // without a case in the switch below would get no price.
    if (entryType < EntryOrderTypeMarket || entryType > EntryOrderTypeStopLimit)
        invalid(CreateSource, "Invalid entry type");
    if (stopType < StopOrderTypeNone || stopType > StopOrderTypeAuto) invalid(CreateSource, "Invalid stop type");
    if (targetType < TargetOrderTypeNone || targetType > TargetOrderTypeAuto)
        invalid(CreateSource, "Invalid target type");

    auto self = shared_from_this();
    auto owner = this->owner();
    auto plex = createOrderPlex();
    // The counter is raised before use, so with a ticker key T, a name N and a counter at 3 the
    // key becomes T/N/4. It is not set back when a later check throws, so numbers can be skipped
    // but are not reused. orderPlexCompleted finds the plex by this key.
    plex->key(platform::libraryKey,
              (ticker_ ? ticker_->key() : std::string()) + "/" + name_ + "/" + std::to_string(++plexCounter_));
    // Its neighbours, held with the plex made before when it holds the same.
    const auto previous = lastPlex_.lock();
    plex->links(platform::libraryKey, self, owner, ticker_, submitter_, previous.get());
    // Only a weak reference is kept, so the context does not prolong the life of the last plex;
    // once that is gone, lock gives null and the next plex is linked without a neighbour.
    lastPlex_ = plex;
    plex->dummy(platform::libraryKey, dummy_);
    plex->simulated(platform::libraryKey, simulated_);

    // While building_ points here, newOrder collects its orders in this vector and does not add
    // them to the owner.
    std::vector<std::shared_ptr<Order>> made;
    building_ = &made;
    // The vector is local, so building_ must not outlive it. The guard clears the pointer when a
    // check below throws; it is declared after the vector and therefore runs before the vector is
    // destroyed.
    platform::ScopeGuard reset([this] { building_ = nullptr; });

    const double tick = tickSize_;
    const bool buy = action == ActionBuy;
    // Stop and target close what the entry opens, so they take the other side: a bought entry gets
    // a sell stop and a sell target.
    const OrderActions opposite = buy ? ActionSell : ActionBuy;
    // Takes 0 for bid, 1 for ask and anything else for the last trade. Callers pass the distance
    // from their Bid enumerator, so in the entry, stop and target enumerations Bid, Ask and Last
    // must stay consecutive and in that order. With no ticker the price is 0 and only the offset
    // remains.
    auto current = [this](int which) {
        if (!ticker_) return 0.0;
        return which == 0 ? ticker_->BidPrice() : which == 1 ? ticker_->AskPrice() : ticker_->TradePrice();
    };
    constexpr const char* TriggerZero = "The trigger price must not be zero for this order type";

    auto entry = plex->createEntryOrder(platform::libraryKey);
    entry->action(platform::libraryKey, action);
    entry->quantity(quantity);
    entry->orderType(platform::libraryKey, EntryOrderTypeToOrderType(entryType));
    switch (entryType) {
    case EntryOrderTypeMarketIfTouched:
    case EntryOrderTypeStop:
        if (triggerPrice == 0) invalid(CreateSource, TriggerZero);
        entry->triggerPrice(platform::libraryKey, triggerPrice);
        break;
    case EntryOrderTypeBid:
    case EntryOrderTypeAsk:
    case EntryOrderTypeLast:
        // The price is read once, at build time, and does not follow the market from here. With a
        // bid of 100, an offset of 2 and a tick of 0.25 the limit is 100.5.
        entry->limitPrice(platform::libraryKey, current(entryType - EntryOrderTypeBid) + entryOffset * tick);
        break;
    case EntryOrderTypeLimit:
    case EntryOrderTypeLimitOnOpen:
    case EntryOrderTypeLimitOnClose:
        if (price == 0) invalid(CreateSource, "The entry price must not be zero for this order type");
        // The zero test is on the price as given, before the offset is added. A price of 50 with
        // an offset of -4 and a tick of 0.25 gives a limit of 49. For a sell the sign is not
        // turned round, so the caller chooses the direction.
        entry->limitPrice(platform::libraryKey, price + entryOffset * tick);
        break;
    case EntryOrderTypeLimitIfTouched:
        if (price == 0) invalid(CreateSource, "The entry price must not be zero for this order type");
        if (triggerPrice == 0) invalid(CreateSource, TriggerZero);
        entry->limitPrice(platform::libraryKey, price + entryOffset * tick);
        // The offset moves the limit price only; the trigger is used exactly as passed.
        entry->triggerPrice(platform::libraryKey, triggerPrice);
        break;
    case EntryOrderTypeStopLimit:
        if (triggerPrice == 0) invalid(CreateSource, TriggerZero);
        entry->limitPrice(platform::libraryKey, price + entryOffset * tick);
        entry->triggerPrice(platform::libraryKey, triggerPrice);
        break;
    // Kinds without a case, such as a market entry, need no price here and ignore the price and
    // trigger arguments.
    default:
        break;
    }
    // Stored in ticks besides having been worked into the price above, so the order keeps both the
    // result and the distance.
    entry->offset(platform::libraryKey, entryOffset);
    if (tifs) entry->timeInForce(tifs->entry);

    double stopShown = 0;
    std::shared_ptr<Order> stop;
    if (stopType != StopOrderTypeNone) {
        stop = plex->createStopOrder(platform::libraryKey);
        stop->action(platform::libraryKey, opposite);
        stop->quantity(quantity);
        stop->orderType(platform::libraryKey, StopOrderTypeToOrderType(stopType));
        switch (stopType) {
        case StopOrderTypeStop:
            if (stopPrice == 0) invalid(CreateSource, "The stopTrigger price must not be zero for this order type");
            stop->triggerPrice(platform::libraryKey, stopPrice + stopOffset * tick);
            break;
        case StopOrderTypeStopLimit:
            if (stopPrice == 0) invalid(CreateSource, "The stopTrigger price must not be zero for this order type");
            if (stopLimitPrice == 0) invalid(CreateSource, "The stopLimit price must not be zero for this order type");
            // For stops the offset moves the trigger, while the limit stays as passed. With a stop
            // price of 98, an offset of -2, a tick of 0.25 and a limit of 97 the trigger is 97.5
            // and the limit still 97.
            stop->triggerPrice(platform::libraryKey, stopPrice + stopOffset * tick);
            stop->limitPrice(platform::libraryKey, stopLimitPrice);
            break;
        case StopOrderTypeBid:
        case StopOrderTypeAsk:
        case StopOrderTypeLast: {
            stop->triggerPrice(platform::libraryKey, current(stopType - StopOrderTypeBid) + stopOffset * tick);
            // Triggered by the price the kind names: on the simulated exchange through the order's trigger
            // tick, at a broker through the trigger method, where the submitter takes one.
            const bool last = stopType == StopOrderTypeLast;
            stop->triggerTickType(platform::libraryKey, last                           ? TickTypeLast
                                                        : stopType == StopOrderTypeBid ? TickTypeBid
                                                                                       : TickTypeAsk);
            // Bid and Ask share one trigger method, so at a broker the two kinds differ only by
            // their trigger price; the tick type set above does tell them apart.
            const StopTriggerMethods method = last ? StopTriggerLast : StopTriggerDoubleBidAsk;
            // Support is tested first so that a submitter without this method does not make the
            // whole build fail; the order then simply keeps the method it has.
            if (isAttributeSupported(OrderAttStopTriggerMethod) && isStopTriggerMethodValueSupported(method))
                stop->StopTriggerMethod(method);
            break;
        }
        // An automatic stop gets no trigger price here. Only its offset is stored below, and the
        // log line shows that distance in place of a price.
        default:
            break;
        }
        stop->offset(platform::libraryKey, stopOffset);
        if (tifs) stop->timeInForce(tifs->stop);
        // Read back from the order, so the log line shows the trigger with its offset included.
        // Without a stop it remains 0.
        stopShown = stop->triggerPrice();
    }

    double targetShown = 0;
    std::shared_ptr<Order> target;
    if (targetType != TargetOrderTypeNone) {
        target = plex->createTargetOrder(platform::libraryKey);
        target->action(platform::libraryKey, opposite);
        target->quantity(quantity);
        target->orderType(platform::libraryKey, TargetOrderTypeToOrderType(targetType));
        constexpr const char* TargetZero = "The target price must not be zero for this order type";
        constexpr const char* TargetTriggerZero = "The target trigger price must not be zero for this order type";
        switch (targetType) {
        case TargetOrderTypeLimit:
            if (targetPrice == 0) invalid(CreateSource, TargetZero);
            // The same reckoning as for the entry: a target of 105 with an offset of -1 and a tick
            // of 0.25 gives a limit of 104.75.
            target->limitPrice(platform::libraryKey, targetPrice + targetOffset * tick);
            break;
        case TargetOrderTypeLimitIfTouched:
            if (targetPrice == 0) invalid(CreateSource, TargetZero);
            if (targetTriggerPrice == 0) invalid(CreateSource, TargetTriggerZero);
            target->limitPrice(platform::libraryKey, targetPrice + targetOffset * tick);
            target->triggerPrice(platform::libraryKey, targetTriggerPrice);
            break;
        case TargetOrderTypeMarketIfTouched:
            if (targetTriggerPrice == 0) invalid(CreateSource, TargetTriggerZero);
            target->triggerPrice(platform::libraryKey, targetTriggerPrice);
            break;
        case TargetOrderTypeBid:
        case TargetOrderTypeAsk:
        case TargetOrderTypeLast:
            target->limitPrice(platform::libraryKey, current(targetType - TargetOrderTypeBid) + targetOffset * tick);
            break;
        case TargetOrderTypeAuto:
            // An automatic target takes its distance from the offset alone, so a price passed
            // along with it is refused and not silently ignored.
            if (targetPrice != 0) invalid(CreateSource, "The target price must be zero for this order type");
            break;
        default:
            break;
        }
        target->offset(platform::libraryKey, targetOffset);
        if (tifs) target->timeInForce(tifs->target);
        targetShown = target->limitPrice();
    }

    // Has to come after the prices, quantities and offsets are set, as it takes the orders as they
    // stand now. executeOrderPlex calls it again when it resizes a plex that has not been
    // submitted.
    plex->setBaseline(platform::libraryKey);

    // Built whole: only now do the orders become known to the owner.
    building_ = nullptr;
    // A check that throws above never gets here, so the owner's list holds no orders from a failed
    // build. Without an owner the orders are reachable only through the plex.
    if (owner)
        for (const auto& order : made)
            owner->Orders()->add(platform::libraryKey, order);

    std::string text = "Create order plex: (" + num(ticker_ ? ticker_->TradePrice() : 0.0) + ") " + plex->key() + ": " +
                       (buy ? "Buy" : "Sell") + " " + std::to_string(quantity) + " at " +
                       OrderTypeToString(entry->orderType()) + " " + num(entry->limitPrice());
    // The line is appended to piece by piece, never prefixed: a short text put in front of a new string
    // makes the optimiser warn about copies it cannot bound.
    auto enclosed = [](const char* before, double value) {
        std::string part = before;
        part += num(value);
        part += ')';
        return part;
    };
    if (entry->triggerPrice() != 0) text += enclosed("(", entry->triggerPrice());
    text += ", stop ";
    // Automatic kinds have no price yet, so the distance is shown instead: an offset of 4 with a
    // tick of 0.25 appears as AUTO with 1 in the brackets.
    text += stopType == StopOrderTypeAuto ? enclosed("AUTO(", stopOffset * tick) : num(stopShown);
    text += ", target ";
    text += targetType == TargetOrderTypeAuto ? enclosed("AUTO(", targetOffset * tick) : num(targetShown);
    log(text);
    return plex;
}

// Shared path of Buy and Sell. Wrong arguments throw, but an order refused by the owner's money
// management gives back null, so callers have to handle both outcomes. The source text serves the
// checks made here; build and executeOrderPlex report under their own names.
std::shared_ptr<OrderPlex>
OrderContext::buyOrSell(OrderActions action, const char* source, int32_t quantity, EntryOrderTypes entryType,
                        double price, int32_t offset, double triggerPrice, StopOrderTypes stopType, double stopPrice,
                        int32_t stopOffset, double stopLimitPrice, TargetOrderTypes targetType, double targetPrice,
                        int32_t targetOffset, double targetTriggerPrice, double cancelPrice, OrderTifs entryTIF,
                        OrderTifs stopTIF, OrderTifs targetTIF, std::shared_ptr<StopManagementStrategy> stopStrategy,
                        std::shared_ptr<PositionManagementStrategy> exitStrategy,
                        std::shared_ptr<PositionManagementStrategy> scalingStrategy) {
    if (!validTif(entryTIF)) invalid(source, "Invalid entry TIF");
    if (!validTif(stopTIF)) invalid(source, "Invalid stop TIF");
    if (!validTif(targetTIF)) invalid(source, "Invalid target TIF");
    // Each order goes out with the time in force asked for it: a stop meant to stand until cancelled must
    // not expire at the end of the day. A value the submitter does not take is refused before anything is
    // built (an order that has none of the three still passes).
    if (ready_) {
        if (!isOrderTifValueSupported(entryTIF) ||
            (stopType != StopOrderTypeNone && !isOrderTifValueSupported(stopTIF)) ||
            (targetType != TargetOrderTypeNone && !isOrderTifValueSupported(targetTIF)))
            invalid(source, "This attribute value not supported by service provider");
    }
    // build reads these through a pointer during the call only, so a local is enough.
    Tifs tifs{entryTIF, stopTIF, targetTIF};
    auto plex = build(action, quantity, entryType, price, offset, triggerPrice, stopType, stopPrice, stopOffset,
                      stopLimitPrice, targetType, targetPrice, targetOffset, targetTriggerPrice, &tifs);
    if (!executeOrderPlex(plex, true, cancelPrice, std::move(stopStrategy), std::move(exitStrategy),
                          std::move(scalingStrategy)))
        return nullptr;
    return plex;
}

// The number is taken by reference but passed on by value, so it does not change even when the
// owner cuts the size. Read the quantity from the returned plex's entry order to learn what was
// really placed.
std::shared_ptr<OrderPlex> OrderContext::Buy(int32_t& number, EntryOrderTypes EntryOrderType, double buyPrice,
                                             int32_t buyOffset, double triggerPrice, StopOrderTypes StopOrderType,
                                             double stopPrice, int32_t stopOffset, double stopLimitPrice,
                                             TargetOrderTypes TargetOrderType, double targetPrice, int32_t targetOffset,
                                             double targetTriggerPrice, double cancelPrice, OrderTifs entryTIF,
                                             OrderTifs stopTIF, OrderTifs targetTIF,
                                             std::shared_ptr<StopManagementStrategy> stopStrategy,
                                             std::shared_ptr<PositionManagementStrategy> exitStrategy,
                                             std::shared_ptr<PositionManagementStrategy> scalingStrategy) {
    return buyOrSell(ActionBuy, "Korvane25.OrderContext::buy", number, EntryOrderType, buyPrice, buyOffset,
                     triggerPrice, StopOrderType, stopPrice, stopOffset, stopLimitPrice, TargetOrderType, targetPrice,
                     targetOffset, targetTriggerPrice, cancelPrice, entryTIF, stopTIF, targetTIF,
                     std::move(stopStrategy), std::move(exitStrategy), std::move(scalingStrategy));
}

std::shared_ptr<OrderPlex> OrderContext::Sell(int32_t& number, EntryOrderTypes EntryOrderType, double sellPrice,
                                              int32_t sellOffset, double triggerPrice, StopOrderTypes StopOrderType,
                                              double stopPrice, int32_t stopOffset, double stopLimitPrice,
                                              TargetOrderTypes TargetOrderType, double targetPrice,
                                              int32_t targetOffset, double targetTriggerPrice, double cancelPrice,
                                              OrderTifs entryTIF, OrderTifs stopTIF, OrderTifs targetTIF,
                                              std::shared_ptr<StopManagementStrategy> stopStrategy,
                                              std::shared_ptr<PositionManagementStrategy> exitStrategy,
                                              std::shared_ptr<PositionManagementStrategy> scalingStrategy) {
    return buyOrSell(ActionSell, "Korvane25.OrderContext::sell", number, EntryOrderType, sellPrice, sellOffset,
                     triggerPrice, StopOrderType, stopPrice, stopOffset, stopLimitPrice, TargetOrderType, targetPrice,
                     targetOffset, targetTriggerPrice, cancelPrice, entryTIF, stopTIF, targetTIF,
                     std::move(stopStrategy), std::move(exitStrategy), std::move(scalingStrategy));
}

namespace {

// Many neighbouring arguments share a type, so a swapped pair would still compile. Naming the
// fields makes the mapping visible; designated initialisers must follow the order in which the
// struct declares its fields.
OrderPlexSpecifier plexSpecifier(int32_t number, EntryOrderTypes entryType, double price, int32_t offset,
                                 double triggerPrice, StopOrderTypes stopType, double stopPrice, int32_t stopOffset,
                                 double stopLimitPrice, TargetOrderTypes targetType, double targetPrice,
                                 int32_t targetOffset, double targetTriggerPrice) {
    return {.quantity = number,
            .entryType = entryType,
            .entryPrice = price,
            .entryOffset = offset,
            .triggerPrice = triggerPrice,
            .stopType = stopType,
            .stopPrice = stopPrice,
            .stopOffset = stopOffset,
            .stopLimitPrice = stopLimitPrice,
            .targetType = targetType,
            .targetPrice = targetPrice,
            .targetOffset = targetOffset,
            .targetTriggerPrice = targetTriggerPrice};
}

} // namespace

std::shared_ptr<OrderPlex> OrderContext::CreateBuyOrderPlex(int32_t& number, EntryOrderTypes EntryOrderType,
                                                            double buyPrice, int32_t buyOffset, double triggerPrice,
                                                            StopOrderTypes StopOrderType, double stopPrice,
                                                            int32_t stopOffset, double stopLimitPrice,
                                                            TargetOrderTypes TargetOrderType, double targetPrice,
                                                            int32_t targetOffset, double targetTriggerPrice) {
    return CreateBuyOrderPlex(plexSpecifier(number, EntryOrderType, buyPrice, buyOffset, triggerPrice, StopOrderType,
                                            stopPrice, stopOffset, stopLimitPrice, TargetOrderType, targetPrice,
                                            targetOffset, targetTriggerPrice));
}

// The parameter called buyPrice is the entry price of the sell order here.
std::shared_ptr<OrderPlex> OrderContext::CreateSellOrderPlex(int32_t& number, EntryOrderTypes EntryOrderType,
                                                             double buyPrice, int32_t buyOffset, double triggerPrice,
                                                             StopOrderTypes StopOrderType, double stopPrice,
                                                             int32_t stopOffset, double stopLimitPrice,
                                                             TargetOrderTypes TargetOrderType, double targetPrice,
                                                             int32_t targetOffset, double targetTriggerPrice) {
    return CreateSellOrderPlex(plexSpecifier(number, EntryOrderType, buyPrice, buyOffset, triggerPrice, StopOrderType,
                                             stopPrice, stopOffset, stopLimitPrice, TargetOrderType, targetPrice,
                                             targetOffset, targetTriggerPrice));
}

std::shared_ptr<OrderPlex> OrderContext::CreateBuyOrderPlex(const OrderPlexSpecifier& plex) {
    // CreateOrderPlex wants a reference it could write to, which a field of the const specifier
    // cannot give, hence the local copy.
    int32_t quantity = plex.quantity; // read, never changed
    return CreateOrderPlex(platform::libraryKey, ActionBuy, quantity, plex.entryType, plex.entryPrice, plex.entryOffset,
                           plex.triggerPrice, plex.stopType, plex.stopPrice, plex.stopOffset, plex.stopLimitPrice,
                           plex.targetType, plex.targetPrice, plex.targetOffset, plex.targetTriggerPrice);
}

std::shared_ptr<OrderPlex> OrderContext::CreateSellOrderPlex(const OrderPlexSpecifier& plex) {
    int32_t quantity = plex.quantity;
    return CreateOrderPlex(platform::libraryKey, ActionSell, quantity, plex.entryType, plex.entryPrice,
                           plex.entryOffset, plex.triggerPrice, plex.stopType, plex.stopPrice, plex.stopOffset,
                           plex.stopLimitPrice, plex.targetType, plex.targetPrice, plex.targetOffset,
                           plex.targetTriggerPrice);
}

// Asks the owner for leave, attaches the strategies, lists the plex as active and starts it. False
// means the owner refused, in which case no strategy is attached and the plex does not enter
// active_. A null plex throws. Dummy contexts skip the money management question, as does a caller
// passing false for checkMoneyManagement.
bool OrderContext::executeOrderPlex(const std::shared_ptr<OrderPlex>& plex, bool checkMoneyManagement,
                                    double cancelPrice, std::shared_ptr<StopManagementStrategy> stopStrategy,
                                    std::shared_ptr<PositionManagementStrategy> exitStrategy,
                                    std::shared_ptr<PositionManagementStrategy> scalingStrategy) {
    if (!plex) invalid(ExecuteSource, "No order plex supplied");
    auto self = shared_from_this();
    if (checkMoneyManagement && !dummy_) {
        if (auto owner = this->owner()) {
            auto entry = plex->entryOrder();
            int32_t size = entry->quantity();
            std::string message;
            // allowOrder receives the size and the message as variables it can fill in: the size
            // may come back different, and the message gives the reason for a refusal, which goes
            // to the log.
            if (!owner->allowOrder(entry->action() == ActionBuy, size, plex->risk(), message)) {
                log("Rejected: " + message);
                return false;
            }
            // If 10 were asked for and the owner allows 6, the entry, the stop and the target must
            // all become 6, or the closing orders would trade more than the entry opened.
            if (size != entry->quantity()) {
                if (plex->State() == OrderPlexStateCreated) {
                    // Not yet submitted, the plex refuses changes; its orders are resized as they stand
                    // and taken as built again.
                    for (const auto& order : {plex->entryOrder(), plex->stoporder(), plex->targetOrder()})
                        if (order) order->quantity(size);
                    plex->setBaseline(platform::libraryKey);
                } else {
                    plex->newQuantity(size);
                    plex->update();
                }
            }
        }
    }
    // The strategies get their ticker and plex before the plex takes them over, and all of it
    // happens before execute, so they are set up when the first order goes out. The exit and
    // scaling strategies also receive this context; the stop strategy does not.
    if (stopStrategy) {
        stopStrategy->Ticker(ticker_);
        stopStrategy->OrderPlex(plex);
        plex->stopStrategy(platform::libraryKey, stopStrategy);
    }
    if (exitStrategy) {
        exitStrategy->Ticker(ticker_);
        exitStrategy->OrderPlex(plex);
        exitStrategy->OrderContext(self);
        plex->exitStrategy(platform::libraryKey, exitStrategy);
    }
    if (scalingStrategy) {
        scalingStrategy->Ticker(ticker_);
        scalingStrategy->OrderPlex(plex);
        scalingStrategy->OrderContext(self);
        plex->scalingStrategy(platform::libraryKey, scalingStrategy);
    }
    log("Execute order plex: (" + num(ticker_ ? ticker_->TradePrice() : 0.0) + ") " + plex->key());
    // The plex must be listed before it is executed. orderPlexCompleted ignores a plex it does not
    // find in active_, so one that completed during execute would otherwise be neither closed nor
    // counted.
    active_->add(platform::libraryKey, plex);
    plex->execute(platform::libraryKey, cancelPrice);
    return true;
}

// Asks each active plex to cancel, passing true where CancelPending passes false. The loop does
// not stop at the first success; the result is true when at least one plex reported that it
// cancelled.
bool OrderContext::Cancel() {
    auto self = shared_from_this();
    // A copy is walked because a plex that completes while being cancelled is removed from active_
    // by orderPlexCompleted, which would upset a loop over the list itself. The copy also keeps
    // the plexes alive meanwhile.
    std::vector<std::shared_ptr<OrderPlex>> plexes(active_->begin(), active_->end());
    bool any = false;
    for (const auto& plex : plexes)
        if (plex->Cancel(true)) any = true;
    return any;
}

bool OrderContext::CancelPending() {
    auto self = shared_from_this();
    std::vector<std::shared_ptr<OrderPlex>> plexes(active_->begin(), active_->end());
    bool any = false;
    for (const auto& plex : plexes)
        if (plex->Cancel(false)) any = true;
    return any;
}

void OrderContext::CloseOut(const std::string& method) {
    auto self = shared_from_this();
    // Copied for the same reason as in Cancel: closing out may complete a plex and change active_.
    std::vector<std::shared_ptr<OrderPlex>> plexes(active_->begin(), active_->end());
    for (const auto& plex : plexes)
        plex->CloseOut(method);
}

// Throws on every call, so callers must be ready for InvalidState and cannot count on a number.
double OrderContext::getAccountBalance() const {
    throw platform::Error(platform::errors::InvalidState, "Korvane25.OrderContext::getAccountBalance",
                          "The account balance is not supported by the order submitter");
}

// Creates an order with its own generated id and copies the context's defaults onto it. It then
// goes either to the build under way or straight to the owner; with neither, the caller's pointer
// is the only thing returned to hold it by.
std::shared_ptr<Order> OrderContext::newOrder() {
    auto order = createOrder();
    order->id(platform::libraryKey, velmora::generateGUIDString());
    order->dummy(platform::libraryKey, dummy_);
    order->simulated(platform::libraryKey, simulated_);
    // The context and ticker, held with the order made before when it holds the same.
    const auto last = lastOrder_.lock();
    order->links(platform::libraryKey, shared_from_this(), ticker_, last.get());
    lastOrder_ = order;
    // Attributes the provider does not support are left at the order's own initial values, so a
    // missing attribute does not stop the order from being made.
    auto can = [this](int32_t attribute) { return isAttributeSupported(attribute); };
    if (can(OrderAttAllOrNone)) order->allOrNone(allOrNone_);
    if (can(OrderAttBlockOrder)) order->blockOrder(blockOrder_);
    if (can(OrderAttDisplaySize)) order->displaySize(displaySize_);
    if (can(OrderAttETradeOnly)) order->eTradeOnly(eTradeOnly_);
    if (can(OrderAttFirmQuoteOnly)) order->firmQuoteOnly(firmQuoteOnly_);
    if (can(OrderAttGoodAfterTime)) order->goodAfterTime(goodAfterTime_);
    if (can(OrderAttGoodAfterTimeTZ)) order->goodAfterTimeTZ(goodAfterTimeTZ_);
    if (can(OrderAttGoodTillDate)) order->goodTillDate(goodTillDate_);
    if (can(OrderAttGoodTillDateTZ)) order->goodTillDateTZ(goodTillDateTZ_);
    if (can(OrderAttHidden)) order->hidden(hidden_);
    if (can(OrderAttIgnoreRTH)) order->ignoreRegularTradingHours(ignoreRegularTradingHours_);
    if (can(OrderAttLimitPrice)) order->limitPrice(platform::libraryKey, limitPrice_);
    if (can(OrderAttMinimumQuantity)) order->minimumQuantity(minimumQuantity_);
    if (can(OrderAttNBBOPriceCap)) order->NbboPriceCap(nbboPriceCap_);
    // Zero means that no type was chosen, so the order keeps its own; the stop trigger method and
    // the time in force below are treated alike.
    if (can(OrderAttOrderType) && orderType_ != 0) order->orderType(platform::libraryKey, orderType_);
    if (can(OrderAttOrigin)) order->origin(origin_);
    if (can(OrderAttOverrideConstraints)) order->overrideConstraints(overrideConstraints_);
    if (can(OrderAttPercentOffset)) order->percentOffset(percentOffset_);
    if (can(OrderAttQuantity)) order->quantity(quantity_);
    if (can(OrderAttRTHOnly)) order->regularTradingHoursOnly(regularTradingHoursOnly_);
    if (can(OrderAttSettlingFirm)) order->settlingFirm(settlingFirm_);
    if (can(OrderAttStopTriggerMethod) && stopTriggerMethod_ != 0) order->StopTriggerMethod(stopTriggerMethod_);
    if (can(OrderAttSweepToFill)) order->SweepToFill(sweepToFill_);
    if (can(OrderAttTimeInForce) && timeInForce_ != 0) order->timeInForce(timeInForce_);
    if (can(OrderAttTriggerPrice)) order->triggerPrice(platform::libraryKey, triggerPrice_);
    // During a build the orders wait in the vector, because a later check may still throw and the
    // owner should not learn of them before that.
    if (building_)
        building_->push_back(order);
    else if (auto owner = this->owner())
        owner->Orders()->add(platform::libraryKey, order);
    return order;
}

// Closes the books on a plex and tells the owner when the last active one is gone. Since the plex
// leaves active_ here, a second report for it fails the test at the top, and its size is counted
// just once.
void OrderContext::orderPlexCompleted(const std::shared_ptr<OrderPlex>& plex) {
    // A plex cancelled before it was executed was never ours to track: it is neither closed here nor
    // counted.
    if (active_->find(platform::libraryKey, plex->key()) != plex) return;
    auto self = shared_from_this();
    // Added to closed_ before it leaves active_, so the plex is in at least one of the lists
    // throughout.
    closed_->add(platform::libraryKey, plex);
    active_->remove(plex);
    completedSize_ += plex->size();
    // With three active plexes the first two completions pass silently and the third notifies the
    // owner. A new plex executed afterwards can bring the list down to empty, and the notice out,
    // once more.
    if (active_->Count() == 0)
        if (auto owner = this->owner()) owner->orderContextCompleted(self);
}

// Takes the context apart at the end of its life. ticker_ goes first, so anything logged while the
// plexes finish is dropped, and submitter_ goes last, so it is still set during that time.
void OrderContext::finish(platform::LibraryKey) {
    ticker_.reset();
    owner_.reset();
    // Both loops walk copies, so a plex may change the lists while it finishes. The temporary
    // vector lives until its loop ends.
    for (const auto& plex : std::vector<std::shared_ptr<OrderPlex>>(active_->begin(), active_->end()))
        plex->finish(platform::libraryKey);
    for (const auto& plex : std::vector<std::shared_ptr<OrderPlex>>(closed_->begin(), closed_->end()))
        plex->finish(platform::libraryKey);
    // The plexes stay listed with their final figures: a finished plex holds no neighbours, so the lists
    // keep nothing else alive.
    submitter_.reset();
}

} // namespace korvane
