// The main job's recorded morning: the sample tick file replayed by the trading library's replay controller
// into a ticker, with one-minute bars and the common studies on them, on the real event loop.
//
// The tick-file provider is registered with the library's root; a workspace's tickers make the replay
// controller, which takes a ticker, obtains a reader from the registry and settles the file's contract
// through the library's contract look-up before it replays the file as fast as possible. When the ticker
// runs, a one-minute timeframe is added to it, and a 20-period simple moving average and standard deviation
// are built on the closes of the timeframe's bars in the ticker's study manager. Every 15 minutes a
// completed bar is printed; then a summary. Exits 0 when the whole file was replayed without error.
#include "api/core/KorvaneAPI.h"
#include "api/core/NotificationEvent.h"
#include "api/core/QuoteListener.h"
#include "api/core/ServiceProviders.h"
#include "api/core/Ticker.h"
#include "api/core/Tickers.h"
#include "api/core/TickfileSpecifier.h"
#include "api/core/WorkSpace.h"
#include "api/core/WorkSpaces.h"
#include "api/replay/Tapemill.h"
#include "api/timeframes/Timeframe.h"
#include "api/timeframes/Timeframes.h"
#include "parameters/Parameters.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/QtLoop.h"
#include "platform/Variant.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "runtime/ElapsedTimer.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractInfoServiceConsumer.h"
#include "spinterfaces/IContractInfoServiceProvider.h"
#include "spinterfaces/IContracts.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/BarStudy.h"
#include "studies/framework/Globals.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/StudyValueListener.h"
#include "velmora/ErrorEvent.h"
#include "velmora/StateChangeListener.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#ifndef TICKREPLAY_SAMPLE
#define TICKREPLAY_SAMPLE "data/tickfiles/KXM7-20070413-083000.tck"
#endif

namespace {

using platform::Variant;

constexpr int kPeriods = 20;
constexpr int kPrintEveryMinutes = 15;

// The replay controller settles a file's contract through the library's contract look-up, even when the
// file stores its contract. This program has no contract database, so it registers this provider, which
// answers every look-up with the contract read from the file's own header.
class FileContractProvider : public korvanesp::ICommonServiceProvider, public korvanesp::IContractInfoServiceProvider {
public:
    explicit FileContractProvider(std::string contractXml) : contractXml_(std::move(contractXml)) {}

    void Name(const std::string& value) override { name_ = value; }
    std::string Name() override { return name_; }
    korvanesp::ServiceProviderDetails Details() override { return {}; }
    void LogLevel(korvanesp::LogLevels) override {}
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& consumer, int32_t handle) override {
        common_ = consumer;
        handle_ = handle;
        consumer->RegisterServiceProvider(handle, korvanesp::SPRoleContractData);
    }
    void Terminate() override {
        common_.reset();
        contracts_.reset();
    }

    void ContractInfoServiceConsumer(const std::shared_ptr<korvanesp::IContractInfoServiceConsumer>& value) override {
        contracts_ = value;
    }
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& list) override {
        auto contract = common_->NewContract();
        contract->FromXML(contractXml_);
        list->AddContract(contract);
        contracts_->LoadComplete(handle_, list);
    }
    void StoreContractDetails(const std::shared_ptr<korvanesp::IContract>&) override {}
    bool Supports(int32_t) override { return false; }

private:
    std::string contractXml_;
    std::string name_ = "Contract from the tick file";
    std::shared_ptr<korvanesp::ICommonServiceConsumer> common_;
    std::shared_ptr<korvanesp::IContractInfoServiceConsumer> contracts_;
    int32_t handle_ = 0;
};

// Only the header of the file is wanted here: the provider's reader reports it ready with the contract.
class NoTicks : public korvanesp::IStreamingDataConsumer {
public:
    void Ask(platform::Date, double, int32_t) override {}
    void Bid(platform::Date, double, int32_t) override {}
    void High(platform::Date, double) override {}
    void Low(platform::Date, double) override {}
    void OpenInterest(platform::Date, int32_t) override {}
    void PreviousClose(platform::Date, double) override {}
    void ResetMarketDepth(platform::Date, bool) override {}
    void Trade(platform::Date, double, int32_t) override {}
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double, int32_t) override {}
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double, int32_t) override {}
    void Volume(platform::Date, int32_t) override {}
};

class HeaderConsumer : public korvanesp::ITickfileInputServiceConsumer {
public:
    void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t) override {
        std::printf("reader event %d: %s\n", eventCode, eventMessage.c_str());
    }
    void Ready(const korvanesp::TickfileSpecifier&, int32_t sizeBytes) override {
        ready = true;
        bytes = sizeBytes;
    }
    void TickfileReplayComplete() override {}
    void ReplayProgress(platform::Date, int32_t, float) override {}

    bool ready = false;
    int32_t bytes = 0;
};

