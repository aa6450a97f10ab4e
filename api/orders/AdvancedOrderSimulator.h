// library-only: the simulated exchange behind the simulated broker. It keeps one market per simulated
// order submitter, takes orders with parent-child and one-cancels-all links, walks each one through the
// statuses a broker would report, fills them against the latest bid, ask and trade of their own market,
// makes the executions and reports everything to the market's service consumer, synchronously inside the
// call that causes it. No order book, no trading hours, no market depth.
//
// Owned by one OrderSimulatorSP for its whole life. User-interface thread only: ticks come through the
// submitters, orders through the submitters, delay expiries from the exchange's own 200 ms timer list.
// Reports may re-enter the exchange (a consumer that places, cancels, or closes its market from inside a
// report): the walks over a market's orders survive that, and stop for a market closed meanwhile.
#pragma once
#include "api/common/TradingEnums.h"
#include "api/orders/CompactForms.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace chronel {
class TimerList;
class TimerListItem;
} // namespace chronel

namespace korvanesp {
class ICommonServiceConsumer;
class IOrderSubmissionSrvcConsumer;
} // namespace korvanesp

namespace korvane {

class ContractSpecifier;
class Order;
class SimulatorOrder;
enum SimulatorStimuli : int32_t;

// What execution ids are made from: the day number of today's date (an automation date's whole part) and
// the whole milliseconds since midnight.
struct ExecutionClockReading {
    int32_t date = 0;
    int32_t millisecondsSinceMidnight = 0;
};
using ExecutionClock = std::function<ExecutionClockReading()>;

class AdvancedOrderSimulator : public platform::Object, public std::enable_shared_from_this<AdvancedOrderSimulator> {
public:
    explicit AdvancedOrderSimulator(platform::Passkey<AdvancedOrderSimulator>);
    ~AdvancedOrderSimulator() override;

    // The registry, which makes the executions.
    void commonServiceConsumer(std::shared_ptr<korvanesp::ICommonServiceConsumer> value);
    // The first free market (growing the table by 20 when none is free); returns its index.
    int32_t openMarket(std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer> serviceConsumer,
                       std::shared_ptr<ContractSpecifier> contractSpecifier);
    // Frees the market; its orders stay known to the exchange, and nothing is reported.
    void closeMarket(int32_t marketIndex);
    void setClockRate(int32_t marketIndex, float rate);
    void processBid(platform::Date timestamp, int32_t marketIndex, double price);
    void processAsk(platform::Date timestamp, int32_t marketIndex, double price);
    void processTrade(platform::Date timestamp, int32_t marketIndex, double price);
    // Takes a new order, changes one it holds (the order carries its broker id), or takes anew one whose
    // broker id was cleared. Writes the broker id, and Created for an order taken anew, into `order`.
    void placeOrder(const std::shared_ptr<Order>& order, const std::string& parentId, const std::string& ocaGroup,
                    int32_t marketIndex, bool transmit);
    // Cancels the order with that broker id and its family.
    void cancelOrder(int32_t brokerId);
    // The entry held under the order id; raises 5 when there is none. The exchange keeps no entry for an
    // order it has finished with (filled or cancelled): for one of those it answers a new entry rebuilt
    // from what it keeps of it, whose copy holds the id, broker id, action, status, prices and what
    // remains unfilled, and whose group is the order's one-cancels-all group.
    std::shared_ptr<SimulatorOrder> getOrder(const std::string& orderId) const;
    // The same, answering none when there is none.
    std::shared_ptr<SimulatorOrder> findOrder(const std::string& orderId) const;
    // The number of entries held for orders not finished with: working, held, or left by a closed market.
    size_t entryCount() const { return allOrders_.size(); }

    // The number of entries in the market table (in use or not).
    int32_t marketCount() const { return static_cast<int32_t>(markets_.size()); }
    // Where execution ids take the date and time from; by default the event loop's wall clock.
    void executionClock(ExecutionClock value) { executionClock_ = std::move(value); }
    // The acceptance delays draw from a generator seeded from the clock unless a seed is given; a source of
    // numbers in [0, 1) may replace the generator altogether.
    void seedRandom(uint32_t seed);
    void randomNumbers(std::function<double()> value) { randomNumbers_ = std::move(value); }
    // The next acceptance delay in milliseconds, 201 to 500.
    int32_t drawDelay();

    // library-only: what the exchange keeps of a finished order, open to the tests of its records.
    // What stays of an order once it is filled or cancelled, for as long as the exchange lives: enough to
    // answer a late cancel (nothing happens), a late change (taken and dropped), a placing anew (a new
    // entry, as for any superseded one) and the one-cancels-all group that a resubmitted partner joins.
    struct FinishedOrder {
        double limitPrice = 0;
        double triggerPrice = 0;
        int32_t brokerNumber = 0;
        int32_t quantityRemaining = 0;
        int32_t marketIndex = 0;
        OrderStatuses status = OrderStatusCreated;
        OrderActions action = ActionBuy;
        bool atExchange = false;
        std::string group;
    };
    // The library's own order ids (36 characters of upper-case hex digits and dashes, of a random
    // identifier's version 4 and variant 2) are held as their 128 bits, so that a record keeps no text of
    // its id; any other id is held as it stands.
    struct PackedId {
        uint64_t high = 0;
        uint64_t low = 0;
        bool operator==(const PackedId&) const = default;
    };
    struct PackedIdHash {
        size_t operator()(const PackedId& id) const noexcept {
            // Mixed down to the low bits, which pick the bucket: ids may differ only in their first digits.
            uint64_t h = id.high * 0x9E3779B97F4A7C15ull ^ id.low;
            h ^= h >> 32;
            h *= 0xD6E8FEB86659FD93ull;
            h ^= h >> 32;
            return static_cast<size_t>(h);
        }
    };
    static bool pack(const std::string& orderId, PackedId& out);
    // The finished orders of packed ids, kept compactly as an exchange keeps them for its life: 32 bytes
    // a record, at its broker number's place in blocks of records (broker numbers are given out one after
    // another and each names one entry, so the place needs no key and is never reused), found through an
    // open-addressed index of those places. A record keeps the id, the one price that is not zero, the
    // group as the number the submitter's own groups are written from, and the small numbers in the bits
    // that every packed id has fixed; an order whose figures do not fit is kept whole apart.
    class FinishedRecords {
    public:
        std::optional<FinishedOrder> find(const PackedId& id) const;
        // Keeps f under the id, in place of any record the id had.
        void add(const PackedId& id, const FinishedOrder& f);
        void erase(const PackedId& id);

