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
#include "providers/quotetracker/QTReader.h"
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

class QTRealtimeDataReader
    : public korvanesp::IRealtimeDataReader,
      public L1QuoteReceiver,
      public QTReader<QTRealtimeDataReader, QTRealtimeDataServiceProvider, korvanesp::IStreamingDataConsumer,
                      korvanesp::IRealtimeDataInputServiceConsumer> {
public:
    QTRealtimeDataReader(platform::Passkey<QTRealtimeDataServiceProvider>,
                         const std::shared_ptr<QTRealtimeDataServiceProvider>& provider,
                         std::shared_ptr<korvanesp::ICommonServiceConsumer> registry,
                         std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer,
                         std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> serviceConsumer,
                         const QTConnectionSettings& settings);
    ~QTRealtimeDataReader() override;

    // keepConnection and password are QTReader's.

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
    friend QTReader;
    void finishStep();
    void subscribe();
    void onConnected();
    void onConnectFailed(const std::string& description, bool retrying);
    void onConnectionClosed(bool reconnecting);

    std::shared_ptr<korvanesp::IContract> contract_;
    int32_t subscription_ = -1;
    std::shared_ptr<QTAPI> qtapi_;
    std::vector<platform::Connection> qtapiConnections_;
};

} // namespace tickferry
