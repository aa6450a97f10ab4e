// Keeps, for one ticker, the orders its order contexts create, the position their fills build and the
// money figures of that position: session profit with its maximum and drawdown, the current and last
// trade, a profit profile cut into bars of a fixed profit range, and one profile per order plex. It is
// the consumer through which an order submitter reports readiness, statuses, executions and events, and a
// quote listener of its ticker. On request (or its money manager's) it closes the whole position at market
// through an order context of its own, "$settling".
#pragma once
#include "api/common/NotificationEvent.h"
#include "api/common/QuoteListener.h"
#include "api/orders/OrderContexts.h"
#include "api/orders/OrderStrategies.h"
#include "api/orders/Orders.h"
#include "api/orders/PositionTickerServices.h"
#include "api/orders/ProfitListener.h"
#include "api/orders/CompactForms.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/ListenerList.h"
#include "platform/Object.h"
#include "platform/Passkey.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "spinterfaces/IOrderSubmitter.h"
#include "studies/framework/Studies.h"
#include "velmora/ChangeListener.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane {

enum PositionManagerChangeTypes : int32_t { PositionSizeChanged = 0 };

struct OrderPlexProfile {
    int32_t NextActiveIndex = 0;
    int32_t PrevActiveIndex = 0;
    std::string key;
    OrderActions action = static_cast<OrderActions>(0);
    int32_t quantity = 0;
    double EntryPrice = 0;
    double ExitPrice = 0;
    int32_t QuantityOutstanding = 0;
    double TotalEntryPrice = 0;
    platform::Currency profit, MaxProfit, MaxLoss, risk;
    platform::Date StartTime = 0, endTime = 0;
    std::string Description, entryReason, stopReason, targetReason;
    bool closedOut = false;
};

// A copy of a profile as it ended, as the info listeners receive it.
class OrderPlexProfileRecord : public platform::Object {
public:
    explicit OrderPlexProfileRecord(OrderPlexProfile value) : profile(std::move(value)) {}
    OrderPlexProfile profile;
};

