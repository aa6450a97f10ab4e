// The Force Index and the two stochastics: worked cases, the input orders the Force Index must survive,
// references worked out from their definitions over random walks, and the slow stochastic run through a
// study manager on time bars.
#include "studies/common/ForceIndex.h"
#include "studies/common/MACD.h"
#include "studies/common/SlowStochastic.h"
#include "studies/common/Stochastic.h"

#include "platform/Date.h"
#include "platform/ErrorNumbers.h"
#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/common/tests/StudyFeed.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyManager.h"

#include <algorithm>
#include <random>

using namespace indicata;
using namespace indicata::testing;

namespace {

// ---- Force Index ----

class ForceTest : public IndicataTest {
protected:
    // Registers the test's one recorder for the three values; a second study made here would write
    // to the same list.
    std::shared_ptr<indicore::Study> force(const std::shared_ptr<knobbox::Parameters>& p, int32_t cached = 0) {
        auto s = make("FI", p, cached);
        listen(s, {"FI", "FI (short)", "FI (long)"});
        return s;
    }
    // The study tells its inputs apart by the name in the tick, so a price and a volume must
    // differ in name and not just in type.
    static Tick price(int32_t bar, double v) { return Tick{bar, v, "Price", bar + 0.01}; }
    static Tick volume(int32_t bar, int32_t v) { return Tick{bar, v, "Volume", bar + 0.02}; }
};

TEST_F(ForceTest, TheChangeFromThePreviousCloseTimesTheVolume) {
    auto s = force(lib->getStudyDefaultParameters("Force Index"));
    send(*s, {price(1, 10), volume(1, 100), price(1, 11)});
    EXPECT_TRUE(recorder->got.empty()) << "no previous close on the first bar";
    // The previous close is 11, bar 1's last price and not its first, and the volume is still bar
    // 1's: (12 - 11) * 100 = 100.
    send(*s, price(2, 12));
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"FI", "FI (short)"}));
    EXPECT_EQ(recorder->numbers("FI"), std::vector<double>{100});

    // A volume within the bar recomputes "FI" alone; the smoothed values stay at the last price's.
    recorder->got.clear();
    // (12 - 11) * 300 = 300: the new volume replaces the 100 and is not added to it.
    send(*s, volume(2, 300));
    EXPECT_EQ(recorder->names(), std::vector<std::string>{"FI"});
    EXPECT_EQ(recorder->numbers("FI"), std::vector<double>{300});
    EXPECT_EQ(latest(*s, "FI (short)"), 100.0);

    // "FI (long)" comes with the input's bar number 13.
    for (int32_t bar = 3; bar <= 13; ++bar)
        send(*s, price(bar, 12.0 + bar));
    const auto first = std::find_if(recorder->got.begin(), recorder->got.end(),
                                    [](const Published& p) { return p.valueName == "FI (long)"; });
    ASSERT_NE(first, recorder->got.end());
    EXPECT_EQ(first->barNumber, 13);

    EXPECT_EQ(force(lib->getStudyDefaultParameters("FI"), 10)->numberOfBarsRequired(), 11);
}

TEST_F(ForceTest, RepeatsAndInputNames) {
    auto s = force(lib->getStudyDefaultParameters("FI"));
    send(*s, {price(1, 10), volume(1, 100), price(2, 12)});
    recorder->got.clear();
    send(*s, price(2, 12)); // a repeat within the bar
    EXPECT_TRUE(recorder->got.empty());
    send(*s, price(3, 12)); // the same price opening a bar is processed
    EXPECT_EQ(recorder->numbers("FI"), std::vector<double>{0});
    // Names are matched with their case, so 500 becomes bar 3's price: (500 - 12) times the volume
    // of 100 still held is 48800.
    send(*s, Tick{3, 500, "volume", 3.5}); // the word in lower case is a price
    EXPECT_EQ(recorder->numbers("FI").back(), (500 - 12) * 100.0);
}

