// The tick-file provider's two paths: Korvane V4 lines written per second, and events replayed per second
// from a file of each readable format (a million lines each, in the page cache), with the allocations
// per line or event.
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "platform/Format.h"
#include "platform/Variant.h"
#include "providers/tickfile/TickText.h"
#include "providers/tickfile/TickfileFormats.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileWriter.h"

#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The host side that the provider is linked to. It supplies real contracts and specifiers; the
// remaining requests get null or are ignored.
class Common : public korvanesp::ICommonServiceConsumer {
public:
    // Stops the whole run, so no figures are reported for a file that could not be written or
    // read.
    void FatalServiceProviderError(int32_t, const std::string& source, const std::string& message, int32_t) override {
        std::fprintf(stderr, "fatal error in %s: %s\n", source.c_str(), message.c_str());
        std::abort();
    }
    std::shared_ptr<korvanesp::IContract> NewContract() override {
        return std::dynamic_pointer_cast<korvanesp::IContract>(korvane::createContract());
    }
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override {
        return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(korvane::createContractSpecifier());
    }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return nullptr; }
    void NotifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
    void RegisterServiceProvider(int32_t, int32_t) override {}
    void ServiceProviderError(int32_t, const std::string&, int32_t) override {}
};

class Output : public korvanesp::ITickfileOutputServiceConsumer {
public:
    void Ready(bool) override {}
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    // The caller gives only a folder, so this is how makeFile learns the name of the file written.
    void OutputTickfileCreated(const std::string& filename) override { created = filename; }
    std::string created;
};

class Input : public korvanesp::ITickfileInputServiceConsumer {
public:
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    void Ready(const korvanesp::TickfileSpecifier&, int32_t) override {}
    void TickfileReplayComplete() override { complete = true; }
    void ReplayProgress(platform::Date, int32_t, float) override {}
    // Ends the replay loop in TickfileRead, which tests it before each tick.
    bool complete = false;
};

// Sums what it receives, so that nothing is optimised away.
class Sink : public korvanesp::IStreamingDataConsumer {
public:
    // Each callback ends in take, with 0 for a price or size it does not have, so any kind of
    // event counts as one.
    void Ask(platform::Date, double price, int32_t size) override { take(price, size); }
    void Bid(platform::Date, double price, int32_t size) override { take(price, size); }
    void High(platform::Date, double price) override { take(price, 0); }
    void Low(platform::Date, double price) override { take(price, 0); }
    void OpenInterest(platform::Date, int32_t size) override { take(0, size); }
    void PreviousClose(platform::Date, double price) override { take(price, 0); }
    void ResetMarketDepth(platform::Date, bool) override { take(0, 0); }
    void Trade(platform::Date, double price, int32_t size) override { take(price, size); }
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double price, int32_t size) override {
        take(price, size);
    }
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double price,
                          int32_t size) override {
        take(price, size);
    }
    void Volume(platform::Date, int32_t size) override { take(0, size); }
    int64_t events = 0;
    double sum = 0;

private:
    void take(double price, int32_t size) {
        ++events;
        sum += price + size;
    }
};

// The symbol, exchange and expiry are the same as in the lines makeFile prints by hand for the old
// format.
std::shared_ptr<korvanesp::IContract> benchContract() {
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, "KX");
    spec->localSymbol(platform::libraryKey, "KXM7");
    spec->exchange(platform::libraryKey, "XFUT");
    spec->expiry(platform::libraryKey, "200706");
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    contract->TickSize(platform::libraryKey, 0.25);
    return std::dynamic_pointer_cast<korvanesp::IContract>(contract);
}

// The process id keeps runs at the same time apart. Only the name is built here, nothing is
// created, so Cleanup can use it even if no file was made.
fs::path folderName() {
    return fs::temp_directory_path() / ("tapereel-bench-" + std::to_string(::getpid()));
}

