// The series the studies are checked on: a seeded random walk of input values grouped into bars, a way
// to feed such values into a study as its underlying study would, and the two moving averages worked out
// from their definitions, for the independent references the studies are compared with.
#pragma once
#include "platform/Date.h"
#include "platform/Variant.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace indicata::testing {

// One input value: its bar, the input it feeds and when it happened.
struct Tick {
    int32_t bar = 0;
    platform::Variant value;
    std::string input;
    platform::Date time = 0;
};

// A random walk in steps of `step`, one to maxPerBar values a bar, about one value in six repeating the
// one before (which a study must drop within a bar). Seeded, so every run sees the same series.
inline std::vector<Tick> randomWalk(uint32_t seed, int32_t bars, int32_t maxPerBar, double start, double step,
                                    const std::string& input = "Input") {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> perBar(1, maxPerBar);
    std::uniform_int_distribution<int32_t> move(-4, 4);
    std::vector<Tick> ticks;
    double price = start;
    platform::Date t = 46000.5;
    for (int32_t bar = 1; bar <= bars; ++bar) {
        const int32_t n = perBar(rng);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t m = move(rng);
            if (m != 0 || i == 0) price += (m == 0 ? 1 : m) * step;
            t += 1.0 / 86400;
            ticks.push_back(Tick{bar, platform::Variant(price), input, t});
        }
    }
    return ticks;
}

inline std::vector<Tick> oneValuePerBar(const std::vector<double>& values, const std::string& input = "Input") {
    std::vector<Tick> ticks;
    platform::Date t = 46000.5;
    for (size_t i = 0; i < values.size(); ++i)
        ticks.push_back(Tick{static_cast<int32_t>(i + 1), platform::Variant(values[i]), input, t += 1.0 / 1440});
    return ticks;
}

inline indicore::StudyValueEvent eventFor(const Tick& tick) {
    indicore::StudyValueEvent ev;
    ev.value = tick.value;
    ev.valueName = tick.input;
    ev.timestamp = tick.time;
    ev.barNumber = tick.bar;
    // A bar starts on the minute, as time bars do; the foundation copies it into what the study publishes.
    ev.barStartTime = 46000.0 + tick.bar / 1440.0;
    return ev;
}

inline void send(indicore::Study& study, const Tick& tick) {
    auto ev = eventFor(tick);
    study.notify(ev);
}

inline void send(indicore::Study& study, const std::vector<Tick>& ticks) {
    for (const auto& tick : ticks)
        send(study, tick);
}

// One bar of a series as the studies see it: its first, highest, lowest and latest value.
struct BarValues {
    int32_t bar = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
};

// Adds one tick to a list of bars (an empty value changes nothing).
inline void addTo(std::vector<BarValues>& bars, const Tick& tick) {
    if (tick.value.isEmpty()) return;
    const double v = platform::CDbl(tick.value);
    if (bars.empty() || bars.back().bar != tick.bar) {
        bars.push_back(BarValues{tick.bar, v, v, v, v});
        return;
    }
    BarValues& b = bars.back();
    if (v > b.high) b.high = v;
    if (v < b.low) b.low = v;
    b.close = v;
}

// A study's latest cached value of a name as an optional number (nullopt when empty).
inline std::optional<double> latest(indicore::Study& study, const std::string& valueName, int32_t ref = 0) {
    const auto v = study.getStudyValue(valueName, ref).value;
    if (v.isEmpty()) return std::nullopt;
    return platform::CDbl(v);
}

inline void expectNear(const std::optional<double>& actual, const std::optional<double>& expected,
                       const std::string& what, double tolerance = 1e-9) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (actual) {
        EXPECT_NEAR(*actual, *expected, tolerance * std::max(1.0, std::fabs(*expected))) << what;
    }
}

// The simple average of the last `periods` entries of a series of bar values, when there are that many.
inline std::optional<double> simpleAverage(const std::vector<double>& values, int32_t periods) {
    if (periods < 1 || static_cast<int32_t>(values.size()) < periods) return std::nullopt;
    double sum = 0;
    for (size_t i = values.size() - static_cast<size_t>(periods); i < values.size(); ++i)
        sum += values[i];
    return sum / periods;
}

// The exponential average as the library defines it, worked out bar by bar: the very first value the
// average receives seeds it, each bar's latest value v gives v x k + (1 - k) x the previous bar's average
// (the seed for the first bar), k = 2 / (periods + 1), and it reads empty while the input's bar number is
// below periods. `bars` holds each bar's number and its latest value; seed defaults to the first bar's.
inline std::vector<std::optional<double>> exponentialAverage(const std::vector<std::pair<int32_t, double>>& bars,
                                                             int32_t periods, std::optional<double> seed = {}) {
    const double k = 2.0 / (periods + 1);
    std::vector<std::optional<double>> result;
    double previous = seed ? *seed : (bars.empty() ? 0 : bars.front().second);
    for (const auto& [bar, value] : bars) {
        previous = value * k + (1 - k) * previous;
        result.push_back(bar < periods ? std::nullopt : std::optional<double>(previous));
    }
    return result;
}

} // namespace indicata::testing
