// A historical-bar provider (role 16) with scripted readers and writers. A reader answers Ready inside
// FetchBars (synchronous), only when the test calls ready() (asynchronous), and delivers its bars one per
// FireNextBar, then BarDataComplete; deliverBar() sends one outside FireNextBar, as a reader whose data
// arrive later does. A writer records its bars and toggles Ready when told. Both can send any bar event
// code (2200 to 2206).
#pragma once
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IBarDataConsumer.h"
#include "spinterfaces/IBarDataInputServiceConsumer.h"
#include "spinterfaces/IBarDataOutputServiceConsumer.h"
#include "spinterfaces/IBarDataReader.h"
#include "spinterfaces/IBarDataServiceProvider.h"
#include "spinterfaces/IBarDataWriter.h"
#include "spinterfaces/IContractSpecifier.h"
#include "testing/fakes/FakeServiceProvider.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Plays back a scripted list of bars. FireNextBar and deliverBar share one cursor, next, so a bar
// sent by hand is not sent again: with three bars, one deliverBar call followed by FireNextBar
// sends the first bar and then the second.
class FakeBarDataReader : public korvanesp::IBarDataReader {
public:
    FakeBarDataReader(std::shared_ptr<korvanesp::IBarDataConsumer> data,
                      std::shared_ptr<korvanesp::IBarDataInputServiceConsumer> service,
                      std::shared_ptr<CallLog> callLog, int32_t h)
        : dataConsumer(std::move(data)), serviceConsumer(std::move(service)), log(std::move(callLog)), handle(h) {}

    korvanesp::BarDataSpecifier BarDataSpecifier() const override { return request; }
    // Counts the whole script, whether or not its bars have been delivered yet.
    int32_t NumberOfBars() const override { return static_cast<int32_t>(bars.size()); }
    void CancelFetch() override { log->push_back("CancelFetch"); }
    void FetchBars(const korvanesp::BarDataSpecifier& barSpecifier) override {
        log->push_back("FetchBars");
        // The request is stored before ready() runs, because a consumer may call FireNextBar from
        // inside Ready, and deliverBar takes the bar length and unit from the request. The cursor
        // is left where it is, so a second fetch carries on from the bar after the last one sent.
        request = barSpecifier;
        if (readyInsideFetch) ready();
    }
    void ReleaseDataStore() override { log->push_back("ReleaseDataStore"); }
    void FireNextBar() override {
        log->push_back("FireNextBar");
        // With two bars in the script, the first two calls deliver them and the third reports
        // completion, as does every call after it. An empty script completes on the first call.
        if (next < bars.size())
            deliverBar();
        else
            serviceConsumer->BarDataComplete();
    }
    bool Supports(int32_t) override { return false; }

    void ready() { serviceConsumer->Ready(); }
    // The caller makes sure that next is below bars.size(), as FireNextBar does; there is no check
    // here. The cursor moves on before Bar is entered, so a consumer that asks for another bar
    // from inside Bar gets the following one.
    void deliverBar() { dataConsumer->Bar(bars[next++], request.barLength, request.barUnit); }
    void progress(int32_t retrieved, float percent) { serviceConsumer->Progress(retrieved, percent); }
    // The event carries the handle the reader was created with, which lets the receiver tell which
    // provider sent it.
    void sendEvent(int32_t code, const std::string& message) { serviceConsumer->NotifyEvent(code, message, handle); }

    std::shared_ptr<korvanesp::IBarDataConsumer> dataConsumer;
    std::shared_ptr<korvanesp::IBarDataInputServiceConsumer> serviceConsumer;
    std::shared_ptr<CallLog> log;
    int32_t handle;
    korvanesp::BarDataSpecifier request;
    std::vector<korvanesp::BarData> bars;
    size_t next = 0;
    bool readyInsideFetch = true;
};

