// The simulated exchange's markets, order lists and walks, and the helpers its source files share; not installed.
#pragma once
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/AdvancedOrderSimulator.h"
#include "api/orders/Order.h"
#include "api/orders/SimulatorOrder.h"
#include "platform/Error.h"
#include "platform/LibraryKeyInternal.h"
#include "sessions/Clock.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

// Nested so that these inline helpers cannot clash with another source file's helpers of the same name.
namespace detail::simulator {

inline std::string source(const char* member) {
    return platform::errorSource("Korvane25", "AdvancedOrderSimulator", member);
}

inline bool isStopKind(OrderTypes type) {
    return type == OrderTypeStop || type == OrderTypeStopLimit;
}

} // namespace detail::simulator

// One market's orders in the order they entered it. Removal during a walk leaves a hole, so that the
// walk's positions stay valid; the holes close when the last walk over the market ends.
struct AdvancedOrderSimulator::OrderList {
    std::vector<std::shared_ptr<SimulatorOrder>> items;
    size_t holes = 0;

    void add(std::shared_ptr<SimulatorOrder> o) { items.push_back(std::move(o)); }
    bool remove(const SimulatorOrder* o, bool walking) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].get() != o) continue;
            if (walking) {
                items[i].reset();
                ++holes;
            } else {
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return true;
        }
        return false;
    }
    std::shared_ptr<SimulatorOrder> find(const std::string& korvaneId) const {
        for (const auto& o : items)
            if (o && o->order_->id() == korvaneId) return o;
        return nullptr;
    }
    void compact() {
        if (holes == 0) return;
        std::erase(items, nullptr);
        holes = 0;
    }
};

struct AdvancedOrderSimulator::SimulatedMarket {
    bool inUse = false;
    std::shared_ptr<ContractSpecifier> contractSpecifier;
    // The same, as every execution carries it.
    std::shared_ptr<korvanesp::IContractSpecifier> executionSpecifier;
    double bid = 0;
    double ask = 0;
    OrderList workingOrders;
    OrderList heldOrders;
    periodix::Clock clock;
    // At rate 0 the clock reads the last tick's time whatever the real time was, so a tick only notes
    // its time here and the clock takes it when something reads the clock or changes its rate.
    platform::Date tickTime = 0;
    bool clockBehind = false;
    std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer> serviceConsumer;
    bool useDelays = false;
    bool readyReported = false;
    int32_t walkDepth = 0;
    uint64_t tickNumber = 0;
    // Some working order may need the first two steps of a tick: set whenever an order enters the
    // market, loses its parent or takes a change, and when the rate changes. Most ticks find it clear.
    bool stepsDue = false;
    // What the working orders need of a tick for the third step to do anything, gathered after the last
    // walk over the market: a tick that none of them can use skips the walk. Any walk over the market
    // may change an order, so the gathering is redone after each one.
    struct Reach {
        static constexpr double Inf = std::numeric_limits<double>::infinity();
        // An order acts on any tick.
        bool always = false;
        // The highest buy and lowest sell limit at the exchange, against the quotes.
        double buyLimit = -Inf;
        double sellLimit = Inf;
        // The same for limit orders alone, against trades.
        double buyLimitTrade = -Inf;
        double sellLimitTrade = Inf;
        // The lowest buy and highest sell stop trigger waiting for a tick, for each kind of tick.
        struct Triggers {
            double buy = Inf;
            double sell = -Inf;
            bool reachedBy(double price) const { return buy <= price || sell >= price; }
        } triggers[3];
    } reach;
    bool reachStale = true;

    bool walking() const { return walkDepth > 0; }
    void gatherReach();
    // False only when no working order could trade, trigger or complete a cancellation on this tick.
    bool tickReaches(TickKind kind, double price) const {
        const Reach& r = reach;
        if (r.always) return true;
        if (r.triggers[static_cast<size_t>(kind)].reachedBy(price)) return true;
        if (kind == TickKind::Trade) return r.buyLimitTrade >= price || r.sellLimitTrade <= price;
        return r.buyLimit >= ask || r.sellLimit <= bid;
    }
    void catchUpClock() {
        if (!clockBehind) return;
        clockBehind = false;
        clock.setTime(platform::libraryKey, tickTime);
    }
    platform::Date time() {
        catchUpClock();
        return clock.timestamp();
    }
    void removeOrder(SimulatorOrder& o) {
        if (o.place_ == SimulatorOrder::Place::Working)
            workingOrders.remove(&o, walking());
        else if (o.place_ == SimulatorOrder::Place::Held)
            heldOrders.remove(&o, walking());
        leave(o);
    }
    // An order that has left its market lets its ticker and order context go, so that a stopped ticker
    // is not kept alive by the exchange; the exchange keeps its entry until it is finished with it.
    static void leave(SimulatorOrder& o) {
        o.place_ = SimulatorOrder::Place::None;
        o.order_->releaseReferences(platform::libraryKey);
    }
};

// Marks a market as being walked for as long as it lives; the last one to end closes the holes. It keeps
// the market alive too, should it be closed and replaced meanwhile.
class AdvancedOrderSimulator::Walk {
public:
    explicit Walk(std::shared_ptr<SimulatedMarket> m) : m_(std::move(m)) { ++m_->walkDepth; }
    ~Walk() {
        if (--m_->walkDepth > 0) return;
        m_->reachStale = true;
        m_->workingOrders.compact();
        m_->heldOrders.compact();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    SimulatedMarket& market() const { return *m_; }

private:
    std::shared_ptr<SimulatedMarket> m_;
};

} // namespace korvane