struct TickCounts {
    int64_t trades = 0, volumes = 0, bids = 0, asks = 0, others = 0;
    int64_t total() const { return trades + volumes + bids + asks + others; }
};

// Collects the values of the bar being built; when a value of the next bar arrives the bar is complete, and
// every quarter hour's bar is printed.
class BarTable : public indicore::StudyValueListener {
public:
    void notify(indicore::StudyValueEvent& ev) override {
        ++values;
        if (ev.barNumber != row_.barNumber) {
            flush();
            row_ = Row{};
            row_.barNumber = ev.barNumber;
            row_.start = ev.barStartTime;
        }
        // A study with too few bars yet publishes an empty value: the table shows a dash.
        const double v = ev.value.isEmpty() || ev.value.isNull() ? NAN : platform::CDbl(ev.value);
        if (ev.valueName == "Open")
            row_.open = v;
        else if (ev.valueName == "High")
            row_.high = v;
        else if (ev.valueName == "Low")
            row_.low = v;
        else if (ev.valueName == "Close")
            row_.close = v;
        else if (ev.valueName == "Volume")
            row_.volume = v;
        else if (ev.valueName == "MA")
            row_.sma = v;
        else if (ev.valueName == "Standard Deviation")
            row_.sd = v;
    }
    void flush() {
        if (row_.barNumber == 0) return;
        ++bars;
        const int minute = static_cast<int>(std::lround((row_.start - std::floor(row_.start)) * 1440));
        if (minute % kPrintEveryMinutes != 0) return;
        auto num = [](double v, const char* pattern) {
            return std::isnan(v) ? std::string("-") : platform::FormatNumber(v, pattern);
        };
        std::printf("%s %9s %9s %9s %9s %7s %10s %8s\n", platform::FormatDate(row_.start, "hh:nn").c_str(),
                    num(row_.open, "0.00").c_str(), num(row_.high, "0.00").c_str(), num(row_.low, "0.00").c_str(),
                    num(row_.close, "0.00").c_str(), num(row_.volume, "0").c_str(), num(row_.sma, "0.000").c_str(),
                    num(row_.sd, "0.000").c_str());
    }
    int64_t values = 0;
    int bars = 0;

private:
    struct Row {
        int32_t barNumber = 0;
        platform::Date start = 0;
        double open = NAN, high = NAN, low = NAN, close = NAN, volume = NAN, sma = NAN, sd = NAN;
    };
    Row row_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtLoop loop;
    const std::string path = argc > 1 ? argv[1] : TICKREPLAY_SAMPLE;

    auto root = korvane::createKorvaneAPI();
    int errors = 0;
    platform::Connection onError = root->Error.connect([&](const velmora::ErrorEvent& e) {
        ++errors;
        std::printf("error %d: %s\n", e.errorCode, e.errorMessage.c_str());
        loop.quit();
    });
    root->ServiceProviders()->add(tapereel::createTickfileServiceProvider(), korvane::LogLevelNone, "Tick files");
    auto files = root->ServiceProviders()->tickfileProvider(korvanesp::TickfileCanRead, "");
    if (!files) {
        std::puts("no tick-file provider can read");
        return 1;
    }

    // The file's header: its contract, for the look-up below and for the heading.
    std::string contractXml, description;
    platform::Date firstTick = 0, sessionStart = 0, sessionEnd = 0;
    int32_t bytes = 0;
    {
        auto header = std::make_shared<HeaderConsumer>();
        auto reader = files->CreateTickfileReader(std::make_shared<NoTicks>(), header, "");
        korvanesp::TickfileSpecifier spec;
        spec.filename = path;
        reader->ReplayTickfile(spec);
        if (!header->ready) loop.runFor(5000);
        auto contract = header->ready && !errors ? reader->Contract() : nullptr;
        if (!contract) {
            std::printf(header->ready ? "the tick file %s names no contract\n" : "the tick file %s did not open\n",
                        path.c_str());
            return 1;
        }
        contractXml = contract->ToXML();
        description = contract->Description();
        sessionStart = contract->SessionStartTime();
        sessionEnd = contract->SessionEndTime();
        firstTick = reader->FirstTickFileTime();
        bytes = header->bytes;
        reader->CloseInputFile();
    }
    root->ServiceProviders()->add(std::make_shared<FileContractProvider>(contractXml), korvane::LogLevelNone,
                                  "Contract from the tick file");
    std::printf("%s: %s, %d bytes of ticks from %s, session %s to %s\n", path.c_str(), description.c_str(), bytes,
                platform::FormatDate(firstTick, "yyyy-mm-dd hh:nn:ss").c_str(),
                platform::FormatDate(sessionStart, "hh:nn").c_str(), platform::FormatDate(sessionEnd, "hh:nn").c_str());

    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto workspace = root->WorkSpaces()->add("Recorded morning");
    auto mill = workspace->Tickers()->createTapemill();
    mill->replaySpeed(0);

