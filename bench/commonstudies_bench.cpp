// The eleven studies of the common studies library beyond the averages, each fed 200,000 prices (four to
// a bar, one in eight repeating the one before) straight through Study::notify, as its underlying study
// would, with a ring of 256 cached values per output as a chart keeps; the accumulation/distribution and
// the Force Index also get one volume a bar. Beside most of them a hand-written loop does the same
// arithmetic on plain doubles and rings of the same size. ns_per_value is the time per input value,
// allocs_per_value the heap allocations per value once set up.
//
// Donchian channels are also timed per bar (one value a bar) for two window lengths, since their window
// is scanned once a bar; MACD with the input's tick size known runs its balance searches at every bar's
// start, and trials_per_bar counts the trial prices they try.
//
// The averages, the deviation, RSI, the Bollinger bands and MACD (with and without its balance searches)
// also run on one value a bar (OneABar), as a study of another study's closes is fed, each beside a
// hand-written loop of the same arithmetic on the same walk. MACD's hand loop without a tick size keeps
// all seven outputs and is checked against the study's caches, row for row, after it is timed; its
// three averages alone keeping three rings run too (ThreeOutputs).
#include "parameters/Parameters.h"
#include "platform/ManualLoop.h"
#include "studies/common/MACD.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"

#include "platform/LibraryKeyInternal.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kValues = 200'000;
constexpr int kPerBar = 4;
constexpr int kRing = 256;

struct Input {
    int32_t bar;
    double price;
};

// A walk in quarter steps between 100 and 200.
std::vector<Input> walk(int count, int perBar) {
    std::vector<Input> inputs;
    inputs.reserve(static_cast<size_t>(count));
    double price = 150;
    uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int move = static_cast<int>((seed >> 16) % 8u) - 4; // -4 .. 3; 0 repeats the last price
        double next = price + move * 0.25;
        if (next < 100 || next > 200) next = price - move * 0.25;
        price = next;
        inputs.push_back(Input{i / perBar + 1, price});
    }
    return inputs;
}

const std::vector<Input>& prices() {
    static const std::vector<Input> inputs = walk(kValues, kPerBar);
    return inputs;
}

const std::vector<Input>& oneABar() {
    static const std::vector<Input> inputs = walk(kValues, 1);
    return inputs;
}

