// A fresh virtual-clock loop and a fresh timer table for each test.
#pragma once
#include "platform/Error.h"
#include "platform/Log.h"
#include "platform/ManualLoop.h"
#include "runtime/TimerTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace chronel_testing {

class ChronelTest : public ::testing::Test {
protected:
    ChronelTest() { chronel::TimerTable::reset(); }
    ~ChronelTest() override { chronel::TimerTable::reset(); }

    int64_t nowMs() const { return loop.monotonicMicros() / 1000; }

    platform::ManualLoop loop;
};

// Runs f and returns the platform::Error it raises; fails the test when it raises nothing.
inline platform::Error errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return platform::Error(0, "", "");
}

inline constexpr int32_t InvalidArgument = static_cast<int32_t>(0x80040402u);
inline constexpr int32_t InvalidState = static_cast<int32_t>(0x80040403u);
inline constexpr int32_t CreateFailed = static_cast<int32_t>(0x80040407u);

} // namespace chronel_testing
