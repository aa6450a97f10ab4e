/*
 * Checks that an instrument description starts out blank and that each property hands back exactly
 * what was put into it.
 */
#include "dataobjects/base/cInstrumentInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(InstrumentInfo, NewIsZeroEmptyAndMidnight) {
    auto info = fundara::createInstrumentInfo();
    EXPECT_EQ(info->ID(), 0);
    for (const std::string& text : {info->name(), info->Symbol(), info->category(), info->month(), info->exchange()})
        EXPECT_EQ(text, "");
    EXPECT_EQ(info->tickSize(), 0.0);
    EXPECT_EQ(info->TickValue().scaled(), 0);
    EXPECT_EQ(info->TradingDayOffsetMinutes(), 0);
    EXPECT_EQ(static_cast<double>(info->sessionStartTime()), 0.0);
    EXPECT_EQ(static_cast<double>(info->sessionEndTime()), 0.0);
    EXPECT_EQ(info->priceMultiplier(), 0);
}

// All properties are set before the first is read, so a setter that wrote into another property's
// storage would show up as a wrong value here.
TEST(InstrumentInfo, EveryPropertyReturnsWhatWasSet) {
    auto info = fundara::createInstrumentInfo();
    // Negative numbers, here and in the offset below, must come back with their sign.
    info->ID(-7);
    info->name("E-mini S&P 500 Mar 26");
    info->Symbol("ES");
    info->category("FUT");
    info->month("202603");
    info->exchange("CME");
    info->tickSize(0.25);
    info->TickValue(platform::Currency::fromScaled(125000));
    info->TradingDayOffsetMinutes(-30);
    // The fractions are sixteenths (0.5625 is 9/16, 0.6875 is 11/16), as exact in a double as 0.25
    // is, so the reads below can be compared for equality without a tolerance.
    info->sessionStartTime(platform::Date(0.5625));
    info->sessionEndTime(platform::Date(0.6875));
    info->priceMultiplier(50);
    EXPECT_EQ(info->ID(), -7);
    EXPECT_EQ(info->name(), "E-mini S&P 500 Mar 26");
    EXPECT_EQ(info->Symbol(), "ES");
    EXPECT_EQ(info->category(), "FUT");
    EXPECT_EQ(info->month(), "202603");
    EXPECT_EQ(info->exchange(), "CME");
    EXPECT_EQ(info->tickSize(), 0.25);
    EXPECT_EQ(info->TickValue().scaled(), 125000);
    EXPECT_EQ(info->TradingDayOffsetMinutes(), -30);
    EXPECT_EQ(static_cast<double>(info->sessionStartTime()), 0.5625);
    EXPECT_EQ(static_cast<double>(info->sessionEndTime()), 0.6875);
    EXPECT_EQ(info->priceMultiplier(), 50);
}

} // namespace
