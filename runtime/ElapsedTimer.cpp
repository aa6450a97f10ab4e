/*
 * Measures an interval by storing one counter reading and subtracting it from a later one. Scaling
 * is done in double precision, so only the final result narrows to float.
 */
#include "runtime/ElapsedTimer.h"

#include "platform/EventLoop.h"

namespace chronel {

namespace {

// The counter ticks in microseconds.
int64_t counterNow() {
    return platform::monotonicMicros();
}

} // namespace

ElapsedTimer::ElapsedTimer() : frequency_(1000000) {}

float ElapsedTimer::ElapsedTimeMicroseconds() const {
    const int64_t difference = counterNow() - startCount_;
    return static_cast<float>(static_cast<double>(difference) * 1000000.0 / static_cast<double>(frequency_));
}

void ElapsedTimer::StartTiming() {
    startCount_ = counterNow();
}

} // namespace chronel
