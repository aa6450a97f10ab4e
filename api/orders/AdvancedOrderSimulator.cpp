#include "api/orders/AdvancedOrderSimulator.h"

#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/orders/Execution.h"
#include "api/orders/Order.h"
#include "api/orders/SimulatorOrder.h"
#include "api/orders/SimulatorStatusTable.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"
#include "platform/LibraryKeyInternal.h"
#include "runtime/TimerList.h"
#include "sessions/Clock.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IExecution.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "velmora/NumberText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

constexpr int32_t InitialMarkets = 101;
constexpr int32_t MarketGrowth = 20;
constexpr int32_t DelayTimerIntervalMs = 200;

std::string source(const char* member) {
    return platform::errorSource("Korvane25", "AdvancedOrderSimulator", member);
}

bool isMarketOrLimit(OrderTypes type) {
    return type == OrderTypeMarket || type == OrderTypeLimit;
}

bool isStopKind(OrderTypes type) {
    return type == OrderTypeStop || type == OrderTypeStopLimit;
}

bool isTaken(OrderTypes type) {
    return isMarketOrLimit(type) || isStopKind(type);
}

ExecutionClockReading wallClockReading() {
    const double now = platform::currentTime();
    const double day = std::floor(now);
    // Whole microseconds first: a day fraction read straight into milliseconds can land a hair below the
    // millisecond it stands for.
    const auto micros = static_cast<int64_t>(std::llround((now - day) * 86400000000.0));
    return {static_cast<int32_t>(day), static_cast<int32_t>(micros / 1000)};
}

} // namespace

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
    // The exchange keeps every order it has taken; one that has left its market lets its ticker and
    // order context go, so that a stopped ticker is not kept alive by the exchange.
    static void leave(SimulatorOrder& o) {
        o.place_ = SimulatorOrder::Place::None;
        o.order_->releaseReferences(platform::libraryKey);
    }
};

// The conditions below are those of the third step of a tick, loosened where that is simpler (a quote of 0
// or a limit of 0 counts as reachable): a loose bound costs a walk that finds nothing, never a lost fill.
void AdvancedOrderSimulator::SimulatedMarket::gatherReach() {
    reachStale = false;
    Reach r;
    for (const auto& p : workingOrders.items) {
        if (!p) continue;
        const SimulatorOrder& o = *p;
        switch (o.status_) {
        case OrderStatusSubmitted:
            if (!o.atExchange_) break;
            switch (o.type_) {
            case OrderTypeLimit:
                if (o.buy_)
                    r.buyLimitTrade = std::max(r.buyLimitTrade, o.limitPrice_);
                else
                    r.sellLimitTrade = std::min(r.sellLimitTrade, o.limitPrice_);
                [[fallthrough]];
            case OrderTypeStopLimit:
                if (o.buy_)
                    r.buyLimit = std::max(r.buyLimit, o.limitPrice_);
                else
                    r.sellLimit = std::min(r.sellLimit, o.limitPrice_);
                break;
            default: // market and stop orders trade on any tick with a quote on their side
                r.always = true;
                break;
            }
            break;
        case OrderStatusPreSubmitted: {
            if (!o.parentId_.empty() || !isStopKind(o.type_)) break;
            Reach::Triggers& t = r.triggers[static_cast<size_t>(triggeredBy(o))];
            if (o.buy_)
                t.buy = std::min(t.buy, o.triggerPrice_);
            else
                t.sell = std::max(t.sell, o.triggerPrice_);
            break;
        }
        case OrderStatusCancelling:
            r.always = true;
            break;
        default:
            break;
        }
        if (r.always) break;
    }
    reach = r;
}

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

