// A made-up market for the chart demonstrator: a price walked up and down in whole ticks with random tick
// volumes, first as a burst of historical bars that ends with the bar holding the present, then as live
// ticks stamped with the present and issued at random intervals of up to about five seconds. It knows
// nothing of charts: it reports through its three events.
//
// Its random numbers and its clock come from outside: the program gives the system's generator and the
// event loop's clock, a test a seeded generator or a scripted list of draws and the virtual clock of its
// loop. One simulator serves one chart load. User-interface thread only.
#pragma once
#include "platform/Date.h"
#include "platform/Event.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace chronel {
class IntervalTimer;
}

namespace plotshow {

// A uniform draw r with 0 <= r < 1.
using RandomSource = std::function<double()>;
using Clock = std::function<platform::Date()>;

// The system's generator, seeded once from the system's entropy.
RandomSource systemRandomSource();
// The event loop's wall clock.
Clock loopClock();

class TickSimulator {
public:
    // The moves, in ticks, that a draw r picks as the entry at r x 42: no move in 20 draws of 42, the others
    // from -4 to +4 in pairs, so the walk has no drift.
    static const std::array<int32_t, 42> Moves;
    // The tick volumes that a draw picks as the entry at r x 90: mostly 1 or 2, rarely 10 or 20.
    static const std::array<int32_t, 90> Volumes;
    // The walk turns back rather than reach these: the bar summary's markers never meet a price.
    static constexpr double LowestMarker = 0.0;
    static constexpr double HighestMarker = 999999.0;

    explicit TickSimulator(RandomSource random = systemRandomSource(), Clock clock = loopClock());
    ~TickSimulator();
    TickSimulator(const TickSimulator&) = delete;
    TickSimulator& operator=(const TickSimulator&) = delete;

    // Minutes, stored as the nearest whole number (ties to even: 2.5 is 2).
    void BarLength(double minutes);
    int32_t BarLength() const { return barLength_; }
    void StartPrice(double value) { startPrice_ = value; }
    void TickSize(double value) { tickSize_ = value; }
    // Live ticks made so far; historical ticks are not counted.
    int32_t TickCount() const { return tickCount_; }

    // Makes numberOfBars historical bars, raising HistoricalBar for each before it returns (letting the event
    // loop run what is pending after every 50th), then starts the live ticks: the first 5 s later, each later
    // one 1 to 5001 ms after the one before. None or fewer than one bar: only the live ticks. Fails, making
    // nothing, when the bar length is below one minute.
    void StartSimulation(int32_t numberOfBars);
    // Stops the live ticks; nothing when they never started.
    void StopSimulation();

    // (bar start, open, high, low, close, volume)
    platform::Event<platform::Date, double, double, double, double, int32_t> HistoricalBar;
    // (now, price)
    platform::Event<platform::Date, double> TickPrice;
    // (now, cumulative volume of every tick made, historical and live), after each TickPrice.
    platform::Event<platform::Date, int32_t> TickVolume;

private:
    double nextPrice();
    int32_t nextVolume();
    double draw();
    platform::Date barStart(platform::Date t) const;
    void liveTick();

    RandomSource random_;
    Clock clock_;
    double startPrice_ = 1230.0;
    double tickSize_ = 0.25;
    double lastPrice_ = 0.0; // 0: not yet set
    int32_t tickCount_ = 0;
    int32_t barLength_ = 0;
    int32_t totalVolume_ = 0;
    std::shared_ptr<chronel::IntervalTimer> timer_;
    platform::Connection timerExpired_;
};

} // namespace plotshow
