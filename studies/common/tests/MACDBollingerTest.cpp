// MACD and the Bollinger bands: each against a reference worked out from its definition over a random
// walk, MACD's balance prices checked against the same reference, the searches that cannot end, and the
// band properties.
#include "studies/common/BollingerBands.h"
#include "studies/common/MACD.h"

#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "runtime/TaskCompletion.h"
#include "runtime/TaskCompletionListener.h"
#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/common/tests/StudyFeed.h"

#include <cmath>
#include <limits>
#include <set>

using namespace indicata;
using namespace indicata::testing;

namespace {

// ---- MACD ----

// MACD from its definition, bar by bar: exponential averages of each bar's latest value (seeded with
// the first value), their difference, an exponential average of that (seeded with the first difference),
// the histogram, and each bar's strength and count.
struct ReferenceMACD {
    // These must equal the parameters of the study compared with; the values here are the
    // library's defaults for MACD.
    int32_t shortPeriods = 12, longPeriods = 26, smoothing = 9;
    // Bar number and latest value, one entry a bar. The lists below are indexed like it.
    std::vector<std::pair<int32_t, double>> closes;
    // Seeds both averages and stays the walk's first value, also when a later tick changes the
    // first bar's entry in closes.
    double first = 0;
    // Per bar, once worked out.
    std::vector<std::optional<double>> shortMA, longMA, macd, signal, hist;
    std::vector<std::optional<int32_t>> strength, count;

