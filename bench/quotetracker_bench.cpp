// The quote-program connection's level-1 path: 100,000 "L1" frames arriving in pieces of random sizes,
// decoded and handed through a real-time reader to a data consumer that does nothing, beside a hand loop
// that reads the same records with their layout known in advance. Frames per second for both, and
// allocations per frame.
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "bench/AllocationReport.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTRealtimeDataReader.h"
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IStreamingDataConsumer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Sets both the number of records stream() builds and the item count behind the rates and
// allocs/frame, so the figures hold only while each pass feeds exactly this many.
constexpr int64_t Frames = 100000;

// Prices and volumes go into a sum that the benchmark later passes to DoNotOptimize; quote and
// trade sizes are ignored.
struct NullConsumer : korvanesp::IStreamingDataConsumer {
    void Ask(platform::Date, double p, int32_t) override { sum += p; }
    void Bid(platform::Date, double p, int32_t) override { sum += p; }
    void High(platform::Date, double) override {}
    void Low(platform::Date, double) override {}
    void OpenInterest(platform::Date, int32_t) override {}
    void PreviousClose(platform::Date, double) override {}
    void ResetMarketDepth(platform::Date, bool) override {}
    void Trade(platform::Date, double p, int32_t) override { sum += p; }
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double, int32_t) override {}
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double, int32_t) override {}
    void Volume(platform::Date, int32_t s) override { sum += s; }
    double sum = 0;
};

// The factories all return null. Only fatal errors are counted, and the benchmark turns a non-zero
// count into a failed run.
struct Quiet : korvanesp::ICommonServiceConsumer {
    void FatalServiceProviderError(int32_t, const std::string&, const std::string&, int32_t) override { ++fatal; }
    std::shared_ptr<korvanesp::IContract> NewContract() override { return nullptr; }
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override { return nullptr; }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return nullptr; }
    void NotifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
    void RegisterServiceProvider(int32_t, int32_t) override {}
    void ServiceProviderError(int32_t, const std::string&, int32_t) override {}
    int fatal = 0;
};

