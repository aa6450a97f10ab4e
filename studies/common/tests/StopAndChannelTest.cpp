// The parabolic stop and the Donchian channels: worked cases, their refusals, and references worked out
// from their definitions over random walks.
#include "studies/common/DonchianChannels.h"
#include "studies/common/ParabolicStop.h"

#include "platform/ErrorNumbers.h"
#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/common/tests/StudyFeed.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace indicata;
using namespace indicata::testing;

namespace {

// ---- the parabolic stop ----

// The stop worked out from its definition: long, the stop moves at each bar by af of its distance to the
// extreme, af starting at `start` and rising by `increment` (never beyond `maximum`) once in a bar that
// makes a new extreme; crossing the stop reverses to the extreme of the finished move. `cached` is the
// stop kept for the current bar.
struct ReferenceStop {
    double start, increment, maximum;
    bool begun = false, isLong = true, stepped = false;
    double ps = 0, prevPS = 0, ep = 0, extreme = 0, af = 0, previousBarStop = 0, cached = 0;
    int32_t bars = 0, lastBar = 0;

    // Whether the value is published (from the second bar on).
    bool add(int32_t bar, double v) {
        if (!begun) {
            begun = true;
            ps = prevPS = v * 0.999;
            ep = extreme = v * 1.01;
        }
        if (bar != lastBar) {
            lastBar = bar;
            stepped = false;
            previousBarStop = cached;
            prevPS = ps;
            ++bars;
            if (af == 0) af = start;
            ps = isLong ? prevPS + af * (ep - prevPS) : prevPS - af * (prevPS - ep);
            cached = ps;
        }
        if (bars < 2) return false;
        const double sign = isLong ? 1 : -1;
        if (sign * v > sign * ps) {
            if (sign * v > sign * ep) {
                ep = v;
                if (af != 0 && !stepped) {
                    af = std::min(af + increment, maximum);
                    stepped = true;
                }
                cached = ps = prevPS + (ep - prevPS) * af;
            }
            if (sign * v > sign * extreme) extreme = v;
        } else if (sign * v > sign * previousBarStop) {
            cached = ps = previousBarStop;
        } else {
            isLong = !isLong;
            cached = ps = prevPS = extreme;
            af = 0;
            ep = extreme = v;
        }
        return true;
    }
};

class StopTest : public IndicataTest {
protected:
    std::shared_ptr<ParabolicStop> stop(double start = 0.02, double increment = 0.02, double maximum = 0.2,
                                        int32_t numberOfValuesToCache = 0) {
        auto s = std::dynamic_pointer_cast<ParabolicStop>(make("PS",
                                                               params({{"Start factor", platform::CStr(start)},
                                                                       {"Increment", platform::CStr(increment)},
                                                                       {"Max factor", platform::CStr(maximum)}}),
                                                               numberOfValuesToCache));
        listen(s, {"PS"});
        return s;
    }
    double ps(const ParabolicStop& s, int16_t ref = 0) const { return platform::CDbl(s.ps(ref).value); }
};

TEST_F(StopTest, TheFirstValuePlacesTheStopAndTheFirstBarPublishesNothing) {
    auto defaults = lib->getStudyDefaultParameters("Parabolic Stop");
    EXPECT_EQ(platform::CDbl(platform::Variant(defaults->getParameterValue("Start factor"))), 0.02);
    EXPECT_EQ(platform::CDbl(platform::Variant(defaults->getParameterValue("Max factor"))), 0.2);

    auto s = stop();
    send(*s, Tick{1, 100.0, "Price", 1});
    send(*s, Tick{1, 100.5, "Price", 1.1});
    // 99.9 and 101 around the first value; the first bar's step gives 99.9 + 0.02 x (101 - 99.9).
    EXPECT_DOUBLE_EQ(ps(*s), 99.922);
    EXPECT_TRUE(recorder->got.empty());
    send(*s, Tick{2, 100.25, "Price", 2});
    ASSERT_EQ(recorder->got.size(), 1u);
    EXPECT_DOUBLE_EQ(asNumber(recorder->got[0].value), 99.922 + 0.02 * (101 - 99.922));
    EXPECT_EQ(s->numberOfBarsRequired(), 100);
}

TEST_F(StopTest, TheFactorRisesOnceABarUpToItsMaximum) {
    // A series that makes two new highs in every bar; the increments of the second case do not land on
    // the maximum, which still caps the factor.
    const struct { double start, increment, maximum; } cases[] = {{0.02, 0.02, 0.2}, {0.02, 0.03, 0.1}, {0, 0.02, 0.2}};
    for (const auto& c : cases) {
        auto s = stop(c.start, c.increment, c.maximum);
        ReferenceStop reference{c.start, c.increment, c.maximum};
        double price = 100;
        for (int32_t bar = 1; bar <= 40; ++bar) {
            for (int i = 0; i < 2; ++i) {
                price += 0.5;
                send(*s, Tick{bar, price, "Price", bar + i * 0.1});
                reference.add(bar, price);
                EXPECT_NEAR(ps(*s), reference.cached, 1e-9) << c.increment << " bar " << bar;
            }
        }
        EXPECT_EQ(reference.af, c.start == 0 ? 0 : c.maximum);
    }
}

TEST_F(StopTest, CrossingTheRaisedStopFallsBackOrReverses) {
    auto s = stop();
    send(*s, oneValuePerBar({100, 102, 104}, "Price"));
    const double previousBar = ps(*s, -1);
    send(*s, Tick{3, 110.0, "Price", 3.5}); // a new high raises this bar's stop
    const double raised = ps(*s);
    ASSERT_GT(raised, previousBar);
    // At or below the raised stop but above the previous bar's: back to the previous bar's stop.
    const double between = (raised + previousBar) / 2;
    send(*s, Tick{3, between, "Price", 3.6});
    EXPECT_DOUBLE_EQ(ps(*s), previousBar);
    EXPECT_DOUBLE_EQ(asNumber(recorder->got.back().value), previousBar);
    // At or below the previous bar's stop: short, the stop at the highest value of the long move.
    send(*s, Tick{3, previousBar, "Price", 3.7});
    EXPECT_DOUBLE_EQ(ps(*s), 110);
    // The factor stays 0 for the rest of the bar: a new low does not move the stop.
    send(*s, Tick{3, previousBar - 5, "Price", 3.8});
    EXPECT_DOUBLE_EQ(ps(*s), 110);
}

TEST_F(StopTest, SetStopPlacesTheStopAndTheNextBarStartsFromIt) {
    auto s = stop();
    expectError([&] { s->setStop(95, true, 105); }, platform::errors::InvalidArgument, "", "0 out of bounds");
    send(*s, oneValuePerBar({100, 101, 102}, "Price"));
    const auto before = s->ps();
    const auto published = recorder->got.size();
    s->setStop(95, true, 105);
    const auto after = s->ps();
    EXPECT_EQ(platform::CDbl(after.value), 95);
    EXPECT_EQ(after.barNumber, before.barNumber);
    EXPECT_EQ(after.timestamp, before.timestamp);
    EXPECT_EQ(recorder->got.size(), published);
    send(*s, Tick{4, 103.0, "Price", 4});
    EXPECT_DOUBLE_EQ(ps(*s), 95 + 0.02 * (105 - 95));
}

TEST_F(StopTest, FollowsItsReferenceValueByValue) {
    // Also with a single cached value: the stop of the bar before is the study's own, not the cache's.
    for (int32_t cached : {0, 1}) {
        recorder->got.clear();
        auto s = stop(0.02, 0.02, 0.2, cached);
        ReferenceStop reference{0.02, 0.02, 0.2};
        const auto ticks = randomWalk(30, 400, 6, 100, 0.25, "Price");
        size_t expectedPublished = 0;
        for (size_t i = 0; i < ticks.size(); ++i) {
            const bool repeat = i > 0 && ticks[i].bar == ticks[i - 1].bar && ticks[i].value == ticks[i - 1].value;
            send(*s, ticks[i]);
            if (!repeat && reference.add(ticks[i].bar, platform::CDbl(ticks[i].value))) ++expectedPublished;
            ASSERT_NEAR(ps(*s), reference.cached, 1e-9) << "tick " << i;
        }
        EXPECT_EQ(recorder->got.size(), expectedPublished);
    }
}

TEST_F(StopTest, AValueThatIsNotFiniteIsRefused) {
    auto s = stop();
    send(*s, oneValuePerBar({100, 101}, "Price"));
    const double before = ps(*s);
    expectError(
        [&] {
            send(*s, Tick{2, std::numeric_limits<double>::infinity(), "Price", 3});
        },
        platform::errors::InvalidArgument, "Indicata.ParabolicStop:customNotify", "Value must be a finite number");
    EXPECT_EQ(ps(*s), before);
}

// ---- Donchian channels ----

class ChannelTest : public IndicataTest {
protected:
    std::shared_ptr<DonchianChannels> channels(int32_t periods) {
        auto s =
            std::dynamic_pointer_cast<DonchianChannels>(make("Donc", params({{"Periods", std::to_string(periods)}})));
        listen(s, {"Upper", "Lower"});
        return s;
    }
};

TEST_F(ChannelTest, TheDefaultChannelFirstPublishesAtItsThirteenthBar) {
    auto s = std::dynamic_pointer_cast<DonchianChannels>(make("Donc", lib->getStudyDefaultParameters("Donc")));
    listen(s, {"Upper", "Lower"});
    std::vector<double> values;
    for (int i = 1; i <= 13; ++i)
        values.push_back(i == 4 ? 90 : 100 + i);
    send(*s, oneValuePerBar(values, "Price"));
    // At the bar's first value the channel over the twelve bars before, then the bar's own value beyond it.
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"Upper", "Lower", "Upper"}));
    EXPECT_EQ(recorder->numbers("Upper"), (std::vector<double>{112, 113}));
    EXPECT_EQ(recorder->numbers("Lower"), std::vector<double>{90});
    EXPECT_EQ(recorder->got[0].barNumber, 13);
    for (int32_t ref = -12; ref < 0; ++ref)
        EXPECT_TRUE(s->upper(ref).value.isEmpty()) << ref;
    EXPECT_EQ(s->numberOfBarsRequired(), 26);
}