    // Works everything out again from the first bar, so it has to be called after a change to
    // closes, first or firstDifference.
    void run() {
        shortMA = exponentialAverage(closes, shortPeriods, first);
        longMA = exponentialAverage(closes, longPeriods, first);
        macd.clear();
        std::vector<std::pair<int32_t, double>> differences;
        for (size_t i = 0; i < closes.size(); ++i) {
            macd.push_back(shortMA[i] && longMA[i] ? std::optional<double>(*shortMA[i] - *longMA[i]) : std::nullopt);
            // Bars without a MACD are left out, so this list is shorter than closes and has to be
            // matched up again below.
            if (macd.back()) differences.emplace_back(closes[i].first, *macd.back());
        }
        const auto smoothed = exponentialAverage(differences, smoothing, differences.empty() ? 0 : firstDifference);
        signal.assign(closes.size(), std::nullopt);
        hist.assign(closes.size(), std::nullopt);
        // j counts the bars that have a MACD. With the default periods the first is bar 26, so
        // closes[25] goes with smoothed[0].
        for (size_t i = 0, j = 0; i < closes.size(); ++i) {
            if (!macd[i]) continue;
            signal[i] = smoothed[j++];
            if (signal[i]) hist[i] = *macd[i] - *signal[i];
        }
        strength.assign(closes.size(), std::nullopt);
        count.assign(closes.size(), std::nullopt);
        for (size_t i = 1; i < closes.size(); ++i) {
            if (!macd[i] || !macd[i - 1] || !hist[i] || !hist[i - 1]) continue;
            const double m = *macd[i], pm = *macd[i - 1], h = *hist[i], ph = *hist[i - 1];
            // 2 when both rise, -2 when both fall, 1 or -1 when they part, with the histogram
            // giving the sign. A tie or a NaN fails all four tests and gives 0.
            strength[i] = m > pm && h > ph   ? 2
                          : m > pm && h < ph ? -1
                          : m < pm && h > ph ? 1
                          : m < pm && h < ph ? -2
                                             : 0;
            // Length of the run of equal strengths: 2, 2, -1 count 1, 2, 1. An empty strength
            // before counts as 0 with a count of 0, so a first strength of 0 still starts at 1.
            count[i] = strength[i - 1].value_or(0) == *strength[i] ? count[i - 1].value_or(0) + 1 : 1;
        }
    }
    // MACD and histogram of the bar in progress were its value `price`.
    std::pair<double, double> trial(double price) const {
        // The bar before must exist and have both averages and a signal, as they are read without
        // a test.
        const size_t b = closes.size() - 1;
        // The weights of a new value: 2/13, 2/27 and 0.2 for the default periods.
        const double ks = 2.0 / (shortPeriods + 1), kl = 2.0 / (longPeriods + 1), k = 2.0 / (smoothing + 1);
        // One step on from the averages of the bar before. The bar in progress is not read and
        // nothing is stored, so one price after another can be tried.
        const double m = price * ks + (1 - ks) * *shortMA[b - 1] - (price * kl + (1 - kl) * *longMA[b - 1]);
        return {m, m - (m * k + (1 - k) * *signal[b - 1])};
    }
    // Given by the caller, since it is the difference at the first value of the first bar with
    // one, while closes keeps a bar's latest value.
    double firstDifference = 0;
};

class MACDTest : public IndicataTest {
protected:
    std::shared_ptr<MACD> macd(const std::shared_ptr<knobbox::Parameters>& p, double tickSize = 0,
                               int32_t numberOfValuesToCache = 0, const char* input = "Input") {
        // make sets the tick size before it initialises the study. It goes under an input's name,
        // which has to be the name the ticks carry to have an effect; 0 stands for no tick size.
        auto s = std::dynamic_pointer_cast<MACD>(make("MACD", p, numberOfValuesToCache, nullptr, {{input, tickSize}}));
        listen(s, {"MACD", "MACD signal", "MACD hist", "Strength count", "Strength", "MACD upper balance",
                   "MACD lower balance"});
        return s;
    }
    static std::optional<int32_t> whole(const indicore::StudyValue& v) {
        if (v.value.isEmpty()) return std::nullopt;
        return platform::CLng(v.value);
    }
};

TEST_F(MACDTest, FollowsTheReferenceAveragesStrengthAndCount) {
    auto s = macd(lib->getStudyDefaultParameters("MACD"));
    const auto ticks = randomWalk(50, 300, 5, 100, 0.25);
    ReferenceMACD reference;
    reference.first = platform::CDbl(ticks.front().value);
    std::set<int32_t> strengths;
    for (size_t i = 0; i < ticks.size(); ++i) {
        send(*s, ticks[i]);
        const double v = platform::CDbl(ticks[i].value);
        if (reference.closes.empty() || reference.closes.back().first != ticks[i].bar)
            reference.closes.emplace_back(ticks[i].bar, v);
        else
            reference.closes.back().second = v;
        // The first difference seeds the signal: that of the first value of the first bar with one.
        if (ticks[i].bar == 26 && reference.closes.size() == 26 && ticks[i - 1].bar == 25) {
            // MACD does not depend on the seed of the signal, so this run already gives the first
            // difference; the run after the block then works out the signal from it.
            reference.run();
            reference.firstDifference = *reference.macd.back();
        }
        reference.run();
        const std::string at = "tick " + std::to_string(i);
        expectNear(latest(*s, "MACD"), reference.macd.back(), "MACD " + at);
        expectNear(latest(*s, "MACD signal"), reference.signal.back(), "signal " + at);
        expectNear(latest(*s, "MACD hist"), reference.hist.back(), "hist " + at);
        ASSERT_EQ(whole(s->strength()), reference.strength.back()) << at;
        ASSERT_EQ(whole(s->strengthCount()), reference.count.back()) << at;
        if (reference.strength.back()) strengths.insert(*reference.strength.back());
    }
    EXPECT_EQ(strengths, (std::set<int32_t>{-2, -1, 1, 2})) << "the walk shows every kind of move";
    EXPECT_TRUE(s->MACDUpperBalance().value.isEmpty()) << "no tick size, no balances";
    // Smoothing, the long average's own count (twice its periods, its ring of one, one cached), no ring.
    EXPECT_EQ(s->numberOfBarsRequired(), 9 + (2 * 26 + 1 + 1) + 0);
}

TEST_F(MACDTest, BalancesAreThePricesWhereBothMACDAndHistogramTurn) {
    const double tick = 0.25;
    auto s = macd(lib->getStudyDefaultParameters("MACD"), tick);
    const auto ticks = randomWalk(51, 200, 4, 100, tick);
    ReferenceMACD reference;
    reference.first = platform::CDbl(ticks.front().value);
    int checked = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const bool opens = i > 0 && ticks[i].bar != ticks[i - 1].bar;
        if (opens) {
            reference.closes.emplace_back(ticks[i].bar, platform::CDbl(ticks[i].value));
            if (ticks[i].bar == 26) {
                reference.run();
                reference.firstDifference = *reference.macd.back();
            }
        } else if (reference.closes.empty()) {
            reference.closes.emplace_back(ticks[i].bar, platform::CDbl(ticks[i].value));
        } else {
            reference.closes.back().second = platform::CDbl(ticks[i].value);
        }
        reference.run();
        send(*s, ticks[i]);
        // Balances are worked out when a bar opens, against the bar before, which by bar 28 has a
        // MACD and a histogram.
        if (!opens || ticks[i].bar < 28) continue;
        const size_t b = reference.closes.size() - 1;
        // The bar before is finished, so its MACD and histogram are the levels the trial prices
        // have to pass.
        const double m0 = *reference.macd[b - 1], h0 = *reference.hist[b - 1];
        const auto up = [&](double p) { return reference.trial(p).first > m0 && reference.trial(p).second > h0; };
        const auto down = [&](double p) { return reference.trial(p).first < m0 && reference.trial(p).second < h0; };
        const double upper = platform::CDbl(s->MACDUpperBalance().value);
        const double lower = platform::CDbl(s->MACDLowerBalance().value);
        // The upper balance is the lowest grid price at which both rise. Testing one tick below is
        // enough, as both grow with the price: 2/13 outweighs 2/27 in MACD, and the histogram
        // keeps 0.8 of that.
        EXPECT_TRUE(up(upper) && !up(upper - tick)) << "bar " << ticks[i].bar << " upper " << upper;
        EXPECT_TRUE(down(lower) && !down(lower + tick)) << "bar " << ticks[i].bar << " lower " << lower;
        EXPECT_EQ(std::fmod(upper - 100, tick), 0) << "on the tick grid";
        ++checked;
        // The trials leave the averages as the bar's real value makes them.
        expectNear(latest(*s, "MACD"), reference.macd.back(), "MACD at bar " + std::to_string(ticks[i].bar));
    }
    // Bars 28 to 200 give 173 chances; the lower limit shows that the checks above did run.
    EXPECT_GT(checked, 150);
    // Balances are published at each bar's start, after the three lines.
    std::vector<std::string> names;
    for (const auto& p : recorder->got)
        if (p.barNumber == 100) names.push_back(p.valueName);
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
              (std::vector<std::string>{"MACD", "MACD signal", "MACD hist", "MACD upper balance", "MACD lower balance",
                                        "Strength", "Strength count"}));
}

