// The broker engine's tick path: a million tick-price and tick-size messages arriving in 1460-byte pieces,
// decoded and routed to a consumer that does nothing, beside a hand loop that splits the same bytes at the
// NULs and converts the same fields. Messages per second for both, and allocations per message.
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "bench/AllocationReport.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/FieldCodec.h"
#include "providers/tws/TWSAPI.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IStreamingDataConsumer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int64_t Messages = 1000000;
// Not a multiple of the message length, so messages are regularly cut between two arrivals and
// both benchmarks have to join them.
constexpr size_t Arrival = 1460;

// Adding up what arrives gives each routed tick a visible effect at almost no cost; the benchmark
// reads the sum at its end.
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

struct Subscriber : brokerlink::MarketDataSubscriber {
    void notifyMarketDataError(const std::string&) override {}
    void notifyMarketDepthError(const std::string&) override {}
    void marketDataSlotReleased() override {}
};

struct Quiet : korvanesp::ICommonServiceConsumer {
    void FatalServiceProviderError(int32_t, const std::string&, const std::string&, int32_t) override {}
    std::shared_ptr<korvanesp::IContract> NewContract() override { return nullptr; }
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override { return nullptr; }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return nullptr; }
    void NotifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
    void RegisterServiceProvider(int32_t, int32_t) override {}
    void ServiceProviderError(int32_t, const std::string&, int32_t) override {}
};

// Bids, asks and trades with their sizes, and volumes: what a busy future sends.
std::string stream() {
    std::string s;
    const char* prices[] = {"1452.25", "1452.5", "1452.75", "1453"};
    for (int64_t i = 0; i < Messages; ++i) {
        // Gives 1, 2 and 4 in turn: i % 3 == 2 would make 3, which is replaced by 4.
        const std::string type = std::to_string(1 + i % 3 == 3 ? 4 : 1 + i % 3);
        // Even messages have seven fields and odd ones five, the two lengths BM_HandLoop tells
        // apart by the first field. For i = 2 the fields are 1, 3, 0, 4, 1452.75, 3, 0; for i = 3
        // they are 2, 1, 0, 8, 103. The explicit length 6 keeps the NULs inside the literals.
        if (i % 2 == 0)
            s += std::string("1\0"
                             "3\0"
                             "0\0",
                             6) +
                 type + '\0' + prices[i % 4] + '\0' + std::to_string(1 + i % 50) + '\0' + "0" + '\0';
        else
            s += std::string("2\0"
                             "1\0"
                             "0\0",
                             6) +
                 (i % 3 == 0 ? "8" : "0") + '\0' + std::to_string(100 + i % 900) + '\0';
    }
    return s;
}

const std::string& bytes() {
    static const std::string s = stream();
    return s;
}

// Feeds the whole stream to one connected engine with a single market data subscription. The
// stream ends on a complete message, so every iteration starts at a message boundary although the
// engine is kept between iterations.
void BM_EngineDecodeAndRoute(benchmark::State& state) {
    platform::ManualLoop loop;
    auto peer = loop.listen("127.0.0.1", 7496);
    brokerlink::EngineRegistry::reset();
    auto quiet = std::make_shared<Quiet>();
    brokerlink::EngineRegistry::instance().setSharedServiceConsumer(&loop, quiet);
    auto engine = brokerlink::EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 1, "", 0, false);
    loop.doEvents();
    // The greeting has to be delivered before the subscription is requested; 21 is its length with
    // both NULs.
    peer->send(std::string("23\0"
                           "20070413 15:48:47\0",
                           21));
    loop.doEvents();
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, "ES");
    auto consumer = std::make_shared<NullConsumer>();
    engine->RequestMarketDataEx(std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(spec),
                                std::make_shared<Subscriber>(), consumer, false);
    const std::string& data = bytes();
    // Taken after the connection, the subscription and the building of the stream, so that only
    // the decoding and routing loop is counted.
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        for (size_t from = 0; from < data.size(); from += Arrival)
            engine->receive(platform::libraryKey, data.data() + from, std::min(Arrival, data.size() - from));
    }
    state.SetItemsProcessed(state.iterations() * Messages);
    state.counters["allocs/msg"] =
        benchmark::Counter(double(testsupport::allocationCount() - before) / double(state.iterations() * Messages));
    benchmark::DoNotOptimize(consumer->sum);
    engine->disconnect("done");
    brokerlink::EngineRegistry::reset();
}
BENCHMARK(BM_EngineDecodeAndRoute)->Unit(benchmark::kMillisecond);

// The same bytes split at NULs and converted, with nothing routed: the floor the engine is measured by.
void BM_HandLoop(benchmark::State& state) {
    const std::string& data = bytes();
    // Must hold one arrival and the unfinished message before it. The longest message is 21 bytes,
    // so at most 1460 + 20 = 1480 are in use; a larger Arrival needs a larger buffer, as the copy
    // below does not check. Allocated before the count starts, it does not show in allocs/msg.
    std::vector<char> buffer(4096);
    double sum = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        size_t held = 0;
        for (size_t from = 0; from < data.size(); from += Arrival) {
            const size_t n = std::min(Arrival, data.size() - from);
            std::memcpy(buffer.data() + held, data.data() + from, n);
            held += n;
            size_t pos = 0;
            for (;;) {
                std::string_view f[7];
                // p runs ahead through the message being tried, while pos stays at its start until
                // all its fields are there.
                size_t p = pos;
                int count = 0;
                // False when no NUL is left in the held bytes, which means that the field has not
                // fully arrived; p then stays where it was.
                auto next = [&](std::string_view& out) {
                    const void* z = std::memchr(buffer.data() + p, 0, held - p);
                    if (!z) return false;
                    const size_t len = static_cast<size_t>(static_cast<const char*>(z) - (buffer.data() + p));
                    out = std::string_view(buffer.data() + p, len);
                    p += len + 1;
                    return true;
                };
                if (!next(f[0])) break;
                const int need = f[0] == "1" ? 7 : 5;
                bool whole = true;
                // Stops at the first missing field with whole false, or with whole true once all
                // the fields are read.
                for (count = 1; count < need && (whole = next(f[count])); ++count) {
                }
                // Leaves pos at the start of the cut message, which is split again from its first
                // field after the next arrival.
                if (!whole) break;
                const int32_t id = brokerlink::FieldCodec::toLong(f[2]);
                const int32_t type = brokerlink::FieldCodec::toLong(f[3]);
                // The views in f point into the buffer, so they are converted here, before the
                // memmove below shifts the bytes. The last field is only measured, not converted.
                if (need == 7)
                    sum += brokerlink::FieldCodec::toDouble(f[4]) + brokerlink::FieldCodec::toLong(f[5]) + static_cast<double>(f[6].size());
                else
                    sum += brokerlink::FieldCodec::toLong(f[4]);
                sum += id + type + brokerlink::FieldCodec::toLong(f[1]);
                pos = p;
            }
            // Brings the unfinished rest to the front for the next arrival. With 25 bytes held and
            // a first message of 20, pos is 20 and 5 bytes move. The ranges can overlap, hence
            // memmove and not memcpy.
            std::memmove(buffer.data(), buffer.data() + pos, held - pos);
            held -= pos;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * Messages);
    state.counters["allocs/msg"] =
        benchmark::Counter(double(testsupport::allocationCount() - before) / double(state.iterations() * Messages));
}
BENCHMARK(BM_HandLoop)->Unit(benchmark::kMillisecond);

} // namespace
