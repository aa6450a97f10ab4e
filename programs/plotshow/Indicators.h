// The chart demonstrator's own indicators, computed without the study framework: an exponential moving
// average and a MACD. Each is told when a period (bar) starts, then fed that period's values; within a
// period each value replaces the one before, so the figures move with the latest price and are settled by
// the period's last value. A figure not yet available is Empty, else a Double.
#pragma once
#include "platform/Variant.h"

#include <cstdint>
#include <memory>

namespace plotshow {

class ExponentialMovingAverage {
public:
    // Empty while fewer periods than periods() have started, else the average with the latest value.
    platform::Variant maValue() const;
    // Sets the number of periods and the smoothing factor 2 / (periods + 1).
    void periods(int32_t value);
    int32_t periods() const { return periods_; }
    // The latest value of the current period.
    void datavalue(double value);
    // Closes the current period; called at the start of each period, before its values.
    void newPeriod();

private:
    double factor_ = 0.0;
    double prevValue_ = 0.0;
    double value_ = 0.0;
    int32_t periods_ = 0;
    int32_t periodCount_ = 0;
    bool initialised_ = false;
};

// The difference of a short and a long average, its signal average and their difference. All three period
// counts are set before anything else is used; setting one again starts that average afresh.
class MACD {
public:
    void LongPeriods(int32_t value);
    // MACDValue less MACDSignalValue, when both are there.
    platform::Variant MACDHistValue() const;
    platform::Variant MACDSignalValue() const;
    // The short average less the long one, when both are there.
    platform::Variant MACDValue() const;
    void ShortPeriods(int32_t value);
    void SignalPeriods(int32_t value);
    void datavalue(double value);
    void newPeriod();

private:
    ExponentialMovingAverage& use(const std::unique_ptr<ExponentialMovingAverage>& average) const;
    std::unique_ptr<ExponentialMovingAverage> shortEMA_;
    std::unique_ptr<ExponentialMovingAverage> longEMA_;
    std::unique_ptr<ExponentialMovingAverage> signalEMA_;
};

} // namespace plotshow
