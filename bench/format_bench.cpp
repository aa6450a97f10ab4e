// Numbers to text and back through each entry point that the tick paths and the user-facing texts use:
// CStr and Format of prices and timestamps, the utilities layer's wire form, and the tick-file fields.
// Each iteration handles one value of a fixed mix; allocs_per_value counts heap allocations per value.
#include "bench/AllocationReport.h"
#include "platform/Format.h"
#include "platform/Variant.h"
#include "providers/tickfile/TickText.h"
#include "velmora/NumberText.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Prices of a quarter tick, a few with long fractions, timestamps of a trading day and small values.
std::vector<double> mixOfValues() {
    std::vector<double> values;
    for (int i = 0; i < 256; ++i) {
        values.push_back(4500 + 0.25 * (i % 40));
        values.push_back(46023.5 + i * 1.1574074074074073e-6);
        values.push_back(1.0 / (i + 3));
        values.push_back((i % 7 - 3) * 123.456789);
    }
    return values;
}

const std::vector<double>& values() {
    static const std::vector<double> v = mixOfValues();
    return v;
}

std::vector<std::string> textsOf(const std::vector<double>& v) {
    std::vector<std::string> texts;
    for (double d : v)
        texts.push_back(platform::CStr(d));
    return texts;
}

const std::vector<std::string>& texts() {
    static const std::vector<std::string> t = textsOf(values());
    return t;
}

// Runs body on each item in turn, the list over and over.
template <class Item, class Body>
void overEach(benchmark::State& state, const std::vector<Item>& items, const Body& body) {
    size_t i = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        body(items[i]);
        i = i + 1 == items.size() ? 0 : i + 1;
    }
    benchsupport::countAllocations(state, before, "allocs_per_value");
    state.SetItemsProcessed(state.iterations());
}

void BM_CStrDouble(benchmark::State& state) {
    overEach(state, values(), [](double d) { benchmark::DoNotOptimize(platform::CStr(d)); });
}
BENCHMARK(BM_CStrDouble);

void BM_FormatNumberFixed(benchmark::State& state) {
    overEach(state, values(), [](double d) { benchmark::DoNotOptimize(platform::FormatNumber(d, "0.00")); });
}
BENCHMARK(BM_FormatNumberFixed);

void BM_FormatVariantGrouped(benchmark::State& state) {
    overEach(state, values(),
             [](double d) { benchmark::DoNotOptimize(platform::Format(platform::Variant(d), "#,##0.00")); });
}
BENCHMARK(BM_FormatVariantGrouped);

void BM_CDblOfText(benchmark::State& state) {
    std::vector<platform::Variant> variants;
    for (const auto& t : texts())
        variants.emplace_back(t);
    overEach(state, variants, [](const platform::Variant& v) { benchmark::DoNotOptimize(platform::CDbl(v)); });
}
BENCHMARK(BM_CDblOfText);

void BM_VelmoraDoubleToString(benchmark::State& state) {
    overEach(state, values(), [](double d) { benchmark::DoNotOptimize(velmora::doubleToString(d)); });
}
BENCHMARK(BM_VelmoraDoubleToString);

void BM_VelmoraDoubleFromString(benchmark::State& state) {
    overEach(state, texts(), [](const std::string& t) { benchmark::DoNotOptimize(velmora::doubleFromString(t)); });
}
BENCHMARK(BM_VelmoraDoubleFromString);

void BM_TickTextWriteDouble(benchmark::State& state) {
    std::array<char, tapereel::maxNumberText> buf{};
    overEach(state, values(), [&](double d) { benchmark::DoNotOptimize(tapereel::writeDouble(buf.data(), d)); });
}
BENCHMARK(BM_TickTextWriteDouble);

void BM_TickTextWritePrice(benchmark::State& state) {
    std::array<char, tapereel::maxNumberText> buf{};
    overEach(state, values(), [&](double d) { benchmark::DoNotOptimize(tapereel::writePrice(buf.data(), d, 2)); });
}
BENCHMARK(BM_TickTextWritePrice);

void BM_TickTextReadDouble(benchmark::State& state) {
    double value = 0;
    overEach(state, texts(), [&](const std::string& t) {
        benchmark::DoNotOptimize(tapereel::readDouble(t, value));
        benchmark::DoNotOptimize(value);
    });
}
BENCHMARK(BM_TickTextReadDouble);

} // namespace
