// Tapemill's conversion, 1,000,000 ticks at speed 0 through the program's own window object on the Qt loop:
// from the information base (SQLite) into a Korvane V4 file, as `tapemill <contract> /from /to /outformat
// /noUI` runs it, and that file back into a fresh information base, as the window's Convert runs it; each
// timed from the start to the last row stored or the file closed, in ticks a second. Beside each, the
// baseline: a hand loop that reads the same ticks through the provider's reader and writes each one straight
// into the other provider's writer, with no ticker, no replay controller and no program. Aim: the program
// within twice the hand loop's time.
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "api/core/TickfileSpecifier.h"
#include "api/replay/TickfileSelector.h"
#include "bench/SyntheticTicks.h"
#include "dataobjects/framework/ConfigStore.h"
#include "dataobjects/trading/CExchangeFactory.h"
#include "dataobjects/trading/SharedConnection.h"
#include "dataobjects/trading/cInstrumentFactory.h"
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/LibraryKeyInternal.h"
#include "platform/QtLoop.h"
#include "programs/tapemill/MainForm.h"
#include "providers/infobase/InfobaseTickfileServiceProvider.h"
#include "providers/infobase/InstrumentLookup.h"
#include "providers/infobase/TickEncoding.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileWriter.h"
#include "spinterfaces/TickfileFormatIds.h"
#include "testing/fakes/FakeCommonConsumer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The same count sizes the recording, checks the ticks converted and feeds items processed, so a
// change here carries through. At 2000 ticks a minute the run covers 500 minutes, 8 h 20 min,
// which fits in one day's session.
constexpr int64_t Ticks = 1'000'000;
constexpr int TicksPerMinute = 2000;
// programToV4 spells this day again as text in its command line (/from:20240314 /to:20240315), so
// the two must change together.
const platform::Date DayStart = platform::makeDate(2024, 3, 14, 0, 0, 0);
const std::string V4 = korvanesp::formatIdentifier("KorvaneV4");

// QCoreApplication keeps references to argc and argv for its whole life, hence the statics. The
// first call creates the object, later calls return the same one, and it is never deleted. It has
// to exist before a Qt loop runs, so both benchmarks call this first.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "tapemill_bench";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

// mkdtemp replaces the six X's in place, so it needs a writable buffer rather than a literal, and
// it creates the folder as well as naming it. Removing the folder is left to the caller.
std::string newFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tkbench-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// A fresh information base in a temporary folder, named by the settings store, with the instrument.
struct Base {
    // The settings are pointed at the new folder and the connection is reset before the factories
    // are used, so that the exchange and the instrument go into this database. The exchange is
    // applied first because the instrument refers to it by name. The config folder is
    // process-wide, so two Bases must not be alive at once.
    Base() : folder(newFolder()) {
        scaffa::setConfigFolder(folder);
        scaffa::config().setting("connectionstring", "sqlite:" + folder + "/infobase.sqlite");
        ledgerly::resetSharedConnection(platform::libraryKey);
        auto e = ledgerly::createExchangeFactory()->makeNew();
        e->name("GLOBEX");
        e->ApplyEdit();
        auto i = ledgerly::createInstrumentFactory()->makeNew();
        i->name("S0 Jun 24");
        // The short name, symbol, exchange, month and tick size are repeated in contract() below;
        // keep the two in step.
        i->shortName("S0M4");
        i->symbol("S0");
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
    // Runs the set-up backwards: the connection is reset before the folder holding its SQLite file
    // is deleted.
    ~Base() {
        ledgerly::resetSharedConnection(platform::libraryKey);
        scaffa::setConfigFolder("");
        std::filesystem::remove_all(folder);
    }
    // A copy would delete the same folder a second time and reset the connection while the other
    // object still used it.
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    std::string folder;
};

// Runs the loop in short slices until done() holds. The condition is tested first, so one that is
// already true returns without running the loop. After 600 seconds it gives up and returns false,
// which callers treat as a failed run. The deadline is only looked at between slices.
bool pump(platform::QtLoop& loop, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.runFor(1);
    }
    return true;
}

