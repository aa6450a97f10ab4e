// Looking an item up by key in a collection of 1,000 items, with keys in mixed case as callers pass them.
#include "platform/KeyedCollection.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Times finding one of 1,000 shared items in a keyed collection, by text key with case ignored, by
// exact text key, and by position. The collection and the lookup keys are built before the timed
// loop, which then cycles through the items in the order they were added.
struct Item {
    int value;
};

// Calls with the same n give the same keys in the same order, apart from case: i = 1 gives
// Ticker.7919.Key or TICKER.7919.KEY. Digits and dots are left alone.
std::vector<std::string> makeKeys(int n, bool upper) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) {
        std::string k = "Ticker." + std::to_string(i * 7919) + ".Key";
        if (upper)
            for (char& c : k)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        keys.push_back(std::move(k));
    }
    return keys;
}

template <class Collection> void lookupByKey(benchmark::State& state, bool upperCaseLookups) {
    constexpr int Count = 1000;
    Collection c;
    const auto keys = makeKeys(Count, false);
    for (int i = 0; i < Count; ++i)
        c.Add(std::make_shared<Item>(Item{i}), keys[static_cast<size_t>(i)]);
    // A second set of strings, so lookups never pass the very string objects used for adding.
    const auto lookups = makeKeys(Count, upperCaseLookups);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.Item(lookups[i]).get());
        if (++i == lookups.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_KeyedCollectionLookup_CaseInsensitive(benchmark::State& state) {
    lookupByKey<platform::KeyedCollection<std::shared_ptr<Item>>>(state, true);
}
void BM_KeyedCollectionLookup_Exact(benchmark::State& state) {
    lookupByKey<platform::ExactKeyedCollection<std::shared_ptr<Item>>>(state, false);
}
void BM_KeyedCollectionLookup_ByPosition(benchmark::State& state) {
    platform::KeyedCollection<std::shared_ptr<Item>> c;
    const auto keys = makeKeys(1000, false);
    for (int i = 0; i < 1000; ++i)
        c.Add(std::make_shared<Item>(Item{i}), keys[static_cast<size_t>(i)]);
    // Positions run from 1 to 1000, so the wrap goes back to 1 and not 0.
    int32_t p = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.Item(p).get());
        if (++p > 1000) p = 1;
    }
}

BENCHMARK(BM_KeyedCollectionLookup_CaseInsensitive);
BENCHMARK(BM_KeyedCollectionLookup_Exact);
BENCHMARK(BM_KeyedCollectionLookup_ByPosition);

} // namespace