TEST_F(ChannelTest, PeriodsBelowOneAreRefused) {
    for (const char* periods : std::initializer_list<const char*>{"0", "-3", nullptr}) {
        auto s = lib->createStudy("Donchian Channels");
        auto p = periods ? params({{"Periods", periods}}) : params({});
        expectError([&] { s->initialise("id", p, 0, {"in"}, nullptr, nullptr); }, platform::errors::InvalidArgument,
                    "Indicata.DonchianChannels:processParameters", "Periods must be 1 or more");
    }
}

TEST_F(ChannelTest, WithinABarOnlyAValueBeyondTheChannelIsPublished) {
    auto s = channels(3);
    send(*s, oneValuePerBar({10, 14, 12}, "Price"));
    recorder->got.clear();
    send(*s, Tick{3, 13.0, "Price", 3.5}); // a new high of the bar, inside the channel
    send(*s, Tick{3, 13.0, "Price", 3.6}); // a repeat
    send(*s, Tick{3, platform::Variant(), "Price", 3.7});
    EXPECT_TRUE(recorder->got.empty());
    send(*s, Tick{3, 15.0, "Price", 3.8});
    ASSERT_EQ(recorder->got.size(), 1u);
    EXPECT_EQ(recorder->got[0].valueName, "Upper");
    EXPECT_EQ(recorder->got[0].timestamp, 3.8);
    EXPECT_EQ(recorder->got[0].barStartTime, eventFor(Tick{3, 0.0, "Price", 0}).barStartTime);
    // The next bar starts from the bars before it, then takes in its own first value.
    recorder->got.clear();
    send(*s, Tick{4, 9.0, "Price", 4});
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"Upper", "Lower", "Lower"}));
    EXPECT_EQ(recorder->numbers("Upper"), std::vector<double>{15});
    EXPECT_EQ(recorder->numbers("Lower"), (std::vector<double>{12, 9}));
}

TEST_F(ChannelTest, FollowsItsReferenceValueByValue) {
    for (int32_t periods : {1, 5, 13}) {
        auto s = channels(periods);
        const auto ticks = randomWalk(40 + periods, 300, 6, 100, 0.25, "Price");
        std::vector<BarValues> bars;
        for (size_t i = 0; i < ticks.size(); ++i) {
            send(*s, ticks[i]);
            addTo(bars, ticks[i]);
            std::optional<double> upper, lower;
            if (static_cast<int32_t>(bars.size()) >= periods) {
                upper = -std::numeric_limits<double>::max();
                lower = std::numeric_limits<double>::max();
                for (size_t b = bars.size() - periods; b < bars.size(); ++b) {
                    upper = std::max(*upper, bars[b].high);
                    lower = std::min(*lower, bars[b].low);
                }
            }
            expectNear(latest(*s, "Upper"), upper, "upper at tick " + std::to_string(i));
            expectNear(latest(*s, "Lower"), lower, "lower at tick " + std::to_string(i));
        }
    }
}

} // namespace