class PositionManager : public OrderContextOwner,
                        public korvanesp::IOrderSubmissionSrvcConsumer,
                        public QuoteListener,
                        public std::enable_shared_from_this<PositionManager> {
public:
    explicit PositionManager(platform::Passkey<PositionManager>);

    platform::Currency drawdown() const { return maxProfit_ - profit_; }
    platform::Currency drawdownlastTrade() const { return lastTradeDrawdown_; }
    platform::Currency drawdownThisTrade() const { return tradeMaxProfit_ - tradeProfit_; }
    int32_t indexApplication() const { return index_; }
    std::shared_ptr<korvane::OrderContexts> OrderContexts() const { return contexts_; }
    std::shared_ptr<korvane::Orders> Orders() const override { return orders_; }
    int32_t pendingPositionSize() const;
    int32_t positionSize() const { return size_; }
    platform::Currency profit() const { return profit_; }
    void profitProfileIncrementTicks(int32_t value);
    platform::Currency profitLastTrade() const { return lastTradeProfit_; }
    platform::Currency profitThisTrade() const { return tradeProfit_; }
    platform::Currency risk() const;
    bool simulated() const { return simulated_; }
    bool dummy() const { return dummy_; }
    std::shared_ptr<PositionTickerServices> Ticker() const { return ticker_; }
    void addChangeListener(const std::shared_ptr<velmora::ChangeListener>& value) { changeListeners_.add(value); }
    void addProfitListener(const std::shared_ptr<ProfitListener>& value) { profitListeners_.add(value); }
    void removeChangeListener(const std::shared_ptr<velmora::ChangeListener>& value) { changeListeners_.remove(value); }
    void removeProfitListener(const std::shared_ptr<ProfitListener>& value) { profitListeners_.remove(value); }
    void closePositions();
    // The position manager's values, in the order of the study's inputs; the one value it notifies is
    // "profit".
    void AddStudy(const std::shared_ptr<indicore::Study>& study, const std::vector<std::string>& valueNames) {
        studies_->add(study, valueNames);
    }

    platform::Event<const NotificationEvent&> Notification;
    platform::Event<> PositionChanged;
    platform::Event<> ProviderReady;
    platform::Event<> ProviderNotReady;

    // IOrderSubmissionSrvcConsumer
    void cancelTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& consumer) override;
    void NotifyEvent(int32_t code, const std::string& message, int32_t handle) override;
    void executionDetails(const std::shared_ptr<korvanesp::IContractSpecifier>& contractSpecifier,
                          const std::shared_ptr<korvanesp::IExecution>& execution) override;
    void notReady() override;
    void orderStatus(const std::string& orderId, korvane::OrderStatuses status) override;
    void preFill(const std::string& orderId, double& price, int32_t& size) override;
    void ready() override;
    void rejectOrder(const std::string& orderId, const std::string& reason) override;
    void requestTickData(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& consumer, bool withDepth) override;
    // A kept manager can hear of its orders no more: it finishes.
    void submitterReleased() override;

    // QuoteListener
    void ask(const QuoteEvent& ev) override;
    void bid(const QuoteEvent& ev) override;
    void trade(const QuoteEvent& ev) override;
    void high(const QuoteEvent&) override {}
    void low(const QuoteEvent&) override {}
    void openInterest(const QuoteEvent&) override {}
    void previousClose(const QuoteEvent&) override {}
    void volume(const QuoteEvent&) override {}

    // library-only
    void Ticker(platform::LibraryKey, const std::shared_ptr<PositionTickerServices>& value);
    void dummy(platform::LibraryKey, bool value);
    void simulated(platform::LibraryKey, bool value);
    void OrderSubmitter(platform::LibraryKey, const std::shared_ptr<korvanesp::IOrderSubmitter>& value);
    void MoneyManager(platform::LibraryKey, std::shared_ptr<korvane::MoneyManager> value) {
        moneyManager_ = std::move(value);
    }
    bool allowOrder(bool orderLong, int32_t& orderSize, platform::Currency risk, std::string& message) override;
    void orderFilled(int32_t size, double price, int32_t profileIndex, bool closedOut) override;
    void orderContextCompleted(const std::shared_ptr<OrderContext>& context) override;
    int32_t addOrderPlexProfileSharingKey(const SharedText& key, const std::string& description, OrderActions action,
                                          platform::Currency risk) override;
    int32_t addOrderPlexProfile(const std::string& key, const std::string& description, OrderActions action,
                                platform::Currency risk) override;
    void setOrderPlexProfileReason(int32_t index, ReasonTypes reasonType, const std::string& text) override;
    void setOrderPlexProfileRisk(platform::LibraryKey, int32_t index, platform::Currency risk);
    void endOrderPlexProfiles(platform::LibraryKey);
    void profitProfileStartTime(platform::LibraryKey, platform::Date value) { barStart_ = value; }
    void flushProfitProfile(platform::LibraryKey, platform::Date time);
    // Raises std::out_of_range outside the table.
    OrderPlexProfile orderPlexProfile(platform::LibraryKey, int32_t index) const;
    size_t profileTableSize(platform::LibraryKey) const { return profileBlocks_.size() * ProfileBlock; }
    void finish(platform::LibraryKey);
    // The ticker's stop for a lost link or a refusal. A live manager with working orders or a position is
    // kept until it is flat with nothing working, and then finishes itself; any other is finished at once.
    void tickerStopped(platform::LibraryKey);
    bool kept(platform::LibraryKey) const { return kept_; }