// Creates the folder on the first call; later calls return the stored path.
fs::path benchFolder() {
    static const fs::path folder = [] {
        fs::path f = folderName();
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

constexpr int64_t fileLines = 1000000;
// Records are 10 ms apart, so a million lines last 10,000 seconds and end near 11:17 the same day.
// The fixed date 070413 in the export lines depends on that.
const platform::Date morning = platform::makeDate(2007, 4, 13, 8, 30, 0);

// The i-th record of the pattern every file uses: bid, ask, trade, volume.
struct Record {
    int kind; // 0 bid, 1 ask, 2 trade, 3 volume
    platform::Date ts;
    double price;
    int32_t size;
};
// Must be called with i rising from 0 and the same volume variable, because the trades add up in
// it. The price changes every four records by 7 quarter ticks and stays between 1400 and 1499.75.
// Record 8 is a bid 80 ms after the start, with price 1400 + 14 * 0.25 = 1403.50 and size 9.
Record record(int64_t i, int64_t& volume) {
    Record r{static_cast<int>(i % 4), morning + static_cast<double>(i) * 0.01 / 86400,
             1400 + static_cast<double>((i / 4 * 7) % 400) * 0.25, static_cast<int32_t>(1 + i % 9)};
    if (r.kind == 2) volume += r.size;
    // A volume record carries the total so far in place of its own size.
    if (r.kind == 3) r.size = static_cast<int32_t>(volume);
    return r;
}

void writeRecord(korvanesp::ITickfileWriter& w, const Record& r) {
    switch (r.kind) {
    case 0:
        w.writeBid(r.ts, r.price, r.size);
        break;
    case 1:
        // The ask is written one tick above the record's price; bids and trades use the price as
        // it is.
        w.WriteAsk(r.ts, r.price + 0.25, r.size);
        break;
    case 2:
        w.writeTrade(r.ts, r.price, r.size);
        break;
    default:
        w.writeVolume(r.ts, r.size);
    }
}

void TickfileWriteV4(benchmark::State& state) {
    auto provider = tapereel::createTickfileServiceProvider();
    provider->Link(std::make_shared<Common>(), 0);
    auto output = std::make_shared<Output>();
    auto writer = provider->CreateTickfileWriter(output, "", (benchFolder() / "write").string());
    // The contract is set before the first record and before the count starts, so neither the time
    // nor the allocations include it.
    writer->Contract(benchContract());
    int64_t i = 0, volume = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state)
        writeRecord(*writer, record(i++, volume));
    const int64_t allocations = testsupport::allocationCount() - before;
    // Closing comes after the timed loop and after the allocation count is taken, so it is in
    // neither figure.
    writer->CloseOutputFile();
    state.SetItemsProcessed(state.iterations());
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs/line"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    // Removes only the written output; the files for reading stay until Cleanup.
    fs::remove_all(benchFolder() / "write");
}
BENCHMARK(TickfileWriteV4)->Iterations(2000000);

// One file of a million lines per format, made once.
std::string makeFile(int format) {
    const fs::path folder = benchFolder() / "read";
    fs::create_directories(folder);
    // The library may call a benchmark function several times to settle on an iteration count. The
    // stored path makes sure that the million lines are written only on the first call for a
    // format, which must be 0 to 4.
    static std::string paths[5];
    if (!paths[format].empty()) return paths[format];
    int64_t volume = 0;
    if (format == 0 || format == 1 || format == 3) {
        // Korvane V4 and Ostinel V2 come from the writer; V3 is V4 with another version field.
        auto provider = tapereel::createTickfileServiceProvider();
        provider->Link(std::make_shared<Common>(), 0);
        auto output = std::make_shared<Output>();
        // A folder for each format keeps files written for the same contract apart.
        const fs::path sub = folder / std::to_string(format);
        auto writer =
            provider->CreateTickfileWriter(output, format == 3 ? tapereel::ostinelV2FormatId() : "", sub.string());
        writer->Contract(benchContract());
        for (int64_t i = 0; i < fileLines; ++i)
            writeRecord(*writer, record(i, volume));
        writer->CloseOutputFile();
        if (format == 1) {
            // Opened for update without truncation, after the writer has closed the file. One byte
            // at offset 9 is overwritten, so the length and all other bytes stay as they were.
            std::FILE* f = std::fopen(output->created.c_str(), "r+b");
            std::fseek(f, 9, SEEK_SET);
            std::fputc('3', f);
            std::fclose(f);
        }
        return paths[format] = output->created;
    }
    const fs::path path = folder / (format == 2 ? "quotes.epf" : "old.csv");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    char buf[tapereel::maxNumberText];
    for (int64_t i = 0; i < fileLines; ++i) {
        const Record r = record(i, volume);
        if (format == 2) {
            // The export format: trades and quotes that change one side.
            const std::string time = platform::FormatDate(r.ts, "hhnnss");
            // The time has whole seconds only, so a hundred records share each stamp. Record 0
            // gives the quote 1400.00 by 1400.25 with sizes 2 and 1, and record 1 the same prices
            // with sizes 2 and 2, so only the ask side changes. Volume records become a wider
            // quote instead, as this branch prints no volume lines.
            if (r.kind == 2)
                std::fprintf(f, "T,070413,%s,%.2f,%d\r\n", time.c_str(), r.price, r.size);
            else if (r.kind == 3)
                std::fprintf(f, "Q,070413,%s,%.2f,%.2f,%d,%d\r\n", time.c_str(), r.price - 0.25, r.price + 0.5,
                             static_cast<int>(i % 7) + 1, static_cast<int>(i % 5) + 1);
            else
                std::fprintf(f, "Q,070413,%s,%.2f,%.2f,%d,%d\r\n", time.c_str(), r.price, r.price + 0.25,
                             r.size + (r.kind == 0 ? 1 : 0), r.size);
        } else {
            // Indexed by the record's kind: bid 1, ask 3, trade 5, volume 10.
            static const int codes[] = {1, 3, 5, 10};
            *tapereel::writeDouble(buf, r.ts) = 0;
            // The zero stored at the end that writeDouble returns terminates buf for %s. Volume
            // lines carry -1.00 as their price.
            std::fprintf(f, "%s,XFUT,KX,200706,%d,%.2f,%d\r\n", buf, codes[r.kind], r.kind == 3 ? -1.0 : r.price,
                         r.size);
        }
    }
    std::fclose(f);
    return paths[format] = path.string();
}

void TickfileRead(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    const std::string path = makeFile(format);
    // The order must match the format numbers that makeFile tests.
    static const char* names[] = {"Korvane V4", "Korvane V3", "eSignal", "Ostinel V2", "Ostinel V1"};
    state.SetLabel(names[format]);
    auto common = std::make_shared<Common>();
    int64_t events = 0;
    int64_t allocations = 0;
    for (auto _ : state) {
        // Each iteration replays the whole file with a new provider, reader, input and sink, so
        // complete starts false and the event count at 0. Building them is kept out of the time.
        state.PauseTiming();
        auto provider = tapereel::createTickfileServiceProvider();
        provider->Link(common, 0);
        auto input = std::make_shared<Input>();
        auto sink = std::make_shared<Sink>();
        auto reader = provider->CreateTickfileReader(sink, input, "");
        korvanesp::TickfileSpecifier spec;
        spec.filename = path;
        reader->ReplayTickfile(spec);
        reader->ReplayProgressEventFrequency(1000);
        state.ResumeTiming();
        const int64_t before = testsupport::allocationCount();
        // The replay advances only through these calls. The loop ends when the reader reports
        // completion to input.
        while (!input->complete)
            reader->FireNextTick();
        allocations += testsupport::allocationCount() - before;
        // Counted at the sink, because events and lines need not be equal in number; hence the
        // separate rates.
        events += sink->events;
        benchmark::DoNotOptimize(sink->sum);
        state.PauseTiming();
        reader->CloseInputFile();
        // The timer must be running again when the iteration ends, because the library stops it
        // itself after the last one.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(events);
    state.counters["events/s"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    state.counters["lines/s"] = benchmark::Counter(
        static_cast<double>(fileLines * static_cast<int64_t>(state.iterations())), benchmark::Counter::kIsRate);
    state.counters["allocs/event"] = static_cast<double>(allocations) / static_cast<double>(events);
}
// One run for each of the five formats; the range must stay within the arrays paths and names.
BENCHMARK(TickfileRead)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Removes the files when the benchmarks are done.
struct Cleanup {
    // Runs at program exit. It calls folderName because the static path in benchFolder is made
    // later than this object and so is already destroyed. The error_code form reports a failure
    // without throwing out of the destructor, and a folder that was never made is no error.
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(folderName(), ec);
    }
} cleanup;

} // namespace
