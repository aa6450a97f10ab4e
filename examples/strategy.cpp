#include "examples/strategy.h"

#include "api/common/QuoteListener.h"
#include "api/contracts/Contract.h"
#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/orders/Order.h"
#include "api/orders/OrderContext.h"
#include "api/orders/OrderPlex.h"
#include "api/orders/OrderPlexSpecifier.h"
#include "api/orders/OrderPlexes.h"
#include "api/orders/PositionManager.h"
#include "api/ticker/Ticker.h"
#include "api/timeframes/Timeframe.h"
#include "parameters/Parameters.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "studies/framework/Bar.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyManager.h"
#include "velmora/CollectionChangeListener.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace example {

namespace {

// The strategy's settings.
constexpr int32_t kQuantity = 1;
constexpr double kBandWidthSDs = 2.0; // how far from the moving average a close must lie to be faded
constexpr int kStopTicks = 12;
constexpr int kTargetTicks = 12;
constexpr int kLastEntryMinutes = 15; // no new trade in the file's last quarter hour...
constexpr int kFlatMinutes = 5;       // ...and flat five minutes before its last tick

constexpr double kMinute = 1.0 / 1440;

// A study's value on its newest bar; NAN while it has too few bars.
double newest(const indicore::Study& study, const char* name) {
    const platform::Variant v = study.getStudyValue(name, 0).value;
    return v.isEmpty() || v.isNull() ? NAN : platform::CDbl(v);
}

const char* sideText(korvane::OrderActions action) {
    return action == korvane::ActionBuy ? "buy" : "sell";
}

} // namespace

void FadeStrategy::printRules(double tickSize, int32_t multiplier) {
    std::printf(
        "strategy: when flat, fade a close more than %.0f SD(%d) from the SMA(%d): %d at market, a stop %d ticks\n"
        "and a target %d ticks of %s (%s each) from the price paid; no entry in the file's last %d minutes, "
        "flat %d before its end\n",
        kBandWidthSDs, kPeriods, kPeriods, kQuantity, kStopTicks, kTargetTicks,
        platform::FormatNumber(tickSize, "0.00").c_str(), platform::FormatNumber(tickSize * multiplier, "0.00").c_str(),
        kLastEntryMinutes, kFlatMinutes);
}

// Fades a close that strays from the moving average, one bracket at a time, and keeps its own account of
// the fills apart from the position manager's: each fill is printed once the manager has booked it, and
// the trades, the position and the profit are counted from the fills alone.
FadeStrategy::FadeStrategy(std::shared_ptr<korvane::Ticker> ticker, const korvane::Timeframe& timeframe,
                           platform::Date lastTrade)
    : ticker_(std::move(ticker)), lastTrade_(lastTrade), pm_(ticker_->PositionManager()),
      context_(ticker_->defaultOrderContext()) {
    auto periods = knobbox::createParameters();
    periods->setParameterValue("Periods", std::to_string(kPeriods));
    const auto manager = ticker_->studyManager();
    const auto bars = std::dynamic_pointer_cast<indicore::Study>(timeframe.tradeStudy());
    sma_ = manager->addStudy("Simple Moving Average", bars, {"Close"}, periods);
    manager->startStudy(sma_, 0);
    sd_ = manager->addStudy("Standard Deviation", bars, {"Close"}, periods);
    manager->startStudy(sd_, 0);
    auto contract = ticker_->Contract();
    tickSize_ = contract->TickSize();
    multiplier_ = contract->multiplier();
    priceFormat_ = contract->priceFormatString();
    // A tick's worth, from the contract's own figures rather than from the position manager.
    tickValue_ = platform::Currency::fromDouble(multiplier_ * tickSize_);
    connections_.push_back(
        ticker_->Executions()->CollectionChanged.connect([this](const velmora::CollectionChangeEvent& ev) {
            if (ev.changeType != velmora::CollectionItemAdded) return;
            if (auto e = std::dynamic_pointer_cast<korvane::Execution>(ev.affectedItem)) unbooked_.push_back(e);
        }));
    // The manager lists an execution before it books it: the position is right once it has changed.
    connections_.push_back(pm_->PositionChanged.connect([this] { booked(); }));
    connections_.push_back(ticker_->trade.connect([this](const korvane::QuoteEvent&) { beFlatByTheEnd(); }));
}

double FadeStrategy::movingAverageValue() const {
    return newest(*sma_, "MA");
}

double FadeStrategy::standardDeviationValue() const {
    return newest(*sd_, "Standard Deviation");
}