        struct Record {
            uint64_t high = 0; // the id's; its version digit holds the status and whether at the exchange
            uint64_t low = 0;  // the id's; its variant bits hold the action
            uint64_t price = 0;
            uint32_t group = 0;
            uint32_t word = 0; // the remaining quantity, market, which price, whether grouped, whether apart
            PackedId id() const;
        };
        // The record of f under its id (r holds the id), or false when f does not fit one.
        static bool compact(const FinishedOrder& f, Record& r);
        static FinishedOrder expand(const Record& r, int32_t brokerNumber);

    private:
        static constexpr size_t None = PositionIndex::None;
        static constexpr size_t Block = 512;
        const Record* at(uint32_t position) const;
        size_t bucketOf(const PackedId& id) const;
        size_t hashAt(uint32_t position) const;

        std::vector<std::unique_ptr<Record[]>> blocks_; // place n is record n % Block of block n / Block
        PositionIndex index_;
        std::unordered_map<int32_t, FinishedOrder> apart_; // by broker number
    };

private:
    struct SimulatedMarket;
    struct OrderList;
    class Walk;
    enum class TickKind { Bid, Ask, Trade };
    // The kind of tick that triggers a stop order: the one its trigger tick type names.
    static TickKind triggeredBy(const SimulatorOrder& o);

    static platform::Passkey<AdvancedOrderSimulator> key() { return {}; }
    friend std::shared_ptr<AdvancedOrderSimulator> createAdvancedOrderSimulator();
    void initialise();

    const std::shared_ptr<SimulatedMarket>& market(int32_t marketIndex, const char* source) const;
    void processTick(TickKind kind, platform::Date timestamp, int32_t marketIndex, double price, const char* source);
    // The steps of a tick for a market with orders working or its readiness to report.
    void walkTick(TickKind kind, const std::shared_ptr<SimulatedMarket>& entry, double price, bool readyDue);
    bool advancePending(SimulatedMarket& m);
    void report(SimulatedMarket& m, SimulatorOrder& o);
    // The order's conditions in the status table, and its move by the table (false when no row takes it).
    static int32_t conditions(const SimulatedMarket& m, const SimulatorOrder& o);
    bool walkStatus(SimulatedMarket& m, SimulatorOrder& o, SimulatorStimuli stimulus);
    // The submission step: the table's Submit; raises 0x80040402 for an order the table does not take.
    void setSubmitOrder(SimulatedMarket& m, SimulatorOrder& o);
    void startDelay(SimulatorOrder& o);
    void delayExpired(const std::shared_ptr<chronel::TimerListItem>& item);
    void matchQuotes(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o);
    // Whether the order trades now, and at what price.
    static bool matchesQuotes(const SimulatedMarket& m, const SimulatorOrder& o, double& fillPrice);
    static bool matchesTrade(const SimulatedMarket& m, const SimulatorOrder& o, double price, double& fillPrice);
    void fill(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o, double price, int32_t quantity);
    void fillConsequences(SimulatedMarket& m, SimulatorOrder& x);
    void cancelOne(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o);
    void release(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o);
    void supersede(const std::shared_ptr<SimulatorOrder>& old);
    void forget(const std::shared_ptr<SimulatorOrder>& o);
    // Takes the order off its market for good; a filled or cancelled one is finished with (retire).
    void removeFinished(SimulatedMarket& m, SimulatorOrder& o);
    void retire(SimulatorOrder& o);
    bool isFinished(int32_t brokerId) const;
    std::optional<FinishedOrder> findFinished(const std::string& orderId) const;
    void addFinished(const std::string& orderId, const FinishedOrder& f);
    // Forgets the record; its broker id is unknown from then on, as a superseded entry's.
    void supersedeFinished(const std::string& orderId, int32_t brokerNumber);
    std::string newExecutionId();
    double nextRandom();

    std::vector<std::shared_ptr<SimulatedMarket>> markets_;
    std::unordered_map<std::string, std::shared_ptr<SimulatorOrder>> allOrders_;
    std::unordered_map<int32_t, std::shared_ptr<SimulatorOrder>> byBrokerId_;
    FinishedRecords finished_;
    std::unordered_map<std::string, FinishedOrder> finishedByText_;
    // Broker ids of entries replaced by a new placing of their order: unknown to a cancel from then on.
    // Every other id below nextBrokerId_ that byBrokerId_ lacks is a finished order's.
    std::vector<int32_t> supersededBrokerIds_;
    std::shared_ptr<chronel::TimerList> mTimerList;
    platform::Connection timerConnection_;
    int32_t nextBrokerId_ = 1;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> commonServiceConsumer_;
    int32_t lastExecutionTime_ = 0;
    ExecutionClock executionClock_;
    std::mt19937 engine_;
    std::function<double()> randomNumbers_;
};

std::shared_ptr<AdvancedOrderSimulator> createAdvancedOrderSimulator();

} // namespace korvane