// Builds the contract through the library's own interface, whose setters take the library key,
// then casts it to the service provider interface that the readers and writers accept. Each call
// returns a new object.
std::shared_ptr<korvanesp::IContract> contract() {
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, "S0");
    spec->localSymbol(platform::libraryKey, "S0M4");
    spec->exchange(platform::libraryKey, "GLOBEX");
    spec->expiry(platform::libraryKey, "202406");
    spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
    spec->currencyCode(platform::libraryKey, "USD");
    auto c = korvane::createContract();
    c->specifier(platform::libraryKey, spec);
    c->TickSize(platform::libraryKey, 0.25);
    c->sessionStartTime(platform::libraryKey, platform::TimeSerial(0, 0, 0));
    c->sessionEndTime(platform::libraryKey, platform::TimeSerial(23, 59, 0));
    return std::dynamic_pointer_cast<korvanesp::IContract>(c);
}

// Tells the waiting code when the writer can take ticks. Only Ready(true) is counted, so callers
// wait for readies > 0 before they write the first tick.
class OutputConsumer : public korvanesp::ITickfileOutputServiceConsumer {
public:
    void Ready(bool value) override { readies += value ? 1 : 0; }
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    void OutputTickfileCreated(const std::string& name) override { file = name; }
    int readies = 0;
    std::string file;
};

// Holds the two flags that drive a hand-run replay: ready ends the wait before the first tick,
// complete ends the FireNextTick loop.
class InputConsumer : public korvanesp::ITickfileInputServiceConsumer {
public:
    void NotifyEvent(int32_t, const std::string&, int32_t) override {}
    void Ready(const korvanesp::TickfileSpecifier&, int32_t) override { ready = true; }
    void TickfileReplayComplete() override { complete = true; }
    void ReplayProgress(platform::Date, int32_t, float) override {}
    bool ready = false;
    bool complete = false;
};

// Each tick the reader gives, straight into the writer.
class Forwarder : public korvanesp::IStreamingDataConsumer {
public:
    // Only a reference is kept, so the writer must outlive the forwarder. count rises by one for
    // each call passed on, whatever its kind, and is what the hand loops report as ticks written.
    explicit Forwarder(korvanesp::ITickfileWriter& writer) : w_(writer) {}
    void Ask(platform::Date t, double price, int32_t size) override { ++count, w_.WriteAsk(t, price, size); }
    void Bid(platform::Date t, double price, int32_t size) override { ++count, w_.writeBid(t, price, size); }
    void High(platform::Date t, double price) override { ++count, w_.writeHigh(t, price); }
    void Low(platform::Date t, double price) override { ++count, w_.writeLow(t, price); }
    void OpenInterest(platform::Date t, int32_t size) override { ++count, w_.WriteOpenInterest(t, size); }
    void PreviousClose(platform::Date t, double price) override { ++count, w_.writeClose(t, price); }
    void ResetMarketDepth(platform::Date t, bool) override { ++count, w_.writeMarketDepthReset(t); }
    void Trade(platform::Date t, double price, int32_t size) override { ++count, w_.writeTrade(t, price, size); }
    void UpdateMktDepth(platform::Date t, int32_t position, int32_t operation, int32_t side, double price,
                        int32_t size) override {
        // Depth without a market maker goes to the same writer call as level 2 depth, with an
        // empty maker name.
        ++count, w_.writeMarketDepthData(t, position, "", operation, side, price, size);
    }
    void UpdateMktDepthL2(platform::Date t, int32_t position, const std::string& maker, int32_t operation, int32_t side,
                          double price, int32_t size) override {
        ++count, w_.writeMarketDepthData(t, position, maker, operation, side, price, size);
    }
    void Volume(platform::Date t, int32_t size) override { ++count, w_.writeVolume(t, size); }
    int64_t count = 0;

private:
    korvanesp::ITickfileWriter& w_;
};

// The day's ticks written into the information base through its writer (bids, asks, trades, volumes).
bool recordDay(platform::QtLoop& loop) {
    // Follows the order a provider needs here: link, create the writer, give it the contract, wait
    // for Ready, write, close, wait for the store to drain, terminate.
    auto common = std::make_shared<testsupport::FakeCommonConsumer>();
    auto provider = vaultine::createTickfileServiceProvider();
    provider->Link(common, 1);
    auto output = std::make_shared<OutputConsumer>();
    auto w = provider->CreateTickfileWriter(output, "", "");
    w->Contract(contract());
    if (!pump(loop, [&] { return output->readies > 0; })) return false;
    benchsupport::SyntheticTicks ticks(11);
    int64_t ms = 0;
    for (int64_t n = 0; n < Ticks; ++n) {
        // The step is 60000 * 3 / 2 / 2000 = 45 ms, taken on two ticks of three. Ticks 0 to 4 fall
        // at 0, 45, 90, 90 and 135 ms, so some neighbours share a time, and three ticks take 90
        // ms, which keeps the average at 2000 a minute.
        if (n % 3 != 0) ms += 60000 * 3 / 2 / TicksPerMinute;
        // Dates count in days, so milliseconds are divided by those in a day before they are
        // added.
        const platform::Date t = DayStart + double(ms) / vaultine::MillisecondsPerDay;
        ticks.writeNext(*w, t, static_cast<int32_t>(n));
    }
    w->CloseOutputFile();
    // Closing does not mean stored: rows may still be on their way to the database. The wait comes
    // before Terminate so that a later replay finds the whole day.
    const bool stored = pump(loop, [&] { return vaultine::drainingAccessors() == 0; });
    provider->Terminate();
    return stored && common->fatalErrors.empty();
}

