/*
 * Computes exponential averages period by period, and a MACD from three of them. MACD passes each
 * value to its short and long averages and feeds their difference, once there is one, to the
 * signal average. An Empty average makes the differences built on it Empty too.
 */
#include "programs/plotshow/Indicators.h"

#include "platform/Error.h"

namespace plotshow {

platform::Variant ExponentialMovingAverage::maValue() const {
    if (periodCount_ < periods_) return {};
    return value_;
}

void ExponentialMovingAverage::periods(int32_t value) {
    periods_ = value;
    factor_ = 2.0 / (value + 1.0);
}

void ExponentialMovingAverage::datavalue(double value) {
    // The first value stands in for the missing previous figure, so the average starts at it
    // instead of climbing from 0.
    if (!initialised_) {
        prevValue_ = value;
        initialised_ = true;
    }
    // Works from the previous period's figure, not from value_, so several ticks in one bar do not
    // compound. With 3 periods the factor is 0.5: after a period settled at 10, ticks of 12 and 14
    // give 11 and then 12.
    value_ = (1.0 - factor_) * prevValue_ + factor_ * value;
}

void ExponentialMovingAverage::newPeriod() {
    prevValue_ = value_;
    ++periodCount_;
}

namespace {

std::unique_ptr<ExponentialMovingAverage> average(int32_t periods) {
    auto a = std::make_unique<ExponentialMovingAverage>();
    a->periods(periods);
    return a;
}

} // namespace

void MACD::LongPeriods(int32_t value) {
    longEMA_ = average(value);
}
void MACD::ShortPeriods(int32_t value) {
    shortEMA_ = average(value);
}
void MACD::SignalPeriods(int32_t value) {
    signalEMA_ = average(value);
}

ExponentialMovingAverage& MACD::use(const std::unique_ptr<ExponentialMovingAverage>& a) const {
    // Object variable not set: a period count was never given.
    if (!a) throw platform::Error(91, "MACD", "Object variable or With block variable not set");
    return *a;
}

platform::Variant MACD::MACDValue() const {
    const platform::Variant s = use(shortEMA_).maValue();
    const platform::Variant l = use(longEMA_).maValue();
    if (s.isEmpty() || l.isEmpty()) return {};
    return platform::CDbl(s) - platform::CDbl(l);
}

platform::Variant MACD::MACDSignalValue() const {
    return use(signalEMA_).maValue();
}

platform::Variant MACD::MACDHistValue() const {
    const platform::Variant m = MACDValue();
    const platform::Variant s = MACDSignalValue();
    if (m.isEmpty() || s.isEmpty()) return {};
    return platform::CDbl(m) - platform::CDbl(s);
}

void MACD::datavalue(double value) {
    use(shortEMA_).datavalue(value);
    use(longEMA_).datavalue(value);
    const platform::Variant m = MACDValue();
    if (!m.isEmpty()) use(signalEMA_).datavalue(platform::CDbl(m));
}

void MACD::newPeriod() {
    // Tested before the two averages advance: with 12 and 34 periods the difference first appears
    // in the 34th period, and the signal average's first newPeriod comes at the start of the 35th.
    const bool both = !use(shortEMA_).maValue().isEmpty() && !use(longEMA_).maValue().isEmpty();
    if (both) use(signalEMA_).newPeriod();
    shortEMA_->newPeriod();
    longEMA_->newPeriod();
}

} // namespace plotshow
