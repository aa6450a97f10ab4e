/*
 * Feeds SwingLines a scripted run of prices and checks, after each one, the line it is drawing. A
 * table of steps drives one SwingLines over one line series, so the values expected in a row
 * depend on the rows above it, and a row can't be moved or dropped alone. The first test uses a
 * minimum that leaves new swings tentative for a while; the second uses none, so a reversal stands
 * at once.
 */
#include "programs/plotshow/SwingLines.h"

#include "vistrel/ChartModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace plotshow;

namespace {

struct Step {
    int32_t period;
    double price;
    // What follows: the number of lines, the current line's ends, its direction, whether it is hidden and
    // whether a spare is kept.
    int32_t lines;
    double x1, y1, x2, y2;
    bool up;
    bool hidden;
    bool spare;
    const char* what;
};

class SwingLinesTest : public ::testing::Test {
protected:
    void run(double minSwingTicks, const std::vector<Step>& steps) {
        auto model = std::make_shared<vistrel::ChartModel>();
        auto region = model->addRegion(100);
        auto series = region->addLineSeries(vistrel::LayerDefault, 0, nullptr);
        // The last argument is the tick size, which turns the minimum from ticks into points: 20 x
        // 0.25 = 5.
        SwingLines swings(region, series, minSwingTicks, 0.25);
        for (const Step& s : steps) {
            swings.update(s.period, s.price);
            const vistrel::ChartLine& c = swings.current();
            SCOPED_TRACE(s.what);
            EXPECT_EQ(series->count(), s.lines);
            // Exact comparison works because the prices are whole numbers or quarters, which a
            // double holds without rounding.
            EXPECT_EQ(c.point1().x(), s.x1);
            EXPECT_EQ(c.point1().y(), s.y1);
            EXPECT_EQ(c.point2().x(), s.x2);
            EXPECT_EQ(c.point2().y(), s.y2);
            EXPECT_EQ(swings.swingingUp(), s.up);
            EXPECT_EQ(c.hidden(), s.hidden);
            EXPECT_EQ(swings.spare().has_value(), s.spare);
            // Hidden: the start line and at most one spare, never more; no line is ever removed.
            int32_t hidden = 0;
            for (const auto& r : series->records())
                hidden += r.hidden;
            EXPECT_LE(hidden, 2);
        }
    }
};

TEST_F(SwingLinesTest, TwentyTicksOfAQuarter) {
    // A minimum swing of 5 points. The first line is the hidden start line, an established up-swing.
    run(20, {
        {1, 100, 1, 0, 0, 1, 100, true, true, false, "the first price extends the hidden start line"},
        {2, 100, 1, 0, 0, 2, 100, true, true, false, "an equal price extends an established swing"},
        {3, 101, 1, 0, 0, 3, 101, true, true, false, "a new high extends it"},
        {4, 99, 2, 3, 101, 4, 99, false, false, false, "a reversal starts a line from the previous end"},
        {5, 97, 2, 3, 101, 5, 97, false, false, false, "a tentative swing follows the price down"},
        {6, 98, 2, 3, 101, 6, 98, false, false, false, "and up, while beyond the previous end"},
        {7, 96, 2, 3, 101, 7, 96, false, false, false, "established at the minimum"},
        {8, 97, 3, 7, 96, 8, 97, true, false, false, "an established down-swing reverses"},
        {9, 96, 3, 3, 101, 9, 96, false, false, true, "a price at its start abandons the tentative swing"},
        {10, 95, 3, 3, 101, 10, 95, false, false, true, "the resumed swing goes on"},
        {11, 97, 3, 10, 95, 11, 97, true, false, false, "the next new swing reuses the spare"},
        {12, 94, 3, 3, 101, 12, 94, false, false, true, "a price past the tentative start abandons it too"},
    });
}

TEST_F(SwingLinesTest, NoMinimumMakesEveryReversalAVisibleLine) {
    // The equal price in row 4 moves the line's end from period 3 to 4, so the line of row 5
    // starts at (4, 99.25).
    run(0, {
        {1, 100, 1, 0, 0, 1, 100, true, true, false, "the start line"},
        {2, 99, 2, 1, 100, 2, 99, false, false, false, "a reversal"},
        {3, 99.25, 3, 2, 99, 3, 99.25, true, false, false, "another"},
        {4, 99.25, 3, 2, 99, 4, 99.25, true, false, false, "an equal price extends"},
        {5, 98, 4, 4, 99.25, 5, 98, false, false, false, "every reversal a new line"},
    });
}

} // namespace
