// The relative strength index, the average true range and accumulation/distribution, each checked on
// small worked cases and against a reference worked out from its definition over a random walk.
#include "platform/ErrorNumbers.h"
#include "studies/common/ATR.h"
#include "studies/common/AccDist.h"

#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/common/tests/StudyFeed.h"
#include "studies/framework/StudyDefinition.h"

#include <algorithm>
#include <limits>

using namespace indicata;
using namespace indicata::testing;

namespace {

// Builds studies by name, feeds them ticks that carry a bar number, a value, an input name and a
// time, and checks the results in one of two ways. The recorder lists the publications in order,
// which shows when a study stays silent, publishes an empty value or drops a repeat; latest()
// reads the value the study holds now. The reference tests send a tick, fold the same tick into
// their own list of bars and compare at once, so a wrong update inside a bar shows at its tick.
// Where a test builds a second study and reads the recorder again, it clears the list first.
class PriceStudyTest : public IndicataTest {
protected:
    // Tests that read nothing but latest() pass an empty list of value names.
    std::shared_ptr<indicore::Study> study(const std::string& name, const std::shared_ptr<knobbox::Parameters>& p,
                                           const std::vector<std::string>& values) {
        auto s = make(name, p);
        listen(s, values);
        return s;
    }
};

// ---- RSI ----

TEST_F(PriceStudyTest, RsiOfTheWorkedExampleAndItsDefaults) {
    // The defaults are looked up as "rsi" while the study is made as "RSI", so the lookup has to
    // accept either case.
    auto defaults = lib->getStudyDefaultParameters("rsi");
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& p : defaults->NewEnum())
        entries.emplace_back(p->name(), p->value());
    // Comparing vectors of pairs checks the order of the parameters as well as their text.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"Periods", "14"},
                                                                         {"Mov avg type", "Simple Moving Average"}}));

    // Gains 2, 0, 3 and losses 0, 1, 0: averages 1.5 and 0.5 on the third bar.
    auto rsi = study("RSI", params({{"Periods", "2"}, {"Mov avg type", "SMA"}}), {"Rsi"});
    // A bar's change runs from its own first value to its last, so a bar needs two ticks to show
    // one. Over bars 2 and 3 the ratio is 1.5 / 0.5 = 3, and 100 - 100 / (1 + 3) = 75.
    for (const Tick& t : std::vector<Tick>{{1, 10.0, "Input", 1},
                                           {1, 12.0, "Input", 2},
                                           {2, 12.0, "Input", 3},
                                           {2, 11.0, "Input", 4},
                                           {3, 11.0, "Input", 5},
                                           {3, 14.0, "Input", 6}})
        send(*rsi, t);
    // front() and back() are undefined on an empty vector, so the test has to stop here if nothing
    // was published.
    ASSERT_FALSE(recorder->got.empty());
    EXPECT_EQ(recorder->got.front().barNumber, 2) << "silent until both averages have values";
    EXPECT_DOUBLE_EQ(asNumber(recorder->got.back().value), 75);
    EXPECT_EQ(recorder->got.back().barNumber, 3);
}

TEST_F(PriceStudyTest, RsiIsAHundredWithoutLosses) {
    // Rising bars, and bars of a single value: the average loss is 0.
    for (const auto& ticks : {randomWalk(3, 10, 4, 100, 0.25), oneValuePerBar({1, 2, 3, 4, 5, 6})}) {
        auto rsi = study("RSI", params({{"Periods", "3"}}), {});
        std::vector<Tick> rising = ticks;
        // A running maximum turns the walk into one that never falls, within a bar or between
        // bars. In the second set every bar opens and closes at the same value, so the gains are 0
        // too and the index must still be 100.
        for (size_t i = 1; i < rising.size(); ++i)
            rising[i].value = std::max(platform::CDbl(rising[i].value), platform::CDbl(rising[i - 1].value));
        send(*rsi, rising);
        EXPECT_EQ(latest(*rsi, "Rsi"), 100.0);
    }
}

// The average of each bar's gain (or loss), simple over the last periods bars or exponential as the
// library defines it, and the index from the two.
std::optional<double> referenceRsi(const std::vector<BarValues>& bars, int32_t periods, bool exponential) {
    std::vector<double> gains, losses;
    std::vector<std::pair<int32_t, double>> gainBars, lossBars;
    for (const auto& b : bars) {
        // Measured from the bar's own open, not from the previous close: open 12 and close 11 give
        // a gain of 0 and a loss of 1. At most one of the two is above 0.
        gains.push_back(std::max(b.close - b.open, 0.0));
        losses.push_back(std::max(b.open - b.close, 0.0));
        gainBars.emplace_back(b.bar, gains.back());
        lossBars.emplace_back(b.bar, losses.back());
    }
    std::optional<double> g, l;
    if (exponential) {
        // The first value either average receives is that of a bar's first value: 0.
        g = exponentialAverage(gainBars, periods, 0.0).back();
        l = exponentialAverage(lossBars, periods, 0.0).back();
    } else {
        g = simpleAverage(gains, periods);
        l = simpleAverage(losses, periods);
    }
    // The simple averages have no value until enough bars exist, and then the index has none
    // either.
    if (!g || !l) return std::nullopt;
    // The zero loss is taken out before the division, which also settles the case where gain and
    // loss are both 0.
    return *l == 0 ? 100.0 : 100.0 - 100.0 / (1.0 + *g / *l);
}

