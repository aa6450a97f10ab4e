/*
 * Makes up a market as a random walk of prices and volumes, first packed into finished bars, then
 * sent as live ticks. StartSimulation builds the history in one loop, raising HistoricalBar for
 * each bar, then starts a timer whose expiries call liveTick. Both stages share the random source,
 * lastPrice_ and totalVolume_, so the live ticks carry on where the history ended. A bar length of
 * at least one minute is needed before the start.
 */
#include "programs/plotshow/TickSimulator.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/EventLoop.h"
#include "runtime/IntervalTimer.h"

#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>

namespace plotshow {

namespace {

constexpr double MinutesPerDay = 1440.0;
constexpr double SecondsPerDay = 86400.0;
constexpr int32_t BarsBetweenPauses = 50;
constexpr int32_t FirstLiveTickSeconds = 5;
constexpr int32_t LiveTickIntervalMillisecs = 5000;

// Expands runs of (count, value) into a flat table, so a value's count is its weight in a draw.
// Counts adding up to more than N throw in at(), fewer throw after the loop.
template <size_t N> std::array<int32_t, N> table(std::initializer_list<std::pair<int32_t, int32_t>> runs) {
    std::array<int32_t, N> out{};
    size_t i = 0;
    for (const auto& [count, value] : runs)
        for (int32_t k = 0; k < count; ++k)
            out.at(i++) = value;
    if (i != N) throw std::logic_error("table size");
    return out;
}

} // namespace

const std::array<int32_t, 42> TickSimulator::Moves =
    table<42>({{20, 0}, {5, 1}, {5, -1}, {3, 2}, {3, -2}, {2, 3}, {2, -3}, {1, 4}, {1, -4}});
const std::array<int32_t, 90> TickSimulator::Volumes =
    table<90>({{50, 1}, {20, 2}, {10, 3}, {5, 4}, {3, 5}, {1, 10}, {1, 20}});

RandomSource systemRandomSource() {
    auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
    return [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); };
}

Clock loopClock() {
    return [] { return platform::EventLoop::current().now(); };
}

TickSimulator::TickSimulator(RandomSource random, Clock clock) : random_(std::move(random)), clock_(std::move(clock)) {}

TickSimulator::~TickSimulator() {
    StopSimulation();
}

void TickSimulator::BarLength(double minutes) {
    // In the default rounding mode halves go to the even number: 2.5 gives 2, and 0.5 gives 0,
    // which StartSimulation refuses.
    const double whole = std::nearbyint(minutes);
    if (!std::isfinite(whole) || whole < -2147483648.0 || whole > 2147483647.0)
        throw platform::Error(6, "TickSimulator::BarLength", "Overflow");
    barLength_ = static_cast<int32_t>(whole);
}

double TickSimulator::draw() {
    double r = random_();
    // A source that gives 1 (or more) would pick past the tables' ends.
    if (!(r >= 0.0)) r = 0.0;
    if (r >= 1.0) r = std::nextafter(1.0, 0.0);
    return r;
}

double TickSimulator::nextPrice() {
    if (lastPrice_ == 0.0) lastPrice_ = startPrice_;
    // A draw of 0.5 gives index 21, a move of +1: with a tick size of 0.25, 100 becomes 100.25.
    const auto index = static_cast<size_t>(draw() * static_cast<double>(Moves.size()));
    const double move = Moves.at(index) * tickSize_;
    double next = lastPrice_ + move;
    // The walk turns back at its bounds: a move that would reach one is taken the other way.
    if (next <= LowestMarker || next >= HighestMarker) next = lastPrice_ - move;
    lastPrice_ = next;
    return lastPrice_;
}

int32_t TickSimulator::nextVolume() {
    return Volumes.at(static_cast<size_t>(draw() * static_cast<double>(Volumes.size())));
}

platform::Date TickSimulator::barStart(platform::Date t) const {
    const double length = barLength_;
    // Counts whole bar lengths from day 0, not from a session start. With 5 minutes, 09:33 is
    // minute 573 of its day; floor(114.6) is 114, so the bar starts at minute 570, 09:30.
    return platform::Date(std::floor(t.days * MinutesPerDay / length) * length / MinutesPerDay);
}

void TickSimulator::StartSimulation(int32_t numberOfBars) {
    if (barLength_ < 1)
        throw platform::Error(platform::errors::InvalidArgument, "TickSimulator::StartSimulation",
                              "The bar length must be at least one minute");
    // 150 bars of 5 minutes start 745 minutes before now.
    platform::Date t(clock_().days - (numberOfBars - 1) * static_cast<double>(barLength_) / MinutesPerDay);
    platform::Date current = barStart(t);
    double open = 0.0, high = 0.0, low = HighestMarker;
    int32_t sum = 0;
    for (int32_t made = 0; made < numberOfBars;) {
        const double p = nextPrice();
        if (open == 0.0) open = p;
        if (p > high) high = p;
        if (p < low) low = p;
        sum += nextVolume();
        // A step is under 5 seconds and a bar at least a minute, so no bar is skipped. The price
        // whose step crosses into the next bar still counts as the old bar's close.
        t = platform::Date(t.days + draw() * 5.0 / SecondsPerDay);
        const platform::Date next = barStart(t);
        if (next.days > current.days) {
            ++made;
            HistoricalBar(current, open, high, low, p, sum);
            current = next;
            totalVolume_ += sum;
            if (made % BarsBetweenPauses == 0) platform::EventLoop::current().doEvents();
            open = 0.0;
            high = 0.0;
            low = HighestMarker;
            sum = 0;
        }
    }
    // Drops the timer of an earlier start, so that only one feeds liveTick.
    StopSimulation();
    timer_ = chronel::createIntervalTimer(FirstLiveTickSeconds, chronel::ExpiryTimeUnitSeconds,
                                          LiveTickIntervalMillisecs, true, [this] { return draw(); });
    timerExpired_ = timer_->TimerExpired.connect([this] { liveTick(); });
    timer_->StartTimer();
}

void TickSimulator::StopSimulation() {
    if (!timer_) return;
    timer_->StopTimer();
    timerExpired_.disconnect();
    timer_.reset();
}

void TickSimulator::liveTick() {
    ++tickCount_;
    // One clock reading serves both events, so price and volume carry the same time. The volume
    // sent is the running total: 10000 so far and a draw of 3 send 10003.
    const platform::Date now = clock_();
    TickPrice(now, nextPrice());
    totalVolume_ += nextVolume();
    TickVolume(now, totalVolume_);
}

} // namespace plotshow
