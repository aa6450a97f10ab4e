// The library's SMA(20), EMA(20) and SD(20) each fed 1,000,000 closes (one per bar) straight through
// Study::notify with a growing cache, as a study of a long chart keeps every value it publishes; beside
// each a hand-written loop doing the same sums and keeping the same output rows in a growing array.
// ns_per_value is the time per close; allocs_per_value the heap allocations per close over the whole
// run (the growing cache takes a block for its rows or its bars' segments now and then, nothing else
// allocates). Each is an outermost call, so each takes the study's keep-alive reference; a study fed
// by another study or by a study manager takes none.
//
// RSI(14), the Bollinger bands (20, 2) and MACD (12, 26, 9; also with the input's tick size known, so that
// it runs its balance searches at every bar's start) run the same way, each beside a hand-written loop of
// the same arithmetic that keeps a growing array of rows per output the study keeps.
#include "parameters/Parameters.h"
#include "platform/ManualLoop.h"
#include "sessions/Session.h"
#include "sessions/SessionBuilder.h"
#include "studies/common/MACD.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"

#include "platform/LibraryKeyInternal.h"

#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Feeds a fixed walk of a million closes to studies and to plain loops doing matching arithmetic,
// and reports time and heap allocations per value. runStudy drives a study made by the library,
// runHandLoop and runByHand drive the loops, and all take their closes from nextClose, so paired
// benchmarks see the same input. Each iteration builds its study or loop state with the timer
// paused, reads the allocation counter, runs the walk timed, and pauses again before reading the
// counter, so set-up counts in neither figure. BM_ConstTimeBarsTrades sends trades through a
// session clock instead.
constexpr int kCloses = 1'000'000;
constexpr int kPeriods = 20;

