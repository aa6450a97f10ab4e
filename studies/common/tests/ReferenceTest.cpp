// The studies run end to end through a study manager over a seeded random walk of trades, each checked
// against a reference computed here from the studies' own definitions: the bars from the trades, the
// averages and the deviation from the bars' closes. A study added late, and replayed from the bars'
// history, ends with the same values as the one that ran live.
#include "runtime/TaskCompletion.h"
#include "runtime/TaskCompletionListener.h"
#include "studies/common/tests/IndicataTestSupport.h"
#include "studies/framework/Bar.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/StudyManager.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

using namespace indicata;
using namespace indicata::testing;

namespace {

// Prices are whole ticks so that the momentum reference can compare them exactly. The other
// references multiply by kTick, so 4001 ticks is 1000.25.
struct Trade {
    platform::Date time;
    int32_t priceTicks; // the price in ticks of kTick
    int32_t volume;     // traded with this price
};

constexpr double kTick = 0.25;
// Used only by the reference averages. It has to equal the "20" handed to the studies as text in
// the time bar test.
constexpr int kPeriods = 20;

// Not every builder fills every field: volume bars leave trades at 0, and momentum bars also leave
// volume and start at 0. The flags of expectBars keep those fields out of the comparison.
struct RefBar {
    double open = 0, high = 0, low = 0, close = 0;
    int32_t volume = 0;
    platform::Date start = 0;
    int32_t trades = 0;
};

// The first trade comes 1 to 20 seconds after t, so a walk continued from another's last trade
// keeps its times strictly rising.
std::vector<Trade> randomWalk(uint32_t seed, int count, platform::Date t = platform::makeDate(2026, 3, 2, 9, 0, 0),
                              int32_t price = 4000) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> step(-2, 2);
    std::uniform_int_distribution<int> seconds(1, 20);
    std::uniform_int_distribution<int> size(1, 400);
    std::vector<Trade> trades;
    for (int i = 0; i < count; ++i) {
        // One generator serves all three draws, so adding, removing or reordering a draw changes
        // the whole walk for a given seed.
        t += seconds(random) / 86400.0;
        price += step(random);
        trades.push_back({t, price, size(random)});
    }
    return trades;
}

// The bar must already hold a price. On a default RefBar the low of 0 would survive every positive
// price, which is why bars are begun with opened.
void apply(RefBar& bar, double price) {
    bar.high = std::max(bar.high, price);
    bar.low = std::min(bar.low, price);
    bar.close = price;
}

// Volume and trade count start at 0 even though a trade opens the bar; the caller adds that
// trade's volume itself.
RefBar opened(double price, platform::Date start) {
    return RefBar{price, price, price, price, 0, start};
}

// One bar per minute of the session from 09:00, each with the volume traded in it.
std::vector<RefBar> timeBars(const std::vector<Trade>& trades) {
    std::map<int64_t, RefBar> byMinute;
    const platform::Date sessionStart = platform::makeDate(2026, 3, 2, 9, 0, 0);
    for (const Trade& trade : trades) {
        // Times are in days, hence 1440 minutes to one. A trade at 09:02:30 gives 2.5, so minute
        // 2, and its bar starts at 09:02.
        const int64_t minute = static_cast<int64_t>(std::floor((trade.time - sessionStart) * 1440 + 1e-9));
        const double price = trade.priceTicks * kTick;
        // try_emplace leaves a bar already there untouched, so only the first trade of a minute
        // sets its open.
        auto [it, isNew] =
            byMinute.try_emplace(minute, opened(price, sessionStart + static_cast<double>(minute) / 1440.0));
        if (!isNew) apply(it->second, price);
        it->second.volume += trade.volume;
        ++it->second.trades;
    }
    std::vector<RefBar> bars;
    // The map is ordered by minute, so the bars come out oldest first, as the comparison by bar
    // number needs.
    for (auto& [minute, bar] : byMinute)
        bars.push_back(bar);
    return bars;
}

