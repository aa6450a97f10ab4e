// Periods: numbering in time order (earlier times below the first, no period renumbered), the span of a
// period, the failing and the non-throwing look-up.
#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "testing/ErrorAssertions.h"
#include "velmora/TimePeriodUnits.h"
#include "vistrel/ChartModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vistrel;

namespace {

// Each test builds its own ChartModel, sets the bar length with setBarPeriod, then adds times and
// looks them up again. A period runs from its start up to, but not including, the start of the
// next one; the last period has no successor, so its end comes from the bar length. The tests
// probe those edges through find, which answers a miss with an empty optional, and item, which
// raises InvalidArgument for the same time.
constexpr double Minute = 1.0 / 1440.0;
const double T0 = platform::makeDate(2026, 3, 2, 9, 30);

TEST(Periods, NumbersFollowTimeAndAnEarlierTimeGetsFirstLessOne) {
    ChartModel chart;
    chart.setBarPeriod(1, velmora::TimePeriodMinutes);
    auto periods = chart.periods();
    EXPECT_EQ(periods->add(T0).periodNumber(), 1);
    EXPECT_EQ(periods->add(T0 + Minute).periodNumber(), 2);
    EXPECT_EQ(periods->add(T0 + 2 * Minute).periodNumber(), 3);
    // Zero is a real period number here. Numbers now run from 0 to 3, so count() is 4 while the
    // highest number is 3: a count can't stand in for the last number.
    EXPECT_EQ(periods->add(T0 - 5 * Minute).periodNumber(), 0);
    EXPECT_EQ(periods->count(), 4);
    // The later ones kept their numbers.
    EXPECT_EQ(periods->item(T0 + Minute).periodNumber(), 2);
    EXPECT_EQ(periods->item(T0 - 5 * Minute).periodNumber(), 0);
}

TEST(Periods, ItemFindsThePeriodHoldingATimeAndFailsOutsideAll) {
    ChartModel chart;
    chart.setBarPeriod(1, velmora::TimePeriodMinutes);
    auto periods = chart.periods();
    periods->add(T0);
    periods->add(T0 + 3 * Minute); // a gap: period 1 reaches to period 2's start
    struct Case {
        double time;
        // Zero can mean "none" in this table only because the test adds nothing before T0; an
        // earlier time would have been given that number.
        int32_t period; // 0: none
    } cases[] = {
        {T0, 1},
        {T0 + 0.5 * Minute, 1},
        {T0 + 2.9 * Minute, 1},
        {T0 + 3 * Minute, 2},
        {T0 + 3.99 * Minute, 2},
        {T0 + 4 * Minute, 0}, // past the last one's bar length
        {T0 - 0.1 * Minute, 0},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const auto found = periods->find(c.time);
        if (c.period == 0) {
            EXPECT_FALSE(found.has_value());
            testsupport::expectError([&] { periods->item(c.time); }, platform::errors::InvalidArgument,
                                     "Vistrel.Periods::item", "No period holds this time");
        } else {
            // ASSERT leaves the test at once on failure, which keeps the next line from
            // dereferencing an empty optional.
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->periodNumber(), c.period);
            EXPECT_EQ(periods->item(c.time).periodNumber(), c.period);
        }
    }
}

TEST(Periods, WithoutABarLengthTheLastHoldsOnlyItsStart) {
    ChartModel chart;
    chart.setBarPeriod(0, 0);
    auto periods = chart.periods();
    periods->add(T0);
    EXPECT_EQ(periods->item(T0).periodNumber(), 1);
    // One second after T0 already lies outside period 1, so adding that time next is accepted and
    // makes period 2.
    EXPECT_FALSE(periods->find(T0 + Minute / 60).has_value());
    EXPECT_EQ(periods->add(T0 + Minute / 60).periodNumber(), 2);
}

TEST(Periods, AddingATimeThatAPeriodHoldsFailsAndAddsNothing) {
    ChartModel chart;
    chart.setBarPeriod(5, velmora::TimePeriodMinutes);
    auto periods = chart.periods();
    periods->add(T0);
    testsupport::expectError([&] { periods->add(T0 + Minute); }, platform::errors::InvalidArgument,
                             "Vistrel.Periods::add");
    // The count below covers both refusals: neither the time inside the five-minute period nor NaN
    // may leave an entry behind.
    testsupport::expectError([&] { periods->add(std::nan("")); }, platform::errors::InvalidArgument);
    EXPECT_EQ(periods->count(), 1);
}

TEST(Periods, CalendarUnitsSpanTheirLength) {
    struct Case {
        int32_t length;
        int32_t units;
        // Offsets are in days from the start, so 30.0 / 86400 is thirty seconds, the first instant
        // a 30-second period no longer holds.
        double inside;
        double outside;
    } cases[] = {
        {30, velmora::TimePeriodSeconds, 29.0 / 86400, 30.0 / 86400},
        {2, velmora::TimePeriodHours, 1.99 / 24, 2.0 / 24},
        {1, velmora::TimePeriodDays, 0.99, 1.0},
        {1, velmora::TimePeriodWeeks, 6.9, 7.0},
        {1, velmora::TimePeriodMonths, 30.5, 31.0}, // from 2 March: 31 days
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        // A fresh chart per case leaves one period with no successor, so its reach depends on the
        // bar length alone.
        ChartModel chart;
        chart.setBarPeriod(c.length, c.units);
        const double start = platform::makeDate(2026, 3, 2);
        chart.periods()->add(start);
        EXPECT_TRUE(chart.periods()->find(start + c.inside).has_value());
        EXPECT_FALSE(chart.periods()->find(start + c.outside).has_value());
    }
}

} // namespace
