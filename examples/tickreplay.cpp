// The main job's recorded morning: the sample tick file replayed through the tick-file provider into the
// common studies, on the real event loop.
//
// The provider is registered with the trading library's root, and a reader for the file is obtained from
// the registry by the role and capability, as the library does it. Our consumer takes the reader's stream;
// every trade and every volume goes into a study manager's input study, which drives one-minute constant
// time bars, with a 20-period simple moving average and standard deviation of the bars' closes. The reader
// is driven in slices posted to the loop, so the loop stays responsive while the file is read. Every 15
// minutes a completed bar is printed; then a summary. Exits 0 when the whole file was read without error.
#include "api/core/KorvaneAPI.h"
#include "api/core/ServiceProviders.h"
#include "parameters/Parameters.h"
#include "platform/Date.h"
#include "platform/Format.h"
#include "platform/QtLoop.h"
#include "platform/Variant.h"
#include "providers/tickfile/TickfileServiceProvider.h"
#include "runtime/ElapsedTimer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "studies/common/StudyLib.h"
#include "studies/framework/Globals.h"
#include "studies/framework/Study.h"
#include "studies/framework/StudyManager.h"
#include "studies/framework/StudyValueListener.h"
#include "velmora/ErrorEvent.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <string>

#ifndef TICKREPLAY_SAMPLE
#define TICKREPLAY_SAMPLE "data/tickfiles/KXM7-20070413-083000.tck"
#endif

namespace {

using platform::Variant;

constexpr int kPeriods = 20;
constexpr int kTicksPerSlice = 512;
constexpr int kPrintEveryMinutes = 15;

// Counts the stream by type and hands trades and volumes to the study manager.
class StreamConsumer : public korvanesp::IStreamingDataConsumer {
public:
    StreamConsumer(std::shared_ptr<indicore::StudyManager> manager, int32_t trades, int32_t volumes)
        : manager_(std::move(manager)), tradeInput_(trades), volumeInput_(volumes) {}

    void Ask(platform::Date, double, int32_t) override { ++asks; }
    void Bid(platform::Date, double, int32_t) override { ++bids; }
    void High(platform::Date, double) override { ++others; }
    void Low(platform::Date, double) override { ++others; }
    void OpenInterest(platform::Date, int32_t) override { ++others; }
    void PreviousClose(platform::Date, double) override { ++others; }
    void ResetMarketDepth(platform::Date, bool) override { ++others; }
    void Trade(platform::Date timestamp, double price, int32_t) override {
        ++trades;
        manager_->notifyInput(tradeInput_, Variant(price), timestamp);
    }
    void UpdateMktDepth(platform::Date, int32_t, int32_t, int32_t, double, int32_t) override { ++others; }
    void UpdateMktDepthL2(platform::Date, int32_t, const std::string&, int32_t, int32_t, double, int32_t) override {
        ++others;
    }
    void Volume(platform::Date timestamp, int32_t size) override {
        ++volumes;
        manager_->notifyInput(volumeInput_, Variant(size), timestamp);
    }

    int64_t trades = 0, volumes = 0, bids = 0, asks = 0, others = 0;

private:
    std::shared_ptr<indicore::StudyManager> manager_;
    int32_t tradeInput_;
    int32_t volumeInput_;
};

class InputConsumer : public korvanesp::ITickfileInputServiceConsumer {
public:
    void NotifyEvent(int32_t eventCode, const std::string& eventMessage, int32_t) override {
        std::printf("reader event %d: %s\n", eventCode, eventMessage.c_str());
    }
    void Ready(const korvanesp::TickfileSpecifier&, int32_t sizeBytes) override {
        ready = true;
        bytes = sizeBytes;
    }
    void TickfileReplayComplete() override { complete = true; }
    void ReplayProgress(platform::Date, int32_t, float) override {}

    bool ready = false;
    bool complete = false;
    int32_t bytes = 0;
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
        if (ev.valueName == "Open") row_.open = v;
        else if (ev.valueName == "High") row_.high = v;
        else if (ev.valueName == "Low") row_.low = v;
        else if (ev.valueName == "Close") row_.close = v;
        else if (ev.valueName == "Volume") row_.volume = v;
        else if (ev.valueName == "MA") row_.sma = v;
        else if (ev.valueName == "Standard Deviation") row_.sd = v;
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

