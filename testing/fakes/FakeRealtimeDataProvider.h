// A real-time provider (role 2) and its scripted readers. A reader answers Supports as told, records
// StartData with its depth mode and the other calls, pushes ticks to its data consumer when the test says
// so, and can send any real-time event code (2300 to 2309).
#pragma once
#include "platform/Date.h"
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IRealtimeDataInputServiceConsumer.h"
#include "spinterfaces/IRealtimeDataReader.h"
#include "spinterfaces/IRealtimeDataServiceProvider.h"
#include "spinterfaces/IStreamingDataConsumer.h"
#include "testing/fakes/FakeServiceProvider.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The test plays the market here. Each push or event call goes straight to the consumer handed
// over at construction, before the call returns, with no queue and no look at whether StartData or
// StopData has been called.
class FakeRealtimeDataReader : public korvanesp::IRealtimeDataReader {
public:
    FakeRealtimeDataReader(std::shared_ptr<korvanesp::IStreamingDataConsumer> data,
                           std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> service,
                           std::shared_ptr<CallLog> callLog, int32_t h)
        : dataConsumer(std::move(data)), serviceConsumer(std::move(service)), log(std::move(callLog)), handle(h) {}

    // Keeps the contract and the depth mode as well as logging them, so a test can check the
    // contract object itself, which the log line leaves out.
    void StartData(const std::shared_ptr<korvanesp::IContract>& c, int32_t DomEventsRequired) override {
        log->push_back("StartData " + std::to_string(DomEventsRequired));
        contract = c;
        startMode = DomEventsRequired;
    }
    // Only logged: startMode keeps the value StartData gave it.
    void StartMarketDepth(int32_t DomEventsRequired) override {
        log->push_back("StartMarketDepth " + std::to_string(DomEventsRequired));
    }
    void StopData() override { log->push_back("StopData"); }
    void StopMarketDepth() override { log->push_back("StopMarketDepth"); }
    // Compares whole values, not bits: with both flags set, 1 and 2 answer true but 3 answers
    // false. Each question is logged, so an extra capability check changes the sequence a test
    // sees.
    bool Supports(int32_t capabilities) override {
        log->push_back("Supports " + std::to_string(capabilities));
        return (capabilities == 2 && depthByPosition) || (capabilities == 1 && depthOtherForm);
    }

    void pushAsk(platform::Date t, double price, int32_t size) { dataConsumer->Ask(t, price, size); }
    void pushBid(platform::Date t, double price, int32_t size) { dataConsumer->Bid(t, price, size); }
    void pushTrade(platform::Date t, double price, int32_t size) { dataConsumer->Trade(t, price, size); }
    void pushVolume(platform::Date t, int32_t size) { dataConsumer->Volume(t, size); }
    void pushDepth(platform::Date t, int32_t position, int32_t operation, int32_t side, double price, int32_t size) {
        dataConsumer->UpdateMktDepth(t, position, operation, side, price, size);
    }
    // Passes the handle copied from the provider when this reader was created.
    void sendEvent(int32_t code, const std::string& message) { serviceConsumer->NotifyEvent(code, message, handle); }

    std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer;
    std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> serviceConsumer;
    std::shared_ptr<CallLog> log;
    int32_t handle;
    std::shared_ptr<korvanesp::IContract> contract;
    int32_t startMode = -1;       // -1 until StartData
    bool depthByPosition = false; // Supports(2)
    bool depthOtherForm = false;  // Supports(1)
};

class FakeRealtimeDataProvider : public FakeServiceProvider, public korvanesp::IRealtimeDataServiceProvider {
public:
    explicit FakeRealtimeDataProvider(std::string name, std::shared_ptr<CallLog> callLog = makeCallLog())
        : FakeServiceProvider(std::move(name), {korvanesp::SPRoleRealtimeData}, std::move(callLog)) {}

    // The handle and the two depth flags are copied into the reader here. Link must therefore have
    // run first, or the reader reports NoServiceProviderHandle, and the flags must be set on the
    // provider before this call; later changes have to be made on the reader itself. The reader
    // shares the provider's log, so calls on both appear in one sequence.
    std::shared_ptr<korvanesp::IRealtimeDataReader> CreateRealtimeDataReader(
        const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
        const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) override {
        log->push_back(name_ + ": CreateRealtimeDataReader");
        auto reader = std::make_shared<FakeRealtimeDataReader>(dataConsumer, serviceConsumer, log, handle);
        reader->depthByPosition = depthByPosition;
        reader->depthOtherForm = depthOtherForm;
        readers.push_back(reader);
        return reader;
    }
    // Refuses every capability at provider level and, unlike the reader's Supports, logs nothing.
    bool Supports(int32_t) override { return false; }

    bool depthByPosition = false;
    bool depthOtherForm = false;
    // In order of creation. The list shares ownership, so a test can still inspect a reader, and
    // the consumers it holds stay alive, after the library has let go of it.
    std::vector<std::shared_ptr<FakeRealtimeDataReader>> readers;
};

} // namespace testsupport
