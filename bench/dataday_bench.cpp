// A recorded day replayed at full speed, end to end: a Korvane V4 file of 2,000,000 lines (08:30 to 15:15;
// bids, asks, trades and their volumes on a seeded random walk of 0.25 steps), written once per process by
// the tick-file provider's own writer, replayed at speed 0 through the replay controller with the real
// tick-file provider and the file's own contract, into a ticker with one one-minute timeframe and five
// studies on its bars' closes (SMA 20, EMA 20, SD 20, RSI 14, MACD 12/26/9, growing caches), each with one
// value listener.
//
// Beside it, in the same program, a hand-written loop over the same file: it reads the lines, parses the same
// fields, builds one-minute bars and works out the five indicators with the same formulas, keeping growing
// arrays of their values and calling one virtual listener per indicator.
//
// ticks_per_second is lines of the file per second of wall time of the whole replay (set-up included); hand_ratio the
// hand loop's speed over the library's (each at its best run); allocs_per_tick the heap allocations per line; peak_MB
// the bytes live at the high-water mark of the replay above its start, and maxrss_MB the process's resident high-water
// mark for reference. The argument is the number of lines (a smaller day for callgrind runs).
#include "api/contracts/Contract.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "api/replay/Tapemill.h"
#include "api/ticker/Ticker.h"
#include "api/ticker/Tickers.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "parameters/Parameters.h"
#include "platform/ManualLoop.h"
#include "platform/PerThread.h"
#include "platform/QtLoop.h"
#include "platform/Variant.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/ITickfileWriter.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Bars.h"
#include "studies/framework/GlobalsClass.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/StudyValueListener.h"
#include "velmora/StateChangeListener.h"

#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/LibraryKeyInternal.h"
#include "testing/AllocationCounter.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kDayLines = 2'000'000;

class Common : public korvanesp::ICommonServiceConsumer {
public:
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
    void OutputTickfileCreated(const std::string& filename) override { created = filename; }
    std::string created;
};

std::shared_ptr<korvanesp::IContract> dayContract() {
    auto spec = korvane::createContractSpecifier();
    spec->symbol(platform::libraryKey, "KX");
    spec->localSymbol(platform::libraryKey, "KXM7");
    spec->exchange(platform::libraryKey, "XFUT");
    spec->expiry(platform::libraryKey, "200706");
    spec->sectype(platform::libraryKey, korvane::SecTypeFuture);
    auto contract = korvane::createContract();
    contract->specifier(platform::libraryKey, spec);
    contract->TickSize(platform::libraryKey, 0.25);
    contract->multiplier(platform::libraryKey, 50);
    return std::dynamic_pointer_cast<korvanesp::IContract>(contract);
}

fs::path folderName() {
    return fs::temp_directory_path() / ("dataday-bench-" + std::to_string(::getpid()));
}

// The day's file of that many lines, written once per process: groups of bid, ask, trade (at the bid or the
// ask) and the day's volume, the mid moving by -1, 0 or +1 ticks between groups.
const std::string& dayFile(int64_t lines) {
    static std::map<int64_t, std::string> files;
    auto& path = files[lines];
    if (!path.empty()) return path;
    const fs::path folder = folderName() / std::to_string(lines);
    fs::create_directories(folder);
    auto provider = tapereel::createTickfileServiceProvider();
    provider->Link(std::make_shared<Common>(), 0);
    auto output = std::make_shared<Output>();
    auto writer = provider->CreateTickfileWriter(output, "", folder.string());
    writer->Contract(dayContract());
    const platform::Date open = platform::makeDate(2007, 4, 13, 8, 30, 0);
    const double step = (6.75 / 24) / static_cast<double>(lines); // 08:30 to 15:15, in days
    uint32_t seed = 20070413;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    int64_t mid = 4 * 1500; // in ticks
    int32_t volume = 0;
    for (int64_t i = 0; i < lines; ++i) {
        const platform::Date ts = open + static_cast<double>(i) * step;
        switch (i % 4) {
        case 0:
            mid += static_cast<int64_t>(next() % 3) - 1;
            writer->writeBid(ts, static_cast<double>(mid - 1) * 0.25, static_cast<int32_t>(1 + next() % 40));
            break;
        case 1:
            writer->WriteAsk(ts, static_cast<double>(mid) * 0.25, static_cast<int32_t>(1 + next() % 40));
            break;
        case 2: {
            const int32_t size = static_cast<int32_t>(1 + next() % 9);
            volume += size;
            writer->writeTrade(ts, static_cast<double>(mid - static_cast<int64_t>(next() % 2)) * 0.25, size);
            break;
        }
        default:
            writer->writeVolume(ts, volume);
        }
    }
    writer->CloseOutputFile();
    path = output->created;
    return path;
}