TEST_F(ForceTest, VolumesBeforeThePriceOfTheirBar) {
    auto s = force(lib->getStudyDefaultParameters("FI"));
    send(*s, volume(1, 50)); // before any price: passed over, without an error
    EXPECT_TRUE(recorder->got.empty());
    EXPECT_EQ(s->numberOfCachedValues("FI"), 0);
    // Bar 2 has a change of 2 but no volume to multiply it by; had the 50 been kept, the value
    // would be 100.
    send(*s, {price(1, 10), price(2, 12)});
    EXPECT_TRUE(latest(*s, "FI") == std::nullopt) << "the early volume was not kept";
    send(*s, volume(2, 100));
    EXPECT_EQ(latest(*s, "FI"), 200.0);

    // A volume opening bar 3 gives bar 3 its entry; bar 2's stays as it was.
    send(*s, volume(3, 400));
    // One entry for each of bars 1 to 3: the volume sent before any price added none.
    EXPECT_EQ(s->numberOfCachedValues("FI"), 3);
    // The latest price, 12, is now also the previous close: (12 - 12) * 400 = 0.
    EXPECT_EQ(latest(*s, "FI"), 0.0) << "no change since the previous close yet";
    EXPECT_EQ(latest(*s, "FI", -1), 200.0);
    // 12 repeats the last price, but it is the first of bar 3: taken, and the smoothed values get bar 3's
    // entries.
    send(*s, {price(3, 12), price(3, 14)});
    EXPECT_EQ(s->numberOfCachedValues("FI (short)"), 3);
    EXPECT_EQ(s->getStudyValue("FI (short)", 0).barNumber, 3);
    EXPECT_EQ(latest(*s, "FI"), 800.0);
    EXPECT_EQ(s->getStudyValue("FI (short)", -1).barNumber, 2);
}

TEST_F(ForceTest, FollowsItsReferenceValueByValue) {
    auto s = force(params({{"Short EMA periods", "3"}, {"Long EMA periods", "8"}}));
    std::mt19937 rng(70);
    std::vector<Tick> ticks;
    for (const Tick& t : randomWalk(70, 200, 5, 100, 0.25, "Price")) {
        // About a quarter of the prices have a volume before them and a quarter one after. A
        // volume sent first carries the price's bar number, so it can be what opens a bar.
        const int r = static_cast<int>(rng() % 4);
        if (r == 0) ticks.push_back(Tick{t.bar, static_cast<int32_t>(100 + rng() % 400), "Volume", t.time});
        ticks.push_back(t);
        if (r == 1) ticks.push_back(Tick{t.bar, static_cast<int32_t>(100 + rng() % 400), "Volume", t.time});
    }
    // Empty means not known yet. volumeNow outlives its bar: it holds until another volume comes.
    std::optional<double> last, prevClose, volumeNow, fi;
    std::vector<std::pair<int32_t, double>> fiBars; // the FI of each bar's latest price
    // The first FI worked out from a price seeds both averages. It stays as it was even when a
    // later price replaces that bar's entry in fiBars.
    std::optional<double> seed;
    // The walk numbers its bars from 1, so 0 makes the first price count as new and keeps the
    // comparison below from reading last while it is empty.
    int32_t bar = 0, lastPriceBar = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const Tick& t = ticks[i];
        send(*s, t);
        // Whichever input opens the bar, the close is taken before the tick is applied; afterwards
        // last could already be a price of the new bar.
        if (t.bar != bar) {
            bar = t.bar;
            prevClose = last;
        }
        const double v = platform::CDbl(t.value);
        if (t.input == "Volume") {
            // Leaves volumeNow unset, so this volume cannot turn up in a later FI.
            if (!last) continue;
            volumeNow = v;
            // fiBars is left alone: a volume changes FI, while the averages wait for the next
            // price that is taken.
            fi = prevClose ? std::optional<double>((*last - *prevClose) * v) : std::nullopt;
        } else if (lastPriceBar != t.bar || v != *last) {
            lastPriceBar = t.bar;
            last = v;
            fi = prevClose && volumeNow ? std::optional<double>((v - *prevClose) * *volumeNow) : std::nullopt;
            if (fi) {
                if (!seed) seed = fi;
                // One entry a bar, replaced by later prices, so that the averages advance by bars
                // and not by ticks.
                if (fiBars.empty() || fiBars.back().first != t.bar)
                    fiBars.emplace_back(t.bar, *fi);
                else
                    fiBars.back().second = *fi;
            }
        }
        const std::string at = "tick " + std::to_string(i);
        expectNear(latest(*s, "FI"), fi, "FI " + at);
        if (!fiBars.empty()) {
            // Worked out again from the first bar at each tick, so the reference keeps no running
            // average that could drift along with the study's.
            expectNear(latest(*s, "FI (short)"), exponentialAverage(fiBars, 3, seed).back(), "short " + at);
            expectNear(latest(*s, "FI (long)"), exponentialAverage(fiBars, 8, seed).back(), "long " + at);
        }
    }
}

