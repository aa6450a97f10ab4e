// The ladder alone: what the ticker's tests cannot reach easily.
#include "api/marketdata/DepthLadder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvane::DepthLadder;
using namespace korvane;

// Collects the cells reported by one update as text, such as "10.000000x1". The ladder's own
// result is dropped, so an empty list means only that no cell was reported.
std::vector<std::string> apply(DepthLadder& l, int32_t p, DOMOperations op, double price, int32_t size,
                               double best = 0) {
    std::vector<std::string> cells;
    l.apply(p, op, price, size, best,
            [&](double pr, int32_t sz) { cells.push_back(std::to_string(pr) + "x" + std::to_string(sz)); });
    return cells;
}

TEST(DepthLadder, NothingBeforeTheStartAndOtherOperationsChangeNothing) {
    DepthLadder l;
    EXPECT_FALSE(l.apply(0, DOMInsert, 1, 1, 0, [](double, int32_t) {}));
    l.start();
    EXPECT_EQ(l.highestIndex(), 20);
    // DOMResetDisplay lies above DOMDelete, so apply returns before it touches the last position.
    EXPECT_TRUE(apply(l, 0, DOMResetDisplay, 5, 5).empty());
    EXPECT_EQ(l.lastPosition(), -1);
}

TEST(DepthLadder, AFarPositionGrowsStepByStepAndARestartEmpties) {
    DepthLadder l;
    l.start();
    apply(l, 0, DOMInsert, 10, 1);
    apply(l, 44, DOMUpdate, 20, 2); // an update far below: the ladder grows to hold row 44 and one free row
    EXPECT_EQ(l.lastPosition(), 44);
    // The highest index goes 20, 30, 40, 50 in steps of 10 and stops once it exceeds 44.
    EXPECT_EQ(l.highestIndex(), 50);
    EXPECT_EQ(l.cell(0).price, 10);
    EXPECT_EQ(l.cell(44).size, 2);
    apply(l, 44, DOMDelete, 0, 0);
    EXPECT_EQ(l.lastPosition(), 43);
    EXPECT_EQ(l.cell(44).price, 0);
    l.start();
    EXPECT_EQ(l.lastPosition(), -1);
    // A restart also gives up the rows gained by growing.
    EXPECT_EQ(l.highestIndex(), 20);
    EXPECT_EQ(l.cell(0).price, 0);
}

} // namespace
