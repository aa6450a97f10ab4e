// The information base's tick store on SQLite. Recording: 2,000,000 ticks at 2,000 a minute (bids, asks,
// trades and volumes, a third repeating the time) through the tick-file writer, timed from the first write
// to the last row committed; once for one instrument and once spread over 16 instruments interleaved. The
// information base must record the 2,000,000 ticks in under 2 s. Replay: the one instrument's day read back
// through the tick-file reader as fast as it goes (fetch, decoding and delivery), and through the replay
// controller at speed 0 into a ticker heard by one quote listener, in ticks a second.
#include "api/common/QuoteListener.h"
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/contracts/Contracts.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/core/TickfileSpecifier.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "bench/SyntheticTicks.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "dbaccess/Connection.h"
#include "platform/Date.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "providers/infobase/InfobaseContractInfoServiceProvider.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/infobase/TickEncoding.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileWriter.h"
#include "testing/fakes/FakeCommonConsumer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Ticks run from midnight at 2,000 a minute, so the day's recording spans 1,000 minutes and ends
// about 16:40. That fits the one-day replay range and the instruments' session times; a much
// larger count would run past both.
constexpr int64_t Ticks = 2'000'000;
constexpr int TicksPerMinute = 2000;
const platform::Date DayStart = platform::makeDate(2024, 3, 14, 0, 0, 0);

// A fresh information base in a temporary folder, named by the settings store.
struct Base {
    // mkdtemp writes the generated suffix over the X's in place, so it needs the mutable buffer of
    // pattern. The shared connection is reset only once the connection string names the new file,
    // so that nothing later works on a connection set up for an earlier folder.
    Base() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tkbench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        scaffa::setConfigFolder(folder);
        scaffa::config().setting("connectionstring", "sqlite:" + folder + "/infobase.sqlite");
        ledgerly::resetSharedConnection(platform::libraryKey);
    }
    // Mirrors the constructor: the shared connection is given up first, then the settings folder,
    // and only then are the files deleted. Whatever still uses the database has to be gone before
    // this runs, so a Base is declared ahead of the providers that work on it.
    ~Base() {
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

// Turns the loop until done() holds, and gives up with false after 300 s of real time. The
// condition is tested before the deadline, so one that already holds returns true without a turn.
// The 100 µs sleep leaves the processor to worker threads, and also means that a timed wait can
// end up to about that much late.
bool pump(platform::ManualLoop& loop, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.runPending();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

std::string symbolOf(int instrument) {
    return "S" + std::to_string(instrument);
}

// Instrument 0 also creates the exchange that the other instruments name, so it must be stored
// first; callers count up from 0. Symbol, exchange, currency and tick size have to agree with
// contractOf, which describes the same instrument to the tick-file provider.
void storeInstrument(int instrument) {
    if (instrument == 0) {
        auto e = ledgerly::createExchangeFactory()->makeNew();
        e->name("GLOBEX");
        e->ApplyEdit();
    }
    auto i = ledgerly::createInstrumentFactory()->makeNew();
    i->name(symbolOf(instrument) + " Jun 24");
    i->shortName(symbolOf(instrument) + "M4");
    i->symbol(symbolOf(instrument));
    i->category("FUT");
    i->month("202406");
    i->exchange("GLOBEX");
    i->currencyCode("USD");
    i->TickSize(0.25);
    i->TickValue(platform::Currency::fromScaled(125000));
    i->priceMultiplier(1);
    // The session runs from midnight to 23:59, so that the whole recording, which starts at
    // midnight, falls inside one session.
    i->sessionStartTime(platform::TimeSerial(0, 0, 0));
    i->sessionEndTime(platform::TimeSerial(23, 59, 0));
    i->defaultTradeQuantity(1);
    i->ApplyEdit();
}

// Describes a stored instrument as a contract: contractOf(3) has symbol S3 and expiry 20240621,
// which lies in the month 202406 that storeInstrument gave it. The cast to the provider's
// interface gives null if the contract object does not implement it.
std::shared_ptr<korvanesp::IContract> contractOf(int instrument) {
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, symbolOf(instrument));
    spec->exchange(platform::libraryKey, "GLOBEX");
    spec->expiry(platform::libraryKey, "20240621");
    spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
    spec->currencyCode(platform::libraryKey, "USD");
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    contract->TickSize(platform::libraryKey, 0.25);
    return std::dynamic_pointer_cast<korvanesp::IContract>(contract);
}

// One consumer is shared by all writers of a recording, so readiness is a count and not a flag:
// record() goes on when as many Ready(true) calls have come as there are writers.
class OutputConsumer : public korvanesp::ITickfileOutputServiceConsumer {
public:
    void Ready(bool value) override { readies += value ? 1 : 0; }
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    void OutputTickfileCreated(const std::string&) override {}
    int readies = 0;
};

// The two flags steer replayTicks: ready ends the wait for the data, and complete ends the loop
// that fires ticks. Each replay takes a new consumer, because neither flag is ever set back.
class InputConsumer : public korvanesp::ITickfileInputServiceConsumer {
public:
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    void Ready(const korvanesp::TickfileSpecifier&, int32_t) override { ready = true; }
    void TickfileReplayComplete() override { complete = true; }
    void ReplayProgress(platform::Date, int32_t, float) override {}
    bool ready = false;
    bool complete = false;
};

// Each callback adds exactly one to count, whether or not it carries a price, so the total can be
// compared directly with the number of ticks recorded.
class CountingDataConsumer : public korvanesp::IStreamingDataConsumer {
public:
    void Ask(platform::Date, double price, int32_t) override { hear(price); }
    void Bid(platform::Date, double price, int32_t) override { hear(price); }
    void High(platform::Date, double price) override { hear(price); }
    void Low(platform::Date, double price) override { hear(price); }
    void OpenInterest(platform::Date, int32_t) override { ++count; }
    void PreviousClose(platform::Date, double price) override { hear(price); }
    void ResetMarketDepth(platform::Date, bool) override { ++count; }
    void Trade(platform::Date, double price, int32_t) override { hear(price); }
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double price, int32_t) override { hear(price); }
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double price,
                          int32_t) override {
        hear(price);
    }
    void Volume(platform::Date, int32_t) override { ++count; }
    void hear(double price) { sum += price, ++count; }
    double sum = 0;
    int64_t count = 0;
};