// ---- the stochastics ----

class StochasticTest : public IndicataTest {
protected:
    template <class T>
    std::shared_ptr<T> stochastic(const std::string& name, const std::shared_ptr<knobbox::Parameters>& p,
                                  int32_t cached = 0) {
        // The cast gives null when the library's study is not a T, and listen would call through
        // it: T has to be the class that name stands for.
        auto s = std::dynamic_pointer_cast<T>(make(name, p, cached));
        listen(s, {"%K", "%D"});
        return s;
    }
};

// %K over the last kPeriods bars from the (kPeriods + 1)-th bar on, kept while the window is flat.
struct ReferenceStochastic {
    int32_t kPeriods, dPeriods;
    std::vector<BarValues> bars{};
    std::optional<double> k{};
    std::vector<double> kOfBars{}; // each bar's latest %K, from the first

    void add(const Tick& t) {
        addTo(bars, t);
        if (static_cast<int32_t>(bars.size()) > kPeriods) {
            // Starting from a bar of the window, and not from 0, keeps the extremes right when
            // prices are negative.
            double high = bars.back().high, low = bars.back().low;
            for (size_t b = bars.size() - kPeriods; b < bars.size(); ++b) {
                high = std::max(high, bars[b].high);
                low = std::min(low, bars[b].low);
            }
            // A flat window would divide 0 by 0, so k keeps what it had, be it empty.
            if (high != low) k = (bars.back().close - low) * 100 / (high - low);
        }
        // Past this line there are more than kPeriods bars, so the unsigned difference below is at
        // least 1.
        if (!k) return;
        // Tells a new bar from another tick of the same one: with kPeriods 5, the first tick of
        // bar 6 finds 0 < 1 and adds an entry, the next finds 1 < 1 and overwrites it.
        if (kOfBars.size() < bars.size() - kPeriods)
            kOfBars.push_back(*k);
        else
            kOfBars.back() = *k;
    }
    std::optional<double> d() const { return simpleAverage(kOfBars, dPeriods); }
};

TEST_F(StochasticTest, WarmsUpOverTheWindowAndThenTheAverage) {
    auto s = stochastic<Stochastic>("Stoch", lib->getStudyDefaultParameters("Stochastic"));
    send(*s, oneValuePerBar({10, 12, 11, 13, 9, 14, 15, 12, 11}));
    const auto k = recorder->numbers("%K");
    const auto d = recorder->numbers("%D");
    // Nine bars with both values each: the warm-up is published too, as empty values that numbers
    // turns into NaN.
    ASSERT_EQ(recorder->got.size(), 18u);
    for (size_t i = 0; i < recorder->got.size(); i += 2) {
        EXPECT_EQ(recorder->got[i].valueName, "%K");
        EXPECT_EQ(recorder->got[i + 1].valueName, "%D");
    }
    for (int bar = 1; bar <= 5; ++bar)
        EXPECT_TRUE(std::isnan(k[bar - 1])) << bar;
    // Bar 6: 14 over bars 2 to 6 (12, 11, 13, 9, 14): the top of the range.
    EXPECT_EQ(k[5], 100);
    EXPECT_TRUE(std::isnan(d[6])) << "bar 7";
    EXPECT_FALSE(std::isnan(d[7])) << "bar 8";
    // Bar 7 is at the top again, 100, and bar 8 is 12 between 9 and 15, so 50: the average is 250
    // / 3, about 83.3.
    EXPECT_DOUBLE_EQ(d[7], (k[5] + k[6] + k[7]) / 3);
    EXPECT_EQ(s->numberOfBarsRequired(), 5 + 3);
    expectError([&] { s->percentK(10); }, platform::errors::InvalidArgument, "Indicore25.StudyValueCache::refToIndex",
                "10 out of bounds");
    EXPECT_EQ(s->percentK().barNumber, 9);
    EXPECT_EQ(stochastic<Stochastic>("Stoch", lib->getStudyDefaultParameters("Stoch"), 10)->numberOfBarsRequired(), 28);
}

