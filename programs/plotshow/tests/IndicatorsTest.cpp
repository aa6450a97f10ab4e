/*
 * Checks the moving average and the MACD built from it by feeding periods by hand, calling
 * newPeriod and then datavalue, and comparing with hand-worked numbers or with the ema helper.
 * Much of it concerns when a value first appears, since an empty result and a result of 0 mean
 * different things.
 */
#include "programs/plotshow/Indicators.h"

#include "programs/plotshow/tests/Draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace plotshow;
using plotshow::testing::ema;

namespace {

// Turns an empty Variant into nullopt, so that a test can tell "no value yet" from a value of 0.
std::optional<double> valueOf(const platform::Variant& v) {
    if (v.isEmpty()) return std::nullopt;
    return platform::CDbl(v);
}

TEST(ExponentialMovingAverageTest, HasAValueOnceItsPeriodsHaveStarted) {
    ExponentialMovingAverage a;
    a.periods(5);
    for (int i = 1; i <= 4; ++i) {
        a.newPeriod();
        a.datavalue(10.0 * i);
        EXPECT_TRUE(a.maValue().isEmpty()) << i;
    }
    a.newPeriod();
    // No value has been given for the fifth period yet: starting it is enough, and the average
    // shown is the one carried over from the fourth.
    EXPECT_FALSE(a.maValue().isEmpty());
}

TEST(ExponentialMovingAverageTest, TheLastValueOfAPeriodSettlesIt) {
    // Two values in one period leave the average of the second; a new period before the first value carries
    // 0, which that value replaces.
    ExponentialMovingAverage a;
    a.periods(1); // factor 1: the average is the latest value
    a.newPeriod();
    a.datavalue(100);
    EXPECT_DOUBLE_EQ(*valueOf(a.maValue()), 100);

    ExponentialMovingAverage b;
    b.periods(3); // factor 0.5
    b.newPeriod();
    b.datavalue(10);
    b.datavalue(20);
    b.newPeriod();
    b.datavalue(30);
    // Started without a value just to make the average readable, as with 3 periods nothing is
    // given out before the third begins.
    b.newPeriod();
    // From 10 (the first value starts from itself, 0 carried is replaced): 15, then (15 + 30) / 2.
    EXPECT_DOUBLE_EQ(*valueOf(b.maValue()), 22.5);
    b.datavalue(40); // the third period's value
    // The carried average and the new value weigh the same: 0.5 x 22.5 + 0.5 x 40 = 31.25.
    EXPECT_DOUBLE_EQ(*valueOf(b.maValue()), 31.25);
}

// A slow wave with a small sawtooth keeps the short and long averages apart, so the line is not
// trivially 0. The long average gives its first value at bar 24; the signal follows 5 bars later,
// at 29, when the line already has six values.
TEST(MACDTest, LineFromBar24SignalAndHistogramFromBar29MatchingTheFormulas) {
    MACD m;
    m.ShortPeriods(12);
    m.LongPeriods(24);
    m.SignalPeriods(5);
    std::vector<double> closes;
    for (int i = 0; i < 60; ++i)
        closes.push_back(1145 + 7 * std::sin(i / 5.0) + 0.25 * (i % 7));
    const auto s = ema(closes, 12);
    const auto l = ema(closes, 24);
    std::vector<double> line, signal;
    for (size_t i = 0; i < closes.size(); ++i) {
        const int bar = static_cast<int>(i) + 1;
        m.newPeriod();
        m.datavalue(closes[i]);
        const auto macd = valueOf(m.MACDValue());
        const auto sig = valueOf(m.MACDSignalValue());
        const auto hist = valueOf(m.MACDHistValue());
        EXPECT_EQ(macd.has_value(), bar >= 24) << bar;
        EXPECT_EQ(sig.has_value(), bar >= 29) << bar;
        EXPECT_EQ(hist.has_value(), bar >= 29) << bar;
        if (bar >= 24) {
            line.push_back(s[i] - l[i]);
            EXPECT_NEAR(*macd, s[i] - l[i], 1e-12) << bar;
        }
        if (bar >= 29) {
            // Averaged anew from the whole line since bar 24, so the values before bar 29 count
            // although no signal was given out for them.
            signal = ema(line, 5);
            EXPECT_NEAR(*sig, signal.back(), 1e-12) << bar;
            EXPECT_NEAR(*hist, *macd - *sig, 1e-12) << bar;
        }
    }
}

// Even the same count, set again, discards the average's past. Two further periods then bring the
// MACD back, which also shows that the long average kept its own: started afresh, it would need
// three.
TEST(MACDTest, SettingAPeriodCountAgainStartsThatAverageAfresh) {
    MACD m;
    m.ShortPeriods(2);
    m.LongPeriods(3);
    m.SignalPeriods(2);
    for (int i = 0; i < 5; ++i) {
        m.newPeriod();
        m.datavalue(100 + i);
    }
    ASSERT_FALSE(m.MACDValue().isEmpty());
    m.ShortPeriods(2);
    EXPECT_TRUE(m.MACDValue().isEmpty());
    m.newPeriod();
    m.datavalue(106);
    EXPECT_TRUE(m.MACDValue().isEmpty());
    m.newPeriod();
    m.datavalue(107);
    EXPECT_FALSE(m.MACDValue().isEmpty());
}

} // namespace