// Bars of perVolume each: a trade's volume fills the bar, and what is over opens further bars at that
// trade's price, flat; a bar that ends exactly full leaves none open.
std::vector<RefBar> volumeBars(const std::vector<Trade>& trades, int32_t perVolume) {
    std::vector<RefBar> bars;
    bool open = false;
    for (const Trade& trade : trades) {
        const double price = trade.priceTicks * kTick;
        if (!open) {
            bars.push_back(opened(price, trade.time));
            open = true;
        } else {
            // The price goes into the open bar before the volume is shared out, so the trade that
            // fills a bar also sets its close.
            apply(bars.back(), price);
        }
        int32_t rest = trade.volume;
        // With 1000 per bar and 900 already in, a trade of 250 puts 100 in this bar and closes it,
        // then opens another at the same price and time holding 150.
        while (rest > 0) {
            if (!open) {
                bars.push_back(opened(price, trade.time));
                open = true;
            }
            const int32_t room = perVolume - bars.back().volume;
            const int32_t taken = std::min(room, rest);
            bars.back().volume += taken;
            rest -= taken;
            // A full bar is closed at once, so the next trade's price cannot alter its high, low
            // or close.
            if (bars.back().volume == perVolume) open = false;
        }
    }
    return bars;
}

// Range bars counted in whole ticks: a price more than n ticks above the low (or below the high)
// closes the bar n ticks from it and opens the next one tick further on.
std::vector<RefBar> momentumBars(const std::vector<Trade>& trades, int32_t n) {
    struct Ticks {
        int32_t open, high, low, close;
    };
    std::vector<Ticks> bars;
    for (const Trade& trade : trades) {
        const int32_t p = trade.priceTicks;
        if (bars.empty()) {
            bars.push_back({p, p, p, p});
            continue;
        }
        // The last bar is looked up at each call, because push_back moves on to a new bar and may
        // reallocate the vector, leaving an older reference dangling.
        auto add = [&](int32_t x) {
            Ticks& b = bars.back();
            b.high = std::max(b.high, x);
            b.low = std::min(b.low, x);
            b.close = x;
        };
        // No bar spans more than n ticks, so a price cannot be too far above the low and too far
        // below the high at once. A move of exactly n stays in the bar.
        if (p - bars.back().low > n) {
            // With n = 4, a low of 100 and a price of 106, the bar closes at 104 and the next
            // opens at 105. Now 106 is within 4 ticks, so the loop ends and add(p) puts it in the
            // new bar. A larger jump leaves flat bars on the way.
            while (p - bars.back().low > n) {
                const int32_t limit = bars.back().low + n;
                add(limit);
                bars.push_back({limit + 1, limit + 1, limit + 1, limit + 1});
            }
        } else if (bars.back().high - p > n) {
            while (bars.back().high - p > n) {
                const int32_t limit = bars.back().high - n;
                add(limit);
                bars.push_back({limit - 1, limit - 1, limit - 1, limit - 1});
            }
        }
        add(p);
    }
    std::vector<RefBar> out;
    for (const Ticks& b : bars)
        out.push_back({b.open * kTick, b.high * kTick, b.low * kTick, b.close * kTick, 0, 0});
    return out;
}

// The event is ignored, so done says only that the completion was reported.
class Completion : public tasks::TaskCompletionListener {
public:
    bool done = false;
    void taskCompleted(tasks::TaskCompletionEvent&) override { done = true; }
};

class ReferenceTest : public IndicataTest {
protected:
    ReferenceTest() {
        indicore::AddStudyLibrary(lib);
        // timeBars counts its minutes from the same 09:00, so change the two together.
        manager->setSessionTimes(platform::TimeSerial(9, 0, 0), platform::TimeSerial(17, 0, 0));
        source = manager->addSource("walk");
        trade = manager->addInput(source, "Trade", "", indicore::InputTypeReal, true, kTick);
        totalVolume = manager->addInput(source, "Total volume", "", indicore::InputTypeInteger, false, 1);
        tickVolume = manager->addInput(source, "Tick volume", "", indicore::InputTypeInteger, false, 1);
    }

    std::shared_ptr<indicore::Study> start(const std::string& name, const std::shared_ptr<indicore::Study>& under,
                                           const std::vector<std::string>& inputs,
                                           const std::shared_ptr<knobbox::Parameters>& p) {
        auto study = manager->addStudy(name, under, inputs, p);
        auto completion = manager->startStudy(study, indicore::ReplayAll);
        // A null completion means there is nothing to wait for; otherwise the loop has to be
        // advanced until the replay reports its end.
        if (completion) {
            auto spy = std::make_shared<Completion>();
            completion->addTaskCompletionListener(spy);
            // The limit of 1000 steps turns a replay that never completes into a failed
            // expectation instead of a hang.
            for (int i = 0; i < 1000 && !spy->done; ++i)
                loop.advance(5);
            EXPECT_TRUE(spy->done) << name;
        }
        return study;
    }
    std::shared_ptr<indicore::Study> barStudy(const std::string& name, const std::shared_ptr<knobbox::Parameters>& p) {
        return start(name, source, {"Trade", "Total volume", "Tick volume"}, p);
    }