// One benchmark iteration is a whole walk, so both counters divide by iterations times kCloses.
// kIsRate gives values per unit of time and kInvert turns that into time per value.
void report(benchmark::State& state, int64_t allocations) {
    state.counters["ns_per_value"] = benchmark::Counter(double(state.iterations()) * kCloses,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_value"] =
        benchmark::Counter(double(allocations) / (double(state.iterations()) * kCloses));
    state.SetItemsProcessed(state.iterations() * kCloses);
}

// A walk that stays between 100 and 200, in quarter steps.
double nextClose(double close, int i) {
    // The remainder is 0 to 4, so the step runs from -0.5 to 0.5: i = 0 gives -0.5, i = 1 gives (4
    // - 2) * 0.25 = 0.5. The product passes 32 bits for large i; in unsigned arithmetic it wraps,
    // where a signed int would overflow with undefined behaviour.
    const double step = (static_cast<int>(static_cast<uint32_t>(i) * 7919u % 5u) - 2) * 0.25;
    const double next = close + step;
    // A step that would leave the range is taken the other way, so 100 with a step of -0.5 becomes
    // 100.5.
    return next < 100 || next > 200 ? close - step : next;
}

// The study of the last iteration is returned. defaults: the study's own default parameters, else only
// Periods (20).
std::shared_ptr<indicore::Study> runStudy(benchmark::State& state, const char* name, int32_t numberOfValuesToCache = 0,
                                          bool defaults = false, const char* input = "Input", double tickSize = 0) {
    platform::ManualLoop loop;
    auto lib = indicata::createStudyLib();
    int64_t allocations = 0;
    std::shared_ptr<indicore::Study> last;
    for (auto _ : state) {
        state.PauseTiming();
        auto study = lib->createStudy(name);
        auto params = defaults ? lib->getStudyDefaultParameters(name) : knobbox::createParameters();
        if (!defaults) params->setParameterValue("Periods", std::to_string(kPeriods));
        study->setInputTicksize(input, tickSize);
        study->initialise("bench", params, numberOfValuesToCache, {"Close"}, nullptr, nullptr);
        indicore::StudyValueEvent ev;
        // The event is addressed by input name, so input has to be the name the study gives its
        // input: "Input" for most callers here, "Price" for BB.
        ev.valueName = input;
        double close = 150;
        const int64_t before = testsupport::allocationCount();
        state.ResumeTiming();
        for (int i = 0; i < kCloses; ++i) {
            close = nextClose(close, i);
            ev.value = platform::Variant(close);
            ev.barNumber = i + 1;
            // Bars lie 7e-4 apart, which is 60.48 seconds when a time unit is a day, as in
            // BM_ConstTimeBarsTrades. Bar numbers start at 1 and rise by one per close, so each
            // event opens a new bar.
            ev.timestamp = 46024.4 + i * 7e-4;
            ev.barStartTime = ev.timestamp;
            study->notify(ev);
        }
        state.PauseTiming();
        allocations += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(study->numberOfCachedValues());
        // The assignment releases the study of the iteration before while the timer is still
        // paused, so freeing its large cache is not timed and at most one finished study is kept.
        last = std::move(study);
        state.ResumeTiming();
    }
    report(state, allocations);
    return last;
}

void BM_SMA20(benchmark::State& state) {
    runStudy(state, "SMA");
}
void BM_EMA20(benchmark::State& state) {
    runStudy(state, "EMA");
}
void BM_SD20(benchmark::State& state) {
    runStudy(state, "SD");
}

// The same with a cache of one value: the study's own work and publishing, without the growing store.
void BM_SMA20OneCachedValue(benchmark::State& state) {
    runStudy(state, "SMA", 1);
}
void BM_EMA20OneCachedValue(benchmark::State& state) {
    runStudy(state, "EMA", 1);
}
void BM_SD20OneCachedValue(benchmark::State& state) {
    runStudy(state, "SD", 1);
}

// What the study's cache keeps per value.
struct Row {
    double value;
    // A row is written for every bar, flagged empty until the value is valid, so the row at index
    // i belongs to bar i + 1.
    bool empty;
    int32_t barNumber;
    double timestamp;
    double barStartTime;
};

enum class Sums { Mean, Exponential, Deviation };

// Mean and deviation share a ring of the last 20 closes with running sums, so the work per close
// does not grow with the period; the exponential average needs only its previous value. The rows
// are not reserved up front, so the array's regrowth is part of both the time and the allocation
// count.
void runHandLoop(benchmark::State& state, Sums sums) {
    int64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::array<double, kPeriods> window{};
        size_t next = 0;
        int count = 0;
        double total = 0, squares = 0, average = 0;
        const double k = 2.0 / (kPeriods + 1);
        auto rows = std::make_unique<std::vector<Row>>();
        double close = 150;
        const int64_t before = testsupport::allocationCount();
        state.ResumeTiming();
        for (int i = 0; i < kCloses; ++i) {
            close = nextClose(close, i);
            const double t = 46024.4 + i * 7e-4;
            double value = 0;
            bool empty = true;
            switch (sums) {
            case Sums::Mean:
            case Sums::Deviation: {
                // Read before the slot is overwritten: once the window is full, next points at the
                // oldest close, which has to leave the sums.
                const double oldest = window[next];
                window[next] = close;
                next = next + 1 == window.size() ? 0 : next + 1;
                if (count < kPeriods) {
                    ++count;
                    total += close;
                    squares += close * close;
                } else {
                    total = close + (total - oldest);
                    squares = close * close + (squares - oldest * oldest);
                }
                if (count == kPeriods) {
                    empty = false;
                    if (sums == Sums::Mean) {
                        value = total / kPeriods;
                    } else {
                        // The population variance from running sums, (n * sum of squares - square
                        // of sum) / n². Ten closes of 100 and ten of 101 give (20 * 202010 - 2010
                        // * 2010) / 400 = 0.25, a deviation of 0.5.
                        const double variance = (kPeriods * squares - total * total) / (kPeriods * kPeriods);
                        // Rounding in the running sums can leave a flat window slightly below
                        // zero, where sqrt would give NaN.
                        value = variance > 0 ? std::sqrt(variance) : 0;
                    }
                }
                break;
            }
            case Sums::Exponential:
                // The first close seeds the average. It is updated from then on, but its rows stay
                // flagged empty up to i = 18, the 19th close.
                average = i == 0 ? close : close * k + (1 - k) * average;
                empty = i + 1 < kPeriods;
                value = average;
                break;
            }
            rows->push_back(Row{value, empty, i + 1, t, t});
        }
        state.PauseTiming();
        allocations += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(rows->back());
        // Frees the rows while the timer is paused.
        rows.reset();
        state.ResumeTiming();
    }
    report(state, allocations);
}

