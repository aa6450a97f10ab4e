// The broker engine's history path: a HISTORICAL_DATA answer of 10,000 one-minute bars decoded, filtered by
// the session and filed in time order, fed whole and one byte per arrival, beside a hand loop that splits the
// same bytes at the NULs and converts the same fields. Bars per second for each, and allocations per bar
// (counted while the answer arrives, so the request and its release are outside).
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "bench/AllocationReport.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "platform/Variant.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/EnumTexts.h"
#include "providers/tws/FieldCodec.h"
#include "providers/tws/TWSAPI.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/ProviderRecords.h"
#include "velmora/UtilityGlobals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int32_t Bars = 10000;
// Has to agree with the session set in esContract(): 09:30 plus minute 389 is 15:59, the last bar
// to start before 16:00.
constexpr int32_t SessionMinutes = 390; // 09:30 to 16:00

struct Quiet : korvanesp::ICommonServiceConsumer {
    // Printed because the benchmark itself notices only that the answer was not completed, not
    // why.
    void FatalServiceProviderError(int32_t, const std::string&, const std::string& m, int32_t) override {
        std::fprintf(stderr, "fatal: %s\n", m.c_str());
    }
    std::shared_ptr<korvanesp::IContract> NewContract() override { return nullptr; }
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override { return nullptr; }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return nullptr; }
    void NotifyListeners(const platform::Variant&, int32_t, const std::shared_ptr<platform::Object>&) override {}
    void RegisterServiceProvider(int32_t, int32_t) override {}
    void ServiceProviderError(int32_t, const std::string&, int32_t) override {}
};

// 10,000 session minutes ending at 15:59 on 13 April 2007, oldest first, as the workstation answers.
std::string answer() {
    // The length is passed because a plain C string would end at the first NUL: 3 + 2 + 8 = 13
    // bytes. The literals are split so that the digit after a \0 is not read as part of the octal
    // escape.
    std::string s("17\0"
                  "2\0"
                  "4259840\0",
                  13);
    s += std::to_string(Bars) + '\0';
    // Rounded up to whole days: (10000 + 389) / 390 = 26.
    const int32_t days = (Bars + SessionMinutes - 1) / SessionMinutes;
    const platform::Date lastDay = platform::DateSerial(2007, 4, 13);
    // 26 days hold 10140 minutes, 140 too many. They are dropped from the start of the oldest day,
    // which therefore begins at 11:50, so that the newest day stays full and exactly Bars bars are
    // written, matching the count sent above.
    int32_t skip = days * SessionMinutes - Bars;
    for (int32_t d = days - 1; d >= 0; --d) {
        const platform::Date day = lastDay - d;
        for (int32_t m = 0; m < SessionMinutes; ++m) {
            if (skip > 0) {
                --skip;
                continue;
            }
            // Minutes past 59 carry into the hours, so m = 389 gives 15:59.
            const platform::Date t = day + platform::TimeSerial(9, 30 + m, 0);
            const std::string date = platform::FormatDate(t, "yyyymmdd") + "  " + platform::FormatDate(t, "hh:nn:ss");
            // Stays within 6000 to 6039, which is 1500 to 1509.75 in steps of 0.25. For m = 0 and
            // d = 0 the prices are 1500, 1500.5, 1499.75 and 1500. Each bar is eight
            // NUL-terminated fields, the number BM_HandLoop reads per bar.
            const int32_t q = 6000 + (m * 7 + d) % 40; // quarter points
            const std::string close = platform::CStr(q / 4.0);
            s += date + '\0' + close + '\0' + platform::CStr((q + 2) / 4.0) + '\0' + platform::CStr((q - 1) / 4.0) +
                 '\0' + close + '\0' + std::to_string(100 + m % 900) + '\0' + close + '\0' + "0" + '\0';
        }
    }
    return s;
}

const std::string& bytes() {
    // Built on the first call and then shared, so callers fetch it before their measured loop to
    // keep the building out of the time and the allocation count.
    static const std::string s = answer();
    return s;
}

std::shared_ptr<korvanesp::IContract> esContract() {
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, "ES");
    spec->localSymbol(platform::libraryKey, "ESM7");
    spec->exchange(platform::libraryKey, "GLOBEX");
    spec->currencyCode(platform::libraryKey, "USD");
    spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
    spec->expiry(platform::libraryKey, "20070615");
    auto c = korvane::createContract();
    c->TickSize(platform::libraryKey, 0.25);
    c->specifier(platform::libraryKey, spec);
    auto contract = std::dynamic_pointer_cast<korvanesp::IContract>(c);
    // The session covers every minute that answer() writes; a narrower one would leave bars
    // outside it.
    contract->SessionStartTime(platform::TimeSerial(9, 30, 0));
    contract->SessionEndTime(platform::TimeSerial(16, 0, 0));
    return contract;
}

