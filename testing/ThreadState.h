// The fixture of every test that touches per-thread services: a fresh virtual-clock loop, and every
// per-thread service of the thread (the timer table, the scheduler, and whatever else registered itself
// through platform::PerThread, such as the study registries) reset in one order, highest rank first,
// before the test and again after it while the loop is still there.
#pragma once
#include "platform/ManualLoop.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace testsupport {

// Resets every per-thread service of the calling thread, for a test that makes its own loops.
void resetThreadState();

class ThreadStateTest : public ::testing::Test {
protected:
    explicit ThreadStateTest(platform::Date start = 46023.0 /* 2026-01-01 00:00 */);
    ~ThreadStateTest() override;

    // The virtual clock's monotonic time in whole milliseconds.
    int64_t nowMs() const { return loop.monotonicMicros() / 1000; }

    platform::ManualLoop loop;
};

// Resets the thread's services when made and when destroyed: for a fixture that needs a loop of another
// kind, declared after the loop.
class ThreadStateGuard {
public:
    ThreadStateGuard() { resetThreadState(); }
    ~ThreadStateGuard() { resetThreadState(); }
    ThreadStateGuard(const ThreadStateGuard&) = delete;
    ThreadStateGuard& operator=(const ThreadStateGuard&) = delete;
};

} // namespace testsupport
