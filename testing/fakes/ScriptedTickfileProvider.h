// A tick-file provider (role 1) that replays a script: a list of files, each a list of timed ticks of any
// kind, found by the specifier's filename. A file can answer ReplayTickfile with any event codes, report
// Ready then or later (open()), carry a contract or a partial specifier, and move the virtual clock on
// with every FireNextTick (to show the firing slices). Progress is reported as a reader must: before the
// tick whose count is a non-zero multiple of the frequency.
#pragma once
#include "platform/Date.h"
#include "platform/EventLoop.h"
#include "platform/ManualLoop.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "spinterfaces/ITickfileWriter.h"
#include "testing/fakes/FakeServiceProvider.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// With the default type, FireNextTick delivers the entry as a Trade, so a script of trades needs
// only time, price and size.
struct ScriptedTick {
    platform::Date timestamp = 0;
    double price = 0;
    int32_t size = 0;
    korvanesp::TickTypes type = korvanesp::TickTypeLast;
};

// A script entry whose FireNextTick delivers nothing and reports no end, as a stream waiting for data.
constexpr korvanesp::TickTypes ScriptedNothing = static_cast<korvanesp::TickTypes>(0);

struct ScriptedFile {
    std::string filename;
    std::vector<ScriptedTick> ticks;
    std::vector<int32_t> eventsOnReplay; // sent, in order, from ReplayTickfile
    // When false, the test calls the reader's open() itself at the moment Ready should come.
    bool readyOnReplay = true;           // Ready from ReplayTickfile (after the events)
    std::shared_ptr<korvanesp::IContract> contract;
    // Returned by ContractSpecifier() only; open() does not put it into the specifier sent with
    // Ready.
    std::shared_ptr<korvanesp::IContractSpecifier> specifier;
    int32_t sizeBytes = 0;
    int64_t microsPerFire = 0; // the virtual clock moves on this much in every FireNextTick
};

// ReplayTickfile picks the script and announces it; after that each FireNextTick handles one
// entry, with next as the position. Until a script is picked, file is empty and a FireNextTick
// reports completion. The members are public so that a test can inspect the reader or drive it by
// hand.
class ScriptedTickfileReader : public korvanesp::ITickfileReader {
public:
    ScriptedTickfileReader(std::vector<ScriptedFile> scripted, std::shared_ptr<korvanesp::IStreamingDataConsumer> data,
                           std::shared_ptr<korvanesp::ITickfileInputServiceConsumer> service,
                           std::shared_ptr<CallLog> callLog, int32_t h)
        : files(std::move(scripted)), dataConsumer(std::move(data)), serviceConsumer(std::move(service)),
          log(std::move(callLog)), handle(h) {}

    std::shared_ptr<korvanesp::IContract> Contract() const override { return file.contract; }
    // The value is kept apart in settledContract, so the getter goes on returning the script's own
    // contract.
    void Contract(const std::shared_ptr<korvanesp::IContract>& value) override {
        log->push_back("Contract let");
        settledContract = value;
    }
    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override { return file.specifier; }
    // An empty script gives a default Date, since there is no first tick to read.
    platform::Date FirstTickFileTime() const override {
        return file.ticks.empty() ? platform::Date{} : file.ticks.front().timestamp;
    }
    korvanesp::TickfileSpecifier InputTickfileSpecifier() const override { return specifier; }
    // Zero or a negative value turns progress reports off, as FireNextTick tests for a positive
    // frequency.
    void ReplayProgressEventFrequency(int32_t value) override {
        log->push_back("ReplayProgressEventFrequency " + std::to_string(value));
        progressFrequency = value;
    }
    int32_t ReplayProgressEventFrequency() const override { return progressFrequency; }
    int32_t tickfileSizeBytes() const override { return file.sizeBytes; }
    void CloseInputFile() override {
        log->push_back("CloseInputFile " + file.filename);
        // ReplayTickfile reads this flag after each event it sends, to see whether the consumer
        // has closed the file meanwhile.
        closed = true;
    }
    void FireNextTick() override {
        // Counts every call, including those that deliver nothing or report completion, so it can
        // exceed next.
        ++fireCount;
        // The clock moves before anything is delivered, so consumers see the later time. The cast
        // is unchecked: a script that sets microsPerFire must run with a ManualLoop as the current
        // loop.
        if (file.microsPerFire > 0)
            static_cast<platform::ManualLoop&>(platform::EventLoop::current()).advanceMicros(file.microsPerFire);
        // The position stays at the end, so every further call reports completion again.
        if (next >= file.ticks.size()) {
            log->push_back("complete " + file.filename);
            serviceConsumer->TickfileReplayComplete();
            return;
        }
        // With 5 ticks and a frequency of 2, reports come before the third tick (2 played, 40
        // percent) and before the fifth (4 played, 80 percent). There is none at the start, and
        // none at 5, where completion is reported instead. The time given is that of the tick
        // about to be delivered.
        if (progressFrequency > 0 && next > 0 && next % static_cast<size_t>(progressFrequency) == 0)
            serviceConsumer->ReplayProgress(file.ticks[next].timestamp, static_cast<int32_t>(next),
                                            100.0f * static_cast<float>(next) / static_cast<float>(file.ticks.size()));
        // The position moves on before the consumer is called, so a consumer that fires again from
        // inside its callback gets the following entry and not the same one.
        const ScriptedTick& t = file.ticks[next++];
        // The entry is still used up and counts towards progress, though no data reaches the
        // consumer.
        if (t.type == ScriptedNothing) return;
        auto& c = *dataConsumer;
        switch (t.type) {
        case korvanesp::TickTypeBid:
            c.Bid(t.timestamp, t.price, t.size);
            break;
        case korvanesp::TickTypeAsk:
            c.Ask(t.timestamp, t.price, t.size);
            break;
        case korvanesp::TickTypeHigh:
            c.High(t.timestamp, t.price);
            break;
        case korvanesp::TickTypeLow:
            c.Low(t.timestamp, t.price);
            break;
        case korvanesp::TickTypePrevClose:
            c.PreviousClose(t.timestamp, t.price);
            break;
        case korvanesp::TickTypeVolume:
            c.Volume(t.timestamp, t.size);
            break;
        case korvanesp::TickTypeOpenInterest:
            c.OpenInterest(t.timestamp, t.size);
            break;
        case korvanesp::TickTypeMarketDepth:
            // A scripted tick has no depth fields, so position, operation and side are passed as
            // 0.
            c.UpdateMktDepth(t.timestamp, 0, 0, 0, t.price, t.size);
            break;
        case korvanesp::TickTypeMarketDepthL2:
            c.UpdateMktDepthL2(t.timestamp, 0, "MM", 0, 0, t.price, t.size);
            break;
        case korvanesp::TickTypeMarketDepthReset:
            c.ResetMarketDepth(t.timestamp, false);
            break;
        default:
            c.Trade(t.timestamp, t.price, t.size);
            break;
        }
    }
    // A reader is meant for one replay, because next and closed are not set back here.
    void ReplayTickfile(const korvanesp::TickfileSpecifier& s) override {
        log->push_back("ReplayTickfile " + s.filename);
        specifier = s;
        // The script is copied, so the entry in files stays unchanged. If two entries share a
        // filename, the last one wins.
        for (const auto& f : files)
            if (f.filename == s.filename) file = f;
        // On a new reader, a name that is not in the script leaves an empty file under that name:
        // Ready comes with size 0 and the first FireNextTick completes it.
        file.filename = s.filename;
        for (int32_t code : file.eventsOnReplay) {
            sendEvent(code, "provider says " + std::to_string(code));
            // The consumer may close the reader from inside NotifyEvent; then neither the
            // remaining events nor Ready may follow.
            if (closed) return;
        }
        if (file.readyOnReplay) open();
    }
    bool Supports(int32_t, const std::string&) override { return true; }