void report(benchmark::State& state, int64_t allocations, int64_t values) {
    state.counters["ns_per_value"] =
        benchmark::Counter(double(values), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_value"] = benchmark::Counter(double(allocations) / double(values));
    state.SetItemsProcessed(values);
}

struct Setup {
    const char* name;
    const char* input;
    bool volume = false;
    double tickSize = 0;
    std::vector<std::pair<const char*, const char*>> parameters{};
};

// Feeds the walk to a new study per iteration; returns the study of the last iteration.
std::shared_ptr<indicore::Study> runStudy(benchmark::State& state, const Setup& setup,
                                          const std::vector<Input>& inputs) {
    platform::ManualLoop loop;
    auto lib = indicata::createStudyLib();
    int64_t allocations = 0, values = 0;
    std::shared_ptr<indicore::Study> study;
    for (auto _ : state) {
        state.PauseTiming();
        study = lib->createStudy(setup.name);
        auto params = lib->getStudyDefaultParameters(setup.name);
        for (const auto& [name, value] : setup.parameters)
            params->setParameterValue(name, value);
        study->setInputTicksize(setup.input, setup.tickSize);
        study->initialise("bench", params, kRing, {"Close", "Volume"}, nullptr, nullptr);
        // The object that takes the inputs: the study itself, or the slow stochastic's inner stochastic.
        auto receiver = study->baseStudy();
        // The input's name as a text of its own: the event is given it again only when a study changed it,
        // so that the loop times the study and not a copy of a C string per value, which the hand-written
        // loops do not make.
        const std::string inputName = setup.input;
        indicore::StudyValueEvent ev;
        indicore::StudyValueEvent volume;
        volume.valueName = "Volume";
        const int64_t before = testsupport::allocationCount();
        state.ResumeTiming();
        for (const Input& in : inputs) {
            if (ev.valueName != inputName) ev.valueName = inputName;
            ev.value = platform::Variant(in.price);
            ev.barNumber = in.bar;
            ev.timestamp = 46024.4 + in.bar * 7e-4;
            ev.barStartTime = ev.timestamp;
            receiver->notify(ev);
            if (setup.volume && (in.bar % kPerBar) == 0) {
                volume.value = platform::Variant(int32_t{100 + in.bar % 50});
                volume.barNumber = in.bar;
                volume.timestamp = ev.timestamp;
                volume.barStartTime = ev.barStartTime;
                receiver->notify(volume);
                ++values;
            }
        }
        values += static_cast<int64_t>(inputs.size());
        state.PauseTiming();
        allocations += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(study->numberOfCachedValues());
        state.ResumeTiming();
    }
    report(state, allocations, values);
    return study;
}

void BM_Study(benchmark::State& state, const Setup& setup) {
    runStudy(state, setup, prices());
}
BENCHMARK_CAPTURE(BM_Study, RSI14, Setup{"RSI", "Input"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, ATR27, Setup{"ATR", "Price"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, AccDist, Setup{"AccDist", "Price", true})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, Swing, Setup{"Swing", "Input", false, 0.25})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, ParabolicStop, Setup{"PS", "Price"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, Donchian13, Setup{"Donc", "Price"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, MACD, Setup{"MACD", "Input"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, BollingerBands20, Setup{"BB", "Price"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, ForceIndex, Setup{"FI", "Price", true})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, Stochastic, Setup{"Stoch", "Input"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Study, SlowStochastic, Setup{"SStoch", "Input"})->Unit(benchmark::kMillisecond);

// MACD with the tick size known: a balance search each way at every bar's start.
void runMACDWithBalances(benchmark::State& state, const std::vector<Input>& inputs) {
    auto study = runStudy(state, Setup{"MACD", "Input", false, 0.25}, inputs);
    auto macd = std::dynamic_pointer_cast<indicata::MACD>(study);
    state.counters["trials_per_bar"] = double(macd->balanceTrials(platform::libraryKey)) / double(inputs.back().bar);
}
void BM_MACDWithBalances(benchmark::State& state) {
    runMACDWithBalances(state, prices());
}
BENCHMARK(BM_MACDWithBalances)->Unit(benchmark::kMillisecond);

// One value a bar.
void BM_OneABar(benchmark::State& state, const Setup& setup) {
    runStudy(state, setup, oneABar());
}
BENCHMARK_CAPTURE(BM_OneABar, SMA20, Setup{"SMA", "Input", false, 0, {{"Periods", "20"}}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneABar, EMA20, Setup{"EMA", "Input", false, 0, {{"Periods", "20"}}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneABar, SD20, Setup{"SD", "Input", false, 0, {{"Periods", "20"}}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneABar, RSI14, Setup{"RSI", "Input"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneABar, BollingerBands20, Setup{"BB", "Price"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OneABar, MACD, Setup{"MACD", "Input"})->Unit(benchmark::kMillisecond);
void BM_MACDWithBalancesOneABar(benchmark::State& state) {
    runMACDWithBalances(state, oneABar());
}
BENCHMARK(BM_MACDWithBalancesOneABar)->Unit(benchmark::kMillisecond);

// Donchian channels per bar, one value a bar, over windows of 13 and 200 bars.
void BM_DonchianPerBar(benchmark::State& state) {
    static const std::vector<Input> oneABar = walk(kValues, 1);
    const std::string periods = std::to_string(state.range(0));
    runStudy(state, Setup{"Donc", "Price", false, 0, {{"Periods", periods.c_str()}}}, oneABar);
    state.counters["ns_per_bar"] = state.counters["ns_per_value"];
}
BENCHMARK(BM_DonchianPerBar)->Arg(13)->Arg(200)->Unit(benchmark::kMillisecond);

// ---- the same arithmetic by hand ----

// A ring of output rows, as a value cache keeps them.
struct Rows {
    struct Row {
        double value;
        int32_t barNumber;
        double timestamp;
    };
    std::array<Row, kRing> rows{};
    size_t next = 0;
    void add(double v, int32_t bar, double t) {
        next = next + 1 == rows.size() ? 0 : next + 1;
        rows[next] = Row{v, bar, t};
    }
    void update(double v) { rows[next].value = v; }
    void put(bool newBar, double v, int32_t bar, double t) {
        if (newBar)
            add(v, bar, t);
        else
            update(v);
    }
};

// A moving window of one value a bar: a new bar adds, a value within the bar replaces.
template <int N> struct Window {
    std::array<double, N> values{};
    int count = 0;
    size_t last = 0;
    double total = 0;
    void put(bool newBar, double v) {
        if (newBar) {
            last = count == 0 ? 0 : (last + 1) % N;
            if (count == N)
                total -= values[last];
            else
                ++count;
        } else {
            total -= values[last];
        }
        values[last] = v;
        total += v;
    }
    bool full() const { return count == N; }
    double mean() const { return total / N; }
};

struct Ema {
    double k;
    bool seeded = false;
    double previous = 0, value = 0;
    explicit Ema(int periods) : k(2.0 / (periods + 1)) {}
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

template <class Step> void runLoop(benchmark::State& state, const std::vector<Input>& inputs, Step makeStep) {
    int64_t allocations = 0, values = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto step = makeStep();
        const int64_t before = testsupport::allocationCount();
        state.ResumeTiming();
        int32_t bar = 0;
        double last = std::numeric_limits<double>::quiet_NaN();
        for (const Input& in : inputs) {
            const bool newBar = in.bar != bar;
            bar = in.bar;
            if (!newBar && in.price == last) continue;
            last = in.price;
            step(newBar, in, 46024.4 + in.bar * 7e-4);
        }
        values += static_cast<int64_t>(inputs.size());
        state.PauseTiming();
        allocations += testsupport::allocationCount() - before;
        benchmark::DoNotOptimize(step);
        state.ResumeTiming();
    }
    report(state, allocations, values);
}

auto rsiStep() {
    return [gains = Window<14>{}, losses = Window<14>{}, open = 0.0, rows = Rows{}](bool newBar, const Input& in,
                                                                                    double t) mutable {
        if (newBar) open = in.price;
        gains.put(newBar, std::max(in.price - open, 0.0));
        losses.put(newBar, std::max(open - in.price, 0.0));
        if (!gains.full()) return;
        const double l = losses.mean();
        rows.put(newBar, l == 0 ? 100 : 100 - 100 / (1 + gains.mean() / l), in.bar, t);
    };
}
void BM_RSI14HandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), rsiStep);
}
BENCHMARK(BM_RSI14HandWrittenLoop)->Unit(benchmark::kMillisecond);
void BM_RSI14OneABarHandWrittenLoop(benchmark::State& state) {
    runLoop(state, oneABar(), rsiStep);
}
BENCHMARK(BM_RSI14OneABarHandWrittenLoop)->Unit(benchmark::kMillisecond);

void BM_ATR27HandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), [] {
        return [ema = Ema(27), high = 0.0, low = 0.0, close = 0.0, prevClose = 0.0, first = true,
                rows = Rows{}](bool newBar, const Input& in, double t) mutable {
            if (newBar) {
                prevClose = close;
                high = low = close = in.price;
            } else {
                high = std::max(high, in.price);
                low = std::min(low, in.price);
                close = in.price;
            }
            if (newBar && first) {
                first = false;
                rows.add(0, in.bar, t);
                return;
            }
            const double tr = std::max({high - low, high - prevClose, prevClose - low});
            rows.put(newBar, ema.put(newBar, tr), in.bar, t);
        };
    });
}
BENCHMARK(BM_ATR27HandWrittenLoop)->Unit(benchmark::kMillisecond);

void BM_AccDistHandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), [] {
        return [o = 0.0, h = 0.0, l = 0.0, acc = 0.0, prevAcc = 0.0, rows = Rows{}](bool newBar, const Input& in,
                                                                                    double t) mutable {
            if (newBar) {
                prevAcc = acc;
                o = h = l = in.price;
            }
            h = std::max(h, in.price);
            l = std::min(l, in.price);
            const double volume = 100 + in.bar % 50;
            if (h != l) acc = (in.price - o) * volume / (h - l) + prevAcc;
            rows.put(newBar, acc, in.bar, t);
        };
    });
}
BENCHMARK(BM_AccDistHandWrittenLoop)->Unit(benchmark::kMillisecond);

void BM_ParabolicStopHandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), [] {
        return [ps = std::numeric_limits<double>::max(), prevPS = 0.0, ep = 0.0, extreme = 0.0, af = 0.0, isLong = true,
                stepped = false, bars = 0, previousBarStop = 0.0,
                rows = Rows{}](bool newBar, const Input& in, double t) mutable {
            const double v = in.price;
            if (ps == std::numeric_limits<double>::max()) {
                ps = prevPS = v * 0.999;
                ep = extreme = v * 1.01;
            }
            if (newBar) {
                stepped = false;
                previousBarStop = rows.rows[rows.next].value;
                prevPS = ps;
                ++bars;
                if (af == 0) af = 0.02;
                ps = isLong ? prevPS + af * (ep - prevPS) : prevPS - af * (prevPS - ep);
                rows.add(ps, in.bar, t);
            }
            if (bars < 2) return;
            const double sign = isLong ? 1 : -1;
            if (sign * v > sign * ps) {
                if (sign * v > sign * ep) {
                    ep = v;
                    if (af != 0 && !stepped) {
                        af = std::min(af + 0.02, 0.2);
                        stepped = true;
                    }
                    ps = prevPS + (ep - prevPS) * af;
                }
                if (sign * v > sign * extreme) extreme = v;
            } else if (sign * v > sign * previousBarStop) {
                ps = previousBarStop;
            } else {
                isLong = !isLong;
                ps = prevPS = extreme;
                af = 0;
                ep = extreme = v;
            }
            rows.update(ps);
        };
    });
}
BENCHMARK(BM_ParabolicStopHandWrittenLoop)->Unit(benchmark::kMillisecond);

