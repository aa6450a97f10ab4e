// One ticker's level-1 stream from the quote program: takes a connection from the pool at its first
// StartData, subscribes the ticker's contract once the connection is logged on (again under the same
// handle after each reconnection), passes every tick to the ticker's data consumer by its kind and turns
// the connection's events into the ticker's notifications 2300 to 2309. Made only by
// QTRealtimeDataServiceProvider; failures of its members are reported as fatal provider errors, after
// which it is finished. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTRealtimeDataServiceProvider.h"
#include "spinterfaces/IRealtimeDataReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {
class ICommonServiceConsumer;
class IContract;
class IRealtimeDataInputServiceConsumer;
class IStreamingDataConsumer;
} // namespace korvanesp

namespace tickferry {

class QTRealtimeDataReader : public korvanesp::IRealtimeDataReader,
                             public L1QuoteReceiver,
                             public std::enable_shared_from_this<QTRealtimeDataReader> {
public:
    QTRealtimeDataReader(platform::Passkey<QTRealtimeDataServiceProvider>,
                         const std::shared_ptr<QTRealtimeDataServiceProvider>& provider,
                         std::shared_ptr<korvanesp::ICommonServiceConsumer> registry,
                         std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer,
                         std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> serviceConsumer,
                         const QTConnectionSettings& settings);
    ~QTRealtimeDataReader() override;

    void keepConnection(bool value) { settings_.keepConnection = value; }
    void password(const std::string& value);

    // IRealtimeDataReader
    void StartData(const std::shared_ptr<korvanesp::IContract>& contract, int32_t DomEventsRequired) override;
    void StartMarketDepth(int32_t DomEventsRequired) override;
    void StopData() override;
    void StopMarketDepth() override;
    bool Supports(int32_t capabilities) override;

    // L1QuoteReceiver (the connection)
    void notifyTick(const Tick& tick) override;

    // library-only
    void finish(platform::LibraryKey) { finishStep(); }
    int32_t subscriptionHandle(platform::LibraryKey) const { return subscription_; }
    const std::shared_ptr<QTAPI>& connection(platform::LibraryKey) const { return qtapi_; }

private:
    void finishStep();
    void fail(const char* member, int32_t number, const std::string& description);
    void notify(int32_t code, const std::string& message);
    void subscribe();
    void onConnected();
    void onConnectFailed(const std::string& description, bool retrying);
    void onConnectionClosed(bool reconnecting);
    template <typename F> void guarded(const char* member, F&& body);

    std::weak_ptr<QTRealtimeDataServiceProvider> provider_; // weak: the provider lists its readers
    std::shared_ptr<korvanesp::ICommonServiceConsumer> registry_;
    std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer_;
    std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> serviceConsumer_;
    std::shared_ptr<korvanesp::IContract> contract_;
    QTConnectionSettings settings_;
    int32_t handle_;
    int32_t subscription_ = -1;
    std::shared_ptr<QTAPI> qtapi_;
    std::vector<platform::Connection> qtapiConnections_;
};

} // namespace tickferry