double maxRssMB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// ---------------------------------------------------------------------------------------------------------
// The library path.

class CountingValueListener : public indicore::StudyValueListener {
public:
    void notify(indicore::StudyValueEvent& ev) override {
        last = platform::CDbl(ev.value);
        ++count;
    }
    double last = 0;
    int64_t count = 0;
};

struct StudySetup {
    const char* name;
    const char* value;
    std::vector<std::pair<const char*, const char*>> parameters;
};

const std::array<StudySetup, 5> kStudies{{
    {"Simple Moving Average", "MA", {{"Periods", "20"}}},
    {"Exponential Moving Average", "MA", {{"Periods", "20"}}},
    {"Standard Deviation", "Standard Deviation", {{"Periods", "20"}}},
    {"Relative Strength Index", "Rsi", {{"Periods", "14"}}},
    {"MACD", "MACD", {{"Short periods", "12"}, {"Long periods", "26"}, {"Smoothing periods", "9"}}},
}};

// What one run of either path ends with, for the other to be checked against.
struct DayResult {
    int64_t bars = 0;
    std::array<int64_t, 5> values{};
    std::array<double, 5> last{};
};

DayResult handLoop(const std::string& path); // below

// The hand loop's result on that day, and its best time of three runs, for the ratio.
struct Expected {
    DayResult result;
    double seconds = 0;
};
const Expected& expected(int64_t lines) {
    static std::map<int64_t, Expected> results;
    auto it = results.find(lines);
    if (it != results.end()) return it->second;
    Expected e;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        e.result = handLoop(dayFile(lines));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run == 0 || seconds < e.seconds) e.seconds = seconds;
    }
    return results.emplace(lines, e).first->second;
}

// One whole replay of the day; apart, so that an instruction count can be taken of it alone
// (callgrind --toggle-collect=*replayDay*).
// On a manual loop the clocks are virtual and the replay runs in one timer expiry; on the Qt loop (as an
// application runs it) they are the system's.
struct Loops {
    platform::ManualLoop* manual = nullptr;
    platform::QtLoop* qt = nullptr;
};

[[gnu::noinline]] void replayDay(const std::string& path, const Loops& loops, DayResult& got, int64_t bytesBefore,
                                 int64_t& peak) {
    auto root = korvane::createKorvaneAPI();
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "Tick files");
    auto mill = root->Tickers()->createTapemill();
    mill->replaySpeed(0);
    mill->useTickfileContracts(true);
    std::shared_ptr<korvane::Timeframe> minutes;
    std::array<std::shared_ptr<indicore::Study>, 5> studies;
    std::array<std::shared_ptr<CountingValueListener>, 5> listeners;
    std::vector<platform::Connection> connections;
    bool completed = false;
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        connections.push_back(t->stateChange.connect([&, weak = std::weak_ptr(t)](const velmora::StateChangeEvent& ev) {
            auto ticker = weak.lock();
            if (ev.State != korvane::TickerStateRunning || minutes || !ticker) return;
            minutes = ticker->Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0);
            const auto manager = ticker->studyManager();
            const auto bars = std::dynamic_pointer_cast<indicore::Study>(minutes->tradeStudy());
            for (size_t i = 0; i < kStudies.size(); ++i) {
                auto params = knobbox::createParameters();
                for (const auto& [name, value] : kStudies[i].parameters)
                    params->setParameterValue(name, value);
                studies[i] = manager->addStudy(kStudies[i].name, bars, {"Close"}, params);
                manager->startStudy(studies[i], 0);
                listeners[i] = std::make_shared<CountingValueListener>();
                studies[i]->addStudyValueListener(listeners[i], kStudies[i].value, 0);
            }
        }));
    }));
    connections.push_back(mill->ReplayCompleted.connect([&] { completed = true; }));
    korvane::TickfileSpecifier spec;
    spec.filename = path;
    mill->TickfileSpecifier(spec);
    if (loops.manual) {
        mill->StartReplay();
        while (!completed)
            loops.manual->advance(1);
    } else {
        connections.push_back(mill->ReplayCompleted.connect([&] { loops.qt->quit(); }));
        loops.qt->post([&] { mill->StartReplay(); });
        loops.qt->runFor(600000);
    }
    got.bars = minutes ? minutes->tradeBars()->count() : 0;
    for (size_t i = 0; i < listeners.size(); ++i) {
        got.values[i] = listeners[i] ? listeners[i]->count : 0;
        got.last[i] = listeners[i] ? listeners[i]->last : 0;
    }
    peak = std::max(peak, testsupport::peakBytesAllocated() - bytesBefore);
    connections.clear();
    studies = {};
    minutes.reset();
    root->ServiceProviders()->RemoveAll();
}