TEST_F(MACDTest, SearchesThatCouldNotEndAreNotRun) {
    // With the periods swapped, MACD falls as the price rises; with smoothing over one bar the
    // signal equals MACD and the histogram stays 0; a step of 0 stays put and a negative one goes
    // the wrong way. In the last row the names differ in case, so the study has no tick size for
    // the input its ticks carry.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, std::string>> p;
        double tick;
        const char* input;
    } cases[] = {
        {"short longer than long", {{"Short periods", "26"}, {"Long periods", "12"}}, 0.25, "Input"},
        {"one-bar smoothing", {{"Smoothing periods", "1"}}, 0.25, "Input"},
        {"no tick size", {}, 0, "Input"},
        {"negative tick size", {}, -0.25, "Input"},
        {"tick size of another input", {}, 0.25, "input"},
    };
    for (const auto& c : cases) {
        auto p = lib->getStudyDefaultParameters("MACD");
        for (const auto& [name, value] : c.p)
            p->setParameterValue(name, value);
        auto s = macd(p, c.tick, 0, c.input);
        send(*s, randomWalk(52, 60, 3, 100, 0.25));
        // Trials are counted inside the study, so 0 shows that no search began, not just that none
        // succeeded.
        EXPECT_EQ(s->balanceTrials(platform::libraryKey), 0) << c.what;
        EXPECT_TRUE(s->MACDLowerBalance().value.isEmpty()) << c.what;
        // The balance still gets an entry for each of the 60 bars, though the latest is empty.
        EXPECT_EQ(s->numberOfCachedValues("MACD lower balance"), 60) << c.what;
    }
}