private:
    bool holdsOrders() const;
    void finishIfDone();
    static platform::Passkey<PositionManager> passkey() { return {}; }
    friend std::shared_ptr<PositionManager> createPositionManager();

    void updateProfit(double price);
    void revalueProfiles(double price);
    void revalueOrderPlexProfile(int32_t index, double price);
    void logOrderPlexProfile(int32_t index);
    void unlink(int32_t index);
    void applyProfileFill(int32_t size, double price, int32_t index, bool closedOut);
    void settleProfiles();
    void checkCloseAll();
    void placeCloseout();
    void abandonCloseout();
    // Whether the order is the entry of the close-out under way.
    bool isCloseoutEntry(const Order& order) const;
    void endingSessionCheck();
    bool allComplete() const;
    void fireProfit(platform::Currency amount, ProfitTypes type);
    void log(const platform::Variant& value, int32_t mainType, int32_t dummyType);
    // Whether a log line of that type would reach anyone, so that one nobody takes need not be built.
    bool logging(int32_t mainType, int32_t dummyType) const;
    platform::Date now() const;
    // A profile as the table keeps it, in 96 bytes. The links are indexes of the table or -1 (off the
    // list), which leave each its top bit: one holds closedOut, the other whether the action is a sell.
    // The description and reasons, which few plexes set, and an action other than buy or sell, which
    // none gives, are kept apart (profileRare_).
    struct ProfileRow {
        SharedText key; // the plex's own text
        int32_t quantity = 0;
        int32_t QuantityOutstanding = 0;
        double EntryPrice = 0;
        double ExitPrice = 0;
        double TotalEntryPrice = 0;
        platform::Currency profit, MaxProfit, MaxLoss, risk;
        platform::Date StartTime = 0, endTime = 0;

        int32_t next() const { return link(next_); }
        void next(int32_t value) { next_ = (next_ & FlagBit) | linkBits(value); }
        int32_t prev() const { return link(prev_); }
        void prev(int32_t value) { prev_ = (prev_ & FlagBit) | linkBits(value); }
        bool closedOut() const { return (next_ & FlagBit) != 0; }
        void closedOut(bool value) { next_ = (next_ & ~FlagBit) | (value ? FlagBit : 0); }
        bool sells() const { return (prev_ & FlagBit) != 0; }
        void sells(bool value) { prev_ = (prev_ & ~FlagBit) | (value ? FlagBit : 0); }

    private:
        static constexpr uint32_t FlagBit = 0x80000000u, LinkBits = 0x7FFFFFFFu;
        // -1 is kept as the one link value no index takes: the table's indexes stop below 2147483647.
        static constexpr uint32_t OffList = LinkBits;
        static int32_t link(uint32_t bits) {
            const uint32_t v = bits & LinkBits;
            return v == OffList ? -1 : static_cast<int32_t>(v);
        }
        static uint32_t linkBits(int32_t value) { return value < 0 ? OffList : static_cast<uint32_t>(value); }

        uint32_t next_ = 0; // NextActiveIndex, and closedOut
        uint32_t prev_ = 0; // PrevActiveIndex, and whether the action is ActionSell
    };
    struct ProfileRare {
        std::array<std::string, 4> texts;
        OrderActions action = static_cast<OrderActions>(0);
        bool actionHere = false; // an action other than buy or sell
    };
    enum : size_t { DescriptionText, EntryReasonText, StopReasonText, TargetReasonText };
    ProfileRow& profileAt(int32_t index);
    ProfileRow& row(int32_t index) {
        const auto i = static_cast<size_t>(index);
        return profileBlocks_[i / ProfileBlock][i % ProfileBlock];
    }
    const ProfileRow& row(int32_t index) const {
        const auto i = static_cast<size_t>(index);
        return profileBlocks_[i / ProfileBlock][i % ProfileBlock];
    }
    OrderActions profileAction(int32_t index) const;
    void profileAction(int32_t index, OrderActions value);
    const std::string& profileText(int32_t index, size_t which) const;
    void profileText(int32_t index, size_t which, const std::string& value);
    OrderPlexProfile profileRecord(int32_t index) const;

    int32_t index_;
    std::shared_ptr<PositionTickerServices> ticker_;
    std::shared_ptr<korvane::Orders> orders_ = createOrders();
    std::shared_ptr<korvane::OrderContexts> contexts_ = createOrderContexts();
    std::shared_ptr<korvane::MoneyManager> moneyManager_;
    std::shared_ptr<indicore::Studies> studies_ = std::make_shared<indicore::Studies>();
    std::shared_ptr<korvanesp::IOrderSubmitter> submitter_;
    bool readyBeforeSubmitter_ = false;
    bool dummy_ = false, simulated_ = true;
    bool kept_ = false; // past its ticker's stop, for orders still at the broker

    // The table (the two list ends first) grows a block of 1024 rows at a time, as its size always did:
    // a row stays in place for the manager's life, and no block is copied or doubled.
    static constexpr size_t ProfileBlock = 1024;
    std::vector<std::unique_ptr<ProfileRow[]>> profileBlocks_;
    std::unordered_map<int32_t, ProfileRare> profileRare_; // by index
    int32_t nextProfile_ = 2;

    std::shared_ptr<OrderContext> settlingContext_;
    // Settling contexts left with a refused close-out, out of the collection until the manager finishes.
    std::vector<std::shared_ptr<OrderContext>> retiredContexts_;
    std::shared_ptr<OrderPlex> closeoutPlex_;
    int32_t closeoutProfile_ = 0;
    bool closing_ = false, endingSession_ = false;

    int32_t incrementTicks_ = 0;
    platform::Currency incrementAmount_;
    platform::Date barStart_ = 0;
    int32_t barNumber_ = 0;
    platform::Currency barOpen_, barHigh_, barLow_, barLast_;

    double totalPrice_ = 0;
    int32_t size_ = 0;
    platform::Currency profit_, maxProfit_, drawdown_;
    platform::Currency tradeStartProfit_, tradeProfit_, tradeMaxProfit_, tradeMinProfit_, tradeDrawdown_;
    platform::Date tradeStart_ = 0;
    platform::Currency lastTradeProfit_, lastTradeDrawdown_;
    platform::Currency tickValue_;
    double tickSize_ = 0;
    std::string currencyCode_;
    double bid_ = 0, ask_ = 0;

    platform::ListenerList<ProfitListener> profitListeners_;
    platform::ListenerList<velmora::ChangeListener> changeListeners_;
};

std::shared_ptr<PositionManager> createPositionManager();

} // namespace korvane
