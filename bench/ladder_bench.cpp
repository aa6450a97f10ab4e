// Depth updates into the depth ladder's model (no Qt view): a scripted book around 4500.00 on a 0.25
// tick, bid and ask sizes changing at prices within ten ticks of the trade and, one update in eight, a
// price leaving the book and coming back (the cell empties and fills, so it is re-coloured). Beside it, the
// baseline: a hand-written loop doing the least the same update needs (the row by arithmetic, the size
// into a text of its own). items_per_second is depth updates per second; allocs_per_update counts heap
// allocations once warm, recolours_per_update the cells re-coloured.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "bench/AllocationReport.h"
#include "platform/ManualLoop.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/FakeRealtimeDataProvider.h"
#include "ui/trading/DOMDisplay.h"

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Update {
    korvane::DOMSides side;
    double price;
    int32_t size;
};

std::vector<Update> script() {
    std::vector<Update> updates;
    for (int i = 0; i < 4096; ++i) {
        const int32_t offset = 1 + i % 10;
        const bool bid = (i / 10) % 2 == 0;
        const int32_t size = i % 8 == 7 ? 0 : 1 + (i * 7) % 40;
        updates.push_back({bid ? korvane::DOMBid : korvane::DOMAsk, 4500.0 + (bid ? -0.25 : 0.25) * offset, size});
    }
    return updates;
}

void BM_DepthUpdatesIntoTheLadder(benchmark::State& state) {
    platform::ManualLoop loop;
    auto root = korvane::createKorvaneAPI();
    root->ServiceProviders()->add(
        std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
    auto realtime = std::make_shared<testsupport::FakeRealtimeDataProvider>("r");
    realtime->depthByPosition = realtime->depthOtherForm = true;
    root->ServiceProviders()->add(realtime);
    auto ticker = root->Tickers()->add(false);
    ticker->StartTicker(root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
    if (ticker->State() != korvane::TickerStateRunning) {
        state.SkipWithError("ticker not running");
        return;
    }
    realtime->readers.back()->pushTrade(46023.5, 4500.0, 1);
    {
        korvaneui::DOMDisplay display;
        display.resize(6000, 40 * uicommon::GridModel::DefaultRowHeight);
        display.ticker(ticker);
        int64_t moves = 0;
        auto counting = display.DOMGrid.SelectionChanged.connect([&] { ++moves; });
        const auto updates = script();
        korvane::MarketDepthEvent ev;
        size_t next = 0;
        const auto push = [&] {
            const Update& u = updates[next];
            next = next + 1 == updates.size() ? 0 : next + 1;
            ev.side = u.side;
            ev.price = u.price;
            ev.size = u.size;
            display.setMarketDepthCell(ev);
        };
        for (size_t i = 0; i < 2 * updates.size(); ++i)
            push(); // warm: every cell's text has had its longest size
        moves = 0;
        const int64_t before = testsupport::allocationCount();
        for (auto _ : state)
            push();
        state.SetItemsProcessed(state.iterations());
        benchsupport::countAllocations(state, before, "allocs_per_update");
        // A re-colouring moves the current cell four times (to the cell and back to row 1, column 0).
        state.counters["recolours_per_update"] =
            benchmark::Counter(static_cast<double>(moves) / 4.0 / static_cast<double>(state.iterations()));
        if (display.ladderRows() != 50) state.SkipWithError("the ladder grew");
        display.finish();
    }
    ticker->StopTicker();
}
BENCHMARK(BM_DepthUpdatesIntoTheLadder);

// The baseline: the same updates into a plain table of texts, with nothing else done.
void BM_HandWrittenLadderLoop(benchmark::State& state) {
    const auto updates = script();
    constexpr double highest = 4506.0;
    constexpr double tick = 0.25;
    std::vector<std::array<std::string, 5>> rows(52);
    size_t next = 0;
    const auto push = [&] {
        const Update& u = updates[next];
        next = next + 1 == updates.size() ? 0 : next + 1;
        const auto row = static_cast<size_t>(std::nearbyint((highest - u.price) / tick + 1));
        const size_t col = u.side == korvane::DOMBid ? 1 : 3;
        if (u.size < 1) {
            rows[row][col].clear();
            return;
        }
        std::array<char, 16> buffer{};
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), u.size).ptr;
        rows[row][col].assign(buffer.data(), end);
    };
    for (size_t i = 0; i < 2 * updates.size(); ++i)
        push();
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        push();
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations());
    benchsupport::countAllocations(state, before, "allocs_per_update");
}
BENCHMARK(BM_HandWrittenLadderLoop);

} // namespace
