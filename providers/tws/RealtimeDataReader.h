// One ticker's real-time stream from the workstation: obtains the shared engine for its settings, asks it
// for market data (and depth by position) for the ticker's contract, and turns the engine's connection
// events into the ticker's notifications 2300 to 2309. The ticks themselves go from the engine straight to
// the ticker's data consumer. Made only by RealtimeDataServiceProvider; failures of its members are
// reported as fatal provider errors, after which it stops. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "providers/tws/TickerTable.h"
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

namespace brokerlink {

class TWSAPI;

class RealtimeDataReader : public korvanesp::IRealtimeDataReader,
                           public MarketDataSubscriber,
                           public std::enable_shared_from_this<RealtimeDataReader> {
public:
    RealtimeDataReader(platform::Passkey<RealtimeDataServiceProvider>,
                       std::shared_ptr<RealtimeDataServiceProvider> provider,
                       std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer,
                       std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer,
                       std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> serviceConsumer,
                       const ProviderSettings& settings);
    ~RealtimeDataReader() override;

    void keepConnection(bool value) { settings_.keepConnection = value; }

    // IRealtimeDataReader
    void StartData(const std::shared_ptr<korvanesp::IContract>& contract, int32_t DomEventsRequired) override;
    void StartMarketDepth(int32_t DomEventsRequired) override;
    void StopData() override;
    void StopMarketDepth() override;
    bool Supports(int32_t capabilities) override;

    // MarketDataSubscriber (the engine)
    void notifyMarketDataError(const std::string& message) override;
    void notifyMarketDepthError(const std::string& message) override;
    void marketDataSlotReleased() override { tickerId_ = -1; }

    // library-only
    void finish(platform::LibraryKey) { finishStep(); }
    int32_t tickerId(platform::LibraryKey) const { return tickerId_; }
    const std::shared_ptr<TWSAPI>& engine(platform::LibraryKey) const { return engine_; }

private:
    void finishStep();
    void fail(const char* member, int32_t number, const std::string& description);
    void notify(int32_t code, const std::string& message);
    void requestMarketData();
    void onConnected();
    void onConnectFailed(const std::string& description, bool retrying);
    void onConnectionClosed(bool reconnecting);
    void onDisconnected(const std::string& reason);
    template <typename F> void guarded(const char* member, F&& body);

    std::weak_ptr<RealtimeDataServiceProvider> provider_; // weak: the provider lists its readers
    std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer_;
    std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer_;
    std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer> serviceConsumer_;
    std::shared_ptr<korvanesp::IContract> contract_;
    ProviderSettings settings_;
    int32_t handle_;
    int32_t tickerId_ = -1; // the slot held in the engine's table; -1 while none
    bool marketDepthWanted_ = false;
    std::shared_ptr<TWSAPI> engine_;
    std::vector<platform::Connection> engineConnections_;
};

} // namespace brokerlink