void BM_Donchian13HandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), [] {
        return
            [highs = std::array<double, 13>{}, lows = std::array<double, 13>{}, count = 0, at = size_t{0}, upper = 0.0,
             lower = 0.0, uppers = Rows{}, lowers = Rows{}](bool newBar, const Input& in, double t) mutable {
                if (newBar) {
                    at = (at + 1) % 13;
                    highs[at] = lows[at] = in.price;
                    if (count < 13) ++count;
                    upper = -std::numeric_limits<double>::max();
                    lower = std::numeric_limits<double>::max();
                    for (size_t i = 1; i < 13; ++i) {
                        upper = std::max(upper, highs[(at + i) % 13]);
                        lower = std::min(lower, lows[(at + i) % 13]);
                    }
                    uppers.add(upper, in.bar, t);
                    lowers.add(lower, in.bar, t);
                }
                highs[at] = std::max(highs[at], in.price);
                lows[at] = std::min(lows[at], in.price);
                if (count < 13) return;
                if (in.price > upper) uppers.update(upper = in.price);
                if (in.price < lower) lowers.update(lower = in.price);
            };
    });
}
BENCHMARK(BM_Donchian13HandWrittenLoop)->Unit(benchmark::kMillisecond);

// MACD's three averages alone, keeping three rings: the MACD's, the signal's (averaged from the first
// bar on) and the histogram's.
auto macdThreeOutputsStep() {
    return [fast = Ema(12), slow = Ema(26), signal = Ema(9), macds = Rows{}, signals = Rows{},
            hists = Rows{}](bool newBar, const Input& in, double t) mutable {
        const double m = fast.put(newBar, in.price) - slow.put(newBar, in.price);
        const double s = signal.put(newBar, m);
        macds.put(newBar, m, in.bar, t);
        signals.put(newBar, s, in.bar, t);
        hists.put(newBar, m - s, in.bar, t);
    };
}
void BM_MACDThreeOutputsHandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), macdThreeOutputsStep);
}
BENCHMARK(BM_MACDThreeOutputsHandWrittenLoop)->Unit(benchmark::kMillisecond);
void BM_MACDOneABarThreeOutputsHandWrittenLoop(benchmark::State& state) {
    runLoop(state, oneABar(), macdThreeOutputsStep);
}
BENCHMARK(BM_MACDOneABarThreeOutputsHandWrittenLoop)->Unit(benchmark::kMillisecond);