TEST_F(StochasticTest, FollowsItsReferenceAlsoBelowZero) {
    for (double start : {100.0, -500.0}) {
        auto s = stochastic<Stochastic>("Stoch", params({{"%K periods", "7"}, {"%D periods", "4"}}));
        ReferenceStochastic reference{7, 4};
        const auto ticks = randomWalk(80, 300, 5, start, 0.25);
        for (size_t i = 0; i < ticks.size(); ++i) {
            send(*s, ticks[i]);
            reference.add(ticks[i]);
            const std::string at = std::to_string(start) + " tick " + std::to_string(i);
            expectNear(latest(*s, "%K"), reference.k, "%K " + at);
            expectNear(latest(*s, "%D"), reference.d(), "%D " + at);
        }
        // Two sides that stay empty would agree all along, so the walk must have reached a %K.
        EXPECT_TRUE(reference.k) << start;
    }
}

TEST_F(StochasticTest, AFlatWindowKeepsThePreviousValue) {
    auto s = stochastic<Stochastic>("Stoch", params({{"%K periods", "2"}, {"%D periods", "1"}}));
    // Bar 3 gives (12 - 11) * 100 / (12 - 11) = 100; from bar 4 on both bars of the window hold
    // 12.
    send(*s, oneValuePerBar({10, 11, 12, 12, 12}));
    const auto k = recorder->numbers("%K");
    EXPECT_EQ(k[2], 100) << "12 at the top of 11 and 12";
    EXPECT_EQ(k[4], 100) << "bars 4 and 5 span nothing: %K stays";
}

TEST_F(StochasticTest, SlowStochasticSmoothsTheFastOne) {
    auto s = stochastic<SlowStochastic>("SStoch", lib->getStudyDefaultParameters("Slow Stochastic"), 10);
    // The bars the slow values need include its own smoothing: 10 + 5 + 3 + 3 + 10.
    EXPECT_EQ(s->numberOfBarsRequired(), 31);
    EXPECT_NE(s->baseStudy().get(), static_cast<indicore::Study*>(s.get()));
    EXPECT_TRUE(std::dynamic_pointer_cast<Stochastic>(s->baseStudy()));

    auto base = s->baseStudy();
    std::vector<double> values{10, 12, 11, 13, 9, 14, 15, 12, 11, 16, 13};
    // Prices go to the inner study and the recorder hears the slow one, so %K and %D below are the
    // smoothed values.
    send(*base, oneValuePerBar(values));
    const auto k = recorder->numbers("%K");
    const auto d = recorder->numbers("%D");
    ASSERT_EQ(k.size(), values.size()) << "one of each for every value of the inner study";
    // The fast %K starts at bar 6, its average over three bars at bar 8, and the average of three
    // of those at bar 10.
    EXPECT_TRUE(std::isnan(k[6]));
    EXPECT_FALSE(std::isnan(k[7])) << "slow %K first at bar 8";
    EXPECT_TRUE(std::isnan(d[8]));
    EXPECT_FALSE(std::isnan(d[9])) << "slow %D first at bar 10";
    EXPECT_EQ(platform::CDbl(s->percentK().value), k.back());
    EXPECT_EQ(platform::CDbl(s->percentD().value), d.back());
}