// Connects an engine to a listening peer on a manual loop, then per iteration requests the bars,
// feeds the prepared answer in pieces of `arrival` bytes and cancels the request. The registry is
// reset before and after, so no engine is carried over from or to another benchmark. `arrival`
// must not be 0, or the feeding loop would not advance.
void historyFed(benchmark::State& state, size_t arrival) {
    platform::ManualLoop loop;
    // Half an hour after the session's end, so that all the requested bars lie in the past.
    loop.setNow(platform::DateSerial(2007, 4, 13) + platform::TimeSerial(16, 30, 0));
    auto peer = loop.listen("127.0.0.1", 7496);
    brokerlink::EngineRegistry::reset();
    auto quiet = std::make_shared<Quiet>();
    brokerlink::EngineRegistry::instance().setSharedServiceConsumer(&loop, quiet);
    auto engine = brokerlink::EngineRegistry::instance().obtainEngine("127.0.0.1", 7496, 1, "", 0, false);
    loop.doEvents();
    // The peer's greeting, 3 + 18 = 21 bytes with the NULs. It is sent after one doEvents() and
    // delivered by the next, before any request is made.
    peer->send(std::string("23\0"
                           "20070413 15:48:47\0",
                           21));
    loop.doEvents();
    const auto contract = esContract();
    const std::string& data = bytes();
    int64_t allocations = 0;
    int64_t filed = 0;
    for (auto _ : state) {
        korvanesp::BarDataSpecifier spec;
        spec.contract = contract;
        spec.barLength = 1;
        spec.barUnit = velmora::TimePeriodMinutes;
        spec.maxNumberOfBars = Bars;
        spec.toTime = platform::DateSerial(2007, 4, 13) + platform::TimeSerial(16, 0, 0);
        const int32_t handle = engine->RequestHistoricalData(spec, nullptr);
        // Only the feeding is counted. The request and the cancel stay out of the allocation
        // figure but still fall within the measured time.
        const int64_t before = testsupport::allocationCount();
        for (size_t from = 0; from < data.size(); from += arrival)
            engine->receive(platform::libraryKey, data.data() + from, std::min(arrival, data.size() - from));
        allocations += testsupport::allocationCount() - before;
        // Read before the cancel below, while the handle still belongs to a live request.
        filed += engine->historicalRequest(handle).dataComplete ? Bars : 0;
        engine->CancelHistoricalData(handle);
    }
    // A single incomplete answer leaves the sum short by 10000, and the run is reported as an
    // error instead of as a misleading rate.
    if (filed != state.iterations() * Bars) state.SkipWithError("the answer was not filed whole");
    state.SetItemsProcessed(state.iterations() * Bars);
    state.counters["allocs/bar"] = benchmark::Counter(double(allocations) / double(state.iterations() * Bars));
    engine->disconnect("done");
    brokerlink::EngineRegistry::reset();
}

// The piece is as long as the data, so each iteration makes one receive() call.
void BM_HistoryWhole(benchmark::State& state) {
    historyFed(state, bytes().size());
}
BENCHMARK(BM_HistoryWhole)->Unit(benchmark::kMillisecond);

void BM_HistoryOneBytePerArrival(benchmark::State& state) {
    historyFed(state, 1);
}
BENCHMARK(BM_HistoryOneBytePerArrival)->Unit(benchmark::kMillisecond);

// The same bytes split at NULs and converted, with nothing filtered or filed: the floor the engine is
// measured by.
void BM_HandLoop(benchmark::State& state) {
    // Fetched before the allocation count is taken, so building the answer is not charged to the
    // loop.
    const std::string& data = bytes();
    double sum = 0;
    const int64_t before = testsupport::allocationCount();
    for (auto _ : state) {
        size_t p = 0;
        // Returns the bytes up to the next NUL and steps past it, as a view without a copy. It
        // does not check that a NUL was found: the reads below must match the fields answer()
        // writes, one for one.
        auto next = [&] {
            const void* z = std::memchr(data.data() + p, 0, data.size() - p);
            const size_t len = static_cast<size_t>(static_cast<const char*>(z) - (data.data() + p));
            const std::string_view out(data.data() + p, len);
            p += len + 1;
            return out;
        };
        // The three calls may be evaluated in any order, which does no harm as all three fields
        // are converted alike and added.
        sum += brokerlink::FieldCodec::toLong(next()) + brokerlink::FieldCodec::toLong(next()) +
               brokerlink::FieldCodec::toLong(next());
        const int32_t count = brokerlink::FieldCodec::toLong(next());
        // Eight fields per bar: the date, four prices, a whole number, another price and a flag.
        // Reading one more or one less would shift every later bar.
        for (int32_t i = 0; i < count; ++i) {
            sum += static_cast<double>(brokerlink::twsDateTime(next()));
            for (int f = 0; f < 4; ++f)
                sum += brokerlink::FieldCodec::toDouble(next());
            sum += brokerlink::FieldCodec::toLong(next());
            sum += brokerlink::FieldCodec::toDouble(next());
            sum += next() == "1" ? 1 : 0;
        }
    }
    // Using the sum keeps the compiler from dropping the conversions.
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * Bars);
    state.counters["allocs/bar"] =
        benchmark::Counter(double(testsupport::allocationCount() - before) / double(state.iterations() * Bars));
}
BENCHMARK(BM_HandLoop)->Unit(benchmark::kMillisecond);

} // namespace
