// A named trading context inside one position manager of one ticker: the default attributes every order
// it makes receives, what the ticker's order submitter permits, the builder of order plexes from a compact
// description (entry, stop and target kinds with prices and offsets in ticks), the optional money-management
// check, and the active and completed plexes with their sizes and risk. Made only by an order-context
// collection, which hands it its ticker, owner, submitter, flags and readiness.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/orders/OrderContextServices.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexSpecifier.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/OrderStrategies.h"
#include "api/orders/Orders.h"
#include "api/orders/PositionManagerServices.h"
#include "api/orders/PositionTickerServices.h"
#include "api/orders/TickerServices.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "spinterfaces/IOrderSubmitter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

class OrderContext;

// What an order context needs of the position manager that owns it, beyond what its plexes need: the
// orders collection, the money-management check and the news that the context has nothing left working.
class OrderContextOwner : public PositionManagerServices {
public:
    virtual std::shared_ptr<korvane::Orders> Orders() const = 0;
    virtual bool allowOrder(bool orderLong, int32_t& orderSize, platform::Currency risk, std::string& message) = 0;
    virtual void orderContextCompleted(const std::shared_ptr<OrderContext>& context) = 0;
};

class OrderContext : public OrderContextServices,
                     public platform::Object,
                     public std::enable_shared_from_this<OrderContext> {
public:
    explicit OrderContext(platform::Passkey<OrderContext>);

    // Order defaults: a let first needs the submitter to permit the attribute.
    bool allOrNone() const { return allOrNone_; }
    void allOrNone(bool value);
    bool blockOrder() const { return blockOrder_; }
    void blockOrder(bool value);
    int32_t displaySize() const { return displaySize_; }
    void displaySize(int32_t value);
    bool eTradeOnly() const { return eTradeOnly_; }
    void eTradeOnly(bool value);
    bool firmQuoteOnly() const { return firmQuoteOnly_; }
    void firmQuoteOnly(bool value);
    platform::Date goodAfterTime() const { return goodAfterTime_; }
    void goodAfterTime(platform::Date value);
    const std::string& goodAfterTimeTZ() const { return goodAfterTimeTZ_; }
    void goodAfterTimeTZ(const std::string& value);
    platform::Date goodTillDate() const { return goodTillDate_; }
    void goodTillDate(platform::Date value);
    const std::string& goodTillDateTZ() const { return goodTillDateTZ_; }
    void goodTillDateTZ(const std::string& value);
    bool hidden() const { return hidden_; }
    void hidden(bool value);
    bool ignoreRegularTradingHours() const { return ignoreRegularTradingHours_; }
    void ignoreRegularTradingHours(bool value);
    double limitPrice() const { return limitPrice_; }
    void limitPrice(double value);
    int32_t minimumQuantity() const { return minimumQuantity_; }
    void minimumQuantity(int32_t value);
    double NbboPriceCap() const { return nbboPriceCap_; }
    void NbboPriceCap(double value);
    OrderTypes orderType() const { return orderType_; }
    void orderType(OrderTypes value);
    OrderOrigins origin() const { return origin_; }
    void origin(OrderOrigins value);
    bool overrideConstraints() const { return overrideConstraints_; }
    void overrideConstraints(bool value);
    double percentOffset() const { return percentOffset_; }
    void percentOffset(double value);
    int32_t quantity() const { return quantity_; }
    void quantity(int32_t value);
    bool regularTradingHoursOnly() const { return regularTradingHoursOnly_; }
    void regularTradingHoursOnly(bool value);
    const std::string& settlingFirm() const { return settlingFirm_; }
    void settlingFirm(const std::string& value);
    StopTriggerMethods StopTriggerMethod() const { return stopTriggerMethod_; }
    void StopTriggerMethod(StopTriggerMethods value);
    bool SweepToFill() const { return sweepToFill_; }
    void SweepToFill(bool value);
    OrderTifs timeInForce() const { return timeInForce_; }
    void timeInForce(OrderTifs value);
    double triggerPrice() const { return triggerPrice_; }
    void triggerPrice(double value);

    bool isAttributeSupported(int32_t attributeId) const override { return (permittedAttributes_ & attributeId) != 0; }
    bool isOrderTifValueSupported(int32_t value) const override { return (permittedTifs_ & value) != 0; }
    // The library's automatic stop and target are placed as the ordinary stop and limit orders they become
    // once the entry fills, so they are supported wherever those are.
    bool isOrderTypeValueSupported(int32_t value) const override {
        if (value == OrderTypeAutoStop) value = OrderTypeStop;
        if (value == OrderTypeAutoLimit) value = OrderTypeLimit;
        return (permittedTypes_ & value) != 0;
    }
    bool isStopTriggerMethodValueSupported(int32_t value) const override {
        return (permittedStopTriggerMethods_ & value) != 0;
    }
    int32_t permittedOrderTifs() const { return permittedTifs_; }
    int32_t permittedOrderTypes() const { return permittedTypes_; }
    int32_t permittedStopTriggerMethods() const { return permittedStopTriggerMethods_; }

    bool isReady() const { return ready_; }
    std::shared_ptr<PositionTickerServices> Ticker() const { return ticker_; }
    bool simulated() const { return simulated_; }
    bool dummy() const { return dummy_; }
    const std::string& name() const { return name_; }

    std::shared_ptr<OrderPlexes> activeOrderPlexes() const { return active_; }
    std::shared_ptr<OrderPlexes> closedOrderPlexes() const { return closed_; }
    int32_t ActiveSize() const;
    int32_t pendingSize() const;
    int32_t size() const { return CompletedSize() + ActiveSize(); }
    int32_t CompletedSize() const { return completedSize_; }
    platform::Currency risk() const;
    bool Complete() const;

    // The quantity is read, never changed. A plex refused by money management is not returned: the
    // caller gets none, and the log says why.
    std::shared_ptr<OrderPlex> Buy(int32_t& number, EntryOrderTypes EntryOrderType, double buyPrice, int32_t buyOffset,
                                   double triggerPrice, StopOrderTypes StopOrderType, double stopPrice,
                                   int32_t stopOffset, double stopLimitPrice, TargetOrderTypes TargetOrderType,
                                   double targetPrice, int32_t targetOffset, double targetTriggerPrice,
                                   double cancelPrice = 0, OrderTifs entryTIF = TIFDay,
                                   OrderTifs stopTIF = TIFGoodTillCancelled, OrderTifs targetTIF = TIFGoodTillCancelled,
                                   std::shared_ptr<StopManagementStrategy> stopStrategy = nullptr,
                                   std::shared_ptr<PositionManagementStrategy> exitStrategy = nullptr,
                                   std::shared_ptr<PositionManagementStrategy> scalingStrategy = nullptr);
    std::shared_ptr<OrderPlex>
    Sell(int32_t& number, EntryOrderTypes EntryOrderType, double sellPrice, int32_t sellOffset, double triggerPrice,
         StopOrderTypes StopOrderType, double stopPrice, int32_t stopOffset, double stopLimitPrice,
         TargetOrderTypes TargetOrderType, double targetPrice, int32_t targetOffset, double targetTriggerPrice,
         double cancelPrice = 0, OrderTifs entryTIF = TIFDay, OrderTifs stopTIF = TIFGoodTillCancelled,
         OrderTifs targetTIF = TIFGoodTillCancelled, std::shared_ptr<StopManagementStrategy> stopStrategy = nullptr,
         std::shared_ptr<PositionManagementStrategy> exitStrategy = nullptr,
         std::shared_ptr<PositionManagementStrategy> scalingStrategy = nullptr);
    std::shared_ptr<OrderPlex> CreateBuyOrderPlex(int32_t& number, EntryOrderTypes EntryOrderType, double buyPrice,
                                                  int32_t buyOffset, double triggerPrice, StopOrderTypes StopOrderType,
                                                  double stopPrice, int32_t stopOffset, double stopLimitPrice,
                                                  TargetOrderTypes TargetOrderType, double targetPrice,
                                                  int32_t targetOffset, double targetTriggerPrice);
    std::shared_ptr<OrderPlex> CreateSellOrderPlex(int32_t& number, EntryOrderTypes EntryOrderType, double buyPrice,
                                                   int32_t buyOffset, double triggerPrice, StopOrderTypes StopOrderType,
                                                   double stopPrice, int32_t stopOffset, double stopLimitPrice,
                                                   TargetOrderTypes TargetOrderType, double targetPrice,
                                                   int32_t targetOffset, double targetTriggerPrice);
    // The same two, their arguments in one record; the members above forward to these.
    std::shared_ptr<OrderPlex> CreateBuyOrderPlex(const OrderPlexSpecifier& plex);
    std::shared_ptr<OrderPlex> CreateSellOrderPlex(const OrderPlexSpecifier& plex);
    // True when the plex was added and submitted; False when money management refused it.
    bool executeOrderPlex(const std::shared_ptr<OrderPlex>& OrderPlex, bool checkMoneyManagement = false,
                          double cancelPrice = 0, std::shared_ptr<StopManagementStrategy> stopStrategy = nullptr,
                          std::shared_ptr<PositionManagementStrategy> exitStrategy = nullptr,
                          std::shared_ptr<PositionManagementStrategy> scalingStrategy = nullptr);
    bool Cancel();
    bool CancelPending();
    void CloseOut(const std::string& method);
    // The submitters we speak to report no account balance, so this says so rather than make one up.
    double getAccountBalance() const;

    platform::Event<> Ready;
    platform::Event<> NotReady;

    // library-only
    void name(platform::LibraryKey, const std::string& value) { name_ = value; }
    void dummy(platform::LibraryKey, bool value) { dummy_ = value; }
    void simulated(platform::LibraryKey, bool value) { simulated_ = value; }
    void Ticker(platform::LibraryKey, const std::shared_ptr<PositionTickerServices>& value);
    void PositionManager(platform::LibraryKey, std::weak_ptr<OrderContextOwner> value) { owner_ = std::move(value); }
    void OrderSubmitter(platform::LibraryKey, std::shared_ptr<korvanesp::IOrderSubmitter> value) {
        submitter_ = std::move(value);
    }
    void isReady(platform::LibraryKey, bool value);
    std::shared_ptr<OrderPlex> CreateOrderPlex(platform::LibraryKey, OrderActions action, int32_t& quantity,
                                               EntryOrderTypes entryType, double price, int32_t entryOffset,
                                               double triggerPrice, StopOrderTypes stopType, double stopPrice,
                                               int32_t stopOffset, double stopLimitPrice, TargetOrderTypes targetType,
                                               double targetPrice, int32_t targetOffset, double targetTriggerPrice);
    std::shared_ptr<Order> newOrder() override;
    void orderPlexCompleted(const std::shared_ptr<OrderPlex>& plex) override;
    void finish(platform::LibraryKey);

private:
    static platform::Passkey<OrderContext> passkey() { return {}; }
    friend std::shared_ptr<OrderContext> createOrderContext();

    struct Tifs {
        OrderTifs entry, stop, target;
    };
    std::shared_ptr<OrderPlex> build(OrderActions action, int32_t quantity, EntryOrderTypes entryType, double price,
                                     int32_t entryOffset, double triggerPrice, StopOrderTypes stopType,
                                     double stopPrice, int32_t stopOffset, double stopLimitPrice,
                                     TargetOrderTypes targetType, double targetPrice, int32_t targetOffset,
                                     double targetTriggerPrice, const Tifs* tifs);
    std::shared_ptr<OrderPlex> buyOrSell(OrderActions action, const char* source, int32_t quantity,
                                         EntryOrderTypes entryType, double price, int32_t offset, double triggerPrice,
                                         StopOrderTypes stopType, double stopPrice, int32_t stopOffset,
                                         double stopLimitPrice, TargetOrderTypes targetType, double targetPrice,
                                         int32_t targetOffset, double targetTriggerPrice, double cancelPrice,
                                         OrderTifs entryTIF, OrderTifs stopTIF, OrderTifs targetTIF,
                                         std::shared_ptr<StopManagementStrategy> stopStrategy,
                                         std::shared_ptr<PositionManagementStrategy> exitStrategy,
                                         std::shared_ptr<PositionManagementStrategy> scalingStrategy);
    void requireAttribute(int32_t attributeId) const;
    void log(const std::string& text);
    std::shared_ptr<OrderContextOwner> owner() const { return owner_.lock(); }

    std::string name_;
    std::shared_ptr<PositionTickerServices> ticker_;
    // The order made last, whose links the next one shares where they are the same.
    std::weak_ptr<Order> lastOrder_;
    // The plex made last, likewise for the next plex.
    std::weak_ptr<OrderPlex> lastPlex_;
    double tickSize_ = 0;
    std::weak_ptr<OrderContextOwner> owner_;
    std::shared_ptr<korvanesp::IOrderSubmitter> submitter_;
    bool dummy_ = false, simulated_ = false, ready_ = false;
    int32_t permittedAttributes_ = 0, permittedTifs_ = 0, permittedTypes_ = 0, permittedStopTriggerMethods_ = 0;
    std::shared_ptr<OrderPlexes> active_, closed_;
    int32_t completedSize_ = 0;
    int32_t plexCounter_ = 0;
    // While a plex is being built its orders wait here, so that a build that fails leaves none behind in
    // the owner's orders.
    std::vector<std::shared_ptr<Order>>* building_ = nullptr;

    bool allOrNone_ = false, blockOrder_ = false, eTradeOnly_ = false, firmQuoteOnly_ = false, hidden_ = false;
    bool ignoreRegularTradingHours_ = false, overrideConstraints_ = false, regularTradingHoursOnly_ = false;
    bool sweepToFill_ = false;
    int32_t displaySize_ = 0, minimumQuantity_ = 0, quantity_ = 0;
    platform::Date goodAfterTime_ = 0, goodTillDate_ = 0;
    std::string goodAfterTimeTZ_, goodTillDateTZ_, settlingFirm_;
    double limitPrice_ = 0, nbboPriceCap_ = 0, percentOffset_ = 0, triggerPrice_ = 0;
    OrderTypes orderType_ = OrderTypeNone;
    OrderOrigins origin_ = static_cast<OrderOrigins>(0);
    StopTriggerMethods stopTriggerMethod_ = static_cast<StopTriggerMethods>(0);
    OrderTifs timeInForce_ = static_cast<OrderTifs>(0);
};

std::shared_ptr<OrderContext> createOrderContext();

} // namespace korvane