void BM_SMA20HandWrittenLoop(benchmark::State& state) {
    runHandLoop(state, Sums::Mean);
}
void BM_EMA20HandWrittenLoop(benchmark::State& state) {
    runHandLoop(state, Sums::Exponential);
}
void BM_SD20HandWrittenLoop(benchmark::State& state) {
    runHandLoop(state, Sums::Deviation);
}

void BM_RSI14(benchmark::State& state) {
    runStudy(state, "RSI", 0, true);
}
void BM_BollingerBands20(benchmark::State& state) {
    runStudy(state, "BB", 0, true, "Price");
}
void BM_MACD(benchmark::State& state) {
    runStudy(state, "MACD", 0, true);
}
// A tick size of 0.25 in place of runStudy's default 0 makes the study search for balances. The
// trial count comes from the study of the last iteration alone, so it is divided by one walk's
// closes and not by the iterations.
void BM_MACDWithBalances(benchmark::State& state) {
    auto study = runStudy(state, "MACD", 0, true, "Input", 0.25);
    auto macd = std::dynamic_pointer_cast<indicata::MACD>(study);
    state.counters["trials_per_bar"] = double(macd->balanceTrials(platform::libraryKey)) / kCloses;
}

// A moving window of one value a bar, with its running total.
struct Window {
    std::array<double, kPeriods> values{};
    size_t next = 0;
    int count = 0;
    double total = 0;
    void add(double v) {
        // When the window is full, next is the slot of the oldest value, so that value leaves the
        // total before its slot is overwritten below.
        if (count == kPeriods)
            total = v + (total - values[next]);
        else {
            ++count;
            total += v;
        }
        values[next] = v;
        next = next + 1 == values.size() ? 0 : next + 1;
    }
    bool full() const { return count == kPeriods; }
};

struct Ema {
    double k;
    bool seeded = false;
    double previous = 0, value = 0;
    explicit Ema(int periods) : k(2.0 / (periods + 1)) {}
    // With newBar the last value becomes the base; without it the bar's value is recomputed from
    // the same base, so a bar can be revised freely. With 9 periods k is 0.2: after 100, a new bar
    // at 110 gives 102, and revising that bar to 105 gives 0.2 * 105 + 0.8 * 100 = 101. The very
    // first value is its own base.
    double put(bool newBar, double v) {
        if (!seeded) {
            previous = v;
            seeded = true;
        } else if (newBar) {
            previous = value;
        }
        return value = v * k + (1 - k) * previous;
    }
};

using RowsPtr = std::unique_ptr<std::vector<Row>>;
RowsPtr newRows() {
    return std::make_unique<std::vector<Row>>();
}

// Runs step(i, close, t) over the walk; step keeps its rows in the state that make() returns.
template <class Make> void runByHand(benchmark::State& state, Make make) {
    int64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto step = make();
        double close = 150;
        const int64_t before = testsupport::allocationCount();
        state.ResumeTiming();
        for (int i = 0; i < kCloses; ++i) {
            close = nextClose(close, i);
            step(i, close, 46024.4 + i * 7e-4);
        }
        state.PauseTiming();
        allocations += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(step);
        state.ResumeTiming();
    }
    report(state, allocations);
}

void BM_RSI14HandWrittenLoop(benchmark::State& state) {
    runByHand(state, [] {
        return [gains = std::array<double, 14>{}, losses = std::array<double, 14>{}, next = size_t{0}, count = 0,
                gainTotal = 0.0, lossTotal = 0.0, rows = newRows()](int i, double close, double t) mutable {
            // One value a bar: the bar opens and closes at the close, so its gain and loss are 0.
            const double g = std::max(close - close, 0.0), l = std::max(close - close, 0.0);
            if (count == 14) {
                gainTotal = g + (gainTotal - gains[next]);
                lossTotal = l + (lossTotal - losses[next]);
            } else {
                ++count;
                gainTotal += g;
                lossTotal += l;
            }
            gains[next] = g;
            losses[next] = l;
            next = next + 1 == 14 ? 0 : next + 1;
            const bool full = count == 14;
            const double lm = lossTotal / 14;
            // A loss mean of zero gives 100 outright and avoids the division. With gains and
            // losses both 0 here, every row takes that branch.
            const double rsi = lm == 0 ? 100 : 100 - 100 / (1 + (gainTotal / 14) / lm);
            rows->push_back(Row{rsi, !full, i + 1, t, t});
        };
    });
}
void BM_BollingerBands20HandWrittenLoop(benchmark::State& state) {
    runByHand(state, [] {
        return [sums = Window{}, squares = Window{}, centres = newRows(), deviations = newRows()](int i, double close,
                                                                                                  double t) mutable {
            sums.add(close);
            squares.add(close * close);
            const bool full = sums.full();
            // The same variance formula as in runHandLoop, taken from two windows that are fed in
            // step, one with the closes and one with their squares.
            const double variance = (kPeriods * squares.total - sums.total * sums.total) / (kPeriods * kPeriods);
            const double sd = variance > 0 ? std::sqrt(variance) : 0;
            centres->push_back(Row{sums.total / kPeriods, !full, i + 1, t, t});
            deviations->push_back(Row{sd, !full, i + 1, t, t});
            benchmark::DoNotOptimize(sums.total / kPeriods + 2 * sd);
        };
    });
}