    indicore::AddStudyLibrary(indicata::createStudyLib());
    auto manager = indicore::createStudyManager();
    auto source = manager->addSource("KXM7");
    const int32_t tradeInput = manager->addInput(source, "Trade", "trades", indicore::InputTypeReal, true, 0.25);
    const int32_t volumeInput = manager->addInput(source, "Volume", "volume", indicore::InputTypeInteger, false, 1);

    auto data = std::make_shared<StreamConsumer>(manager, tradeInput, volumeInput);
    auto input = std::make_shared<InputConsumer>();
    auto reader = files->CreateTickfileReader(data, input, "");
    korvanesp::TickfileSpecifier spec;
    spec.filename = path;
    reader->ReplayTickfile(spec);
    if (!input->ready) loop.runFor(5000);
    if (!input->ready || errors) {
        std::printf("the tick file %s did not open\n", path.c_str());
        return 1;
    }
    auto contract = reader->Contract();
    if (!contract) {
        std::printf("the tick file %s names no contract\n", path.c_str());
        return 1;
    }
    reader->Contract(contract);
    manager->setSessionTimes(contract->SessionStartTime(), contract->SessionEndTime());
    std::printf("%s: %s, %d bytes of ticks from %s, session %s to %s\n", path.c_str(),
                contract->Description().c_str(), input->bytes,
                platform::FormatDate(reader->FirstTickFileTime(), "yyyy-mm-dd hh:nn:ss").c_str(),
                platform::FormatDate(contract->SessionStartTime(), "hh:nn").c_str(),
                platform::FormatDate(contract->SessionEndTime(), "hh:nn").c_str());

    auto params = [](const char* name, const char* value) {
        auto p = knobbox::createParameters();
        p->setParameterValue(name, value);
        return p;
    };
    auto minuteBars = manager->addStudy("Constant time bars", source, {"Trade", "Volume"}, [&] {
        auto p = params("Bar length", "1");
        p->setParameterValue("Time units", "Minutes");
        return p;
    }());
    manager->startStudy(minuteBars, 0);
    auto sma = manager->addStudy("Simple Moving Average", minuteBars, {"Close"},
                                 params("Periods", std::to_string(kPeriods).c_str()));
    manager->startStudy(sma, 0);
    auto sd = manager->addStudy("Standard Deviation", minuteBars, {"Close"},
                                params("Periods", std::to_string(kPeriods).c_str()));
    manager->startStudy(sd, 0);

    auto table = std::make_shared<BarTable>();
    for (const char* name : {"Open", "High", "Low", "Close", "Volume"})
        minuteBars->addStudyValueListener(table, name, 0, {}, {});
    sma->addStudyValueListener(table, "MA", 0, {}, {});
    sd->addStudyValueListener(table, "Standard Deviation", 0, {}, {});
    std::printf("time       open      high       low     close  volume     SMA(%d)    SD(%d)\n", kPeriods, kPeriods);

    chronel::ElapsedTimer elapsed;
    elapsed.StartTiming();
    std::function<void()> slice = [&] {
        for (int i = 0; i < kTicksPerSlice && !input->complete && !errors; ++i)
            reader->FireNextTick();
        if (input->complete || errors) loop.quit();
        else loop.post(slice);
    };
    loop.post(slice);
    const bool finished = loop.runFor(60000);
    const double seconds = elapsed.ElapsedTimeMicroseconds() / 1e6;
    table->flush();
    reader->CloseInputFile();

    const int64_t ticks = data->trades + data->volumes + data->bids + data->asks + data->others;
    std::printf("%lld ticks read (%lld trades, %lld volumes, %lld bids, %lld asks, %lld other), %d bars, %lld "
                "values, in %.3f s: %.0f ticks per second\n",
                static_cast<long long>(ticks), static_cast<long long>(data->trades),
                static_cast<long long>(data->volumes), static_cast<long long>(data->bids),
                static_cast<long long>(data->asks), static_cast<long long>(data->others), table->bars,
                static_cast<long long>(table->values), seconds, seconds > 0 ? ticks / seconds : 0.0);
    const bool ok = finished && input->complete && errors == 0 && data->trades > 0 && table->bars > kPeriods;
    std::puts(ok ? "done" : "unexpected result");
    root->ServiceProviders()->RemoveAll();
    indicore::RemoveAllStudyLibraries();
    return ok ? 0 : 1;
}