TEST_F(PriceStudyTest, RsiFollowsItsReferenceValueByValue) {
    // Only "EMA" in some case gives exponential averages; the long name of the exponential average does not.
    const struct {
        const char* type;
        bool exponential;
    } cases[] = {{"Simple Moving Average", false}, {"ema", true}, {"Exponential Moving Average", false}};
    for (const auto& c : cases) {
        auto rsi = study("RSI", params({{"Periods", "14"}, {"Mov avg type", c.type}}), {});
        const auto ticks = randomWalk(20, 300, 5, 100, 0.25);
        std::vector<BarValues> bars;
        for (size_t i = 0; i < ticks.size(); ++i) {
            send(*rsi, ticks[i]);
            addTo(bars, ticks[i]);
            // The reference is worked out afresh from all bars after each tick, so it carries no
            // running state that could drift along with the study's.
            expectNear(latest(*rsi, "Rsi"), referenceRsi(bars, 14, c.exponential),
                       std::string(c.type) + " at tick " + std::to_string(i));
        }
        // Values are cached per bar, not per tick: the walk has 300 bars.
        EXPECT_EQ(rsi->numberOfCachedValues(), 300);
    }
}

TEST_F(PriceStudyTest, RsiPassesOverEmptyValuesBeforeTheFirstNumber) {
    auto rsi = study("RSI", params({{"Periods", "1"}}), {"Rsi"});
    // A default Variant is empty, which is not the same as null; null is refused in the next test.
    // Here 10 then 12 is a gain without a loss, and all three ticks share one cache entry.
    send(*rsi, Tick{1, platform::Variant(), "Input", 1});
    send(*rsi, Tick{1, 10.0, "Input", 2});
    send(*rsi, Tick{1, 12.0, "Input", 3});
    EXPECT_EQ(latest(*rsi, "Rsi"), 100.0);
    EXPECT_EQ(rsi->numberOfCachedValues(), 1);
}

TEST_F(PriceStudyTest, RsiRefusesANullOrAnInfiniteValueAndKeepsItsBar) {
    auto rsi = study("RSI", params({{"Periods", "1"}}), {"Rsi"});
    send(*rsi, oneValuePerBar({10, 12}));
    send(*rsi, Tick{2, 11.0, "Input", 3});
    // Bar 2 has a gain of 0 and a loss of 1, so the index is 100 - 100 / (1 + 0) = 0.
    const auto before = latest(*rsi, "Rsi");
    EXPECT_EQ(before, 0.0) << "the bar opened at 12 and fell to 11";
    expectError(
        [&] {
            send(*rsi, Tick{2, platform::Variant::null(), "Input", 4});
        },
        platform::vberr::TypeMismatch, "Indicore25.Bars::notify");
    expectError(
        [&] {
            send(*rsi, Tick{2, std::numeric_limits<double>::infinity(), "Input", 5});
        },
        platform::errors::InvalidArgument, "", "Value must be a finite number");
    EXPECT_EQ(latest(*rsi, "Rsi"), before);
    // The bar goes on from the value before the refusals: opened at 12, its close 13 is a gain.
    send(*rsi, Tick{2, 13.0, "Input", 6});
    EXPECT_EQ(latest(*rsi, "Rsi"), 100.0);
    // The refused values must not have added an entry: two bars, two values.
    EXPECT_EQ(rsi->numberOfCachedValues(), 2);
}

// ---- ATR ----

TEST_F(PriceStudyTest, TrueRangesMeasureFromThePreviousClose) {
    // With one period the average is the bar's true range itself.
    const struct {
        // Bar 2 has high 12 and low 11. After a close of 10 the range is 12 - 10 = 2, after 15 it
        // is 15 - 11 = 4, and after 11.5, which lies inside the bar, it is the bar's own 12 - 11 =
        // 1.
        double prevClose;
        double expected;
    } cases[] = {{10, 2}, {15, 4}, {11.5, 1}};
    for (const auto& c : cases) {
        auto atr = study("ATR", params({{"Periods", "1"}, {"Mov avg type", "SMA"}}), {"ATR"});
        for (const Tick& t :
             std::vector<Tick>{{1, c.prevClose, "Price", 1}, {2, 12.0, "Price", 2}, {2, 11.0, "Price", 3}})
            send(*atr, t);
        EXPECT_EQ(latest(*atr, "ATR"), c.expected) << c.prevClose;
    }
}

