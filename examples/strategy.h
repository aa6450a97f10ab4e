// The strategy example: a small strategy that trades a replayed tick file on the library's own simulated
// broker. It builds a moving average and a standard deviation of the closes of a timeframe's one-minute
// bars, in the ticker's study manager.
//
// On each completed bar, when flat and the close lies more than two standard deviations from the moving
// average, it enters one contract at market against the move, with a stop and a target a fixed number of
// ticks from the price it pays, through the ticker's default order context; a few minutes before the file's
// last trade the position manager closes whatever is open, so that it is flat when the file ends. The
// simulated exchange fills the orders against the ticker's recorded quotes and trades, and the ticker's
// position manager books the fills. Each fill is printed as it is booked; report() prints the trades, the
// position and the profit, and checks them against its own account kept from the fills.
//
// Used by the tick-file replay example (tickreplay.cpp); everything runs on the loop's thread.
#pragma once
#include "api/common/TradingEnums.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Event.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace indicore {
class Bar;
class Study;
} // namespace indicore
namespace korvane {
class Execution;
class OrderContext;
class PositionManager;
class Ticker;
class Timeframe;
} // namespace korvane

namespace example {

inline constexpr int kPeriods = 20; // of the moving average and the standard deviation

class FadeStrategy {
public:
    // Trades on the ticker; its studies are built on the closes of the timeframe's trade bars, in the
    // ticker's study manager. The caller hands it each completed bar of those bars (barCompleted).
    FadeStrategy(std::shared_ptr<korvane::Ticker> ticker, const korvane::Timeframe& bars, platform::Date lastTrade);

    // Prints the rules for a contract of that tick size and multiplier.
    static void printRules(double tickSize, int32_t multiplier);
    const std::shared_ptr<indicore::Study>& movingAverage() const { return sma_; }    // publishes "MA"
    const std::shared_ptr<indicore::Study>& standardDeviation() const { return sd_; } // "Standard Deviation"
    // The studies' values on their newest bar; NAN while they have too few bars.
    double movingAverageValue() const;
    double standardDeviationValue() const;
    // A bar of the timeframe's trade bars is complete: the studies' newest values are those on it.
    void barCompleted(const indicore::Bar& bar);
    // The summary, and whether the figures add up.
    bool report() const;

    // What went wrong inside the replay's own calls, for the caller to report and stop on.
    std::function<void(const std::string&)> failed;

private:
    struct Trade {
        korvane::OrderActions side = korvane::ActionNone;
        int32_t entered = 0, exited = 0;
        int64_t entryTicks = 0, exitTicks = 0; // price x quantity, in ticks
        platform::Date entryTime = 0, exitTime = 0;
        std::string exitBy;
    };
    struct Fill {
        korvane::OrderActions side;
        int32_t quantity;
        int64_t priceTicks;
    };
    struct Role {
        size_t trade;
        const char* name;
    };

    template <class F> void guarded(F&& action);
    int64_t ticks(double value) const;
    bool onGrid(double value) const;
    std::string price(int64_t ticks) const;
    void enter(bool buy, platform::Date barStart, double barClose, double average, double distance);
    void beFlatByTheEnd();
    void booked();

    std::shared_ptr<korvane::Ticker> ticker_;
    platform::Date lastTrade_;
    std::shared_ptr<korvane::PositionManager> pm_;
    std::shared_ptr<korvane::OrderContext> context_;
    std::shared_ptr<indicore::Study> sma_, sd_;
    double tickSize_ = 0;
    int32_t multiplier_ = 0;
    std::string priceFormat_;
    platform::Currency tickValue_;
    bool flattening_ = false;
    std::vector<Trade> trades_;
    std::map<std::string, Role> roles_;
    std::deque<std::shared_ptr<korvane::Execution>> unbooked_;
    std::vector<Fill> fills_;
    int offGrid_ = 0, unattributed_ = 0;
    std::vector<platform::Connection> connections_;
};

} // namespace example