    auto params = [](const char* name, const char* value) {
        auto p = knobbox::createParameters();
        p->setParameterValue(name, value);
        return p;
    };
    auto table = std::make_shared<BarTable>();
    TickCounts counts;
    std::shared_ptr<korvane::Timeframe> minutes;
    std::vector<platform::Connection> connections;
    std::weak_ptr<korvane::Ticker> replayed;
    auto buildStudies = [&](korvane::Ticker& ticker) {
        minutes = ticker.Timeframes()->add(1, velmora::TimePeriodMinutes, "", 0);
        // The timeframe takes live ticks only once its (here empty) history has loaded, a little later on
        // the loop: the replay waits for it, so the bars see the file from its first tick.
        mill->PauseReplay();
        connections.push_back(minutes->BarsLoaded.connect([&] { mill->StartReplay(); }));
        auto bars = std::dynamic_pointer_cast<indicore::Study>(minutes->tradeStudy());
        auto manager = ticker.studyManager();
        auto sma = manager->addStudy("Simple Moving Average", bars, {"Close"},
                                     params("Periods", std::to_string(kPeriods).c_str()));
        manager->startStudy(sma, 0);
        auto sd = manager->addStudy("Standard Deviation", bars, {"Close"},
                                    params("Periods", std::to_string(kPeriods).c_str()));
        manager->startStudy(sd, 0);
        for (const char* name : {"Open", "High", "Low", "Close", "Volume"})
            bars->addStudyValueListener(table, name, 0, {}, {});
        sma->addStudyValueListener(table, "MA", 0, {}, {});
        sd->addStudyValueListener(table, "Standard Deviation", 0, {}, {});
    };
    connections.push_back(mill->TickerAllocated.connect([&](const std::shared_ptr<korvane::Ticker>& t) {
        replayed = t;
        auto count = [&](int64_t& n) { return [&n](const korvane::QuoteEvent&) { ++n; }; };
        connections.push_back(t->trade.connect(count(counts.trades)));
        connections.push_back(t->volumeEvent.connect(count(counts.volumes)));
        connections.push_back(t->bid.connect(count(counts.bids)));
        connections.push_back(t->ask.connect(count(counts.asks)));
        for (auto* other : {&t->high, &t->low, &t->openInterest, &t->previousClose})
            connections.push_back(other->connect(count(counts.others)));
        connections.push_back(t->DOMSetCell.connect([&](const korvane::MarketDepthEvent&) { ++counts.others; }));
        connections.push_back(t->DOMReset.connect([&](const korvane::MarketDepthEvent&) { ++counts.others; }));
        // The bars and studies need the ticker's settled contract and session: they are added once it runs.
        connections.push_back(t->stateChange.connect([&](const velmora::StateChangeEvent& ev) {
            auto ticker = replayed.lock();
            if (ev.State == korvane::TickerStateRunning && !minutes && ticker) buildStudies(*ticker);
        }));
    }));
    connections.push_back(mill->Notification.connect([&](const korvane::NotificationEvent& ev) {
        if (ev.eventCode == 909) return; // connected to the file: expected
        std::printf("replay notification %d: %s\n", ev.eventCode, platform::CStr(ev.eventMessage).c_str());
    }));
    int completed = 0;
    connections.push_back(mill->ReplayCompleted.connect([&] {
        ++completed;
        loop.quit();
    }));
    std::printf("time       open      high       low     close  volume     SMA(%d)    SD(%d)\n", kPeriods, kPeriods);

    chronel::ElapsedTimer elapsed;
    elapsed.StartTiming();
    korvane::TickfileSpecifier spec;
    spec.filename = path;
    mill->TickfileSpecifier(spec);
    loop.post([&] { mill->StartReplay(); });
    const bool finished = loop.runFor(60000);
    const double seconds = elapsed.ElapsedTimeMicroseconds() / 1e6;
    table->flush();

    const int64_t ticks = counts.total();
    std::printf("%lld ticks read (%lld trades, %lld volumes, %lld bids, %lld asks, %lld other), %d bars, %lld "
                "values, in %.3f s: %.0f ticks per second\n",
                static_cast<long long>(ticks), static_cast<long long>(counts.trades),
                static_cast<long long>(counts.volumes), static_cast<long long>(counts.bids),
                static_cast<long long>(counts.asks), static_cast<long long>(counts.others), table->bars,
                static_cast<long long>(table->values), seconds, seconds > 0 ? ticks / seconds : 0.0);
    const bool ok = finished && completed == 1 && errors == 0 && counts.trades > 0 && table->bars > kPeriods;
    std::puts(ok ? "done" : "unexpected result");
    connections.clear();
    minutes.reset();
    mill.reset();
    root->ServiceProviders()->RemoveAll();
    indicore::RemoveAllStudyLibraries();
    return ok ? 0 : 1;
}
