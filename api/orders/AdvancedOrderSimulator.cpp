// The simulated exchange: its construction, its markets and the walks a tick makes over their orders.
#include "api/orders/AdvancedOrderSimulator.h"

#include "api/contracts/ContractSpecifier.h"
#include "api/orders/AdvancedOrderSimulatorInternal.h"
#include "api/orders/SimulatorOrder.h"
#include "api/orders/SimulatorStatusTable.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "runtime/TimerList.h"
#include "sessions/Clock.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"

#include <algorithm>
#include <chrono>

namespace korvane {

using detail::simulator::isStopKind;
using detail::simulator::source;

namespace {

constexpr int32_t InitialMarkets = 101;
constexpr int32_t MarketGrowth = 20;
constexpr int32_t DelayTimerIntervalMs = 200;

} // namespace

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

} // namespace korvane
