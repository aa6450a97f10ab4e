// A stopwatch for short intervals on the event loop's monotonic clock (the system's steady clock on a
// thread without a loop). Clients create it directly. Answers are in microseconds, in single precision:
// whole microseconds are exact up to 16,777,216 µs, longer intervals come in coarser steps.
#pragma once
#include "platform/Object.h"

#include <cstdint>

namespace chronel {

class ElapsedTimer : public platform::Object {
public:
    ElapsedTimer();

    // Time since the last StartTiming (since the counter's origin when never started); reading it does not
    // restart the measurement.
    float ElapsedTimeMicroseconds() const;
    void StartTiming();

private:
    int64_t frequency_;      // counts per second
    int64_t startCount_ = 0; // counter at the last StartTiming
};

} // namespace chronel