// Records the day's ticks through one writer per instrument, tick n going to instrument n % instruments;
// returns the seconds from the first write to the last row committed (negative when it did not finish).
double record(platform::ManualLoop& loop, vaultine::TickfileServiceProvider& provider, int instruments) {
    // Setup, creating the writers and waiting for them, comes before the clock starts. The Ready
    // calls arrive through the loop, so the writers are all created first and then waited for
    // together.
    auto output = std::make_shared<OutputConsumer>();
    std::vector<std::shared_ptr<korvanesp::ITickfileWriter>> writers;
    for (int i = 0; i < instruments; ++i) {
        writers.push_back(provider.CreateTickfileWriter(output, "", ""));
        writers.back()->Contract(contractOf(i));
    }
    if (!pump(loop, [&] { return output->readies >= instruments; })) return -1;

    benchsupport::SyntheticTicks ticks(11);
    int64_t ms = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t n = 0; n < Ticks; ++n) {
        // The step is 60000 * 3 / 2 / 2000 = 45 ms, taken by two ticks in three, which averages 30
        // ms a tick and so gives 2,000 a minute. The first ticks fall at 0, 45, 90, 90, 135 and
        // 180 ms.
        if (n % 3 != 0) ms += 60000 * 3 / 2 / TicksPerMinute; // a third repeat the time
        // Dates count in days, so the milliseconds become a fraction of a day. The conversion to
        // double comes before the division, as an integer division would give 0 all day long.
        // Working from the running total also keeps rounding errors from adding up.
        const platform::Date t = DayStart + double(ms) / vaultine::MillisecondsPerDay;
        // With 16 instruments tick 17 goes to writer 1, so successive ticks go to different
        // writers. With one instrument the remainder is 0 each time.
        auto& w = *writers[size_t(n % instruments)];
        ticks.writeNext(w, t, static_cast<int32_t>(n));
    }
    // Closing every writer before waiting lets their remaining rows drain side by side. The drain
    // stays inside the timed span, so rows still queued when the last tick is written count
    // towards the result.
    for (auto& w : writers)
        w->CloseOutputFile();
    if (!pump(loop, [&] { return vaultine::drainingAccessors() == 0; })) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the file through a connection of its own, after record() has seen the writers drain, so