TEST_F(StochasticTest, SlowStochasticFollowsItsReference) {
    auto s =
        stochastic<SlowStochastic>("SStoch", params({{"%K periods", "6"}, {"%KD periods", "3"}, {"%D periods", "4"}}));
    auto base = s->baseStudy();
    // The 3 is the study's "%KD periods": the slow %K is what the fast stochastic gives as its %D.
    ReferenceStochastic fast{6, 3};
    std::vector<double> slowKOfBars;
    const auto ticks = randomWalk(81, 300, 5, 100, 0.25);
    for (size_t i = 0; i < ticks.size(); ++i) {
        send(*base, ticks[i]);
        fast.add(ticks[i]);
        const auto slowK = fast.d();
        if (slowK) {
            // The first average of three comes with the third %K, hence the 2: there 0 < 1 adds an
            // entry, and later ticks of that bar replace it. With slowK set there are at least
            // three, so the subtraction cannot wrap.
            if (slowKOfBars.size() < fast.kOfBars.size() - 2)
                slowKOfBars.push_back(*slowK);
            else
                slowKOfBars.back() = *slowK;
        }
        const std::string at = "tick " + std::to_string(i);
        expectNear(latest(*s, "%K"), slowK, "slow %K " + at);
        expectNear(latest(*s, "%D"), simpleAverage(slowKOfBars, 4), "slow %D " + at);
    }
}

// Every study of this half of the library on the closes (and volumes) of time bars, through a study
// manager: each is set up, given its input's tick size, attached, fed and, with the manager, released.
TEST_F(StochasticTest, EveryStudyRunsThroughAStudyManagerOnTimeBars) {
    indicore::AddStudyLibrary(lib);
    auto manager = indicore::createStudyManager();
    manager->setSessionTimes(platform::TimeSerial(9, 0, 0), platform::TimeSerial(17, 0, 0));
    auto source = manager->addSource("walk");
    const int32_t trade = manager->addInput(source, "Trade", "", indicore::InputTypeReal, true, 0.25);
    const int32_t volume = manager->addInput(source, "Total volume", "", indicore::InputTypeInteger, false, 1);
    auto bars = manager->addStudy("Constant time bars", source, {"Trade", "Total volume"},
                                  params({{"Bar length", "1"}, {"Time units", "Minutes"}}));
    manager->startStudy(bars, 0);
    // The checks at the end pick studies by position (2 Swing, 5 MACD, 8 SStoch, 10 FI), so a new
    // name must not go in before those.
    std::vector<std::shared_ptr<indicore::Study>> studies;
    for (const char* name : {"RSI", "ATR", "Swing", "PS", "Donc", "MACD", "BB", "Stoch", "SStoch"})
        studies.push_back(manager->addStudy(name, bars, {"Close"}));
    for (const char* name : {"AccDist", "FI"})
        studies.push_back(manager->addStudy(name, bars, {"Close", "Volume"}));
    for (const auto& study : studies) {
        ASSERT_TRUE(study);
        manager->startStudy(study, 0);
    }

    platform::Date t = platform::makeDate(2026, 3, 2, 9, 30, 0);
    int32_t total = 0;
    for (const Tick& tick : randomWalk(82, 40, 6, 100, 0.25)) {
        // A Date counts in days, hence the 1440 minutes: bar 3 falls in the minute of 9:33.
        // Dividing the fraction of the tick's time by 100 keeps the bar's ticks within that
        // minute.
        const platform::Date at = t + (tick.bar + (tick.time - std::floor(tick.time)) / 100) / 1440;
        manager->notifyInput(trade, tick.value, at);
        // The input is a running total, so it grows by 10 a tick.
        manager->notifyInput(volume, total += 10, at);
    }
    // One value a bar, but for the swing study, which keeps one per swing point.
    for (const auto& study : studies)
        EXPECT_GT(study->numberOfCachedValues(), study == studies[2] ? 1 : 30) << study->instanceName();

    auto slow = std::dynamic_pointer_cast<SlowStochastic>(studies[8]);
    const double k = platform::CDbl(slow->percentK().value);
    EXPECT_GE(k, 0);
    EXPECT_LE(k, 100);
    EXPECT_FALSE(slow->percentD().value.isEmpty());
    // The bars' tick size reached MACD before it was initialised: it searched for balances.
    EXPECT_FALSE(std::dynamic_pointer_cast<MACD>(studies[5])->MACDUpperBalance().value.isEmpty());
    // FI needs volume as well as price, so a value shows that the bars passed on both.
    EXPECT_FALSE(latest(*studies[10], "FI") == std::nullopt);
}

} // namespace