// MACD as the study computes it with no tick size, 12/26/9: the MACD from bar 26 on, when the long
// average has its periods, the signal averaged from there; each value's strength from the MACD's and the
// histogram's moves against the previous bar's (none until that bar has both); the bars the strength has
// held, counted on from the previous bar's (a missing strength there counting as 0); a row for each of
// the seven outputs, the two balances with no value. A missing value is a NaN row.
struct MacdStep {
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();
    Ema fast{12}, slow{26}, signal{9};
    double m = 0, h = 0, prevM = 0, prevH = 0;
    bool hasMacd = false, hasPrev = false, hasStrength = false;
    int32_t strength = 0, count = 0;
    // The previous bar's strength and count, a missing one as 0.
    int32_t barStrength = 0, barCount = 0;
    Rows macds, signals, hists, strengths, counts, uppers, lowers;

    void operator()(bool newBar, const Input& in, double t) {
        // Row: MACD level, up, down; column: the histogram's.
        static constexpr int32_t kStrengths[3][3] = {{0, 0, 0}, {0, 2, -1}, {0, 1, -2}};
        if (newBar) {
            prevM = m;
            prevH = h;
            hasPrev = hasMacd;
            barStrength = hasStrength ? strength : 0;
            barCount = hasStrength ? count : 0;
            lowers.add(none, in.bar, t);
            uppers.add(none, in.bar, t);
        }
        const double fastMA = fast.put(newBar, in.price);
        const double slowMA = slow.put(newBar, in.price);
        double s = none;
        hasStrength = false;
        if (in.bar >= 26) {
            hasMacd = true;
            m = fastMA - slowMA;
            s = signal.put(newBar, m);
            h = m - s;
            if (hasPrev) {
                const auto macdMove = static_cast<size_t>(m > prevM) + 2 * static_cast<size_t>(m < prevM);
                const auto histMove = static_cast<size_t>(h > prevH) + 2 * static_cast<size_t>(h < prevH);
                strength = kStrengths[macdMove][histMove];
                count = strength == barStrength ? barCount + 1 : 1;
                hasStrength = true;
            }
        }
        macds.put(newBar, hasMacd ? m : none, in.bar, t);
        signals.put(newBar, s, in.bar, t);
        hists.put(newBar, hasMacd ? h : none, in.bar, t);
        strengths.put(newBar, hasStrength ? strength : none, in.bar, t);
        counts.put(newBar, hasStrength ? count : none, in.bar, t);
    }
};
MacdStep macdStep() {
    return MacdStep{};
}

