// Replay at speed 0: a scripted tick-file reader feeds trades through the replay controller's reader
// adapter (its pacing and firing slices) into a ticker, which passes each to one quote listener.
// items_per_second is ticks per second; each iteration replays a whole file of 200 000 trades, so the
// per-file set-up (ticker, contract, reader) is included, spread over the file; allocs_per_tick counts
// heap allocations per tick over the same span.
#include "api/common/QuoteListener.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "runtime/TasksGlobals.h"
#include "runtime/TimerTable.h"
#include "testing/AllocationCounter.h"
#include "testing/fakes/FakeContractInfoProvider.h"
#include "testing/fakes/ScriptedTickfileProvider.h"

#include <benchmark/benchmark.h>

namespace {

class CountingQuoteListener : public korvane::QuoteListener {
public:
    void trade(const korvane::QuoteEvent& ev) override {
        sum += ev.price;
        if (ev.price > 0) ++count; // not the empty quote a new listener is sent at once
    }
    double sum = 0;
    long count = 0;
};

constexpr int TicksPerFile = 200000;

void BM_ReplayAtSpeedZero(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        auto root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(
            std::make_shared<testsupport::FakeContractInfoProvider>("c", std::vector<std::string>{"ESH7"}));
        korvanesp::TickfileFormatSpecifier format;
        format.capabilities = 36;
        format.FormalID = "R";
        testsupport::ScriptedFile file;
        file.filename = "f";
        file.specifier = std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(
            root->newContractSpecifier("ESH7", "ES", "GLOBEX", 2));
        for (int i = 0; i < TicksPerFile; ++i)
            file.ticks.push_back({46023.5 + i * 1e-8, 4500 + 0.25 * (i % 40), 1 + i % 3});
        auto provider = std::make_shared<testsupport::ScriptedTickfileProvider>(
            "p", std::vector<korvanesp::TickfileFormatSpecifier>{format}, std::vector<testsupport::ScriptedFile>{file});
        root->ServiceProviders()->add(provider);

        auto mill = root->Tickers()->createTapemill();
        auto listener = std::make_shared<CountingQuoteListener>();
        bool completed = false;
        auto allocated = mill->TickerAllocated.connect(
            [&](const std::shared_ptr<korvane::Ticker>& t) { t->addQuoteListener(listener); });
        auto done = mill->ReplayCompleted.connect([&] { completed = true; });
        korvane::TickfileSpecifier spec;
        spec.tickfileFormatID = "R";
        spec.filename = "f";
        mill->TickfileSpecifier(spec);

        int64_t allocations = 0;
        for (auto _ : state) {
            completed = false;
            const int64_t before = testsupport::allocationCount();
            mill->StartReplay();
            while (!completed)
                loop.advance(1);
            allocations += testsupport::allocationCount() - before;
            provider->readers.clear();
        }
        state.SetItemsProcessed(state.iterations() * TicksPerFile);
        state.counters["allocs_per_tick"] =
            benchmark::Counter(double(allocations) / double(state.iterations() * TicksPerFile));
        if (listener->count != state.iterations() * TicksPerFile) state.SkipWithError("ticks lost");
        benchmark::DoNotOptimize(listener->sum);
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_ReplayAtSpeedZero)->Unit(benchmark::kMillisecond);

} // namespace