void FadeStrategy::barCompleted(const indicore::Bar& bar) {
    if (tickSize_ <= 0 || multiplier_ <= 0) return; // no valid prices to place, nor a tick's worth
    const double sma = movingAverageValue(), sd = standardDeviationValue();
    if (flattening_ || std::isnan(sma) || std::isnan(sd) || sd <= 0) return;
    const platform::Date end = bar.datetime() + kMinute;
    if (end > lastTrade_ - kLastEntryMinutes * kMinute) return;
    if (pm_->positionSize() != 0 || context_->activeOrderPlexes()->Count() != 0 || !context_->isReady()) return;
    const double distance = (bar.closeValue() - sma) / sd;
    if (std::abs(distance) <= kBandWidthSDs) return;
    guarded([&] { enter(distance < 0, bar.datetime(), bar.closeValue(), sma, distance); });
}

bool FadeStrategy::report() const {
    bool ok = true;
    auto fault = [&ok](const std::string& text) {
        std::printf("check failed: %s\n", text.c_str());
        ok = false;
    };
    std::printf("trades (%d):\n", static_cast<int>(trades_.size()));
    platform::Currency sumOfTrades;
    for (size_t i = 0; i < trades_.size(); ++i) {
        const Trade& t = trades_[i];
        if (t.entered == 0) {
            std::printf("%3d %-4s not filled\n", static_cast<int>(i + 1), sideText(t.side));
            continue;
        }
        const std::string entry =
            platform::FormatDate(t.entryTime, "hh:nn:ss") + " at " + price(t.entryTicks / t.entered);
        if (t.exited != t.entered) {
            std::printf("%3d %-4s %d  %s  still open\n", static_cast<int>(i + 1), sideText(t.side), t.entered,
                        entry.c_str());
            continue;
        }
        const int64_t ticks = (t.side == korvane::ActionBuy ? 1 : -1) * (t.exitTicks - t.entryTicks);
        const platform::Currency money = platform::Currency::fromInt(ticks) * tickValue_;
        sumOfTrades += money;
        std::printf("%3d %-4s %d  %s  %-6s %s at %s  %+4lld ticks %9s\n", static_cast<int>(i + 1), sideText(t.side),
                    t.entered, entry.c_str(), t.exitBy.c_str(), platform::FormatDate(t.exitTime, "hh:nn:ss").c_str(),
                    price(t.exitTicks / t.exited).c_str(), static_cast<long long>(ticks),
                    platform::FormatNumber(money.toDouble(), "0.00").c_str());
    }
    // The whole account from the fills: money paid and received, in ticks, and the contracts held.
    int64_t cashTicks = 0;
    int32_t position = 0;
    for (const Fill& f : fills_) {
        const int sign = f.side == korvane::ActionBuy ? 1 : -1;
        cashTicks -= sign * f.quantity * f.priceTicks;
        position += sign * f.quantity;
    }
    const platform::Currency counted = platform::Currency::fromInt(cashTicks) * tickValue_;
    const platform::Currency reported = pm_->profit();
    if (position == 0)
        std::printf("position flat; profit %s by the position manager, %s counted from the %d fills at %s a tick\n",
                    platform::FormatNumber(reported.toDouble(), "0.00").c_str(),
                    platform::FormatNumber(counted.toDouble(), "0.00").c_str(), static_cast<int>(fills_.size()),
                    platform::FormatNumber(tickValue_.toDouble(), "0.00").c_str());
    else
        std::printf("position %+d; profit %s by the position manager, with the open position at its mark\n",
                    pm_->positionSize(), platform::FormatNumber(reported.toDouble(), "0.00").c_str());

    if (tickSize_ <= 0 || multiplier_ <= 0) fault("the contract gives no tick size or multiplier");
    if (offGrid_ != 0) fault(std::to_string(offGrid_) + " fills off the contract's tick grid");
    if (!unbooked_.empty()) fault(std::to_string(unbooked_.size()) + " executions never booked");
    if (static_cast<int32_t>(fills_.size()) != ticker_->Executions()->Count())
        fault("the ticker lists " + std::to_string(ticker_->Executions()->Count()) + " executions");
    if (position != pm_->positionSize())
        fault("the fills leave a position of " + std::to_string(position) + ", the manager reports " +
              std::to_string(pm_->positionSize()));
    // An open position is valued at the manager's last mark, which the fills cannot confirm: the
    // strategy closes it before the end, and the profits are compared only once it is flat.
    if (position != 0) {
        fault("the position is not flat at the end of the file");
    } else {
        if (counted != reported) fault("the profits differ");
        if (counted != sumOfTrades) fault("the trades add up to " + sumOfTrades.toString());
    }
    if (unattributed_ != 0) fault(std::to_string(unattributed_) + " fills of no trade");
    // A morning without a single fill would show nothing of the trading road, and check nothing.
    if (fills_.empty()) fault("no trade was made");
    return ok;
}

template <class F> void FadeStrategy::guarded(F&& action) {
    try {
        action();
    } catch (const platform::Error& e) {
        if (failed) failed(e.source() + ": " + e.description());
    } catch (const std::exception& e) {
        if (failed) failed(e.what());
    }
}