// The study fed the walk once, outside any timing.
std::shared_ptr<indicore::Study> studyFedOnce(const Setup& setup, const std::vector<Input>& inputs) {
    platform::ManualLoop loop;
    auto lib = indicata::createStudyLib();
    auto study = lib->createStudy(setup.name);
    study->setInputTicksize(setup.input, setup.tickSize);
    study->initialise("bench", lib->getStudyDefaultParameters(setup.name), kRing, {"Close"}, nullptr, nullptr);
    indicore::StudyValueEvent ev;
    ev.valueName = setup.input;
    for (const Input& in : inputs) {
        ev.value = platform::Variant(in.price);
        ev.barNumber = in.bar;
        ev.timestamp = 46024.4 + in.bar * 7e-4;
        ev.barStartTime = ev.timestamp;
        study->notify(ev);
    }
    return study;
}

// Whether the hand loop's seven rings hold what the study's caches hold, row for row, bit for bit: the
// value (a NaN row for an empty one), the bar number and the timestamp; else the benchmark fails with the
// first difference.
bool sameAsTheStudy(benchmark::State& state, const std::vector<Input>& inputs) {
    MacdStep byHand;
    int32_t bar = 0;
    double last = std::numeric_limits<double>::quiet_NaN();
    for (const Input& in : inputs) {
        const bool newBar = in.bar != bar;
        bar = in.bar;
        if (!newBar && in.price == last) continue;
        last = in.price;
        byHand(newBar, in, 46024.4 + in.bar * 7e-4);
    }
    const auto study = studyFedOnce(Setup{"MACD", "Input"}, inputs);
    const std::pair<const char*, const Rows*> outputs[] = {
        {"MACD", &byHand.macds},
        {"MACD signal", &byHand.signals},
        {"MACD hist", &byHand.hists},
        {"Strength", &byHand.strengths},
        {"Strength count", &byHand.counts},
        {"MACD upper balance", &byHand.uppers},
        {"MACD lower balance", &byHand.lowers},
    };
    for (const auto& [name, rows] : outputs) {
        const int32_t rowsHeld = study->numberOfCachedValues(name);
        for (int32_t back = 0; back < rowsHeld; ++back) {
            const int32_t ref = -back;
            const auto& row = rows->rows[(rows->next + kRing - static_cast<size_t>(back)) % kRing];
            const indicore::StudyValue cached = study->getStudyValue(name, ref);
            const bool same = (cached.value.isEmpty() ? std::isnan(row.value)
                                                      : std::bit_cast<uint64_t>(platform::CDbl(cached.value)) ==
                                                            std::bit_cast<uint64_t>(row.value)) &&
                              cached.barNumber == row.barNumber &&
                              std::bit_cast<uint64_t>(cached.timestamp.days) == std::bit_cast<uint64_t>(row.timestamp);
            if (!same) {
                const std::string text = std::string(name) + " differs from the study's at ref " + std::to_string(ref) +
                                         " (bar " + std::to_string(cached.barNumber) + ")";
                state.SkipWithError(text.c_str());
                return false;
            }
        }
    }
    return true;
}
// The whole walk, and its start, whose rows hold the averages' warm-up.
void checkMacdByHand(benchmark::State& state, const std::vector<Input>& inputs) {
    if (sameAsTheStudy(state, inputs))
        sameAsTheStudy(state, std::vector<Input>(inputs.begin(), inputs.begin() + 4 * kRing / 5));
}

