#include "runtime/ElapsedTimer.h"

#include "platform/EventLoop.h"

#include <chrono>

namespace chronel {

namespace {

// The counter ticks in microseconds.
int64_t counterNow() {
    if (platform::EventLoop* loop = platform::EventLoop::currentOrNull()) return loop->monotonicMicros();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