// The one file in a folder.
std::string onlyFile(const std::string& folder) {
    // Searches subfolders too and returns the first regular file it meets, or an empty string if
    // there is none.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) return e.path().string();
    return {};
}

// Chooses one tick file, as the user does in the selection dialog.
class OneFile : public korvane::TickfileSelector {
public:
    explicit OneFile(std::string file) : file_(std::move(file)) {}
    void korvaneAPI(std::weak_ptr<korvane::KorvaneAPI>) override {}
    void SupportedTickfileFormats(const std::vector<korvane::TickfileFormatSpecifier>&) override {}
    std::vector<korvane::TickfileSpecifier> TickfileSpecifiers() const override {
        // Only the format and the path are filled in; the contract pointer is null and the dates
        // are left at their defaults.
        return {{V4, file_, nullptr, platform::Date{}, platform::Date{}, false}};
    }
    // Answers at once, with no dialog and no waiting, so the window's selection step runs through
    // without a user.
    void showModal() override { TickfilesSelected(); }
    void hide() override {}
    void unload() override {}

private:
    std::string file_;
};

// The window's Convert run is followed through its status text, whereas the /noUI run in
// programToV4 is followed through ended() and the exit status.
bool logged(const tapemill::MainForm& form, const char* text) {
    return form.StatusText.Text().find(text) != std::string::npos;
}