TEST_F(MACDTest, ASearchGivesUpAfterItsTrialsAndKeepsItsBalance) {
    // Steps of a millionth, with the price moving by whole units: the balance lies too many steps away.
    auto s = macd(
        params({{"Short periods", "3"}, {"Long periods", "6"}, {"Smoothing periods", "3"}, {"Mov avg type", "EMA"}}),
        1e-6);
    std::vector<double> closes;
    // 100, 99, 102, 97 and so on: each move is larger than the one before, and even the first is a
    // million steps long.
    for (int i = 0; i < 12; ++i)
        closes.push_back(100 + (i % 2 == 0 ? i : -i));
    send(*s, oneValuePerBar(closes));
    EXPECT_LE(s->balanceTrials(platform::libraryKey), 2 * 12 * int64_t{MACD::kMaximumTrialsPerSearch});
    // More than two searches' worth of trials, so giving up on one bar did not end the searching
    // on later ones.
    EXPECT_GT(s->balanceTrials(platform::libraryKey), 2 * int64_t{MACD::kMaximumTrialsPerSearch});
    EXPECT_TRUE(s->MACDUpperBalance().value.isEmpty());
}

TEST_F(MACDTest, AnEmptyValueOpeningABarLeavesNoTrialPriceInTheAverages) {
    // Every fifth bar holds a single empty value: the study that searches balances must end up where
    // the one that does not search does.
    std::vector<Tick> ticks;
    // Bars 5, 10, 15 and so on lose their own values and get one empty one at their first tick.
    // Bars 1 to 4 come before, so ticks has an entry to look back on by then.
    for (const Tick& t : randomWalk(53, 60, 3, 100, 0.25)) {
        if (t.bar % 5 != 0)
            ticks.push_back(t);
        else if (ticks.back().bar != t.bar)
            ticks.push_back(Tick{t.bar, platform::Variant(), "Input", t.time});
    }
    auto searching = macd(lib->getStudyDefaultParameters("MACD"), 0.25);
    auto plain = macd(lib->getStudyDefaultParameters("MACD"));
    send(*searching, ticks);
    send(*plain, ticks);
    // Without a search that ran, the two studies would agree trivially.
    ASSERT_GT(searching->balanceTrials(platform::libraryKey), 0);
    expectNear(latest(*searching, "MACD"), latest(*plain, "MACD"), "MACD");
    expectNear(latest(*searching, "MACD hist"), latest(*plain, "MACD hist"), "hist");
}

TEST_F(MACDTest, EqualMovesHaveNoStrengthAndTheCountGoesOn) {
    // Steady steps of 2: MACD of simple averages over 1 and 2 bars is 1 at every bar, the histogram 0.
    auto s = macd(
        params({{"Short periods", "1"}, {"Long periods", "2"}, {"Smoothing periods", "2"}, {"Mov avg type", "SMA"}}));
    send(*s, oneValuePerBar({10, 12, 14, 16}));
    // Bar 4 is the first with a histogram on the bar before it as well, so the first with a
    // strength: 0, as neither line moved.
    EXPECT_EQ(whole(s->strength()), 0);
    EXPECT_EQ(whole(s->strengthCount()), 1) << "the empty strength before counts as equal to 0";
    send(*s, Tick{5, 18.0, "Input", 5});
    EXPECT_EQ(whole(s->strength()), 0);
    EXPECT_EQ(whole(s->strengthCount()), 2);
    EXPECT_TRUE(whole(s->strength(-2)) == std::nullopt) << "no histogram before bar 3";
}

