/*
 * Checks that PerThread hands each thread its own object and runs a callback when that object is
 * dropped. Both callbacks append to one shared list, so the order of its entries shows the order
 * of teardown. The tests share that list and the calling thread's objects, so each begins by
 * resetting the thread.
 */
#include "platform/PerThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> retired;

struct Low {
    int uses = 0;
};
struct High {
    int uses = 0;
};

const platform::PerThread<Low> lows(5, [](Low&) { retired.push_back("low"); });
const platform::PerThread<High> highs(500, [](High&) { retired.push_back("high"); });

TEST(PerThreadTest, OneObjectPerThreadUntilItsReset) {
    platform::resetThreadServices();
    // Cleared after the reset, which may itself retire an object left on this thread by an earlier
    // test.
    retired.clear();
    auto first = lows.get([] { return std::make_shared<Low>(); });
    EXPECT_EQ(lows.get([] { return std::make_shared<Low>(); }), first);
    std::shared_ptr<Low> other;
    std::thread([&] { other = lows.get([] { return std::make_shared<Low>(); }); }).join();
    EXPECT_NE(other, first);
    EXPECT_EQ(retired, std::vector<std::string>{"low"}); // the other thread's, at its end
    lows.reset();
    EXPECT_EQ(lows.peek(), nullptr);
    EXPECT_NE(lows.get([] { return std::make_shared<Low>(); }), first);
}

TEST(PerThreadTest, ResettingTheThreadGoesFromTheHighestRankDown) {
    platform::resetThreadServices();
    (void)lows.get([] { return std::make_shared<Low>(); });
    (void)highs.get([] { return std::make_shared<High>(); });
    retired.clear();
    platform::resetThreadServices();
    EXPECT_EQ(retired, (std::vector<std::string>{"high", "low"}));
    EXPECT_EQ(lows.peek(), nullptr);
    EXPECT_EQ(highs.peek(), nullptr);
    platform::resetThreadServices(); // nothing left: nothing retired
    EXPECT_EQ(retired.size(), 2u);
}

} // namespace
