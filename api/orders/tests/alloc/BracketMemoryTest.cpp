// What a session keeps of each finished bracket, counted by the replaced global allocation functions (so
// this runs in an executable of its own).
#include "api/orders/tests/BracketSession.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The budget of a finished bracket: its plex, three orders, two executions and the position manager's
// records, with what their collections hold for them.
constexpr int64_t BracketBudget = 2048;

TEST(BracketMemoryTest, AFinishedBracketKeepsAtMostItsBudget) {
    platform::ManualLoop loop;
    {
        testsupport::BracketSession session;
        ASSERT_TRUE(session.ready());
        for (int i = 0; i < 100; ++i)
            session.bracket(); // every collection past its first steps
        constexpr int64_t Brackets = 1024;
        const int64_t before = testsupport::bytesAllocated();
        for (int64_t i = 0; i < Brackets; ++i)
            session.bracket();
        const int64_t kept = (testsupport::bytesAllocated() - before) / Brackets;
        EXPECT_TRUE(session.allFinished());
        EXPECT_LE(kept, BracketBudget);
        EXPECT_GT(kept, 0);
        RecordProperty("bytes_per_bracket", static_cast<int>(kept));
    }
    platform::resetThreadServices();
}

} // namespace
