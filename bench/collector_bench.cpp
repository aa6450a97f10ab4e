// The collector engine's recording: 16 instruments at 2,000 ticks a minute each (bids, asks and trades), one
// minute of ticks an iteration, handed to the engine's tickers as the broker provider's readers hand them
// (the workstation, faked on the manual loop, only starts them), through the data signals, the 1- and
// 5-minute bars and the recording, into Korvane V4 files and into the information base on SQLite. Beside
// each, its baseline: the same ticks written with the providers' writers alone. The aim is the engine within
// 1.5 times its baseline. The rows of the information base are stored by its worker thread, in both runs
// alike, and not timed.
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/ticker/Ticker.h"
#include "api/timeframes/Timeframes.h"
#include "collector/Tapecatch.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "platform/Date.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/ManualLoop.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "providers/tws/EngineRegistry.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "spinterfaces/ITickfileWriter.h"
#include "spinterfaces/TickfileFormatIds.h"
#include "testing/fakes/FakeWorkstation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the same prepared minute of ticks either through a running collector engine or straight
// into tick file writers, and times both. Base sets up the folder, configuration and instrument
// database; Collecting builds on it, starts the engine against the fake workstation and waits
// until its tickers run. engineInto then calls those tickers, while writersInto starts the same
// engine, sends its tickers nothing and feeds writers of its own, so both runs have the same
// surroundings. Timers advance on one manual loop, and starting and stopping go through pump,
// because work on other threads needs real time too.
constexpr int Instruments = 16;
constexpr int TicksPerMinute = 2000;

std::string symbolOf(int instrument) {
    return "S" + std::to_string(instrument);
}