AdvancedOrderSimulator::AdvancedOrderSimulator(platform::Passkey<AdvancedOrderSimulator>) {
    markets_.reserve(InitialMarkets);
    for (int32_t i = 0; i < InitialMarkets; ++i)
        markets_.push_back(std::make_shared<SimulatedMarket>());
    engine_.seed(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

AdvancedOrderSimulator::~AdvancedOrderSimulator() {
    if (mTimerList) mTimerList->StopTiming();
}

std::shared_ptr<AdvancedOrderSimulator> createAdvancedOrderSimulator() {
    auto simulator = std::make_shared<AdvancedOrderSimulator>(AdvancedOrderSimulator::key());
    simulator->initialise();
    return simulator;
}

void AdvancedOrderSimulator::initialise() {
    // Delays run on real time even while the markets' clocks follow replayed ticks.
    mTimerList = chronel::createTimerList(DelayTimerIntervalMs, false);
    std::weak_ptr<AdvancedOrderSimulator> weak = weak_from_this();
    timerConnection_ = mTimerList->ItemExpired.connect([weak](const std::shared_ptr<chronel::TimerListItem>& item) {
        if (auto self = weak.lock()) self->delayExpired(item);
    });
    mTimerList->StartTiming();
}

void AdvancedOrderSimulator::commonServiceConsumer(std::shared_ptr<korvanesp::ICommonServiceConsumer> value) {
    commonServiceConsumer_ = std::move(value);
}

void AdvancedOrderSimulator::seedRandom(uint32_t seed) {
    engine_.seed(seed);
    randomNumbers_ = nullptr;
}

double AdvancedOrderSimulator::nextRandom() {
    if (randomNumbers_) return randomNumbers_();
    return static_cast<double>(engine_()) / 4294967296.0;
}

int32_t AdvancedOrderSimulator::drawDelay() {
    return static_cast<int32_t>(nextRandom() * 300 + 1) + 200;
}

// --- markets ------------------------------------------------------------------------------------------

const std::shared_ptr<AdvancedOrderSimulator::SimulatedMarket>&
AdvancedOrderSimulator::market(int32_t marketIndex, const char* member) const {
    if (marketIndex < 0 || marketIndex >= marketCount())
        throw platform::Error(platform::errors::InvalidArgument, source(member),
                              "Invalid marketIndex " + std::to_string(marketIndex));
    return markets_[static_cast<size_t>(marketIndex)];
}

int32_t AdvancedOrderSimulator::openMarket(std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer> serviceConsumer,
                                           std::shared_ptr<ContractSpecifier> contractSpecifier) {
    int32_t index = 0;
    while (index < marketCount() && markets_[static_cast<size_t>(index)]->inUse)
        ++index;
    if (index == marketCount()) {
        for (int32_t i = 0; i < MarketGrowth; ++i)
            markets_.push_back(std::make_shared<SimulatedMarket>());
    }
    SimulatedMarket& m = *markets_[static_cast<size_t>(index)];
    m.inUse = true;
    m.contractSpecifier = std::move(contractSpecifier);
    m.executionSpecifier = std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(m.contractSpecifier);
    m.serviceConsumer = std::move(serviceConsumer);
    m.clock = periodix::Clock();
    m.clock.simulateTime(platform::libraryKey, true);
    m.clockBehind = false;
    return index;
}

void AdvancedOrderSimulator::closeMarket(int32_t marketIndex) {
    auto old = market(marketIndex, "closeMarket");
    // A walk over the old market may still be running (the consumer closed it from inside a report): it
    // keeps the old object and stops at its next step, while the index is free for a new market at once.
    markets_[static_cast<size_t>(marketIndex)] = std::make_shared<SimulatedMarket>();
    old->inUse = false;
    for (auto* list : {&old->workingOrders, &old->heldOrders})
        for (const auto& o : list->items)
            if (o) SimulatedMarket::leave(*o);
    if (!old->walking()) {
        old->workingOrders.items.clear();
        old->heldOrders.items.clear();
    }
    old->contractSpecifier.reset();
    old->executionSpecifier.reset();
    old->serviceConsumer.reset();
}

void AdvancedOrderSimulator::setClockRate(int32_t marketIndex, float rate) {
    SimulatedMarket& m = *market(marketIndex, "setClockRate");
    m.catchUpClock();
    m.clock.Rate(rate);
    m.useDelays = rate != 0;
    m.stepsDue = true;
}

// --- reporting and the submission step ----------------------------------------------------------------

void AdvancedOrderSimulator::report(SimulatedMarket& m, SimulatorOrder& o) {
    if (auto consumer = m.serviceConsumer) consumer->orderStatus(o.order_->id(), o.status_);
}

int32_t AdvancedOrderSimulator::conditions(const SimulatedMarket& m, const SimulatorOrder& o) {
    int32_t c = 0;
    if (isMarketOrLimit(o.type_))
        c |= SimulatorConditionMarketOrLimit;
    else if (isStopKind(o.type_))
        c |= SimulatorConditionStopKind;
    if (!o.parentId_.empty()) c |= SimulatorConditionHasParent;
    if (m.useDelays) c |= SimulatorConditionUseDelays;
    return c;
}

bool AdvancedOrderSimulator::walkStatus(SimulatedMarket& m, SimulatorOrder& o, SimulatorStimuli stimulus) {
    static const velmora::StateTable& table = *gSimulatorStatusTable();
    const velmora::StateTable::Entry* row = table.find(o.status_, stimulus, conditions(m, o));
    if (!row) return false;
    // The order is held for the actions: a report may let everything else of it go.
    auto held = o.shared_from_this();
    o.setStatus(static_cast<OrderStatuses>(row->nextState));
    for (int32_t action : row->actions) {
        switch (action) {
        case SimulatorActionAtExchange:
            o.atExchange_ = true;
            break;
        case SimulatorActionReport:
            report(m, o);
            break;
        case SimulatorActionStartDelay:
            startDelay(o);
            break;
        case SimulatorActionNoteCancelling:
            o.cancellingSince_ = m.tickNumber;
            break;
        case SimulatorActionRemove:
            m.removeOrder(o);
            break;
        case SimulatorActionMatchQuotes:
            matchQuotes(m, held);
            break;
        default:
            break;
        }
    }
    return true;
}

void AdvancedOrderSimulator::setSubmitOrder(SimulatedMarket& m, SimulatorOrder& o) {
    if (!walkStatus(m, o, SimulatorStimulusSubmit))
        throw platform::Error(platform::errors::InvalidArgument, source("setSubmitOrder"),
                              "Order type " + std::to_string(static_cast<int32_t>(o.type_)) +
                                  " invalid for submission");
}

void AdvancedOrderSimulator::startDelay(SimulatorOrder& o) {
    mTimerList->Add(platform::Variant(o.shared_from_this()), platform::Variant(drawDelay()),
                    chronel::ExpiryTimeUnitMilliseconds);
}

void AdvancedOrderSimulator::delayExpired(const std::shared_ptr<chronel::TimerListItem>& item) {
    auto o = std::dynamic_pointer_cast<SimulatorOrder>(item->data().objectValue());
    // An order that has left its market meanwhile (filled, cancelled, superseded, market closed) is done.
    if (!o || o->place_ != SimulatorOrder::Place::Working) return;
    Walk walk(markets_[static_cast<size_t>(o->marketIndex_)]);
    SimulatedMarket& m = walk.market();
    walkStatus(m, *o, SimulatorStimulusDelayExpired);
}

// --- ticks --------------------------------------------------------------------------------------------

// Steps 1 and 2 of a tick; false when the market closed meanwhile.
bool AdvancedOrderSimulator::advancePending(SimulatedMarket& m) {
    auto& working = m.workingOrders.items;
    // 1: what entered the market since the last tick.
    for (size_t i = 0; i < working.size(); ++i) {
        if (!working[i] || working[i]->status_ != OrderStatusCreated) continue;
        auto o = working[i];
        setSubmitOrder(m, *o);
        if (!m.inUse) return false;
    }
    // 2: pending orders without a parent go on. With delays on, stops still take this step (nothing else
    // would move them on), and a market or limit order left pending by a change of rate goes to Submitted
    // and waits its delay.
    for (size_t i = 0; i < working.size(); ++i) {
        if (!working[i] || !working[i]->parentId_.empty() || working[i]->status_ != OrderStatusPendingSubmit) continue;
        auto o = working[i];
        if (!walkStatus(m, *o, SimulatorStimulusAdvance)) setSubmitOrder(m, *o);
        if (!m.inUse) return false;
    }
    return true;
}

inline void AdvancedOrderSimulator::processTick(TickKind kind, platform::Date timestamp, int32_t marketIndex,
                                                double price, const char* member) {
    if (marketIndex < 0 || marketIndex >= marketCount()) [[unlikely]]
        market(marketIndex, member); // raises
    const auto& entry = markets_[static_cast<size_t>(marketIndex)];
    SimulatedMarket& m = *entry;
    if (!m.inUse) return;
    ++m.tickNumber;
    if (m.clock.Rate() == 0) {
        m.tickTime = timestamp;
        m.clockBehind = true;
    } else {
        m.clockBehind = false;
        m.clock.setTime(platform::libraryKey, timestamp);
    }
    if (kind == TickKind::Bid)
        m.bid = price;
    else if (kind == TickKind::Ask)
        m.ask = price;
    const bool readyDue = kind != TickKind::Trade && m.bid != 0 && m.ask != 0 && !m.readyReported;
    // Most ticks reach a market with nothing working: the steps below would find nothing to do.
    if (m.workingOrders.items.empty() && !readyDue) return;
    // Nor can most ticks reach any of the orders working there. Not inside a walk: it may change them.
    if (!readyDue && !m.stepsDue && !m.walking()) {
        if (m.reachStale) m.gatherReach();
        if (!m.tickReaches(kind, price)) return;
    }
    walkTick(kind, entry, price, readyDue);
}

void AdvancedOrderSimulator::processBid(platform::Date timestamp, int32_t marketIndex, double price) {
    processTick(TickKind::Bid, timestamp, marketIndex, price, "processBid");
}

void AdvancedOrderSimulator::processAsk(platform::Date timestamp, int32_t marketIndex, double price) {
    processTick(TickKind::Ask, timestamp, marketIndex, price, "processAsk");
}

void AdvancedOrderSimulator::processTrade(platform::Date timestamp, int32_t marketIndex, double price) {
    processTick(TickKind::Trade, timestamp, marketIndex, price, "processTrade");
}

void AdvancedOrderSimulator::walkTick(TickKind kind, const std::shared_ptr<SimulatedMarket>& entry, double price,
                                      bool readyDue) {
    auto self = shared_from_this(); // reports may let the provider go
    Walk walk(entry);
    SimulatedMarket& m = walk.market();
    if (readyDue) {
        m.readyReported = true;
        if (auto consumer = m.serviceConsumer) consumer->ready();
        if (!m.inUse) return;
    }

    auto& working = m.workingOrders.items;
    if (m.stepsDue) {
        m.stepsDue = false;
        if (!advancePending(m)) return;
    }
    // 3: one walk that matches, triggers and completes cancellations.
    for (size_t i = 0; i < working.size(); ++i) {
        SimulatorOrder* p = working[i].get();
        if (!p) continue;
        const OrderStatuses status = p->status_;
        if (status == OrderStatusSubmitted) {
            // Only an order that trades is held for the call: this is the loop every quote runs.
            double fillPrice = 0;
            if (!p->atExchange_ ||
                !(kind == TickKind::Trade ? matchesTrade(m, *p, price, fillPrice) : matchesQuotes(m, *p, fillPrice)))
                continue;
            auto o = working[i];
            fill(m, o, fillPrice, o->order_->quantity());
        } else if (status == OrderStatusPreSubmitted) {
            if (!p->parentId_.empty() || !isStopKind(p->type_) || triggeredBy(*p) != kind) continue;
            const double trigger = p->triggerPrice_;
            const bool buy = p->buy_;
            if (buy ? !(trigger <= price) : !(trigger >= price)) continue;
            auto o = working[i];
            setSubmitOrder(m, *o);
        } else if (status == OrderStatusCancelling) {
            // A cancellation made during this tick (a fill's one-cancels-all partner, or one a report
            // asked for) completes from the next tick on, as a stop triggered here trades from then on.
            if (p->cancellingSince_ == m.tickNumber) continue;
            auto o = working[i];
            if (o->atExchange_) {
                matchQuotes(m, o);
                if (m.inUse && o->status_ == OrderStatusCancelling) walkStatus(m, *o, SimulatorStimulusCancelDone);
            } else if (!m.useDelays) {
                walkStatus(m, *o, SimulatorStimulusCancelDone);
            } else {
                continue;
            }
        } else {
            continue;
        }
        if (!m.inUse) return;
    }
}

AdvancedOrderSimulator::TickKind AdvancedOrderSimulator::triggeredBy(const SimulatorOrder& o) {
    switch (o.triggerTick_) {
    case TickTypeBid:
        return TickKind::Bid;
    case TickTypeAsk:
        return TickKind::Ask;
    default:
        return TickKind::Trade;
    }
}

// --- matching and filling -----------------------------------------------------------------------------

bool AdvancedOrderSimulator::matchesQuotes(const SimulatedMarket& m, const SimulatorOrder& o, double& fillPrice) {
    const bool buy = o.buy_;
    fillPrice = buy ? m.ask : m.bid;
    switch (o.type_) {
    case OrderTypeMarket:
    case OrderTypeStop:
        break;
    case OrderTypeLimit:
    case OrderTypeStopLimit:
        if (!(buy ? o.limitPrice_ >= m.ask : o.limitPrice_ <= m.bid)) return false;
        break;
    default:
        return false;
    }
    return fillPrice != 0; // no quote yet on that side
}

bool AdvancedOrderSimulator::matchesTrade(const SimulatedMarket& m, const SimulatorOrder& o, double price,
                                          double& fillPrice) {
    const bool buy = o.buy_;
    switch (o.type_) {
    case OrderTypeMarket:
    case OrderTypeStop:
        fillPrice = buy ? m.ask : m.bid;
        break;
    case OrderTypeLimit:
        if (!(buy ? o.limitPrice_ >= price : o.limitPrice_ <= price)) return false;
        fillPrice = o.limitPrice_;
        break;
    default: // a stop-limit trades against the quotes only
        return false;
    }
    return fillPrice != 0;
}

void AdvancedOrderSimulator::matchQuotes(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o) {
    double fillPrice = 0;
    if (matchesQuotes(m, *o, fillPrice)) fill(m, o, fillPrice, o->order_->quantity());
}

std::string AdvancedOrderSimulator::newExecutionId() {
    const ExecutionClockReading now = executionClock_ ? executionClock_() : wallClockReading();
    int32_t time = now.millisecondsSinceMidnight;
    if (time <= lastExecutionTime_) time = lastExecutionTime_ + 1;
    lastExecutionTime_ = time;
    // Each part as eight upper-case hex digits; written by hand, as every fill makes one.
    char text[] = "00000000.00000000.01.01";
    velmora::writeHex(text, static_cast<uint32_t>(now.date), 8);
    velmora::writeHex(text + 9, static_cast<uint32_t>(time), 8);
    return std::string(text, sizeof text - 1);
}

void AdvancedOrderSimulator::fill(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o, double price,
                                  int32_t quantity) {
    if (price == 0) return; // no quote yet on that side
    Order& order = *o->order_;
    const int32_t remaining = order.quantityRemaining();
    if (remaining < 1) return;
    auto consumer = m.serviceConsumer;
    if (!consumer) return;

    std::shared_ptr<korvanesp::IExecution> execution =
        commonServiceConsumer_ ? commonServiceConsumer_->NewExecution() : createExecution();
    const auto specifier = m.executionSpecifier;
    execution->ContractSpecifier(specifier);
    execution->accountIdentifier("");
    execution->fillingExchange(m.contractSpecifier ? m.contractSpecifier->exchange() : std::string());
    execution->execId(newExecutionId());
    execution->isLiquidation(false);
    execution->orderBrokerId(order.brokerId());
    execution->orderKorvaneId(order.id());
    execution->action(order.action());
    execution->time(m.time());

    double fillPrice = price;
    int32_t fillSize = quantity;
    consumer->preFill(order.id(), fillPrice, fillSize);
    if (!m.inUse) return;
    // What the consumer cannot take away: a fill larger than what is left, or none at all. A size it
    // sets below 1 goes back to the size asked for, itself never more than what is left, so that the
    // remaining quantity never falls below 0 and the order always ends Filled.
    const int32_t asked = std::min(quantity, remaining);
    if (fillSize > remaining) fillSize = remaining;
    if (fillSize < 1) fillSize = asked;
    if (fillPrice == 0) fillPrice = price;
    execution->price(fillPrice);
    execution->quantity(fillSize);

    order.quantityRemaining(platform::libraryKey, remaining - fillSize);
    if (order.quantityRemaining() == 0) walkStatus(m, *o, SimulatorStimulusFilledUp);

    consumer->executionDetails(specifier, execution);
    if (!m.inUse) return;
    report(m, *o);
    if (!m.inUse) return;
    fillConsequences(m, *o);
    if (!m.inUse) return;
    if (o->status_ == OrderStatusFilled && o->place_ == SimulatorOrder::Place::Working) m.removeOrder(*o);
}

void AdvancedOrderSimulator::fillConsequences(SimulatedMarket& m, SimulatorOrder& x) {
    const std::string xId = x.order_->id();
    const std::string xParent = x.parentId_;
    const std::string xGroup = x.ocaGroup_;
    auto& working = m.workingOrders.items;
    for (size_t i = 0; i < working.size(); ++i) {
        if (!working[i]) continue;
        auto y = working[i];
        if (y->parentId_ == xId) {
            y->parentId_.clear();
            m.stepsDue = true;
            walkStatus(m, *y, SimulatorStimulusParentFilled);
        } else if (y.get() != &x) {
            // The other child of X's parent, or a partner in X's group: cancelled once, even when both.
            const bool sibling = !y->parentId_.empty() && y->parentId_ == xParent;
            const bool partner = !xGroup.empty() && y->ocaGroup_ == xGroup;
            if (sibling || partner) cancelOne(m, y);
        }
        if (!m.inUse) return;
    }
}

// --- cancelling ---------------------------------------------------------------------------------------

void AdvancedOrderSimulator::cancelOne(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o) {
    walkStatus(m, *o, SimulatorStimulusCancel);
}

void AdvancedOrderSimulator::cancelOrder(int32_t brokerId) {
    const auto found = byBrokerId_.find(brokerId);
    if (found == byBrokerId_.end())
        throw platform::Error(platform::errors::InvalidArgument, source("cancelOrder"),
                              "Unknown order id " + std::to_string(brokerId));
    const auto o = found->second;
    if (o->place_ == SimulatorOrder::Place::None) return; // filled or cancelled already
    auto self = shared_from_this();
    Walk walk(markets_[static_cast<size_t>(o->marketIndex_)]);
    SimulatedMarket& m = walk.market();
    // The family goes with the order, from the list the order is in: a held order takes its held family.
    OrderList& list = o->place_ == SimulatorOrder::Place::Working ? m.workingOrders : m.heldOrders;
    const std::string id = o->order_->id();
    const std::string parentId = o->parentId_;
    const std::string group = o->ocaGroup_;
    auto cancelWhere = [&](auto&& belongs) {
        for (size_t i = 0; i < list.items.size() && m.inUse; ++i) {
            if (!list.items[i] || list.items[i] == o || !belongs(*list.items[i])) continue;
            auto y = list.items[i];
            cancelOne(m, y);
        }
    };
    if (!parentId.empty()) {
        if (auto parent = list.find(parentId)) cancelOne(m, parent);
        cancelWhere([&](const SimulatorOrder& y) { return y.parentId_ == parentId; });
    } else {
        cancelWhere([&](const SimulatorOrder& y) { return y.parentId_ == id; });
        if (!group.empty()) cancelWhere([&](const SimulatorOrder& y) { return y.ocaGroup_ == group; });
    }
    if (m.inUse && o->place_ != SimulatorOrder::Place::None) cancelOne(m, o);
}

// --- placing ------------------------------------------------------------------------------------------

std::shared_ptr<SimulatorOrder> AdvancedOrderSimulator::findOrder(const std::string& orderId) const {
    const auto found = allOrders_.find(orderId);
    return found == allOrders_.end() ? nullptr : found->second;
}

std::shared_ptr<SimulatorOrder> AdvancedOrderSimulator::getOrder(const std::string& orderId) const {
    auto o = findOrder(orderId);
    if (!o) platform::raiseRuntimeError(platform::vberr::InvalidProcedureCall, source("getOrder"));
    return o;
}

void AdvancedOrderSimulator::forget(const std::shared_ptr<SimulatorOrder>& o) {
    allOrders_.erase(o->order_->id());
    const auto byId = byBrokerId_.find(o->brokerNumber_);
    if (byId != byBrokerId_.end() && byId->second == o) byBrokerId_.erase(byId);
}

void AdvancedOrderSimulator::supersede(const std::shared_ptr<SimulatorOrder>& old) {
    forget(old);
    // The old entry must not trade or report on: what it would report would reach the new order, which
    // has the same id.
    if (old->place_ != SimulatorOrder::Place::None) markets_[static_cast<size_t>(old->marketIndex_)]->removeOrder(*old);
}

void AdvancedOrderSimulator::release(SimulatedMarket& m, const std::shared_ptr<SimulatorOrder>& o) {
    m.heldOrders.remove(o.get(), m.walking());
    o->place_ = SimulatorOrder::Place::Working;
    m.workingOrders.add(o);
    m.stepsDue = true;
    setSubmitOrder(m, *o);
}

void AdvancedOrderSimulator::placeOrder(const std::shared_ptr<Order>& order, const std::string& parentId,
                                        const std::string& ocaGroup, int32_t marketIndex, bool transmit) {
    const char* member = "placeOrder";
    if (!order) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source(member));
    const std::string& id = order->id();
    if (marketIndex < 0 || marketIndex >= marketCount() || !markets_[static_cast<size_t>(marketIndex)]->inUse)
        throw platform::Error(platform::errors::InvalidArgument, source(member),
                              "Invalid marketIndex " + std::to_string(marketIndex) + " in order " + id);
    auto self = shared_from_this();
    Walk walk(markets_[static_cast<size_t>(marketIndex)]);
    SimulatedMarket& m = walk.market();

    const OrderTypes type = order->orderType();
    if (!isTaken(type)) {
        if (auto consumer = m.serviceConsumer)
            consumer->rejectOrder(id, "Order rejected - reason: Order type " +
                                          std::to_string(static_cast<int32_t>(type)) + " not supported by simulator");
        return;
    }
    const auto& contract = order->Contract();
    const auto& specifier = contract ? contract->specifier() : nullptr;
    if (!specifier || !specifier->Equals(m.contractSpecifier))
        throw platform::Error(platform::errors::InvalidState, source(member),
                              "Incorrect contract in order " + id + ": " + (specifier ? specifier->ToString() : ""));

    if (auto existing = findOrder(id)) {
        if (!order->brokerId().empty()) {
            // A change: the exchange's copy takes the caller's attributes, but what the exchange has
            // already filled stays filled.
            Order& copy = *existing->order_;
            const int32_t filledHere = copy.quantity() - copy.quantityRemaining();
            order->copyTo(platform::libraryKey, copy);
            copy.quantityRemaining(platform::libraryKey, std::max(copy.quantity() - filledHere, 0));
            existing->sync();
            if (existing->place_ == SimulatorOrder::Place::Working)
                markets_[static_cast<size_t>(existing->marketIndex_)]->stepsDue = true;
            return;
        }
        supersede(existing);
        order->status(platform::libraryKey, OrderStatusCreated);
    }

    const int32_t brokerId = nextBrokerId_++;
    order->brokerId(platform::libraryKey, std::to_string(brokerId));
    auto entry = std::make_shared<SimulatorOrder>();
    entry->order_ = order->clone();
    entry->sync();
    entry->marketIndex_ = marketIndex;
    entry->ocaGroup_ = ocaGroup;
    entry->parentId_ = parentId;
    entry->brokerNumber_ = brokerId;
    allOrders_[id] = entry;
    byBrokerId_[brokerId] = entry;

    if (!transmit) {
        entry->place_ = SimulatorOrder::Place::Held;
        m.heldOrders.add(entry);
        return;
    }
    if (auto stale = m.heldOrders.find(id)) m.removeOrder(*stale);
    auto& held = m.heldOrders.items;
    if (!parentId.empty()) {
        if (auto parent = m.heldOrders.find(parentId)) {
            release(m, parent);
            if (!m.inUse) return;
        }
        for (size_t i = 0; i < held.size() && m.inUse; ++i) {
            if (!held[i] || held[i]->parentId_ != parentId) continue;
            auto y = held[i];
            release(m, y);
        }
    } else {
        for (size_t i = 0; i < held.size() && m.inUse; ++i) {
            if (!held[i]) continue;
            if (held[i]->parentId_ != id && (ocaGroup.empty() || held[i]->ocaGroup_ != ocaGroup)) continue;
            auto y = held[i];
            release(m, y);
        }
    }
    if (!m.inUse) return;
    if (m.workingOrders.find(id)) return; // the entry already working stays
    entry->place_ = SimulatorOrder::Place::Working;
    m.workingOrders.add(entry);
    m.stepsDue = true;
    setSubmitOrder(m, *entry);
}

} // namespace korvane
