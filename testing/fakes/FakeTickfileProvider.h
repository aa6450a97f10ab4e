// A tick-file provider (role 1) with scripted readers and writers. It offers the formats it was given and
// answers Supports from their capability bits. A reader reports 2012 and Ready in ReplayTickfile (or when
// the test calls open()), delivers its ticks one per FireNextTick and then TickfileReplayComplete. A writer
// records its writes and toggles Ready when told. Both can send any tick-file event code (2000 to 2012).
#pragma once
#include "platform/Date.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "spinterfaces/ITickfileInputServiceConsumer.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/ITickfileServiceProvider.h"
#include "spinterfaces/ITickfileWriter.h"
#include "testing/fakes/FakeServiceProvider.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One trade to replay.
struct FakeTick {
    platform::Date timestamp = 0;
    double price = 0;
    int32_t size = 0;
};

// Replay is pulled, not timed: after the file is opened, each FireNextTick moves one step through
// ticks, with next as the cursor. What the file offers (fileContract, fileSpecifier, ticks,
// sizeBytes) is set by the test, while settledContract, specifier and progressFrequency hold what
// the caller handed in.
class FakeTickfileReader : public korvanesp::ITickfileReader {
public:
    FakeTickfileReader(std::shared_ptr<korvanesp::IStreamingDataConsumer> data,
                       std::shared_ptr<korvanesp::ITickfileInputServiceConsumer> service,
                       std::shared_ptr<CallLog> callLog, int32_t h)
        : dataConsumer(std::move(data)), serviceConsumer(std::move(service)), log(std::move(callLog)), handle(h) {}

    // Returns the contract the file is scripted to contain, not the one set through the other
    // overload. That one goes to settledContract, so a test can tell the two apart.
    std::shared_ptr<korvanesp::IContract> Contract() const override {
        log->push_back("Contract get");
        return fileContract;
    }
    void Contract(const std::shared_ptr<korvanesp::IContract>& value) override {
        log->push_back("Contract let");
        settledContract = value;
    }
    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override {
        log->push_back("ContractSpecifier get");
        return fileSpecifier;
    }
    // Looks at the front of ticks whatever the cursor, so the answer stays the same during replay.
    // With no ticks it is a default Date.
    platform::Date FirstTickFileTime() const override {
        return ticks.empty() ? platform::Date{} : ticks.front().timestamp;
    }
    korvanesp::TickfileSpecifier InputTickfileSpecifier() const override { return specifier; }
    void ReplayProgressEventFrequency(int32_t value) override {
        log->push_back("ReplayProgressEventFrequency " + std::to_string(value));
        progressFrequency = value;
    }
    int32_t ReplayProgressEventFrequency() const override { return progressFrequency; }
    int32_t tickfileSizeBytes() const override { return sizeBytes; }
    void CloseInputFile() override { log->push_back("CloseInputFile"); }
    // The end is reported by the call after the last tick, not together with it: with two ticks,
    // the first two calls deliver trades and the third reports completion. Each further call
    // reports completion again.
    void FireNextTick() override {
        log->push_back("FireNextTick");
        if (next >= ticks.size()) {
            serviceConsumer->TickfileReplayComplete();
            return;
        }
        // Progress comes before the tick it is counted at, and the first test also keeps the
        // modulo from dividing by zero. With five ticks and a frequency of 2, it is reported
        // before the third tick (2 delivered, 40%) and before the fifth (4 delivered, 80%). It is
        // never sent at 0 or 100%.
        if (progressFrequency > 0 && next > 0 && next % static_cast<size_t>(progressFrequency) == 0)
            serviceConsumer->ReplayProgress(ticks[next].timestamp, static_cast<int32_t>(next),
                                            100.0f * static_cast<float>(next) / static_cast<float>(ticks.size()));
        // The cursor moves before the consumer is called, so a consumer that calls FireNextTick
        // from inside Trade gets the following tick, not the same one again.
        const FakeTick& t = ticks[next++];
        dataConsumer->Trade(t.timestamp, t.price, t.size);
    }
    // The specifier is stored before open(), which sends its filename and passes a copy on. With
    // openInsideReplay set, the consumer hears Ready before this call returns; clear it to let the
    // test choose the moment.
    void ReplayTickfile(const korvanesp::TickfileSpecifier& s) override {
        log->push_back("ReplayTickfile " + s.filename);
        specifier = s;
        if (openInsideReplay) open();
    }
    bool Supports(int32_t, const std::string&) override { return true; }