// MACD's three lines, its strength and strength count, and (with a tick size) its two balances.
struct MacdByHand {
    explicit MacdByHand(bool withBalances) : balances(withBalances) {}
    bool balances;
    Ema fast{12}, slow{26}, signal{9};
    double m = 0, s = 0, h = 0;
    double lower = 0, upper = 0;
    bool hasLower = false, hasUpper = false;
    int strength = 0, strengthCount = 0;
    int64_t trials = 0;
    RowsPtr macds = newRows(), signals = newRows(), hists = newRows(), lowers = newRows(), uppers = newRows(),
            strengths = newRows(), strengthCounts = newRows();

    // The signal line is fed with the new m, so the two price averages have to be updated first.
    // newBar goes to all three averages alike, which keeps their bases on the same bar.
    void put(bool newBar, double price) {
        m = fast.put(newBar, price) - slow.put(newBar, price);
        s = signal.put(newBar, m);
        h = m - s;
    }
    // Walks in ticks from start to the price where MACD and histogram both pass m0 and h0 in the
    // wanted direction. Returns false after 10000 trials and then leaves balance as it was. start
    // is a copy, so the caller may pass the same variable for start and balance.
    bool search(bool& first, double start, bool up, double m0, double h0, double& balance) {
        constexpr double tick = 0.25;
        const auto trial = [&](double p) {
            put(first, p);
            // Only the first trial of a bar may advance the averages' bases; first is the caller's
            // variable, so later trials, the second search and the closing put all revise the same
            // bar.
            first = false;
            ++trials;
        };
        const auto beyond = [&] { return up ? m > m0 && h > h0 : m < m0 && h < h0; };
        const auto back = [&] { return up ? m < m0 || h < h0 : m > m0 || h > h0; };
        const double step = up ? tick : -tick;
        trial(start);
        double p = start;
        if (beyond()) {
            for (int n = 1; n < 10000; ++n) {
                p -= step;
                trial(p);
                if (back()) {
                    // p has just fallen back past the old values, so the balance is the price one
                    // tick before. Going up from 150 with 149.75 still holding and 149.5 falling
                    // back, it is 149.5 + 0.25 = 149.75.
                    balance = p + step;
                    return true;
                }
            }
        } else {
            for (int n = 1; n < 10000; ++n) {
                p += step;
                trial(p);
                if (beyond()) {
                    balance = p;
                    return true;
                }
            }
        }
        return false;
    }
    void operator()(int i, double close, double t) {
        // Taken before any trial, because each trial overwrites m and h.
        const double m0 = m, h0 = h;
        bool first = true;
        // As the study, once the previous bar has a MACD and a histogram.
        if (balances && i > 34) {
            // Starting from the last balance found keeps the walk short when it moves little
            // between bars. The flag is never cleared, so a later failed search repeats the old
            // balance in the rows.
            if (search(first, hasLower ? lower : close, false, m0, h0, lower)) hasLower = true;
            if (search(first, hasUpper ? upper : close, true, m0, h0, upper)) hasUpper = true;
        }
        lowers->push_back(Row{lower, !hasLower, i + 1, t, t});
        uppers->push_back(Row{upper, !hasUpper, i + 1, t, t});
        // Has to follow the searches: it replaces the last trial price with the real close, so
        // that the next bar builds on the close.
        put(first, close);
        // 2 when both rise, -2 when both fall, 1 when only the histogram rises and -1 when only
        // MACD does; if either is unchanged the result is 0.
        const int now = m > m0 && h > h0 ? 2 : m > m0 && h < h0 ? -1 : m < m0 && h > h0 ? 1 : m < m0 && h < h0 ? -2 : 0;
        strengthCount = now == strength ? strengthCount + 1 : 1;
        strength = now;
        macds->push_back(Row{m, false, i + 1, t, t});
        signals->push_back(Row{s, false, i + 1, t, t});
        hists->push_back(Row{h, false, i + 1, t, t});
        strengths->push_back(Row{double(strength), false, i + 1, t, t});
        strengthCounts->push_back(Row{double(strengthCount), false, i + 1, t, t});
    }
};
void BM_MACDHandWrittenLoop(benchmark::State& state) {
    runByHand(state, [] { return MacdByHand(false); });
}
void BM_MACDWithBalancesHandWrittenLoop(benchmark::State& state) {
    int64_t trials = 0;
    runByHand(state, [&trials] {
        return [byHand = std::make_shared<MacdByHand>(true), &trials](int i, double close, double t) {
            (*byHand)(i, close, t);
            // Overwritten at each step with the running total of the current walk, so after the
            // run it holds the last walk's count, matching the division by kCloses.
            trials = byHand->trials;
        };
    });
    state.counters["trials_per_bar"] = double(trials) / kCloses;
}

