// What a long back-test keeps of its finished brackets (BracketSession).
//
// bytes_per_bracket is what the heap holds more after the brackets than before, per bracket: bytes in
// the blocks from the global operator new not yet freed (as the allocator sized them), so it is exact and
// the same from run to run. rss_per_bracket is the growth of the resident set, per bracket, which also
// counts what the allocator keeps around those blocks. One iteration: each argument is a number of
// brackets.
#include "api/orders/tests/BracketSession.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>

namespace {

int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0;
    int64_t resident = 0;
    statm >> size >> resident;
    return resident * 4096;
}

void BM_FinishedBracketsRetained(benchmark::State& state) {
    const int64_t brackets = state.range(0);
    platform::ManualLoop loop;
    {
        testsupport::BracketSession session;
        if (!session.ready()) {
            state.SkipWithError("no simulated market");
            return;
        }
        for (int i = 0; i < 100; ++i)
            session.bracket(); // warm up: every collection has grown past its first steps
        ::malloc_trim(0);
        const int64_t bytesBefore = testsupport::bytesAllocated();
        const int64_t rssBefore = residentBytes();
        for (auto _ : state)
            for (int64_t i = 0; i < brackets; ++i)
                session.bracket();
        ::malloc_trim(0);
        const double n = double(brackets) * double(state.iterations());
        state.counters["bytes_per_bracket"] =
            benchmark::Counter(double(testsupport::bytesAllocated() - bytesBefore) / n);
        state.counters["rss_per_bracket"] = benchmark::Counter(double(residentBytes() - rssBefore) / n);
        state.SetItemsProcessed(static_cast<int64_t>(n));
        if (!session.allFinished()) state.SkipWithError("a bracket did not finish");
    }
    platform::resetThreadServices();
}
BENCHMARK(BM_FinishedBracketsRetained)->Arg(3000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