TEST_F(PriceStudyTest, AtrWarmsUpOnTrueRangesFromTheSecondBar) {
    auto atr = study("ATR", params({{"Periods", "3"}, {"Mov avg type", "SMA"}}), {"ATR"});
    // Closes 10, 12, 8, 14 with the bars' own ranges 0: true ranges 2, 4, 6 on bars 2 to 4.
    send(*atr, oneValuePerBar({10, 12, 8, 14}, "Price"));
    // Unlike the RSI, this study publishes while it warms up, with empty values. The first bar has
    // no previous close and so no true range, which puts the third range on bar 4.
    ASSERT_EQ(recorder->got.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(recorder->got[i].value.isEmpty()) << "bar " << i + 1;
    EXPECT_EQ(asNumber(recorder->got[3].value), 4);
    EXPECT_FALSE(atr->StudyDefinition()->StudyValueDefinitions()->Item("ATR")->isDefault());

    // The defaults: an exponential average over 27 bars, whose first number comes at bar 27.
    recorder->got.clear();
    auto byDefault = study("ATR", lib->getStudyDefaultParameters("ATR"), {"ATR"});
    std::vector<double> closes;
    for (int i = 0; i < 30; ++i)
        closes.push_back(100 + (i % 3));
    send(*byDefault, oneValuePerBar(closes, "Price"));
    const auto first =
        std::find_if(recorder->got.begin(), recorder->got.end(), [](const Published& p) { return !p.value.isEmpty(); });
    // Guards the dereference below, since find_if returns end() when no number was published.
    ASSERT_NE(first, recorder->got.end());
    // By bar 27 there are only 26 true ranges, so the exponential average goes by the bar number,
    // whereas the simple one above waited for three ranges.
    EXPECT_EQ(first->barNumber, 27);
    EXPECT_EQ(byDefault->numberOfBarsRequired(), 27 + 0 + 1);
}

TEST_F(PriceStudyTest, AtrFollowsItsReferenceValueByValue) {
    for (const char* type : {"SMA", "EMA"}) {
        auto atr = study("ATR", params({{"Periods", "10"}, {"Mov avg type", type}}), {});
        const auto ticks = randomWalk(21, 300, 6, 100, 0.25, "Price");
        std::vector<BarValues> bars;
        double firstOfBar2 = 0;
        for (size_t i = 0; i < ticks.size(); ++i) {
            // Has to run before addTo: a single bar in the list means that this tick is the one
            // that opens bar 2. Later ticks of bar 2 find two bars and leave the value alone.
            if (ticks[i].bar == 2 && bars.size() == 1) firstOfBar2 = platform::CDbl(ticks[i].value);
            send(*atr, ticks[i]);
            addTo(bars, ticks[i]);
            std::vector<double> ranges;
            std::vector<std::pair<int32_t, double>> rangeBars;
            // The average's seed is the range at the second bar's first price: its distance from the close.
            std::optional<double> seed;
            // Starts at the second bar, the first one with a previous close.
            for (size_t b = 1; b < bars.size(); ++b) {
                const double pc = bars[b - 1].close;
                ranges.push_back(std::max({bars[b].high - bars[b].low, bars[b].high - pc, pc - bars[b].low}));
                rangeBars.emplace_back(bars[b].bar, ranges.back());
                // At a bar's first price high and low are equal, so the range is just the distance
                // from the close, in either direction.
                if (b == 1) seed = std::fabs(firstOfBar2 - pc);
            }
            std::optional<double> expected;
            // During the first bar there are no ranges, so nothing is expected, and back() must
            // not be called on an empty result.
            if (!ranges.empty())
                expected = std::string(type) == "SMA" ? simpleAverage(ranges, 10)
                                                      : exponentialAverage(rangeBars, 10, seed).back();
            expectNear(latest(*atr, "ATR"), expected, std::string(type) + " at tick " + std::to_string(i));
        }
    }
}

// ---- Accumulation/distribution ----

struct Bar4 {
    double open, high, low, close;
    int32_t volume;
};

void feedBar(indicore::Study& s, int32_t bar, const Bar4& b) {
    platform::Date t = bar;
    // The first price sent becomes the bar's open and the last its close, so the order of this
    // list matters. The time starts at the bar number and rises with each tick.
    for (double price : {b.open, b.high, b.low, b.close})
        send(s, Tick{bar, price, "Price", t += 0.001});
    // The volume goes last, so the final publication reflects the complete bar.
    send(s, Tick{bar, b.volume, "Volume", t += 0.001});
}

TEST_F(PriceStudyTest, AccDistWeighsTheVolumeByTheCloseAgainstTheOpen) {
    // The change is (close - open) x volume / (high - low): 1 x 300 / 3 = 100 and -1 x 300 / 3 =
    // -100. The flat bar has no range to divide by and must add 0.
    const struct {
        Bar4 bar;
        double change;
    } cases[] = {{{10, 12, 9, 11, 300}, 100}, {{11, 12, 9, 10, 300}, -100}, {{10, 10, 10, 10, 300}, 0}};
    for (const auto& c : cases) {
        recorder->got.clear();
        auto acc = study("AccDist", params({}), {"AccDist"});
        feedBar(*acc, 1, {20, 22, 19, 21.5, 100}); // the first bar: +50, published empty
        for (const auto& p : recorder->got)
            EXPECT_TRUE(p.value.isEmpty());
        feedBar(*acc, 2, c.bar);
        // The first bar counts in the total although it was published empty: (21.5 - 20) x 100 /
        // (22 - 19) = 50.
        EXPECT_DOUBLE_EQ(asNumber(recorder->got.back().value), 50 + c.change);
        EXPECT_EQ(acc->numberOfCachedValues(), 2);
    }
}

TEST_F(PriceStudyTest, AccDistKeepsAVolumeThatComesBeforeTheBarsPrice) {
    auto acc = study("AccDist", params({}), {"AccDist"});
    // The 300 that feedBar sends later replaces this 50 and is not added to it; the first bar's
    // 100 checked below is 1 x 300 / 3.
    send(*acc, Tick{1, 50, "Volume", 0.5}); // before any price: kept for the first bar
    feedBar(*acc, 1, {10, 12, 9, 11, 300});
    send(*acc, Tick{2, 300, "Volume", 2});
    EXPECT_EQ(acc->numberOfCachedValues(), 1) << "a bar's entry comes with its first price";
    const auto published = recorder->got.size();
    for (double price : {11.0, 11.0, 13.0, 10.0})
        send(*acc, Tick{2, price, "Price", 2.1});
    // Four prices give three publications. The first 11 equals the close of bar 1 and still
    // counts, while the second 11 is dropped as a repeat.
    EXPECT_EQ(recorder->got.size(), published + 3) << "the bar's first price is never a repeat";
    // The first bar's 100, then (10 - 11) x 300 / (13 - 10) = -100 for the second.
    EXPECT_DOUBLE_EQ(asNumber(recorder->got.back().value), 0);
    EXPECT_EQ(acc->numberOfCachedValues(), 2);
    EXPECT_DOUBLE_EQ(platform::CDbl(acc->getStudyValue("AccDist", -1).value), 100);
    send(*acc, Tick{2, 300, "Volume", 2.2});
    EXPECT_EQ(recorder->got.size(), published + 4) << "a repeated volume is processed again";
}

TEST_F(PriceStudyTest, AccDistFollowsItsReferenceValueByValue) {
    auto acc = study("AccDist", params({}), {});
    auto ticks = randomWalk(22, 300, 6, 100, 0.25, "Price");
    std::vector<Tick> withVolumes;
    for (size_t i = 0; i < ticks.size(); ++i) {
        withVolumes.push_back(ticks[i]);
        // Each volume follows a price of its own bar, so the loop below has already opened that
        // bar when the volume arrives and bars.back() is the right one.
        if (i % 3 == 0)
            withVolumes.push_back(Tick{ticks[i].bar, static_cast<int32_t>(100 + i), "Volume", ticks[i].time});
    }
    std::vector<BarValues> bars;
    double total = 0, previous = 0;
    int32_t volume = 0;
    for (const Tick& t : withVolumes) {
        // A new bar fixes the total reached so far as its base and starts without volume, so it
        // adds nothing until a volume comes. This must happen before the tick changes the total.
        if (!bars.empty() && t.bar != bars.back().bar) {
            previous = total;
            volume = 0;
        }
        send(*acc, t);
        if (t.input == "Volume")
            volume = platform::CLng(t.value);
        else
            addTo(bars, t);
        const BarValues& b = bars.back();
        // The bar's share is recomputed from the base on each tick, not added up. While high
        // equals low the total still equals the base, so leaving it alone is correct.
        if (b.high != b.low) total = previous + (b.close - b.open) * volume / (b.high - b.low);
        // The held value is compared from the first tick on, although listeners get empty values
        // during the first bar.
        expectNear(latest(*acc, "AccDist"), total, "bar " + std::to_string(t.bar));
    }
}

} // namespace