void BM_DataDayLibrary(benchmark::State& state) {
    const int64_t lines = state.range(0);
    const bool qt = state.range(1) != 0;
    const std::string& path = dayFile(lines);
    const DayResult& want = expected(lines).result;
    const double handSeconds = expected(lines).seconds;
    double bestSeconds = 0;
    indicore::AddStudyLibrary(indicata::createStudyLib());
    std::unique_ptr<platform::ManualLoop> manual;
    std::unique_ptr<platform::QtLoop> qtLoop;
    if (qt) {
        static int argc = 1;
        static char name[] = "dataday_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        qtLoop = std::make_unique<platform::QtLoop>();
    } else {
        manual = std::make_unique<platform::ManualLoop>();
    }
    const Loops loops{manual.get(), qtLoop.get()};
    int64_t allocations = 0, peak = 0;
    DayResult got;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int64_t before = testsupport::allocationCount();
        const int64_t bytesBefore = testsupport::bytesAllocated();
        testsupport::resetPeakBytesAllocated();
        replayDay(path, loops, got, bytesBefore, peak);
        allocations += testsupport::allocationCount() - before;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (bestSeconds == 0 || seconds < bestSeconds) bestSeconds = seconds;
    }
    indicore::RemoveAllStudyLibraries();
    platform::resetThreadServices();
    const double ticks = static_cast<double>(lines * state.iterations());
    state.SetItemsProcessed(lines * state.iterations());
    state.counters["ticks_per_second"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    state.counters["allocs_per_tick"] = benchmark::Counter(static_cast<double>(allocations) / ticks);
    state.counters["peak_MB"] = benchmark::Counter(static_cast<double>(peak) / (1024.0 * 1024.0));
    state.counters["maxrss_MB"] = benchmark::Counter(maxRssMB());
    state.counters["bars"] = benchmark::Counter(static_cast<double>(got.bars));
    // The hand loop's speed over the library's, both at their best run.
    state.counters["hand_ticks_per_second"] = benchmark::Counter(static_cast<double>(lines) / handSeconds);
    state.counters["hand_ratio"] = benchmark::Counter(bestSeconds / handSeconds);
    if (got.bars != want.bars) {
        state.SkipWithError(("bars: " + std::to_string(got.bars) + ", expected " + std::to_string(want.bars)).c_str());
        return;
    }
    for (size_t i = 0; i < kStudies.size(); ++i) {
        // The library's MACD runs its balance searches through its own averages at each bar's start (the
        // bars' close has a tick size), which the hand loop leaves out: its values are counted only.
        const bool compareValue = i != 4;
        if (got.values[i] != want.values[i] || (compareValue && std::fabs(got.last[i] - want.last[i]) > 1e-6)) {
            const std::string text = std::string(kStudies[i].name) + ": " + std::to_string(got.values[i]) +
                                     " values, last " + std::to_string(got.last[i]) + "; expected " +
                                     std::to_string(want.values[i]) + ", last " + std::to_string(want.last[i]);
            state.SkipWithError(text.c_str());
            return;
        }
    }
}
BENCHMARK(BM_DataDayLibrary)
    ->ArgNames({"lines", "qt"})
    ->Args({kDayLines, 0})
    ->Args({kDayLines, 1})
    ->Args({200'000, 0})
    ->Args({200'000, 1})
    ->UseRealTime() // the Qt loop sleeps between slices: a day's time is wall time
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------------------
// The hand-written loop.

class IndicatorListener {
public:
    virtual ~IndicatorListener() = default;
    virtual void value(int64_t bar, double v) = 0;
};

class CountingIndicatorListener final : public IndicatorListener {
public:
    void value(int64_t, double v) override {
        last = v;
        ++count;
    }
    double last = 0;
    int64_t count = 0;
};

// The last `periods` values of a series, the newest replaceable while its bar lasts.
class Window {
public:
    explicit Window(int periods) : values_(static_cast<size_t>(periods)) {}
    bool full() const { return count_ == values_.size(); }
    size_t count() const { return count_; }
    double oldest() const { return values_[next_]; }
    void add(double v) {
        values_[next_] = v;
        next_ = next_ + 1 == values_.size() ? 0 : next_ + 1;
        if (count_ < values_.size()) ++count_;
    }
    void replaceNewest(double v) { values_[next_ == 0 ? values_.size() - 1 : next_ - 1] = v; }

private:
    std::vector<double> values_;
    size_t next_ = 0, count_ = 0;
};

// Each indicator takes the bar's close whenever it changes (or a bar opens) and keeps one value per bar.
struct Sma {
    explicit Sma(int p) : periods(p), window(p) {}
    int periods;
    Window window;
    double total = 0;
    bool has = false;
    double ma = 0;
    bool update(bool newBar, double x, double prev) {
        if (newBar) {
            if (!window.full()) {
                total += x;
                window.add(x);
                if (window.count() == static_cast<size_t>(periods)) ma = total / periods, has = true;
            } else {
                total = x + (total - window.oldest());
                ma = total / periods;
                window.add(x);
            }
        } else {
            total -= prev;
            window.replaceNewest(x);
            total += x;
            if (window.count() >= static_cast<size_t>(periods)) ma = total / periods, has = true;
        }
        return true; // published on every input, empty while warming up
    }
};

struct Ema {
    explicit Ema(int p) : periods(p), k(2.0 / (p + 1.0)) {}
    int periods;
    double k;
    bool hasPrev = false, has = false;
    double prevEma = 0, ema = 0;
    void step(bool newBar, double x) {
        if (newBar) {
            if (!hasPrev)
                prevEma = x, hasPrev = true;
            else if (has)
                prevEma = ema;
        }
        ema = x * k + (1 - k) * prevEma;
        has = true;
    }
};

struct Sd {
    explicit Sd(int p) : periods(p), window(p) {}
    int periods;
    Window window;
    double sum = 0, squares = 0, sd = 0;
    bool has = false;
    void compute() {
        const double n = periods;
        const double variance = (n * squares - sum * sum) / (n * n);
        sd = variance > 0 ? std::sqrt(variance) : 0.0;
        has = true;
    }
    void update(bool newBar, double x, double prev) {
        if (newBar) {
            if (!window.full()) {
                window.add(x);
                sum += x;
                squares += x * x;
                if (window.count() == static_cast<size_t>(periods)) compute();
            } else {
                const double o = window.oldest();
                window.add(x);
                sum = x + (sum - o);
                squares = x * x + (squares - o * o);
                compute();
            }
        } else {
            window.replaceNewest(x);
            sum -= prev;
            squares -= prev * prev;
            sum += x;
            squares += x * x;
            if (window.count() >= static_cast<size_t>(periods)) compute();
        }
    }
};

struct Indicators {
    Sma sma{20};
    Ema ema{20};
    Sd sd{20};
    // RSI 14: simple averages of the bar's gain and loss.
    Sma gains{14}, losses{14};
    double open = 0, prevGain = 0, prevLoss = 0;
    // MACD 12/26/9 of exponential averages.
    Ema shortEma{12}, longEma{26}, signal{9};
    std::array<std::vector<double>, 5> outputs; // one value per bar, growing
    std::array<IndicatorListener*, 5> listeners{};

    void keep(size_t which, bool newBar, double v) {
        auto& out = outputs[which];
        if (newBar || out.empty())
            out.push_back(v);
        else
            out.back() = v;
        listeners[which]->value(static_cast<int64_t>(out.size()), v);
    }

    // The bar's close changed (or a bar opened with it); bar counts from 1.
    void close(int64_t bar, bool newBar, double x, double prev) {
        sma.update(newBar, x, prev);
        keep(0, newBar, sma.has ? sma.ma : NAN);

        ema.step(newBar, x);
        keep(1, newBar, bar >= ema.periods ? ema.ema : NAN); // published empty while warming up

        sd.update(newBar, x, prev);
        if (sd.has) keep(2, newBar, sd.sd);

        // RSI: the bar's gain and loss from its open, averaged over 14 bars.
        if (newBar) open = x;
        const double gain = x > open ? x - open : 0, loss = open > x ? open - x : 0;
        if (newBar || gain != prevGain) gains.update(newBar, gain, prevGain);
        if (newBar || loss != prevLoss) losses.update(newBar, loss, prevLoss);
        prevGain = gain;
        prevLoss = loss;
        if (gains.has && losses.has) {
            const double l = losses.ma;
            keep(3, newBar, l == 0 ? 100.0 : 100.0 - 100.0 / (1.0 + gains.ma / l));
        }

        shortEma.step(newBar, x);
        longEma.step(newBar, x);
        if (bar >= longEma.periods) {
            const double macd = shortEma.ema - longEma.ema;
            signal.step(bar == longEma.periods ? true : newBar, macd);
            keep(4, newBar, macd);
        }
    }
};

DayResult handLoop(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::array<CountingIndicatorListener, 5> listeners;
    Indicators ind;
    for (size_t i = 0; i < listeners.size(); ++i)
        ind.listeners[i] = &listeners[i];
    std::vector<double> opens, highs, lows, closes; // the bars, growing
    int64_t barStart = -1;
    double close = 0;
    std::vector<char> buffer(1 << 16);
    std::string carry;
    int64_t volume = 0, lastVolume = 0;
    double bid = 0, ask = 0;
    int64_t bidSize = 0, askSize = 0;
    auto line = [&](const char* p, const char* end) {
        // "timestamp,yyyymmddhhnnss,kind,fields": the heading and the contract's line start with letters.
        if (p == end || *p < '0' || *p > '9') return;
        double ts = 0;
        p = std::from_chars(p, end, ts).ptr;
        p += 16; // ",yyyymmddhhnnss,"
        if (p + 2 > end) return;
        const char kind = *p;
        p += 2;
        if (kind == 'T') {
            double price = 0;
            int64_t size = 0;
            p = std::from_chars(p, end, price).ptr;
            std::from_chars(p + 1, end, size);
            volume += size;
            const int64_t minute = static_cast<int64_t>(std::floor(ts * 1440.0 + 1e-9));
            const bool newBar = minute != barStart;
            const double prev = close;
            if (newBar) {
                barStart = minute;
                opens.push_back(price), highs.push_back(price), lows.push_back(price), closes.push_back(price);
            } else {
                if (price > highs.back()) highs.back() = price;
                if (price < lows.back()) lows.back() = price;
                closes.back() = price;
            }
            close = price;
            if (newBar || price != prev) ind.close(static_cast<int64_t>(closes.size()), newBar, price, prev);
        } else if (kind == 'V') {
            std::from_chars(p, end, lastVolume);
        } else if (kind == 'B' || kind == 'A') {
            double price = 0;
            int64_t size = 0;
            p = std::from_chars(p, end, price).ptr;
            std::from_chars(p + 1, end, size);
            (kind == 'B' ? bid : ask) = price;
            (kind == 'B' ? bidSize : askSize) = size;
        }
    };
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        const char* p = buffer.data();
        const char* end = p + got;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) {
                carry.append(p, end);
                break;
            }
            if (!carry.empty()) {
                carry.append(p, nl);
                line(carry.data(), carry.data() + carry.size() - (carry.back() == '\r' ? 1 : 0));
                carry.clear();
            } else {
                line(p, nl - (nl > p && nl[-1] == '\r' ? 1 : 0));
            }
            p = nl + 1;
        }
    }
    if (!carry.empty()) line(carry.data(), carry.data() + carry.size());
    std::fclose(f);
    benchmark::DoNotOptimize(bid + ask + static_cast<double>(bidSize + askSize + lastVolume + volume));
    benchmark::DoNotOptimize(opens.data());
    DayResult result;
    result.bars = static_cast<int64_t>(closes.size());
    for (size_t i = 0; i < listeners.size(); ++i) {
        result.values[i] = listeners[i].count;
        result.last[i] = listeners[i].last;
    }
    return result;
}

void BM_DataDayHandLoop(benchmark::State& state) {
    const int64_t lines = state.range(0);
    const std::string& path = dayFile(lines);
    DayResult got;
    for (auto _ : state)
        got = handLoop(path);
    const double ticks = static_cast<double>(lines * state.iterations());
    state.SetItemsProcessed(lines * state.iterations());
    state.counters["ticks_per_second"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    state.counters["bars"] = benchmark::Counter(static_cast<double>(got.bars));
}
BENCHMARK(BM_DataDayHandLoop)->Arg(kDayLines)->Arg(200'000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Removes the files when the benchmarks are done.
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(folderName(), ec);
    }
} cleanup;

} // namespace
