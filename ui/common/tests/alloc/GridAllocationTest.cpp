// A grid takes a tick's new texts and colours into its cells without allocating. This executable links
// the allocation counter, which replaces the global allocation functions, so it is kept apart.
#include "testing/AllocationCounter.h"
#include "ui/common/GridModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(GridAllocation, TicksIntoCellsAllocateNothing) {
    korvaneui::GridModel grid(20, 8);
    int64_t repaints = 0;
    auto c = grid.CellsChanged.connect([&](const korvaneui::GridRange& r) { repaints += r.row2 - r.row1 + 1; });
    // Prices as a ticker's quotes give them, longer than any small-string buffer after the first.
    const std::array<const char*, 4> prices = {"101234.250000000", "101234.500000000", "101234.750000000",
                                               "101235.000000000"};
    for (int32_t r = 1; r < 20; ++r)
        grid.TextMatrix(r, 3, "101234.000000000"); // the cells' storage, made once

    const int64_t before = testsupport::allocationCount();
    for (int i = 0; i < 1000; ++i) {
        const int32_t row = 1 + i % 19;
        grid.TextMatrix(row, 3, prices[static_cast<size_t>(i) % prices.size()]);
        grid.Row(row);
        grid.Col(3);
        grid.CellForeColor(i % 2 == 0 ? 0x0000FF00u : 0x000000FFu);
        grid.CellFontBold(i % 3 == 0);
    }
    EXPECT_EQ(testsupport::allocationCount(), before);
    EXPECT_GT(repaints, 0);
}

} // namespace