void BM_MACDHandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), macdStep);
    checkMacdByHand(state, prices());
}
BENCHMARK(BM_MACDHandWrittenLoop)->Unit(benchmark::kMillisecond);
void BM_MACDOneABarHandWrittenLoop(benchmark::State& state) {
    runLoop(state, oneABar(), macdStep);
    checkMacdByHand(state, oneABar());
}
BENCHMARK(BM_MACDOneABarHandWrittenLoop)->Unit(benchmark::kMillisecond);

// MACD with its balance searches by hand: at a bar's start, from the balance before (or the price), trial
// prices a tick apart through the three averages until the new bar's MACD and histogram both rise above
// (or fall below) the previous bar's, then the bar's own value.
struct MacdByHand {
    Ema fast{12}, slow{26}, signal{9};
    double m = 0, s = 0, h = 0;
    int bars = 0;
    bool hasLower = false, hasUpper = false;
    double lower = 0, upper = 0;
    int64_t trials = 0;
    Rows macds, signals, hists, lowers, uppers;

    void put(bool newBar, double price) {
        m = fast.put(newBar, price) - slow.put(newBar, price);
        s = signal.put(newBar, m);
        h = m - s;
    }
    // Searches from start; up: where both rise above (m0, h0), else where both fall below.
    bool search(bool& first, double start, bool up, double m0, double h0, double& balance) {
        constexpr double tick = 0.25;
        const auto trial = [&](double p) {
            put(first, p);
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
    void step(bool newBar, const Input& in, double t) {
        bool first = newBar;
        if (newBar) {
            ++bars;
            // As the study, once the previous bar has a MACD and a histogram.
            if (bars > 34) {
                const double m0 = m, h0 = h;
                if (search(first, hasLower ? lower : in.price, false, m0, h0, lower)) hasLower = true;
                if (search(first, hasUpper ? upper : in.price, true, m0, h0, upper)) hasUpper = true;
            }
            lowers.add(lower, in.bar, t);
            uppers.add(upper, in.bar, t);
        }
        put(first, in.price);
        macds.put(newBar, m, in.bar, t);
        signals.put(newBar, s, in.bar, t);
        hists.put(newBar, h, in.bar, t);
    }
};
void BM_MACDWithBalancesOneABarHandWrittenLoop(benchmark::State& state) {
    int64_t trials = 0;
    runLoop(state, oneABar(), [&trials] {
        return [byHand = std::make_shared<MacdByHand>(), &trials](bool newBar, const Input& in, double t) {
            byHand->step(newBar, in, t);
            trials = byHand->trials;
        };
    });
    state.counters["trials_per_bar"] = double(trials) / double(oneABar().back().bar);
}
BENCHMARK(BM_MACDWithBalancesOneABarHandWrittenLoop)->Unit(benchmark::kMillisecond);

auto bollingerStep() {
    return
        [sums = Window<20>{}, squares = Window<20>{}, rows = Rows{}](bool newBar, const Input& in, double t) mutable {
            sums.put(newBar, in.price);
            squares.put(newBar, in.price * in.price);
            if (!sums.full()) return;
            const double variance = (20 * squares.total - sums.total * sums.total) / 400;
            const double sd = variance > 0 ? std::sqrt(variance) : 0;
            rows.put(newBar, sums.mean() + 2 * sd, in.bar, t);
        };
}
void BM_BollingerBands20HandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), bollingerStep);
}
BENCHMARK(BM_BollingerBands20HandWrittenLoop)->Unit(benchmark::kMillisecond);
void BM_BollingerBands20OneABarHandWrittenLoop(benchmark::State& state) {
    runLoop(state, oneABar(), bollingerStep);
}
BENCHMARK(BM_BollingerBands20OneABarHandWrittenLoop)->Unit(benchmark::kMillisecond);