    void open() {
        // Works on a copy, so the script's contract shows up in Ready while
        // InputTickfileSpecifier() still returns what was asked for.
        auto ready = specifier;
        if (file.contract) ready.Contract = file.contract;
        serviceConsumer->Ready(ready, file.sizeBytes);
    }
    void sendEvent(int32_t code, const std::string& message) { serviceConsumer->NotifyEvent(code, message, handle); }

    std::vector<ScriptedFile> files;
    std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer;
    std::shared_ptr<korvanesp::ITickfileInputServiceConsumer> serviceConsumer;
    std::shared_ptr<CallLog> log;
    int32_t handle;
    korvanesp::TickfileSpecifier specifier;
    ScriptedFile file;
    std::shared_ptr<korvanesp::IContract> settledContract;
    size_t next = 0;
    size_t fireCount = 0;
    int32_t progressFrequency = 0;
    bool closed = false;
};

// Hands each new reader its own copy of the scripts but shares one call log with it, so provider
// and reader calls appear there in a single sequence.
class ScriptedTickfileProvider : public FakeServiceProvider, public korvanesp::ITickfileServiceProvider {
public:
    ScriptedTickfileProvider(std::string name, std::vector<korvanesp::TickfileFormatSpecifier> supported,
                             std::vector<ScriptedFile> scripted = {}, std::shared_ptr<CallLog> callLog = makeCallLog())
        : FakeServiceProvider(std::move(name), {korvanesp::SPRoleTickfile}, std::move(callLog)),
          formats(std::move(supported)), files(std::move(scripted)) {}

    std::vector<korvanesp::TickfileFormatSpecifier> SupportedFormats() const override { return formats; }
    std::shared_ptr<korvanesp::ITickfileReader>
    CreateTickfileReader(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
                         const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier) override {
        log->push_back(name_ + ": CreateTickfileReader " + FormatIdentifier);
        // The handle is passed by value, so the reader's events carry the one the provider had at
        // this moment.
        auto reader = std::make_shared<ScriptedTickfileReader>(files, dataConsumer, serviceConsumer, log, handle);
        // Shared ownership keeps the reader available to the test after the code that asked for it
        // lets go.
        readers.push_back(reader);
        return reader;
    }
    std::shared_ptr<korvanesp::ITickfileWriter>
    CreateTickfileWriter(const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>&, const std::string&,
                         const std::string&) override {
        // No writer is offered, so a caller has to be ready for null.
        return nullptr;
    }
    bool Supports(int32_t capabilities, const std::string& FormatIdentifier) override {
        // An empty identifier matches every format. One shared capability bit is enough: a format
        // with 1 satisfies a request for 3, while a request for 0 is never satisfied.
        for (const auto& f : formats)
            if ((FormatIdentifier.empty() || f.FormalID == FormatIdentifier) && (f.capabilities & capabilities))
                return true;
        return false;
    }

    std::vector<korvanesp::TickfileFormatSpecifier> formats;
    // Copied at each CreateTickfileReader, so a change made here reaches only readers created
    // afterwards.
    std::vector<ScriptedFile> files;
    std::vector<std::shared_ptr<ScriptedTickfileReader>> readers;
};

} // namespace testsupport