// Keeps what it is asked to write in two places: the log gets the type, length and unit of each
// bar, and written gets the bar itself, so the two are read together to check a whole call.
class FakeBarDataWriter : public korvanesp::IBarDataWriter {
public:
    FakeBarDataWriter(std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer> service,
                      std::shared_ptr<korvanesp::IContractSpecifier> spec, std::shared_ptr<CallLog> callLog, int32_t h)
        : serviceConsumer(std::move(service)), specifier(std::move(spec)), log(std::move(callLog)), handle(h) {}

    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override { return specifier; }
    void ReleaseDataStore() override { log->push_back("ReleaseDataStore"); }
    void WriteBar(const korvanesp::BarData& data, korvanesp::BarTypes barType, int32_t barLength,
                  velmora::TimePeriodUnits barUnit) override {
        // The enumerations are logged as their numbers: a bar type of value 0, a length of 5 and a
        // unit of value 1 give "WriteBar 0 5 1".
        log->push_back("WriteBar " + std::to_string(static_cast<int32_t>(barType)) + " " + std::to_string(barLength) +
                       " " + std::to_string(static_cast<int32_t>(barUnit)));
        written.push_back(data);
    }

    void setReady(bool value) { serviceConsumer->Ready(value); }
    void fileCreated(const std::string& filename) { serviceConsumer->OutputBarfileCreated(filename); }
    void sendEvent(int32_t code, const std::string& message) { serviceConsumer->NotifyEvent(code, message, handle); }

    std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer> serviceConsumer;
    std::shared_ptr<korvanesp::IContractSpecifier> specifier;
    std::shared_ptr<CallLog> log;
    int32_t handle;
    std::vector<korvanesp::BarData> written;
};

class FakeBarDataProvider : public FakeServiceProvider, public korvanesp::IBarDataServiceProvider {
public:
    // The log, name_ and handle used below come from the base class. Without a log argument each
    // provider gets one of its own; pass the same log to several fakes to see their calls in one
    // order.
    explicit FakeBarDataProvider(std::string name, std::shared_ptr<CallLog> callLog = makeCallLog())
        : FakeServiceProvider(std::move(name), {korvanesp::SPRoleHistoricalData}, std::move(callLog)) {}

    std::vector<velmora::TimeframeDesignator> SupportedTimePeriods() const override {
        log->push_back(name_ + ": SupportedTimePeriods");
        return periods;
    }
    std::shared_ptr<korvanesp::IBarDataReader>
    CreateBarDataReader(const std::shared_ptr<korvanesp::IBarDataConsumer>& dataConsumer,
                        const std::shared_ptr<korvanesp::IBarDataInputServiceConsumer>& serviceConsumer) override {
        log->push_back(name_ + ": CreateBarDataReader");
        // The reader writes to the provider's log but without the name prefix, so the entries of
        // two readers look alike there. The handle is copied now, and a later change of the
        // provider's handle does not reach this reader.
        auto reader = std::make_shared<FakeBarDataReader>(dataConsumer, serviceConsumer, log, handle);
        // The reader gets its own copy of the script, so bars must be filled before the reader is
        // created; to change it later, change the reader's own bars.
        reader->bars = bars;
        reader->readyInsideFetch = readyInsideFetch;
        // Keeping the reader lets the test drive it with ready() or deliverBar(), and keeps it and
        // its consumers alive for as long as the provider holds it.
        readers.push_back(reader);
        return reader;
    }
    std::shared_ptr<korvanesp::IBarDataWriter>
    CreateBarDataWriter(const std::shared_ptr<korvanesp::IBarDataOutputServiceConsumer>& serviceConsumer,
                        const std::shared_ptr<korvanesp::IContractSpecifier>& contractSpec,
                        const std::string& location) override {
        log->push_back(name_ + ": CreateBarDataWriter '" + location + "'");
        auto writer = std::make_shared<FakeBarDataWriter>(serviceConsumer, contractSpec, log, handle);
        writers.push_back(writer);
        return writer;
    }
    bool IsSupportedTimePeriod(const velmora::TimeframeDesignator& period) override {
        log->push_back(name_ + ": IsSupportedTimePeriod");
        // A period matches on length and units alone. With no periods set, nothing is supported.
        for (const auto& p : periods)
            if (p.length == period.length && p.units == period.units) return true;
        return false;
    }
    bool Supports(int32_t capabilities) override {
        log->push_back(name_ + ": Supports " + std::to_string(capabilities));
        // The argument is compared as a whole and not as a mask: 1 follows canWrite, while 3 is
        // refused even when canWrite is true.
        return capabilities == 1 && canWrite;
    }

    std::vector<velmora::TimeframeDesignator> periods;
    std::vector<korvanesp::BarData> bars;
    bool readyInsideFetch = true;
    bool canWrite = true;
    std::vector<std::shared_ptr<FakeBarDataReader>> readers;
    std::vector<std::shared_ptr<FakeBarDataWriter>> writers;
};

} // namespace testsupport
