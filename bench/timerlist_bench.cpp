// A TimerList holding 1,000 pending items: the cost of adding, removing and expiring an item.
#include "platform/ManualLoop.h"
#include "runtime/TimerList.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr platform::Date Base = 46000.0;
// Dates count in days, so a second is 1/86400.
constexpr double Second = 1.0 / 86400;

// The time is set to Base before the items are added, because their expiries are counted from the
// list's current time.
std::shared_ptr<chronel::TimerList> listOf1000() {
    auto list = chronel::createTimerList(500, true);
    list->StartTiming();
    list->SetTime(Base);
    for (int i = 1; i <= 1000; ++i)
        list->Add(i, i); // expiries 1 s to 1000 s ahead
    return list;
}

void BM_AddAndRemoveAtRandomPlace(benchmark::State& state) {
    platform::ManualLoop loop;
    auto list = listOf1000();
    // The fixed seed gives the same sequence of places on each run. The range of 1 to 1,000,000 ms
    // covers the same 1,000 s as the pending items.
    std::mt19937 generator(42);
    std::uniform_int_distribution<int> when(1, 1000000);
    for (auto _ : state) {
        auto item = list->Add(0, when(generator), chronel::ExpiryTimeUnitMilliseconds);
        list->Remove(item);
    }
}
BENCHMARK(BM_AddAndRemoveAtRandomPlace);

void BM_AddAndRemoveAtHead(benchmark::State& state) {
    platform::ManualLoop loop;
    auto list = listOf1000();
    for (auto _ : state) {
        // 500 ms comes before the earliest pending expiry, at 1 s.
        auto item = list->Add(0, 500, chronel::ExpiryTimeUnitMilliseconds);
        list->Remove(item);
    }
}
BENCHMARK(BM_AddAndRemoveAtHead);

void BM_AddAndRemoveAtTail(benchmark::State& state) {
    platform::ManualLoop loop;
    auto list = listOf1000();
    for (auto _ : state) {
        // 2,000 s lies beyond the last pending expiry, at 1,000 s.
        auto item = list->Add(0, 2000);
        list->Remove(item);
    }
}
BENCHMARK(BM_AddAndRemoveAtTail);

// Expiry of all 1,000 items in one pass, with a listener on the list; per item.
void BM_ExpiryPerItem(benchmark::State& state) {
    platform::ManualLoop loop;
    int64_t expired = 0;
    for (auto _ : state) {
        // Expiry empties the list, so each iteration builds a new one with the timer paused.
        state.PauseTiming();
        auto list = listOf1000();
        auto c = list->ItemExpired.connect([&](const std::shared_ptr<chronel::TimerListItem>&) { ++expired; });
        state.ResumeTiming();
        // One second past the last expiry, so all items are due in this single call.
        list->SetTime(Base + 1001 * Second);
        state.PauseTiming();
        c.disconnect();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(expired);
}
BENCHMARK(BM_ExpiryPerItem);

} // namespace