// An information base and an output folder in a temporary folder, with the 16 instruments.
struct Base {
    // The configuration folder and the connection string are set before the shared connection is
    // reset, so that the factories used next work on the database in this folder. The exchange is
    // stored before the instruments that name it.
    Base() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tkcollector-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        scaffa::setConfigFolder(folder);
        scaffa::config().setting("connectionstring", "sqlite:" + folder + "/infobase.sqlite");
        ledgerly::resetSharedConnection(platform::libraryKey);
        auto e = ledgerly::createExchangeFactory()->makeNew();
        e->name("GLOBEX");
        e->ApplyEdit();
        for (int n = 0; n < Instruments; ++n) {
            auto i = ledgerly::createInstrumentFactory()->makeNew();
            i->name(symbolOf(n) + " Jun 24");
            i->shortName(symbolOf(n) + "M4");
            i->symbol(symbolOf(n));
            i->category("FUT");
            i->month("202406");
            i->exchange("GLOBEX");
            i->currencyCode("USD");
            i->TickSize(0.25);
            i->TickValue(platform::Currency::fromScaled(125000));
            i->priceMultiplier(1);
            i->sessionStartTime(platform::TimeSerial(0, 0, 0));
            i->sessionEndTime(platform::TimeSerial(23, 59, 0));
            i->defaultTradeQuantity(1);
            i->ApplyEdit();
        }
    }
    // The shared connection is dropped before the folder is deleted, because the database file
    // lies in that folder.
    ~Base() {
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

// Runs the loop until done() holds (or five minutes of wall time pass).
bool pump(platform::ManualLoop& loop, const std::function<bool()>& done,
          testsupport::ManualWorkstation* tws = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (tws)
            tws->settle(2);
        else
            loop.runPending();
        // Manual time moves 10 milliseconds a round while the thread really sleeps for 100
        // microseconds: timers need the first, and worker threads, such as the one storing
        // database rows, need the second.
        loop.advance(10);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// One minute of ticks for every instrument, interleaved, the same in every run.
struct Minute {
    struct Tick {
        int instrument;
        int kind; // 0 bid, 1 ask, 2 trade
        double offset;
        double price;
        int32_t size;
    };
    Minute() {
        std::mt19937 random(7);
        std::vector<double> price(Instruments, 5000.0);
        // The instruments take turns: index 17 is instrument 1 in step 1, 0.03 seconds into the
        // minute, and the last step, 1999, falls at 59.97 seconds. Offsets are kept in days so
        // that they can be added to a date.
        for (int n = 0; n < Instruments * TicksPerMinute; ++n) {
            const int i = n % Instruments;
            // One random number decides the whole tick. One in eight moves the instrument's price
            // by a quarter, with a separate bit for the direction. The last decimal digit makes it
            // a bid for 0 to 3, an ask for 4 to 6 and a trade for 7 to 9, and the higher bits give
            // a size from 1 to 200.
            const auto r = random();
            if (r % 8 == 0) price[size_t(i)] += (r & 0x100) ? 0.25 : -0.25;
            const int kind = int(r % 10 < 4 ? 0 : r % 10 < 7 ? 1 : 2);
            ticks.push_back({i, kind, double(n / Instruments) * 60.0 / TicksPerMinute / 86400.0,
                             price[size_t(i)] + (kind == 1 ? 0.25 : 0), static_cast<int32_t>(1 + (r >> 9) % 200)});
        }
    }
    std::vector<Tick> ticks;
};

// Built at the first call and shared by the runs after it; the callers fetch it before their timed
// loop, so making the ticks is not measured.
const Minute& minute() {
    static const Minute m;
    return m;
}

class OutputConsumer : public korvanesp::ITickfileOutputServiceConsumer {
public:
    // One consumer serves all the writers, so this counts the ready reports of the whole group; a
    // report of false does not lower it.
    void Ready(bool value) override { readies += value ? 1 : 0; }
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    void OutputTickfileCreated(const std::string&) override {}
    int readies = 0;
};

// The engine at the fake workstation with its 16 tickers running.
struct Collecting {
    explicit Collecting(const std::string& format, bool bars = true) {
        brokerlink::EngineRegistry::reset();
        loop.setNow(platform::makeDate(2024, 3, 14, 9, 0, 0));
        // Replies only to message kind 9. A request for month 202406 gets a contract whose names
        // are made from the symbol asked for, so S3 comes back with S3M4, the short name stored by
        // Base; another month gets the error reply.
        tws.core.onMessage = [](testsupport::FakeWorkstation& w, const testsupport::Fields& m) {
            if (m[0] != "9") return;
            if (m.at(4) == "202406")
                w.send({"10", "2", m.at(2), "FUT", "20240621", "0", "", "GLOBEX", "USD", m.at(2) + "M4", m.at(2),
                        m.at(2), "1", "0.25", "50", "LMT,MKT,STP", "GLOBEX", "1"});
            else
                w.send({"4", "2", "-1", "200", "No security definition has been found for the request"});
        };
        std::vector<kvtapecatch::InstrumentSpecifier> lines;
        for (int n = 0; n < Instruments; ++n)
            lines.push_back({symbolOf(n), symbolOf(n) + "M4", "FUT", "202406", "GLOBEX", "USD", 0, ""});
        engine->instruments(lines);
        engine->clientId("1");
        engine->outputPath(base.folder + "/ticks");
        engine->outputFormat(format);
        engine->writeBars(bars);
        engine->startCollection();
        // A running state alone is not enough: with bars on, each ticker must also have its two
        // timeframes, or their setup would fall into the timed loop. If pump gives up, ok stays
        // false and the callers skip the run.
        ok = pump(
            loop,
            [&] {
                auto t = engine->tickers();
                return t.size() == size_t(Instruments) && std::all_of(t.begin(), t.end(), [bars](const auto& x) {
                           return x->State() == korvane::TickerStateRunning &&
                                  x->Timeframes()->Count() == (bars ? 2 : 0);
                       });
            },
            &tws);
        tickers = engine->tickers();
    }
    ~Collecting() {
        bool stored = false;
        // Connected before stopCollection, so the signal is caught even if it is raised during
        // that call. Waiting for it keeps the database and the folder in place until the writes
        // are stored.
        auto c = engine->WritesStored.connect([&] { stored = true; });
        engine->stopCollection();
        pump(
            loop, [&] { return stored; }, &tws);
        loop.advance(1000);
        engine.reset();
        brokerlink::EngineRegistry::reset();
    }
    // The order of the members matters: the fake workstation takes the loop, and Base must have
    // set up the configuration and database before the engine is created. Destruction runs in
    // reverse, so the folder goes after the engine.
    platform::ManualLoop loop;
    Base base;
    testsupport::ManualWorkstation tws{loop, "127.0.0.1", 7496};
    std::shared_ptr<kvtapecatch::Tapecatch> engine = kvtapecatch::createTapecatch();
    std::vector<std::shared_ptr<korvane::Ticker>> tickers;
    bool ok = false;
};

void engineInto(benchmark::State& state, const std::string& format, bool bars = true) {
    Collecting c(format, bars);
    if (!c.ok) {
        state.SkipWithError("the engine's tickers did not start");
        return;
    }
    const Minute& m = minute();
    platform::Date start = c.loop.now();
    for (auto _ : state) {
        for (const auto& t : m.ticks) {
            auto& ticker = *c.tickers[size_t(t.instrument)];
            const platform::Date at = start + t.offset;
            if (t.kind == 0)
                ticker.Bid(at, t.price, t.size);
            else if (t.kind == 1)
                ticker.Ask(at, t.price, t.size);
            else
                ticker.Trade(at, t.price, t.size);
        }
        // The whole minute of ticks is handed over while the loop's clock stands at its beginning.
        // Then start and the clock both move on by 60 seconds, which keeps the tick times of the
        // next iteration in step with the timers.
        start = start + 60.0 / 86400.0;
        c.loop.advance(60'000); // the bars' save timers and the signals' silence
    }
    state.SetItemsProcessed(state.iterations() * int64_t(m.ticks.size()));
}

void writersInto(benchmark::State& state, const std::string& format) {
    Collecting c(format); // for the same contracts, and the same loop and database around the writers
    if (!c.ok) {
        state.SkipWithError("the engine's tickers did not start");
        return;
    }
    std::shared_ptr<korvanesp::ITickfileServiceProvider> provider;
    std::string formatId;
    auto root = korvane::createKorvaneAPI();
    if (format == "Korvane V4") {
        auto p = tapereel::createTickfileServiceProvider();
        root->ServiceProviders()->add(p);
        provider = p;
        formatId = korvanesp::formatIdentifier("KorvaneV4");
    } else {
        auto p = vaultine::createTickfileServiceProvider();
        root->ServiceProviders()->add(p);
        provider = p;
        formatId = vaultine::formatId();
    }
    auto output = std::make_shared<OutputConsumer>();
    std::vector<std::shared_ptr<korvanesp::ITickfileWriter>> writers;
    for (const auto& t : c.tickers) {
        // Writers are made in the order of the tickers, so a tick's instrument number picks the
        // same contract from either list. They write to a folder apart from the engine's.
        writers.push_back(provider->CreateTickfileWriter(output, formatId, c.base.folder + "/alone"));
        writers.back()->Contract(std::dynamic_pointer_cast<korvanesp::IContract>(t->Contract()));
    }
    // Waits for as many ready reports as there are writers, so that their opening is not part of
    // the timing.
    if (!pump(c.loop, [&] { return output->readies >= Instruments; })) {
        state.SkipWithError("the writers did not become ready");
        return;
    }
    const Minute& m = minute();
    platform::Date start = c.loop.now();
    for (auto _ : state) {
        for (const auto& t : m.ticks) {
            auto& w = *writers[size_t(t.instrument)];
            const platform::Date at = start + t.offset;
            if (t.kind == 0)
                w.writeBid(at, t.price, t.size);
            else if (t.kind == 1)
                w.WriteAsk(at, t.price, t.size);
            else
                w.writeTrade(at, t.price, t.size);
        }
        start = start + 60.0 / 86400.0;
        c.loop.advance(60'000);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(m.ticks.size()));
    // The writers are closed first, then the providers removed, and then the loop runs until no
    // accessor is still draining. Only after that may c be destroyed, since it deletes the
    // database that rows still on their way are stored in.
    for (auto& w : writers)
        w->CloseOutputFile();
    root->ServiceProviders()->RemoveAll();
    pump(c.loop, [] { return vaultine::drainingAccessors() == 0; });
}

void BM_CollectorEngineIntoV4Files(benchmark::State& state) {
    engineInto(state, "Korvane V4");
}
// Without the bars: what the two timeframes cost.
void BM_CollectorEngineWithoutBarsIntoV4Files(benchmark::State& state) {
    engineInto(state, "Korvane V4", false);
}
void BM_WritersAloneIntoV4Files(benchmark::State& state) {
    writersInto(state, "Korvane V4");
}
void BM_CollectorEngineIntoSQLite(benchmark::State& state) {
    engineInto(state, "Korvane SQLDB");
}
void BM_WritersAloneIntoSQLite(benchmark::State& state) {
    writersInto(state, "Korvane SQLDB");
}

// Benchmarks run in the order of registration, so the baseline of each format comes just before
// the engine runs it is compared with.
BENCHMARK(BM_WritersAloneIntoV4Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectorEngineIntoV4Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectorEngineWithoutBarsIntoV4Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritersAloneIntoSQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectorEngineIntoSQLite)->Unit(benchmark::kMillisecond);

} // namespace