    // Works on a copy, so InputTickfileSpecifier still returns what was asked for while Ready
    // carries the file's own contract. Without a fileContract, the contract from the request goes
    // through unchanged.
    void open() {
        sendEvent(korvanesp::TickfileEventConnected, specifier.filename);
        auto ready = specifier;
        if (fileContract) ready.Contract = fileContract;
        serviceConsumer->Ready(ready, sizeBytes);
    }
    void sendEvent(int32_t code, const std::string& message) { serviceConsumer->NotifyEvent(code, message, handle); }

    std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer;
    std::shared_ptr<korvanesp::ITickfileInputServiceConsumer> serviceConsumer;
    std::shared_ptr<CallLog> log;
    int32_t handle;
    korvanesp::TickfileSpecifier specifier;
    std::shared_ptr<korvanesp::IContract> fileContract;
    std::shared_ptr<korvanesp::IContractSpecifier> fileSpecifier;
    std::shared_ptr<korvanesp::IContract> settledContract;
    std::vector<FakeTick> ticks;
    // Index of the tick to deliver next; equal to ticks.size() once all have been delivered.
    size_t next = 0;
    int32_t progressFrequency = 0;
    int32_t sizeBytes = 0;
    bool openInsideReplay = true;
};

// Writes are logged whether or not Ready has been signalled, and their timestamps are left out of
// the log lines, so tests compare member, price and size only.
class FakeTickfileWriter : public korvanesp::ITickfileWriter {
public:
    FakeTickfileWriter(std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer> service,
                       std::shared_ptr<CallLog> callLog, int32_t h)
        : serviceConsumer(std::move(service)), log(std::move(callLog)), handle(h) {}

    // The contract is stored before Ready is raised, because the consumer may read it back from
    // inside that call. With readyOnContract set, Ready therefore arrives before this setter
    // returns.
    void Contract(const std::shared_ptr<korvanesp::IContract>& value) override {
        log->push_back("Contract let");
        contract = value;
        if (readyOnContract) setReady(true);
    }
    std::shared_ptr<korvanesp::IContract> Contract() const override { return contract; }
    void CloseOutputFile() override { log->push_back("CloseOutputFile"); }
    void WriteAsk(platform::Date, double price, int32_t size) override { write("WriteAsk", price, size); }
    void writeBid(platform::Date, double price, int32_t size) override { write("writeBid", price, size); }
    // Has no size, so the shared log format shows 0 in its place, as for the high and the low.
    void writeClose(platform::Date, double price) override { write("writeClose", price, 0); }
    void writeHigh(platform::Date, double price) override { write("writeHigh", price, 0); }
    void writeLow(platform::Date, double price) override { write("writeLow", price, 0); }
    void writeMarketDepthData(platform::Date, int32_t position, const std::string& marketMaker, int32_t operation,
                              int32_t side, double price, int32_t size) override {
        log->push_back("writeMarketDepthData " + std::to_string(position) + " " + marketMaker + " " +
                       std::to_string(operation) + " " + std::to_string(side) + " " + std::to_string(price) + " " +
                       std::to_string(size));
    }
    void writeMarketDepthReset(platform::Date) override { log->push_back("writeMarketDepthReset"); }
    void writeTrade(platform::Date, double price, int32_t size) override { write("writeTrade", price, size); }
    // Has no price, so a volume of 300 is logged as "writeVolume 0.000000 300".
    void writeVolume(platform::Date, int32_t size) override { write("writeVolume", 0, size); }
    void WriteOpenInterest(platform::Date, int32_t size) override { write("WriteOpenInterest", 0, size); }