// Prices are counted in whole ticks, so that the sums are exact.
int64_t FadeStrategy::ticks(double value) const {
    return static_cast<int64_t>(std::llround(korvane::Contract::priceToTicks(value, tickSize_)));
}
bool FadeStrategy::onGrid(double value) const {
    return korvane::Contract::isOnTickGrid(value, tickSize_, 1e-6);
}
std::string FadeStrategy::price(int64_t ticks) const {
    return platform::FormatNumber(static_cast<double>(ticks) * tickSize_, priceFormat_);
}

void FadeStrategy::enter(bool buy, platform::Date barStart, double barClose, double average, double distance) {
    // A market order pays the offer or takes the bid: the bracket is set from that price (the close when
    // the market shows none), a whole number of ticks away, so its prices are valid ones.
    const double quote = buy ? ticker_->AskPrice() : ticker_->BidPrice();
    const int64_t close = ticks(barClose);
    const int64_t from = quote > 0 ? ticks(quote) : close;
    const int64_t stop = from + (buy ? -kStopTicks : kStopTicks);
    const int64_t target = from + (buy ? kTargetTicks : -kTargetTicks);
    const korvane::OrderPlexSpecifier bracket{.quantity = kQuantity,
                                              .entryType = korvane::EntryOrderTypeMarket,
                                              .stopType = korvane::StopOrderTypeStop,
                                              .stopPrice = static_cast<double>(stop) * tickSize_,
                                              .targetType = korvane::TargetOrderTypeLimit,
                                              .targetPrice = static_cast<double>(target) * tickSize_};
    auto plex = buy ? context_->CreateBuyOrderPlex(bracket) : context_->CreateSellOrderPlex(bracket);
    const size_t index = trades_.size();
    trades_.push_back(Trade{});
    trades_.back().side = buy ? korvane::ActionBuy : korvane::ActionSell;
    roles_[plex->entryOrder()->id()] = {index, "entry"};
    roles_[plex->stoporder()->id()] = {index, "stop"};
    roles_[plex->targetOrder()->id()] = {index, "target"};
    std::printf("%s close %s, %.1f SD %s SMA %s: trade %d, %s %d at market (%s %s), stop %s, target %s\n",
                platform::FormatDate(barStart, "hh:nn").c_str(), price(close).c_str(), std::abs(distance),
                distance > 0 ? "above" : "below", platform::FormatNumber(average, "0.00").c_str(),
                static_cast<int>(index + 1), buy ? "buy" : "sell", kQuantity, buy ? "ask" : "bid", price(from).c_str(),
                price(stop).c_str(), price(target).c_str());
    if (!context_->executeOrderPlex(plex)) std::printf("trade %d refused\n", static_cast<int>(index + 1));
}

// The recording ends at its last trade: a few minutes before it the position manager closes whatever is
// open (cancelling the bracket's working orders first), so that the morning ends flat.
void FadeStrategy::beFlatByTheEnd() {
    if (flattening_ || ticker_->timestamp() < lastTrade_ - kFlatMinutes * kMinute) return;
    flattening_ = true;
    if (pm_->positionSize() == 0 && context_->activeOrderPlexes()->Count() == 0) return;
    std::printf("%s flat before the end of the file: the position manager closes the position\n",
                platform::FormatDate(ticker_->timestamp(), "hh:nn:ss").c_str());
    guarded([&] { pm_->closePositions(); });
}

void FadeStrategy::booked() {
    if (unbooked_.empty()) return;
    const auto e = unbooked_.front();
    unbooked_.pop_front();
    const int32_t quantity = e->quantity();
    if (!onGrid(e->price())) ++offGrid_;
    const int64_t at = ticks(e->price());
    fills_.push_back(Fill{e->action(), quantity, at});
    // The position manager's own close-out orders are none of ours: they close the open trade.
    const auto role = roles_.find(e->orderKorvaneId());
    const char* name = role != roles_.end() ? role->second.name : "close";
    const size_t index = role != roles_.end() ? role->second.trade : trades_.empty() ? 0 : trades_.size() - 1;
    if (trades_.empty()) {
        ++unattributed_;
    } else {
        Trade& t = trades_[index];
        if (std::string_view(name) == "entry") {
            t.entered += quantity;
            t.entryTicks += quantity * at;
            t.entryTime = e->time();
        } else {
            t.exited += quantity;
            t.exitTicks += quantity * at;
            t.exitTime = e->time();
            t.exitBy = name;
        }
    }
    std::printf("  fill %s  %-4s %d at %s  %-6s of trade %d  position %+d\n",
                platform::FormatDate(e->time(), "hh:nn:ss").c_str(), sideText(e->action()), quantity, price(at).c_str(),
                name, static_cast<int>(index + 1), pm_->positionSize());
}

} // namespace example