// that the rows are all there. The size is that of the encoded data column alone, spread over the
// ticks: a sum of 8,000,000 bytes would show as 4 bytes a tick. Each call overwrites the counters,
// so the last iteration's figures are the ones reported.
void storedRows(benchmark::State& state, const Base& base) {
    auto conn = dbaccess::openConnection("sqlite:" + base.folder + "/infobase.sqlite");
    const auto counts = conn->execute("SELECT COUNT(*), SUM(LENGTH(data)) FROM tickdata");
    state.counters["rows"] = double(counts.rows.at(0).at(0).asInteger());
    state.counters["bytes/tick"] = double(counts.rows.at(0).at(1).asInteger()) / double(Ticks);
}

void recordTicks(benchmark::State& state) {
    const auto instruments = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each iteration records into an empty database, so earlier rows cannot influence the
        // time. Base is declared first and therefore destroyed last, after the provider and the
        // loop.
        Base base;
        platform::ManualLoop loop;
        for (int i = 0; i < instruments; ++i)
            storeInstrument(i);
        auto common = std::make_shared<testsupport::FakeCommonConsumer>();
        auto provider = vaultine::createTickfileServiceProvider();
        provider->Link(common, 1);
        const double seconds = record(loop, *provider, instruments);
        // A recording that drained may still have reported errors through the common consumer, and
        // its time would then mean nothing. After SkipWithError the loop has to be left at once.
        if (seconds < 0 || !common->fatalErrors.empty() || !common->providerErrors.empty()) {
            state.SkipWithError("the recording did not finish cleanly");
            break;
        }
        state.SetIterationTime(seconds);
        storedRows(state, base);
        provider->Terminate();
    }
    state.SetItemsProcessed(state.iterations() * Ticks);
}
// The manual time is what keeps database creation, instrument setup and the row count out of the
// result. The iterations are fixed at three because each one records all 2,000,000 ticks.
BENCHMARK(recordTicks)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void replayTicks(benchmark::State& state) {
    Base base;
    platform::ManualLoop loop;
    storeInstrument(0);
    auto common = std::make_shared<testsupport::FakeCommonConsumer>();
    auto provider = vaultine::createTickfileServiceProvider();
    provider->Link(common, 1);
    // The day is recorded once, outside the measured loop; every iteration then reads the same
    // rows.
    if (record(loop, *provider, 1) < 0) {
        state.SkipWithError("the recording did not finish");
        return;
    }
    int64_t delivered = 0;
    for (auto _ : state) {
        auto input = std::make_shared<InputConsumer>();
        auto data = std::make_shared<CountingDataConsumer>();
        // The clock starts before the reader exists, so opening the tick file and waiting for its
        // first rows are part of the replay time.
        const auto start = std::chrono::steady_clock::now();
        auto reader = provider->CreateTickfileReader(data, input, "");
        korvanesp::TickfileSpecifier spec;
        spec.Contract = contractOf(0);
        spec.From = DayStart;
        spec.To = DayStart + 1;
        reader->ReplayTickfile(spec);
        if (!pump(loop, [&] { return input->ready || !common->fatalErrors.empty(); })) break;
        // The reader is driven by direct calls, without the loop or any timer, so the recorded
        // spacing between ticks plays no part in the speed.
        while (!input->complete && common->fatalErrors.empty())
            reader->FireNextTick();
        reader->CloseInputFile();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        delivered = data->count;
    }
    // The comparison is exact, since the reader should hand over each recorded tick once. It looks
    // at the count of the last iteration.
    if (delivered != Ticks) state.SkipWithError("not every tick came back");
    state.SetItemsProcessed(state.iterations() * Ticks);
    provider->Terminate();
}
BENCHMARK(replayTicks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

class CountingQuoteListener : public korvane::QuoteListener {
public:
    void ask(const korvane::QuoteEvent&) override { ++count; }
    void bid(const korvane::QuoteEvent&) override { ++count; }
    void trade(const korvane::QuoteEvent&) override { ++count; }
    void volume(const korvane::QuoteEvent&) override { ++count; }
    int64_t count = 0;
};

// The nested blocks set the order of teardown: the recording provider goes before the API is
// created, the API objects go before the database folder, and the thread's services are reset
// last, while the loop still exists.
void replayThroughATicker(benchmark::State& state) {
    platform::ManualLoop loop;
    {
        Base base;
        storeInstrument(0);
        {
            auto common = std::make_shared<testsupport::FakeCommonConsumer>();
            auto provider = vaultine::createTickfileServiceProvider();
            provider->Link(common, 1);
            if (record(loop, *provider, 1) < 0) {
                state.SkipWithError("the recording did not finish");
                return;
            }
            provider->Terminate();
        }
        auto root = korvane::createKorvaneAPI();
        root->ServiceProviders()->add(vaultine::createTickfileServiceProvider());
        root->ServiceProviders()->add(vaultine::createContractInfoServiceProvider());
        auto list = root->NewContracts(
            root->newContractSpecifier("", symbolOf(0), "GLOBEX", korvane::SecTypeFuture, "USD", "202406"));
        bool loaded = false;
        // Connected before Load, so that the end of the list cannot be signalled unheard.
        auto c = list->NoMoreContractDetails.connect([&] { loaded = true; });
        list->Load();
        // The requests are served one a timer expiry: the virtual clock moves.
        for (int n = 0; n < 100000 && !loaded; ++n) {
            // At 100 µs or more of sleep a turn, the 100,000 turns allow at least 10 s of real
            // time for the contract to arrive.
            loop.advance(10);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // Exactly one match is required, because the replay takes the list's first item, which is
        // numbered 1.
        if (!loaded || list->Count() != 1) {
            state.SkipWithError("no contract");
            return;
        }
        korvane::TickfileSpecifier spec;
        spec.tickfileFormatID = vaultine::formatId();
        spec.Contract = list->item(1);
        spec.From = DayStart;
        spec.To = DayStart + 1;
        int64_t heard = 0;
        for (auto _ : state) {
            auto mill = root->Tickers()->createTapemill();
            mill->replaySpeed(0);
            auto listener = std::make_shared<CountingQuoteListener>();
            bool completed = false;
            // The mill supplies the ticker itself, so the listener is attached in this handler,
            // connected before the start, in order to hear the quotes from the beginning.
            auto allocated = mill->TickerAllocated.connect(
                [&](const std::shared_ptr<korvane::Ticker>& t) { t->addQuoteListener(listener); });
            auto done = mill->ReplayCompleted.connect([&] { completed = true; });
            mill->TickfileSpecifier(spec);
            const auto start = std::chrono::steady_clock::now();
            mill->StartReplay();
            // The rows come from the accessor's worker; the replay's timers run on the virtual clock.
            const auto end = start + std::chrono::seconds(300);
            // The loop turns without sleeping, because a pause here would be counted as replay
            // time. The 300 s limit keeps a stalled replay from hanging the run.
            while (!completed && std::chrono::steady_clock::now() < end)
                loop.advance(1);
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            mill->stopReplay();
            heard = listener->count;
        }
        // The ticker passes on what changes a quote: fewer events than ticks replayed.
        state.counters["quotes heard"] = double(heard);
        // With some ticks not passed on, no exact count can be asked for; half, 1,000,000, serves
        // as the floor.
        if (heard < Ticks / 2) state.SkipWithError("the replay stopped short");
        state.SetItemsProcessed(state.iterations() * Ticks);
        root->ServiceProviders()->RemoveAll();
    }
    platform::resetThreadServices();
}
BENCHMARK(replayThroughATicker)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