    // Passes the state on without remembering it, so a test can toggle it freely and repeat the
    // same value.
    void setReady(bool value) { serviceConsumer->Ready(value); }
    void fileCreated(const std::string& filename) { serviceConsumer->OutputTickfileCreated(filename); }
    void sendEvent(int32_t code, const std::string& message) { serviceConsumer->NotifyEvent(code, message, handle); }

    std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer> serviceConsumer;
    std::shared_ptr<CallLog> log;
    int32_t handle;
    std::shared_ptr<korvanesp::IContract> contract;
    bool readyOnContract = false;

private:
    // std::to_string prints a double with six decimals, so WriteAsk at 1.25 for 3 gives "WriteAsk
    // 1.250000 3". Expected log lines must be spelled that way.
    void write(const char* member, double price, int32_t size) {
        log->push_back(std::string(member) + " " + std::to_string(price) + " " + std::to_string(size));
    }
};

class FakeTickfileProvider : public FakeServiceProvider, public korvanesp::ITickfileServiceProvider {
public:
    FakeTickfileProvider(std::string name, std::vector<korvanesp::TickfileFormatSpecifier> supported,
                         std::shared_ptr<CallLog> callLog = makeCallLog())
        : FakeServiceProvider(std::move(name), {korvanesp::SPRoleTickfile}, std::move(callLog)),
          formats(std::move(supported)) {}

    std::vector<korvanesp::TickfileFormatSpecifier> SupportedFormats() const override {
        log->push_back(name_ + ": SupportedFormats");
        return formats;
    }
    // Each reader gets its own copy of ticks and its own cursor, so the script must be in place
    // before this call, and one reader's replay does not advance another's. The format is logged
    // but not checked against formats. The handle is copied too, so Link comes first.
    std::shared_ptr<korvanesp::ITickfileReader>
    CreateTickfileReader(const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
                         const std::shared_ptr<korvanesp::ITickfileInputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier) override {
        log->push_back(name_ + ": CreateTickfileReader " + FormatIdentifier);
        auto reader = std::make_shared<FakeTickfileReader>(dataConsumer, serviceConsumer, log, handle);
        reader->ticks = ticks;
        readers.push_back(reader);
        return reader;
    }
    // The quotes around the location keep an empty one visible in the log as ''.
    std::shared_ptr<korvanesp::ITickfileWriter>
    CreateTickfileWriter(const std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier, const std::string& location) override {
        log->push_back(name_ + ": CreateTickfileWriter " + FormatIdentifier + " '" + location + "'");
        auto writer = std::make_shared<FakeTickfileWriter>(serviceConsumer, log, handle);
        writer->readyOnContract = writersReadyOnContract;
        writers.push_back(writer);
        return writer;
    }
    // One shared bit is enough: asking for 3 succeeds on a format whose capabilities are 1, since
    // 3 & 1 is 1, while asking for 0 always fails. An empty identifier matches every format, which
    // turns the question into whether at least one format offers it.
    bool Supports(int32_t capabilities, const std::string& FormatIdentifier) override {
        log->push_back(name_ + ": Supports " + std::to_string(capabilities) + " " + FormatIdentifier);
        for (const auto& f : formats)
            if ((FormatIdentifier.empty() || f.FormalID == FormatIdentifier) && (f.capabilities & capabilities))
                return true;
        return false;
    }

    std::vector<korvanesp::TickfileFormatSpecifier> formats;
    // The script copied into each reader as it is created; changing it later affects only readers
    // made afterwards.
    std::vector<FakeTick> ticks;
    std::vector<std::shared_ptr<FakeTickfileReader>> readers;
    std::vector<std::shared_ptr<FakeTickfileWriter>> writers;
    bool writersReadyOnContract = false; // each new writer sets Ready during its Contract let
};

} // namespace testsupport
