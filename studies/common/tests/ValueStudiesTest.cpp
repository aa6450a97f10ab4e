// The moving averages and the standard deviation, fed value by value as their underlying study would.
#include "studies/common/EMA.h"
#include "studies/common/SMA.h"
#include "studies/common/StandardDeviation.h"

#include "platform/ErrorNumbers.h"
#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/framework/StudyValueCache.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace indicata;
using namespace indicata::testing;
using ::testing::Pointwise;

namespace {

const double E = std::numeric_limits<double>::quiet_NaN(); // an empty value in expectations

// A NaN equals nothing, itself included, so a pair of empties needs its own test. A NaN against a
// number still fails, because the difference is NaN and no comparison with it holds.
MATCHER(SameNumber, "") {
    const double a = std::get<0>(arg), b = std::get<1>(arg);
    return (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= 1e-12;
}

// One recorder serves every study made in a test, which is why tests clear it before looking at
// the next study's notifications.
class ValueStudyTest : public IndicataTest {
protected:
    std::shared_ptr<indicore::Study> study(const std::string& name, int32_t periods, int32_t cache = 0) {
        auto s = make(name, params({{"Periods", std::to_string(periods)}}), cache);
        // The deviation study publishes its value under another name than the averages, so the
        // name listened for depends on the study.
        listen(s, {name == "SD" ? "Standard Deviation" : "MA"});
        return s;
    }
    // Feeds (bar, value) pairs; an empty optional value is an empty input.
    void run(indicore::Study& s, std::initializer_list<std::pair<int32_t, platform::Variant>> inputs) {
        for (const auto& [bar, value] : inputs)
            feed(s, value, bar);
    }
};

} // namespace

TEST_F(ValueStudyTest, SimpleAverageWarmsUpAndFollowsTheBarsLatestValue) {
    auto sma = study("SMA", 3);
    // Bar 4 drops the 1 and takes the 4: the total goes 6 - 1 + 4 = 9, giving 3. The two warm-up
    // bars notify too, with empty values.
    run(*sma, {{1, 1.0}, {2, 2.0}, {3, 3.0}, {4, 4.0}});
    EXPECT_THAT(recorder->numbers("MA"), Pointwise(SameNumber(), std::vector<double>{E, E, 2, 3}));

    recorder->got.clear();
    auto again = study("SMA", 3);
    // The second value of bar 4 replaces the first in the total: 15 - 10 + 4 = 9, so the average
    // goes from 5 to 3.
    run(*again, {{1, 1.0}, {2, 2.0}, {3, 3.0}, {4, 10.0}, {4, 4.0}});
    EXPECT_THAT(recorder->numbers("MA"), Pointwise(SameNumber(), std::vector<double>{E, E, 2, 5, 3}));
    // Five values over four bars leave four entries, as a new value within a bar overwrites that
    // bar's entry.
    EXPECT_EQ(again->numberOfCachedValues(), 4);
}

TEST_F(ValueStudyTest, EmptyAndRepeatedValuesWithinABar) {
    // A bar opening empty and then taking 7 averages as a bar whose only value is 7.
    auto a = study("SMA", 2);
    // The empty opening leaves 1 and 3 in the window. The 7 then takes a place of its own and
    // pushes out the 1, not the 3: (3 + 7) / 2 = 5.
    run(*a, {{1, 1.0}, {2, 3.0}, {3, platform::Variant()}, {3, 7.0}});
    auto b = study("SMA", 2);
    run(*b, {{1, 1.0}, {2, 3.0}, {3, 7.0}});
    EXPECT_EQ(platform::CDbl(a->getStudyValue("MA", 0).value), 5.0);
    EXPECT_EQ(platform::CDbl(b->getStudyValue("MA", 0).value), 5.0);

    // A repeat within a bar is dropped: no notification, no cache change; an empty then 0 is a repeat.
    for (const char* name : {"SMA", "EMA", "SD"}) {
        recorder->got.clear();
        auto s = study(name, 1);
        // Two of the four inputs notify: the first 5, and the empty that opens bar 2.
        run(*s, {{1, 5.0}, {1, 5.0}, {2, platform::Variant()}, {2, 0.0}});
        EXPECT_EQ(recorder->got.size(), 2u) << name;
        EXPECT_EQ(s->numberOfCachedValues(), 2) << name;
        EXPECT_EQ(recorder->got[0].barNumber, 1);
    }
}

TEST_F(ValueStudyTest, ExponentialAverageSeedsAndRecomputesWithinTheBar) {
    auto ema = study("EMA", 3);
    // Three periods give a smoothing constant of 2 / 4 = 0.5. The average runs 10, 15, then 30 *
    // 0.5 + 15 * 0.5 = 22.5. The 40 starts again from bar 2's 15, not from 22.5, and gives 27.5.
    run(*ema, {{1, 10.0}, {2, 20.0}, {3, 30.0}, {3, 40.0}});
    EXPECT_THAT(recorder->numbers("MA"), Pointwise(SameNumber(), std::vector<double>{E, E, 22.5, 27.5}));
    // Warm-up counts the input's bar numbers, not values received.
    recorder->got.clear();
    auto late = study("EMA", 3);
    // Bar number 5 is already past the 3 periods, so the seed itself is published at once.
    run(*late, {{5, 10.0}});
    EXPECT_THAT(recorder->numbers("MA"), Pointwise(SameNumber(), std::vector<double>{10}));
    // A series whose first bar opens empty seeds from its first value.
    recorder->got.clear();
    auto seeded = study("EMA", 1);
    run(*seeded, {{1, platform::Variant()}, {1, 8.0}, {2, 10.0}});
    EXPECT_THAT(recorder->numbers("MA"), Pointwise(SameNumber(), std::vector<double>{E, 8, 10}));
}

TEST_F(ValueStudyTest, StandardDeviationOfTheWindow) {
    auto sd = study("SD", 3);
    run(*sd, {{1, 2.0}, {2, 4.0}});
    // Unlike the averages, the deviation sends no notification while it warms up.
    EXPECT_TRUE(recorder->got.empty());
    run(*sd, {{3, 6.0}});
    run(*sd, {{4, 8.0}});
    run(*sd, {{4, 9.0}});                 // replaces the 8: 4, 6, 9
    run(*sd, {{5, platform::Variant()}}); // a new bar that adds nothing repeats the deviation
    // The mean of the squares less the square of the mean, 133 / 3 - (19 / 3)^2, is about 4.22, so
    // the deviation is about 2.05.
    const double sd469 = std::sqrt((16 + 36 + 81) / 3.0 - std::pow(19 / 3.0, 2));
    EXPECT_THAT(recorder->numbers("Standard Deviation"),
                Pointwise(SameNumber(), std::vector<double>{std::sqrt(8.0 / 3), std::sqrt(8.0 / 3), sd469, sd469}));
    // One entry per bar: the two silent warm-up bars count, the second value of bar 4 does not.
    EXPECT_EQ(sd->numberOfCachedValues(), 5);
    EXPECT_TRUE(sd->getStudyValue("Standard Deviation", 1).value.isEmpty()); // the warm-up entries are cached

    // Equal values: a variance a rounding error below 0 is 0.
    recorder->got.clear();
    auto flat = study("SD", 3);
    // 0.1 has no exact binary form, so running sums of it can leave a variance slightly off 0, and
    // a negative one would have no real square root.
    run(*flat, {{1, 0.1}, {2, 0.1}, {3, 0.1}, {4, 0.1}});
    for (double v : recorder->numbers("Standard Deviation"))
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(std::dynamic_pointer_cast<StandardDeviation>(flat)->SD().barNumber, 4);
}

TEST_F(ValueStudyTest, BarsRequiredCountsTheOwnNeedAndTheCache) {
    EXPECT_EQ(study("SMA", 21, 10)->numberOfBarsRequired(), 41); // 21 + 10 values to cache + a ring of 10
    EXPECT_EQ(study("SMA", 21, 0)->numberOfBarsRequired(), 21);
    // The exponential average asks for twice its periods, 2 * 21; below, 2 * 5 + 3 + 3 = 16 adds
    // the cache twice.
    EXPECT_EQ(study("EMA", 21, 0)->numberOfBarsRequired(), 42);
    EXPECT_EQ(study("EMA", 5, 3)->numberOfBarsRequired(), 16);
    EXPECT_EQ(study("SD", 20, 2)->numberOfBarsRequired(), 24);
}

TEST_F(ValueStudyTest, TrendPropertiesOverTheCachedAverages) {
    auto s = study("SMA", 1);
    auto& sma = static_cast<SMA&>(*s);
    run(*s, {{1, 4.0}});
    // A slope compares two cached averages, so a single one is refused.
    EXPECT_EQ(errorNumber([&] { sma.slope(); }), platform::errors::InvalidArgument);
    run(*s, {{2, 8.0}, {3, 8.0}});
    // Reference 0 is the newest entry, negative references count back from it and positive ones
    // count from the oldest, as ma(1) shows below.
    EXPECT_EQ(platform::CDbl(sma.slope(-1).value), 2.0); // half of 8 - 4
    EXPECT_EQ(sma.slope(-1).barNumber, 2);
    // The divisor is the number of averages spanned, not the steps between them: (8 - 4) / 3.
    EXPECT_EQ(platform::CDbl(sma.slope(0, 3).value), 4.0 / 3);
    // The default threshold 0: a slope of 0 is rising and falling, never flat.
    EXPECT_TRUE(platform::CBool(sma.rising().value));
    EXPECT_TRUE(platform::CBool(sma.falling().value));
    EXPECT_FALSE(platform::CBool(sma.flat().value));
    EXPECT_EQ(platform::CDbl(sma.ma(1).value), 4.0);

    // With one period the average equals its input, so the slopes can be read off the inputs: (12
    // - 10) / 2 = 1 lies within the threshold of 1.5, (16 - 12) / 2 = 2 beyond it.
    auto e = make("EMA", params({{"Periods", "1"}, {"Slope threshold", "1.5"}}));
    auto& ema = static_cast<EMA&>(*e);
    run(*e, {{1, 10.0}, {2, 12.0}});
    EXPECT_TRUE(platform::CBool(ema.flat().value)); // slope 1
    run(*e, {{3, 16.0}});
    EXPECT_TRUE(platform::CBool(ema.rising().value)); // slope 2
    EXPECT_FALSE(platform::CBool(ema.falling().value));
}

TEST_F(ValueStudyTest, ParametersMatchInAnyCaseAndBadOnesAreRefused) {
    auto s = make("SMA", params({{"periods", "2.5"}, {"SLOPE THRESHOLD", "0.5"}, {"Colour", "red"}}));
    // The name keeps the period text as given, unrounded, and leaves out the unknown parameter,
    // which is ignored.
    EXPECT_EQ(s->instanceName(), "SMA(in,2.5,0.5)");
    run(*s, {{1, 1.0}, {2, 3.0}});
    // Had 2.5 become 3, two values would not yet fill the window and there would be no average.
    EXPECT_EQ(platform::CDbl(s->getStudyValue("MA", 0).value), 2.0); // 2.5 rounds to 2

    for (const char* name : {"SMA", "EMA", "SD"}) {
        expectError([&] { make(name, params({})); }, platform::errors::InvalidArgument);
        expectError([&] { make(name, params({{"Periods", "0"}})); }, platform::errors::InvalidArgument);
        EXPECT_EQ(errorNumber([&] {
                      make(name, params({{"Periods", "ten"}}));
                  }),
                  platform::vberr::TypeMismatch)
            << name;
    }
    // 46341 is the first whole number whose square, 2147488281, exceeds the 32-bit maximum of
    // 2147483647.
    EXPECT_EQ(errorNumber([&] { make("SD", params({{"Periods", "46341"}})); }), platform::vberr::Overflow);
    // A value that is no number fails before anything changes.
    auto sd = study("SD", 2);
    EXPECT_EQ(errorNumber([&] { feed(*sd, platform::Variant("x"), 1); }), platform::vberr::TypeMismatch);
    EXPECT_EQ(sd->numberOfCachedValues(), 0);
}

TEST_F(ValueStudyTest, ShellMembers) {
    // Created directly rather than through make, so that the study can be examined before it is
    // initialised.
    auto s = lib->createStudy("SMA");
    EXPECT_EQ(s->baseStudy(), s);
    EXPECT_EQ(s->getValueTicksize("MA"), 0);
    s->setInputTicksize("Input", 0.25);
    EXPECT_EQ(errorNumber([&] { s->numberOfCachedValues(); }), platform::vberr::ObjectNotSet); // before initialise
    s->initialise("x", params({{"Periods", "3"}}), 0, {"in"}, nullptr, nullptr);
    EXPECT_EQ(s->id(), "x");
    // A slope threshold that was not given leaves its place in the name blank, after the comma.
    EXPECT_EQ(s->instancePath(), "SMA(in,3,).");
    EXPECT_EQ(s->getValueTicksize("MA"), 0);
    EXPECT_EQ(s->numberOfCachedValues("ma"), 0);
}

TEST_F(ValueStudyTest, ASecondInitialiseStartsAgain) {
    for (const char* name : {"SMA", "EMA", "SD"}) {
        auto s = study(name, 2);
        run(*s, {{1, 10.0}, {2, 20.0}, {3, 40.0}});
        // Bar numbers start over at 1 here, and nothing of 10, 20 and 40 may remain: a leftover
        // average would replace the new seed, and leftover entries would raise the count above 2.
        s->initialise("again", params({{"Periods", "2"}}), 0, {"in"}, nullptr, nullptr);
        run(*s, {{1, 1.0}, {2, 3.0}});
        EXPECT_EQ(s->numberOfCachedValues(), 2) << name;
        // For 1 and 3, the deviation is sqrt(5 - 4) = 1 and the simple average 2; the exponential
        // one, with constant 2 / 3 and seed 1, is about 2.33.
        const double expected = std::string(name) == "SD"    ? 1.0
                                : std::string(name) == "SMA" ? 2.0
                                                             : 3 * 2 / 3.0 + 1 / 3.0;
        // "$default" reaches each study's main value without its name, which differs for the
        // deviation.
        EXPECT_NEAR(platform::CDbl(s->getStudyValue("$default", 0).value), expected, 1e-12) << name;
    }
}