    // The price goes first, so each volume meets the bar its own price belongs to, as in the
    // references. Total volume is a running sum: trades of 100 and 50 are sent as 100 and 150. The
    // sum restarts at 0 with each call.
    void run(const std::vector<Trade>& trades) {
        int32_t total = 0;
        for (const Trade& t : trades) {
            manager->notifyInput(trade, t.priceTicks * kTick, t.time);
            total += t.volume;
            manager->notifyInput(totalVolume, total, t.time);
            manager->notifyInput(tickVolume, 1, t.time);
        }
    }

    static void expectBars(const std::shared_ptr<indicore::Study>& study, const std::vector<RefBar>& reference,
                           bool checkVolume, bool checkStart) {
        // Stops here on a different count, since the loop below would otherwise index past the end
        // of the reference.
        ASSERT_EQ(study->numberOfCachedValues(), static_cast<int32_t>(reference.size()));
        for (int32_t i = 1; i <= study->numberOfCachedValues(); ++i) {
            // Study values are numbered from 1 and the reference from 0.
            const RefBar& r = reference[static_cast<size_t>(i - 1)];
            auto value = [&](const char* name) { return platform::CDbl(study->getStudyValue(name, i).value); };
            EXPECT_NEAR(value("Open"), r.open, 1e-9) << i;
            EXPECT_NEAR(value("High"), r.high, 1e-9) << i;
            EXPECT_NEAR(value("Low"), r.low, 1e-9) << i;
            EXPECT_NEAR(value("Close"), r.close, 1e-9) << i;
            EXPECT_NEAR(value("(O+H+L+C)/4"), (r.open + r.high + r.low + r.close) / 4, 1e-9) << i;
            if (checkVolume) {
                EXPECT_EQ(value("Volume"), r.volume) << i;
            }
            if (checkStart) {
                EXPECT_NEAR(study->getStudyValue("Bar", i).barStartTime, r.start, 1e-9) << i;
                // run sends a tick volume of 1 with every trade, so the bar's sum is its number of
                // trades.
                EXPECT_EQ(value("Tick Volume"), r.trades) << i;
            }
        }
    }

    std::shared_ptr<indicore::StudyManager> manager = indicore::createStudyManager();
    std::shared_ptr<indicore::Study> source;
    int32_t trade = 0, totalVolume = 0, tickVolume = 0;
};

// The value of the study at each bar, empty as NaN.
std::vector<double> perBar(const std::shared_ptr<indicore::Study>& study, const char* valueName) {
    std::vector<double> out;
    for (int32_t i = 1; i <= study->numberOfCachedValues(); ++i)
        out.push_back(asNumber(study->getStudyValue(valueName, i).value));
    return out;
}

void expectSeries(const std::vector<double>& actual, const std::vector<double>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        // NaN is near nothing, not even itself, so an expected empty value needs its own check.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at bar " << i + 1;
        else
            EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " at bar " << i + 1;
    }
}

} // namespace