TEST_F(MACDTest, AMoveThatDoesNotCompareHasNoStrength) {
    auto s = macd(
        params({{"Short periods", "1"}, {"Long periods", "2"}, {"Smoothing periods", "2"}, {"Mov avg type", "SMA"}}));
    // MACD 1, 0.5, -1 at bars 2 to 4, the histogram -0.25 and -0.75 at bars 3 and 4: both fall.
    send(*s, oneValuePerBar({10, 12, 13, 11}));
    ASSERT_EQ(whole(s->strength()), MACDConfirmedWeakness);
    ASSERT_EQ(whole(s->strengthCount()), 1);
    // A NaN makes MACD and the histogram NaN: neither above nor below the values before.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each comparison with a NaN is false, so there is no strength; that differs from the weakness
    // of bar 4, and the count starts again at 1.
    send(*s, Tick{5, nan, "Input", 5});
    EXPECT_EQ(whole(s->strength()), MACDNoStrength);
    EXPECT_EQ(whole(s->strengthCount()), 1);
    // NaN against NaN does not compare either, so the strength is the same as at bar 5 and the
    // count goes to 2.
    send(*s, Tick{6, nan, "Input", 6});
    EXPECT_EQ(whole(s->strength()), MACDNoStrength);
    EXPECT_EQ(whole(s->strengthCount()), 2);
}

TEST_F(MACDTest, UpAndDownCompareWithTheValueBefore) {
    auto s = macd(
        params({{"Short periods", "1"}, {"Long periods", "2"}, {"Smoothing periods", "2"}, {"Mov avg type", "SMA"}}));
    // MACD of simple averages over 1 and 2 bars is half the last change.
    send(*s, oneValuePerBar({10, 12, 13, 11}));
    EXPECT_EQ(latest(*s, "MACD"), -1.0);
    EXPECT_TRUE(platform::CBool(s->MACDDown().value));
    EXPECT_FALSE(platform::CBool(s->MACDUp().value));
    EXPECT_TRUE(platform::CBool(s->MACDDown(-1).value)) << "0.5 after 1";
    EXPECT_TRUE(platform::CBool(s->MACDUp(-2).value)) << "1 after an empty value, which counts as 0";
    // References above 0 count from the oldest entry. The one before 1 is 0, which is the latest,
    // hence the odd pair: 0 for the empty value is above -1.
    EXPECT_TRUE(platform::CBool(s->MACDUp(1).value)) << "the oldest (empty) against the latest (-1)";

    // With one value cached there is no value before.
    auto single = macd(lib->getStudyDefaultParameters("MACD"), 0, 1);
    send(*single, randomWalk(54, 40, 2, 100, 0.25));
    EXPECT_TRUE(single->strengthCount().value.isEmpty());
    // The value before is asked for as reference -1, which a store of one value does not have.
    expectError([&] { single->MACDUp(); }, platform::errors::InvalidArgument, "", "-1 out of bounds");
}

// ---- Bollinger bands ----

class BandsTest : public IndicataTest {
protected:
    std::shared_ptr<BollingerBands> bands(const std::shared_ptr<knobbox::Parameters>& p) {
        auto s = std::dynamic_pointer_cast<BollingerBands>(make("BB", p));
        listen(s, {"Top", "Bottom", "Centre", "Spread"});
        return s;
    }
    static std::optional<double> value(const indicore::StudyValue& v) {
        if (v.value.isEmpty()) return std::nullopt;
        return platform::CDbl(v.value);
    }
};

