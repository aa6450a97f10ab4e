// The tick data accessor on SQLite: WriteTickData rows per second with 10 KB rows, through one accessor
// and through sixteen at once, and a fetch of 400 rows. The information base must take a day's 1,000
// rows (about 2,000,000 ticks) in well under 2 s.
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/TickDataAccessor.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t RowBytes = 10 * 1024;

// A fresh information base in a temporary folder, named by the settings store.
struct Base {
    // mkdtemp replaces the six X characters in place, so pattern must be a writable string, and
    // folder takes its own copy of the finished name. The settings folder has to be set before
    // config() is used, so that the connection string lands in the temporary store.
    Base() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tkbench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        scaffa::setConfigFolder(folder);
        scaffa::config().setting("connectionstring", "sqlite:" + folder + "/infobase.sqlite");
    }
    // Both benchmarks declare Base first, so it is destroyed last: the accessors and the loop are
    // gone before the folder is deleted.
    ~Base() {
        scaffa::setConfigFolder("");
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

// Runs the loop on the calling thread until done() holds. The condition is tested before the
// deadline, so one that already holds returns true without running the loop; after 120 seconds the
// result is false. The 200 microsecond sleep is part of the time measured.
bool pump(platform::ManualLoop& loop, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.runPending();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void writeRows(benchmark::State& state) {
    const auto accessors = static_cast<int32_t>(state.range(0));
    // Integer division: sixteen accessors get 62 rows each, 992 rows an iteration instead of
    // 1,000. The totals below multiply rowsEach by accessors, so the rates stay right.
    const int32_t rowsEach = 1000 / accessors;
    Base base;
    platform::ManualLoop loop;
    std::vector<std::shared_ptr<ledgerly::TickDataAccessor>> all;
    int ready = 0;
    int fetched = 0;
    std::vector<platform::Connection> connections;
    for (int32_t i = 0; i < accessors; ++i) {
        all.push_back(ledgerly::createTickDataAccessor(platform::libraryKey, i + 1));
        connections.push_back(all.back()->Ready.connect([&] { ++ready; }));
        connections.push_back(all.back()->DataFetched.connect([&] { ++fetched; }));
    }
    if (!pump(loop, [&] { return ready >= accessors; })) state.SkipWithError("no connection");
    const std::vector<uint8_t> row(RowBytes, 0x5a);
    // Runs on across iterations, so no accessor writes the same minute twice; within a round, all
    // accessors share one minute.
    int minute = 0;
    for (auto _ : state) {
        fetched = 0;
        for (int32_t r = 0; r < rowsEach; ++r, ++minute)
            for (auto& a : all)
                a->WriteData("bench", 46024.0 + minute / 1440.0, 100.0, row);
        // A fetch runs after the writes given before it: when every accessor has fetched, all are stored.
        for (auto& a : all)
            a->FetchData("none", 0.0, 1.0);
        if (!pump(loop, [&] { return fetched >= accessors; })) state.SkipWithError("the writes did not finish");
    }
    state.SetItemsProcessed(state.iterations() * rowsEach * accessors);
    state.SetBytesProcessed(state.iterations() * rowsEach * accessors * int64_t(RowBytes));
}
// The thread sleeps while it waits, so only wall time shows the real cost. Five fixed iterations
// limit how far the database grows.
BENCHMARK(writeRows)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void fetch400Rows(benchmark::State& state) {
    Base base;
    platform::ManualLoop loop;
    auto a = ledgerly::createTickDataAccessor(platform::libraryKey, 1);
    int ready = 0;
    int fetched = 0;
    auto onReady = a->Ready.connect([&] { ++ready; });
    auto onFetched = a->DataFetched.connect([&] { ++fetched; });
    pump(loop, [&] { return ready > 0; });
    const std::vector<uint8_t> row(RowBytes, 0x5a);
    // The last row is stamped 46024 + 399/1440, about 46024.277, so the fetch from 46024 to 46025
    // covers all 400.
    for (int m = 0; m < 400; ++m)
        a->WriteData("bench", 46024.0 + m / 1440.0, 100.0, row);
    size_t rows = 0;
    for (auto _ : state) {
        // Taken before the fetch is asked for, so the wait ends on this iteration's event and not
        // on an earlier one.
        const int before = fetched;
        a->FetchData("bench", 46024.0, 46025.0);
        pump(loop, [&] { return fetched > before; });
        platform::Date start = 0;
        double price = 0;
        std::vector<uint8_t> data;
        rows = 0;
        while (a->ReadData(start, price, data))
            ++rows;
    }
    if (rows != 400) state.SkipWithError("not 400 rows");
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(fetch400Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
