// A bounded wait for tests whose work finishes on another thread (a database worker): runs the calls
// posted to the ManualLoop, from any thread, until the condition holds or the wall-clock timeout passes.
// The virtual clock does not move; only the posted calls run.
//     ASSERT_TRUE(testsupport::waitUntil(loop, [&] { return fetched; }));
#pragma once
#include "platform/ManualLoop.h"

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline bool waitUntil(platform::ManualLoop& loop, const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        loop.runPending();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace testsupport