TEST_F(BandsTest, FollowTheReferenceAverageAndDeviation) {
    auto s = bands(lib->getStudyDefaultParameters("Bollinger Bands"));
    const auto ticks = randomWalk(60, 300, 5, 100, 0.25, "Price");
    std::vector<double> closes;
    for (size_t i = 0; i < ticks.size(); ++i) {
        // Taken before the tick is sent, to see afterwards what that tick alone added.
        const auto published = recorder->got.size();
        send(*s, ticks[i]);
        if (i == 0 || ticks[i].bar != ticks[i - 1].bar)
            closes.push_back(platform::CDbl(ticks[i].value));
        else
            closes.back() = platform::CDbl(ticks[i].value);
        const auto centre = simpleAverage(closes, 20);
        std::optional<double> sd;
        if (centre) {
            double squares = 0;
            for (size_t b = closes.size() - 20; b < closes.size(); ++b)
                squares += (closes[b] - *centre) * (closes[b] - *centre);
            // Divided by 20 and not 19: the deviation is that of the twenty values themselves.
            sd = std::sqrt(squares / 20);
        }
        const std::string at = "tick " + std::to_string(i);
        expectNear(value(s->centre()), centre, "centre " + at, 1e-9);
        if (!sd) {
            EXPECT_EQ(recorder->got.size(), published) << at;
            continue;
        }
        expectNear(value(s->top()), *centre + 2 * *sd, "top " + at, 1e-9);
        expectNear(value(s->bottom()), *centre - 2 * *sd, "bottom " + at, 1e-9);
        expectNear(value(s->spread()), 4 * *sd, "spread " + at, 1e-9);
        // A repeated price within a bar publishes nothing. There is a tick before this one to look
        // at, since a deviation needs twenty bars.
        const bool repeat = ticks[i].bar == ticks[i - 1].bar && ticks[i].value == ticks[i - 1].value;
        if (repeat) continue;
        ASSERT_EQ(recorder->got.size(), published + 4) << at;
        EXPECT_EQ(recorder->got[published].valueName, "Centre");
        expectNear(asNumber(recorder->got[published + 3].value), 4 * *sd, "published spread " + at, 1e-9);
    }
    EXPECT_EQ(s->numberOfCachedValues("Top"), 300);
}

TEST_F(BandsTest, TopAndBottomFallBackToTheCentreWhileThereIsNoDeviation) {
    // An exponential centre has values from the input's bar number 5 on, the deviation only after five
    // values: bars numbered from 10 give a centre at once.
    auto s = bands(params({{"Periods", "5"}, {"Standard deviations", "2"}, {"Mov avg type", "ema"}}));
    for (int32_t bar = 10; bar < 14; ++bar)
        send(*s, Tick{bar, 100.0 + bar, "Price", static_cast<double>(bar)});
    EXPECT_TRUE(recorder->got.empty()) << "nothing before both have values";
    ASSERT_TRUE(value(s->centre()));
    // A missing deviation counts as 0, so top and bottom meet at the centre and the spread is 0;
    // these can be read although nothing was published.
    EXPECT_EQ(value(s->top()), value(s->centre()));
    EXPECT_EQ(value(s->bottom()), value(s->centre()));
    EXPECT_EQ(value(s->spread()), 0.0);
}