// The averages and the deviation, one value a bar.
void BM_SMA20OneABarHandWrittenLoop(benchmark::State& state) {
    runLoop(state, oneABar(), [] {
        return [sums = Window<20>{}, rows = Rows{}](bool newBar, const Input& in, double t) mutable {
            sums.put(newBar, in.price);
            if (sums.full()) rows.put(newBar, sums.mean(), in.bar, t);
        };
    });
}
BENCHMARK(BM_SMA20OneABarHandWrittenLoop)->Unit(benchmark::kMillisecond);
void BM_EMA20OneABarHandWrittenLoop(benchmark::State& state) {
    runLoop(state, oneABar(), [] {
        return [ema = Ema(20), rows = Rows{}](bool newBar, const Input& in, double t) mutable {
            rows.put(newBar, ema.put(newBar, in.price), in.bar, t);
        };
    });
}
BENCHMARK(BM_EMA20OneABarHandWrittenLoop)->Unit(benchmark::kMillisecond);
void BM_SD20OneABarHandWrittenLoop(benchmark::State& state) {
    runLoop(state, oneABar(), [] {
        return [sums = Window<20>{}, squares = Window<20>{}, rows = Rows{}](bool newBar, const Input& in,
                                                                            double t) mutable {
            sums.put(newBar, in.price);
            squares.put(newBar, in.price * in.price);
            if (!sums.full()) return;
            const double variance = (20 * squares.total - sums.total * sums.total) / 400;
            rows.put(newBar, variance > 0 ? std::sqrt(variance) : 0, in.bar, t);
        };
    });
}
BENCHMARK(BM_SD20OneABarHandWrittenLoop)->Unit(benchmark::kMillisecond);

void BM_ForceIndexHandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), [] {
        return [shortEma = Ema(2), longEma = Ema(13), last = 0.0, prevClose = 0.0, started = false, fis = Rows{},
                shorts = Rows{}, longs = Rows{}](bool newBar, const Input& in, double t) mutable {
            if (newBar) {
                prevClose = last;
                if (!started && in.bar > 1) started = true;
            }
            last = in.price;
            if (!started) return;
            const double fi = (in.price - prevClose) * (100 + in.bar % 50);
            fis.put(newBar, fi, in.bar, t);
            shorts.put(newBar, shortEma.put(newBar, fi), in.bar, t);
            longs.put(newBar, longEma.put(newBar, fi), in.bar, t);
        };
    });
}
BENCHMARK(BM_ForceIndexHandWrittenLoop)->Unit(benchmark::kMillisecond);

void BM_StochasticHandWrittenLoop(benchmark::State& state) {
    runLoop(state, prices(), [] {
        return [highs = std::array<double, 5>{}, lows = std::array<double, 5>{}, bars = 0, at = size_t{0}, hh = 0.0,
                ll = 0.0, k = 0.0, d = Window<3>{}, ks = Rows{},
                ds = Rows{}](bool newBar, const Input& in, double t) mutable {
            if (newBar) {
                at = (at + 1) % 5;
                highs[at] = lows[at] = in.price;
                ++bars;
            }
            highs[at] = std::max(highs[at], in.price);
            lows[at] = std::min(lows[at], in.price);
            if (bars > 5) {
                if (newBar) {
                    hh = *std::max_element(highs.begin(), highs.end());
                    ll = *std::min_element(lows.begin(), lows.end());
                } else {
                    hh = std::max(hh, in.price);
                    ll = std::min(ll, in.price);
                }
                if (hh != ll) k = (in.price - ll) * 100 / (hh - ll);
                d.put(newBar, k);
            }
            ks.put(newBar, k, in.bar, t);
            ds.put(newBar, d.full() ? d.mean() : 0, in.bar, t);
        };
    });
}
BENCHMARK(BM_StochasticHandWrittenLoop)->Unit(benchmark::kMillisecond);

} // namespace