TEST_F(ReferenceTest, TimeBarsAndTheStudiesOnTheirCloses) {
    const auto trades = randomWalk(20260302, 2400);
    auto bars = barStudy("Constant time bars", params({{"Bar length", "1"}, {"Time units", "Minutes"}}));
    auto sma = start("SMA", bars, {"Close"}, params({{"Periods", "20"}}));
    auto ema = start("EMA", bars, {"Close"}, params({{"Periods", "20"}}));
    auto sd = start("SD", bars, {"Close"}, params({{"Periods", "20"}}));
    auto live = std::make_shared<Recorder>();
    sma->addStudyValueListener(live, "MA", 0);
    run(trades);

    const auto reference = timeBars(trades);
    // 2400 trades about 10.5 seconds apart cover some 420 minutes, well above this floor, which
    // guards against a comparison over too few bars.
    ASSERT_GT(reference.size(), 250u);
    expectBars(bars, reference, true, true);

    std::vector<double> closes;
    for (const RefBar& b : reference)
        closes.push_back(b.close);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> refSMA, refEMA, refSD;
    double average = 0;
    const double k = 2.0 / (kPeriods + 1);
    for (size_t i = 0; i < closes.size(); ++i) {
        // The average starts at the first close and takes in every bar, though it is shown only
        // from the twentieth. With k = 2/21, closes of 1000 and 1010.5 give 1001.
        average = i == 0 ? closes[0] : closes[i] * k + (1 - k) * average;
        refEMA.push_back(static_cast<int>(i) + 1 < kPeriods ? nan : average);
        if (static_cast<int>(i) + 1 < kPeriods) {
            refSMA.push_back(nan);
            refSD.push_back(nan);
            continue;
        }
        double mean = 0;
        // At i = 19 the window is closes 0 to 19. The continue above also keeps this unsigned
        // subtraction from wrapping below zero.
        for (size_t j = i + 1 - kPeriods; j <= i; ++j)
            mean += closes[j];
        mean /= kPeriods;
        double squares = 0;
        for (size_t j = i + 1 - kPeriods; j <= i; ++j)
            squares += (closes[j] - mean) * (closes[j] - mean);
        refSMA.push_back(mean);
        // Divides by all 20 values, not 19: the deviation of the whole window, not a sample
        // estimate.
        refSD.push_back(std::sqrt(squares / kPeriods));
    }
    expectSeries(perBar(sma, "MA"), refSMA, "SMA");
    expectSeries(perBar(ema, "MA"), refEMA, "EMA");
    expectSeries(perBar(sd, "Standard Deviation"), refSD, "SD");

    // The live listener heard, as the last value of each bar, the bar's average.
    std::map<int32_t, double> lastHeard;
    // Later values of a bar overwrite earlier ones, leaving the last one heard.
    for (const auto& p : live->got)
        lastHeard[p.barNumber] = asNumber(p.value);
    for (const auto& [bar, heard] : lastHeard)
        if (!std::isnan(refSMA[static_cast<size_t>(bar - 1)])) {
            EXPECT_NEAR(heard, refSMA[static_cast<size_t>(bar - 1)], 1e-9) << bar;
        }

    // Added late, replayed from the bars' history, the same values as live.
    auto late = start("SMA", bars, {"Close"}, params({{"Periods", "20"}, {"Slope threshold", "0.5"}}));
    // Asked for by its long name and a lower-case parameter name, the study must still match the
    // one started as "SD" with "Periods".
    auto lateSD = start("Standard Deviation", bars, {"Close"}, params({{"periods", "20"}}));
    expectSeries(perBar(late, "MA"), perBar(sma, "MA"), "replayed SMA");
    expectSeries(perBar(lateSD, "Standard Deviation"), perBar(sd, "Standard Deviation"), "replayed SD");
    // And both go on alike.
    run(randomWalk(7, 200, trades.back().time, trades.back().priceTicks));
    // The 200 further trades take at least 200 seconds, so new bars open and both averages must
    // move their windows on, not just hold equal history.
    expectSeries(perBar(late, "MA"), perBar(sma, "MA"), "SMA after the replay");
}

TEST_F(ReferenceTest, VolumeBars) {
    const auto trades = randomWalk(17, 1500);
    auto bars = barStudy("Constant volume bars", params({{"Volume per bar", "1000"}}));
    // The first accumulated volume the study sees is its base: give it 0 after the first price.
    manager->notifyInput(trade, trades.front().priceTicks * kTick, trades.front().time);
    // With 0 as the base, the first trade's whole volume counts. run then repeats the first price
    // at the same time, which leaves the bar's prices as they were.
    manager->notifyInput(totalVolume, 0, trades.front().time);
    run(trades);
    const auto reference = volumeBars(trades, 1000);
    // 1500 trades of about 200 each come to some 300 bars of 1000.
    ASSERT_GT(reference.size(), 250u);
    expectBars(bars, reference, true, false);
}

TEST_F(ReferenceTest, MomentumBars) {
    const auto trades = randomWalk(29, 3000);
    auto bars = barStudy("Constant momentum bars", params({{"Ticks move per bar", "4"}}));
    run(trades);
    // The 4 must match "Ticks move per bar" above.
    const auto reference = momentumBars(trades, 4);
    ASSERT_GT(reference.size(), 250u);
    expectBars(bars, reference, false, false);
}