TEST_F(BandsTest, ValuesByNameSlopesAndRegions) {
    auto s = bands(params(
        {{"Periods", "3"}, {"Standard deviations", "1"}, {"Centre band width", "0"}, {"Edge band width", "0.5"}}));
    send(*s, oneValuePerBar({10, 12, 14, 16}, "Price")); // centre 14, deviation sqrt(8/3)
    const double sd = std::sqrt(8.0 / 3);
    EXPECT_EQ(value(s->getStudyValue("top", 0)), value(s->top()));
    // Bar 3 averages 10, 12 and 14 to 12, with the same deviation as 12, 14 and 16. The name is
    // matched without its case.
    EXPECT_NEAR(*value(s->getStudyValue("TOP", -1)), 12 + sd, 1e-12);
    const auto none = s->getStudyValue("Middle", 0);
    EXPECT_TRUE(none.value.isEmpty());
    EXPECT_EQ(none.barNumber, 0);
    EXPECT_EQ(s->numberOfCachedValues("anything"), 4);

    // The default slope is over one value: 0, so with threshold 0 both rising and falling, never flat.
    EXPECT_EQ(value(s->centreSlope()), 0.0);
    EXPECT_TRUE(platform::CBool(s->centreRising().value));
    EXPECT_TRUE(platform::CBool(s->topFalling().value));
    EXPECT_FALSE(platform::CBool(s->bottomFlat().value));
    // The change is divided by the number of values, 2, and not by the one step between them: (14
    // - 12) / 2 = 1.
    EXPECT_NEAR(*value(s->centreSlope(0, 2)), (14.0 - 12) / 2, 1e-12);
    // The count of values is the divisor, so 0 of them raises the division error.
    expectError([&] { s->topSlope(-1, 0); }, platform::vberr::DivisionByZero);

    // The deviation is about 1.633, so top and bottom are near 15.633 and 12.367. Prices 0.4
    // inside them are within the edge bands, while a centre width of 0 leaves just 14 itself, and
    // 14.01 is in no band.
    const struct {
        double price;
        bool top, bottom, centre;
    } regions[] = {{14, false, false, true},
                   {14.01, false, false, false},
                   {14 + sd - 0.4, true, false, false},
                   {14 - sd + 0.4, false, true, false}};
    for (const auto& r : regions) {
        EXPECT_EQ(platform::CBool(s->inTopBand(r.price).value), r.top) << r.price;
        EXPECT_EQ(platform::CBool(s->inBottomBand(r.price).value), r.bottom) << r.price;
        EXPECT_EQ(platform::CBool(s->inCentreBand(r.price).value), r.centre) << r.price;
    }
    // 13 to 15 spans the centre at 14; 14.5 to 15 lies wholly above it.
    EXPECT_TRUE(platform::CBool(s->rangeIntersectsCentreBand(13, 15).value));
    EXPECT_FALSE(platform::CBool(s->rangeIntersectsCentreBand(14.5, 15).value));
    EXPECT_EQ(s->top().barNumber, 4) << "the record of the centre at that ref";

    // The slope is 0 here as well, but a threshold above 0 makes that flat.
    auto flat = bands(params({{"Periods", "3"}, {"Slope threshold", "0.1"}}));
    send(*flat, oneValuePerBar({10, 12, 14}, "Price"));
    EXPECT_TRUE(platform::CBool(flat->centreFlat().value));
}

} // namespace

namespace {

class Completed : public tasks::TaskCompletionListener {
public:
    bool done = false;
    void taskCompleted(tasks::TaskCompletionEvent&) override { done = true; }
};

// A listener added late gets the values worked out through getStudyValue, from the oldest on, and then
// the live ones.
TEST_F(BandsTest, ALateListenerIsReplayedTheWorkedOutValues) {
    auto s = bands(lib->getStudyDefaultParameters("BB"));
    send(*s, oneValuePerBar(
                 [] {
                     std::vector<double> v;
                     // The prices run 100, 107, 103, 110 and so on, so no bar repeats the price
                     // before it.
                     for (int i = 0; i < 30; ++i)
                         v.push_back(100 + (i * 7) % 11);
                     return v;
                 }(),
                 "Price"));
    auto late = std::make_shared<Recorder>();
    auto completion = s->addStudyValueListener(late, "top", indicore::ReplayAll);
    ASSERT_TRUE(completion);
    auto spy = std::make_shared<Completed>();
    completion->addTaskCompletionListener(spy);
    // The replay runs on the loop, so the virtual clock has to move. The bound of 100 rounds ends
    // the wait if it does not complete.
    for (int i = 0; i < 100 && !spy->done; ++i)
        loop.advance(5);
    ASSERT_TRUE(spy->done);
    ASSERT_EQ(late->got.size(), 11u) << "bars 20 to 30; the ones before have no centre";
    EXPECT_EQ(late->got.front().barNumber, 20);
    EXPECT_DOUBLE_EQ(asNumber(late->got.back().value), platform::CDbl(s->top().value));
    // The live value of bar 31 follows the eleven replayed ones, once.
    send(*s, Tick{31, 150.0, "Price", 31});
    EXPECT_EQ(late->got.size(), 12u);
}

} // namespace