// The day converted by the program, from the database into a V4 file in `out`; seconds, or -1.
double programToV4(platform::QtLoop& loop, const std::string& out) {
    // The form is built before the clock starts, but start(), which reads the command line, is
    // inside the timing. A refused command line, a timeout or an exit status other than completed
    // gives -1. The format name is quoted because it contains a space.
    tapemill::Environment env;
    env.workingFolder = out;
    tapemill::MainForm form(env);
    const auto start = std::chrono::steady_clock::now();
    if (!form.start("S0 S0M4 FUT 202406 /from:20240314 /to:20240315 /outformat:\"Korvane V4\" /outpath:" + out +
                    " /noUI"))
        return -1;
    if (!pump(loop, [&] { return form.ended(); }) || form.exitStatus() != tapemill::ExitCompleted) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Argument 0 runs the hand loop and 1 the program. The day is recorded once, outside the timing,
// and each iteration converts that same database into a new folder.
void databaseToV4(benchmark::State& state) {
    application();
    platform::QtLoop loop;
    Base base;
    if (!recordDay(loop)) {
        state.SkipWithError("the day was not recorded");
        return;
    }
    const bool program = state.range(0) == 1;
    int64_t written = 0;
    for (auto _ : state) {
        const std::string out = newFolder();
        double seconds = -1;
        if (program) {
            seconds = programToV4(loop, out);
            written = seconds < 0 ? 0 : Ticks;
        } else {
            // Creating and linking the providers stays outside the clock; creating the writer and
            // reader, waiting for both to be ready, replaying and closing are inside it.
            auto common = std::make_shared<testsupport::FakeCommonConsumer>();
            auto store = vaultine::createTickfileServiceProvider();
            auto files = tapereel::createTickfileServiceProvider();
            store->Link(common, 1);
            files->Link(common, 2);
            const auto start = std::chrono::steady_clock::now();
            auto output = std::make_shared<OutputConsumer>();
            auto writer = files->CreateTickfileWriter(output, V4, out);
            writer->Contract(contract());
            auto forward = std::make_shared<Forwarder>(*writer);
            auto input = std::make_shared<InputConsumer>();
            auto reader = store->CreateTickfileReader(forward, input, "");
            korvanesp::TickfileSpecifier spec;
            spec.Contract = contract();
            spec.From = DayStart;
            // One day on from the start, the same range as the program's /from and /to.
            spec.To = DayStart + 1;
            reader->ReplayTickfile(spec);
            if (pump(loop, [&] { return input->ready && output->readies > 0; })) {
                // No events are pumped here, so complete has to be set from within FireNextTick
                // for the loop to end.
                while (!input->complete)
                    reader->FireNextTick();
                reader->CloseInputFile();
                writer->CloseOutputFile();
                // Taken after the writer is closed, so the time includes finishing the file. If
                // the wait above timed out, seconds stays -1 and the run is reported as an error.
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            written = forward->count;
            store->Terminate();
            files->Terminate();
        }
        std::filesystem::remove_all(out);
        if (seconds < 0 || written != Ticks) {
            state.SkipWithError("the day was not converted");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * Ticks);
}
// Manual time makes the result the seconds passed to SetIterationTime, leaving out folder set-up
// and removal. Three fixed iterations are enough, as each converts a million ticks.
BENCHMARK(databaseToV4)
    ->ArgName("program")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

void v4ToDatabase(benchmark::State& state) {
    application();
    platform::QtLoop loop;
    // The V4 file of the day, made once by the program.
    const std::string source = newFolder();
    {
        // This Base lives only in this block, so its settings and database are gone before the
        // loop makes its own. The V4 file survives because it lies in a separate folder.
        Base base;
        if (!recordDay(loop) || programToV4(loop, source) < 0) {
            state.SkipWithError("the day's V4 file was not made");
            return;
        }
    }
    const std::string file = onlyFile(source);
    const bool program = state.range(0) == 1;
    for (auto _ : state) {
        // A new database for each iteration, so every run stores into an empty one. Its set-up and
        // removal fall outside the clock.
        Base base;
        double seconds = -1;
        int64_t written = 0;
        if (program) {
            // The maker is a process-wide setting: the window gets OneFile in place of the real
            // dialog, and the former maker is put back below, after the inner block has destroyed
            // the form.
            const auto previous = korvane::setTickfileSelectorMaker([file] { return std::make_shared<OneFile>(file); });
            {
                tapemill::Environment env;
                env.workingFolder = base.folder;
                tapemill::MainForm form(env);
                if (form.start("/outformat:\"Korvane SQLDB\"")) {
                    // Unlike in programToV4, start() has already returned here, so the clock
                    // covers the selection and the conversion only. The file must be selected
                    // before Convert is clicked.
                    const auto start = std::chrono::steady_clock::now();
                    form.SelectTickfilesClick();
                    form.ConvertClick();
                    if (pump(loop, [&] { return logged(form, "Tickfile conversion completed"); })) {
                        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                        written = Ticks;
                    }
                }
            }
            korvane::setTickfileSelectorMaker(previous);
        } else {
            auto common = std::make_shared<testsupport::FakeCommonConsumer>();
            auto store = vaultine::createTickfileServiceProvider();
            auto files = tapereel::createTickfileServiceProvider();
            store->Link(common, 1);
            files->Link(common, 2);
            const auto start = std::chrono::steady_clock::now();
            auto output = std::make_shared<OutputConsumer>();
            auto writer = store->CreateTickfileWriter(output, "", "");
            writer->Contract(contract());
            auto forward = std::make_shared<Forwarder>(*writer);
            auto input = std::make_shared<InputConsumer>();
            auto reader = files->CreateTickfileReader(forward, input, V4);
            korvanesp::TickfileSpecifier spec;
            spec.tickfileFormatID = V4;
            spec.filename = file;
            reader->ReplayTickfile(spec);
            if (pump(loop, [&] { return input->ready && output->readies > 0; })) {
                // The specifier for a file names no contract, so the reader is given one once it
                // is ready and before the first tick.
                reader->Contract(contract());
                while (!input->complete)
                    reader->FireNextTick();
                reader->CloseInputFile();
                writer->CloseOutputFile();
                // Writing into the database ends later than CloseOutputFile, so the clock runs on
                // until the last accessor has drained. On a timeout seconds stays -1 and the
                // iteration fails.
                if (pump(loop, [&] { return vaultine::drainingAccessors() == 0; }))
                    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            written = forward->count;
            store->Terminate();
            files->Terminate();
        }
        // More forwarded calls than Ticks are accepted in this direction, where databaseToV4 asks
        // for the exact number.
        if (seconds < 0 || written < Ticks) {
            state.SkipWithError("the file was not converted");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(source);
    state.SetItemsProcessed(state.iterations() * Ticks);
}
BENCHMARK(v4ToDatabase)
    ->ArgName("program")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