// A million trades, each a price, an accumulated volume and a tick volume, through constant time bars of
// one minute (ten trades a second, so 600 a bar); ns_per_value is per trade.
void BM_ConstTimeBarsTrades(benchmark::State& state) {
    platform::ManualLoop loop;
    auto lib = indicata::createStudyLib();
    int64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto builder = periodix::createSessionBuilder();
        builder->sessionStartTime(0);
        builder->sessionEndTime(0);
        auto study = lib->createStudy("Constant time bars");
        study->setInputTicksize("Price", 0.25);
        auto params = knobbox::createParameters();
        params->setParameterValue("Bar length", "1");
        params->setParameterValue("Time units", "Minutes");
        study->initialise("bench", params, 0, {"Trade", "Volume", "Ticks"}, nullptr, builder->Session());
        indicore::StudyValueEvent price, volume, ticks;
        price.valueName = "Price";
        volume.valueName = "Total volume";
        ticks.valueName = "Tick volume";
        ticks.value = platform::Variant(int32_t{1});
        double close = 150;
        int32_t total = 0;
        const double start = 46024.0;
        builder->setSessionCurrentTime(start);
        const int64_t before = testsupport::allocationCount();
        state.ResumeTiming();
        for (int i = 0; i < kCloses; ++i) {
            close = nextClose(close, i);
            // Time is in days and a day has 864000 tenths of a second, so i = 600 lies 1/1440 of a
            // day, one minute, after the start.
            const double t = start + i / 864000.0;
            // The session's clock is moved to the trade's time before the trade's three events are
            // sent.
            builder->setSessionCurrentTime(t);
            price.value = platform::Variant(close);
            price.timestamp = volume.timestamp = ticks.timestamp = t;
            study->notify(price);
            // The volume is sent as a running total: 1, 3, 6 and so on. It grows by 4 per trade on
            // average and ends near 4 million, well within int32_t.
            total += 1 + i % 7;
            volume.value = platform::Variant(total);
            study->notify(volume);
            study->notify(ticks);
        }
        state.PauseTiming();
        allocations += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(study->getStudyValue("Close", 0));
        study.reset();
        state.ResumeTiming();
    }
    report(state, allocations);
}

// Each iteration handles a million values, hence milliseconds.
BENCHMARK(BM_SMA20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SMA20HandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EMA20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EMA20HandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SD20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SD20HandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SMA20OneCachedValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EMA20OneCachedValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SD20OneCachedValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RSI14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RSI14HandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BollingerBands20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BollingerBands20HandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MACD)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MACDHandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MACDWithBalances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MACDWithBalancesHandWrittenLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstTimeBarsTrades)->Unit(benchmark::kMillisecond);

} // namespace