// Appends the n lowest bytes of v, lowest first, and drops anything above them: put(s, 1000, 2)
// adds E8 03. n must not exceed 8, the width of v.
void put(std::string& s, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Ten bytes per field: a two-byte id, then the raw bits of the double. memcpy takes the bits
// without converting the value.
void putDouble(std::string& s, int16_t id, double d) {
    put(s, static_cast<uint16_t>(id), 2);
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    put(s, bits, 8);
}

void putInt(std::string& s, int16_t id, int32_t v) {
    put(s, static_cast<uint16_t>(id), 2);
    put(s, static_cast<uint32_t>(v), 4);
}

std::string frame(const std::string& type, const std::string& body) {
    std::string out = type;
    // The length counts the four header bytes as well as the body, which assumes a two-character
    // type. A 29-byte body gives 33. Two bytes hold it, so a body may not exceed 65531 bytes.
    put(out, body.size() + 4, 2);
    return out + body;
}

// Each frame: the symbol, then a bid, an ask or a trade with its size, the volume, and every tenth one a
// date-time.
std::string stream() {
    std::string s;
    const double prices[] = {1452.25, 1452.5, 1452.75, 1453};
    for (int64_t i = 0; i < Frames; ++i) {
        std::string body;
        put(body, 1, 2);
        body += "ESM7";
        body += '\0';
        // Selects matching price and size ids: 0 gives 2 and 9 (bid), 1 gives 3 and 10 (ask), 2
        // gives 4 and 11 (trade), the ids declared in fieldsXml.
        const int kind = static_cast<int>(i % 3);
        putDouble(body, static_cast<int16_t>(2 + kind), prices[i % 4]);
        putInt(body, static_cast<int16_t>(9 + kind), static_cast<int32_t>(1 + i % 50));
        // Volume grows by one a frame, from 1000 to 100999, so no two neighbouring frames carry
        // the same value.
        putInt(body, 6, static_cast<int32_t>(1000 + i));
        if (i % 10 == 0) {
            put(body, 15, 2);
            // Exactly 14 characters with no terminator, as the Size attribute in fieldsXml
            // declares. This makes a body 45 bytes instead of 29.
            body += "04072006" + std::string(i % 20 == 0 ? "120000" : "120030");
        }
        s += frame("L1", body);
    }
    return s;
}

const std::string& bytes() {
    // Built on the first call and then shared, so both benchmarks read identical bytes.
    static const std::string s = stream();
    return s;
}

// Arrival sizes from 1 to 3000 bytes, the same for every run.
const std::vector<size_t>& arrivals() {
    static const std::vector<size_t> a = [] {
        std::vector<size_t> out;
        std::mt19937 rng(39);
        size_t total = 0;
        while (total < bytes().size()) {
            // The 1 + keeps a piece from being empty, so the loop always advances. The minimum
            // trims the last piece, so the sizes add up to exactly the length of the stream.
            const size_t n = std::min<size_t>(1 + rng() % 3000, bytes().size() - total);
            out.push_back(n);
            total += n;
        }
        return out;
    }();
    return a;
}

// The ids, types and the DateTime size must agree with what stream() writes, and with the layout
// fixed in BM_HandLoop.
const char* fieldsXml = "<FIELDS><FIELD ID=\"1\" Type=\"text\">Symbol</FIELD><FIELD ID=\"2\" Type=\"float\">Bid</FIELD>"
                        "<FIELD ID=\"3\" Type=\"float\">Ask</FIELD><FIELD ID=\"4\" Type=\"float\">Last</FIELD>"
                        "<FIELD ID=\"6\" Type=\"int\">Volume</FIELD><FIELD ID=\"9\" Type=\"int\">BidSize</FIELD>"
                        "<FIELD ID=\"10\" Type=\"int\">AskSize</FIELD><FIELD ID=\"11\" Type=\"int\">LastSize</FIELD>"
                        "<FIELD ID=\"15\" Type=\"text\" Size=\"14\">DateTime</FIELD></FIELDS>";

void BM_ConnectionDecodeAndDeliver(benchmark::State& state) {
    platform::ManualLoop loop;
    auto peer = loop.listen("127.0.0.1", 16240);
    auto quiet = std::make_shared<Quiet>();
    auto provider = tickferry::createQTRealtimeDataServiceProvider();
    provider->Link(quiet, 1);
    provider->ConnectionRetryIntervalSecs(0);
    auto consumer = std::make_shared<NullConsumer>();
    auto reader = std::dynamic_pointer_cast<tickferry::QTRealtimeDataReader>(
        provider->CreateRealtimeDataReader(consumer, nullptr));
    auto spec = korvane::createContractSpecifier();
    spec->localSymbol(platform::libraryKey, "ESM7");
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    reader->StartData(std::dynamic_pointer_cast<korvanesp::IContract>(contract), 0);
    loop.doEvents();
    auto qtapi = reader->connection(platform::libraryKey);
    // Two frames are handed straight to receive(): the field table, then a login reply with status
    // 0. The connection must report ConnConnected after them, or the run is skipped with an error.
    const std::string logon = frame("DE", fieldsXml) + frame("LO", "<LOGIN><STATUSCODE>0</STATUSCODE></LOGIN>");
    qtapi->receive(platform::libraryKey, logon.data(), logon.size());
    if (qtapi->connectionState() != tickferry::ConnConnected) state.SkipWithError("not logged on");

    // Fetching the stream and the sizes here builds them before the allocation count is taken and
    // before timing starts.
    const std::string& data = bytes();
    const auto& sizes = arrivals();
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        // Each iteration replays the whole stream, which ends on a frame boundary, so no partial
        // frame is left over for the next iteration.
        size_t from = 0;
        for (const size_t n : sizes) {
            // A piece can end in the middle of a frame, even inside its header, so the connection
            // has to carry the rest over to the next call.
            qtapi->receive(platform::libraryKey, data.data() + from, n);
            from += n;
        }
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    state.counters["allocs/frame"] =
        benchmark::Counter(double(testsupport::allocationCount() - before) / double(state.iterations() * Frames));
    if (quiet->fatal != 0) state.SkipWithError("a frame failed");
    benchmark::DoNotOptimize(consumer->sum);
    reader->StopData();
}
BENCHMARK(BM_ConnectionDecodeAndDeliver)->Unit(benchmark::kMillisecond);

// The same arrivals gathered and read with the layout known: the floor the connection is measured by.
void BM_HandLoop(benchmark::State& state) {
    const std::string& data = bytes();
    const auto& sizes = arrivals();
    // Frames are at most 49 bytes, so at most 48 are left over after an arrival. With a piece of
    // up to 3000 that makes 3048, well within the buffer. The copy below has no bounds check and
    // relies on this.
    std::vector<char> buffer(8192);
    double sum = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        size_t held = 0, from = 0;
        for (const size_t n : sizes) {
            std::memcpy(buffer.data() + held, data.data() + from, n);
            from += n;
            held += n;
            size_t pos = 0;
            // Four bytes are needed before the length can be read.
            while (held - pos >= 4) {
                const char* h = buffer.data() + pos;
                const size_t len =
                    static_cast<unsigned char>(h[2]) | (static_cast<size_t>(static_cast<unsigned char>(h[3])) << 8);
                // An incomplete frame stays in the buffer until the next arrival completes it.
                if (held - pos < len) break;
                // Skips the header and the two-byte id of the symbol, which is always the first
                // field. The scan then runs to the symbol's terminating zero.
                size_t p = pos + 4 + 2;
                while (buffer[p] != '\0')
                    ++p;
                ++p;
                // For a 33-byte frame the fields start at offset 11, after "ESM7" and its zero,
                // and take 10 + 6 + 6 bytes, ending exactly at len.
                while (p < pos + len) {
                    // The low byte is enough because every id in the stream is below 256; both id
                    // bytes are stepped over.
                    const int id = static_cast<unsigned char>(buffer[p]);
                    p += 2;
                    if (id == 2 || id == 3 || id == 4) {
                        double d = 0;
                        // Fields lie at arbitrary offsets, so memcpy is used in place of an
                        // unaligned read.
                        std::memcpy(&d, buffer.data() + p, 8);
                        sum += d;
                        p += 8;
                    } else if (id == 15) {
                        // Touches only the last of the 14 characters, without parsing the date.
                        sum += buffer[p + 13];
                        p += 14;
                    } else {
                        // Every remaining id (6, 9, 10, 11) is a four-byte integer. A new field of
                        // another width would need its own branch, or the position would drift.
                        int32_t v = 0;
                        std::memcpy(&v, buffer.data() + p, 4);
                        sum += v;
                        p += 4;
                    }
                }
                pos += len;
            }
            // Moves the partial frame to the front for the next copy to extend. Source and
            // destination may overlap, hence memmove.
            std::memmove(buffer.data(), buffer.data() + pos, held - pos);
            held -= pos;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * Frames);
    state.counters["allocs/frame"] =
        benchmark::Counter(double(testsupport::allocationCount() - before) / double(state.iterations() * Frames));
}
BENCHMARK(BM_HandLoop)->Unit(benchmark::kMillisecond);

} // namespace
