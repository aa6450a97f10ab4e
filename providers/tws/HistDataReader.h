// One historical bar load for a timeframe: obtains the shared engine for its settings, asks it for the
// bars, waits until they are all stored and then hands out one bar per FireNextBar, skipping bars outside
// the contract's session unless they are wanted. Made only by HistDataServiceProvider; failures of its
// members are reported as fatal provider errors, after which it has let its engine go.
// User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "spinterfaces/IBarDataReader.h"
#include "spinterfaces/ProviderRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {
class IBarDataConsumer;
class IBarDataInputServiceConsumer;
class ICommonServiceConsumer;
} // namespace korvanesp
namespace periodix {
class Session;
class SessionBuilder;
} // namespace periodix

namespace brokerlink {

class HistDataServiceProvider;
class TWSAPI;

class HistDataReader : public korvanesp::IBarDataReader, public std::enable_shared_from_this<HistDataReader> {
public:
    HistDataReader(platform::Passkey<HistDataServiceProvider>, std::shared_ptr<HistDataServiceProvider> provider,
                   std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer,
                   std::shared_ptr<korvanesp::IBarDataConsumer> dataConsumer,
                   std::shared_ptr<korvanesp::IBarDataInputServiceConsumer> serviceConsumer,
                   const ProviderSettings& settings, int32_t handle);
    ~HistDataReader() override;

    void keepConnection(bool value) { settings_.keepConnection = value; }

    // IBarDataReader
    korvanesp::BarDataSpecifier BarDataSpecifier() const override { return spec_; }
    int32_t NumberOfBars() const override { return 0; }
    void CancelFetch() override;
    void FetchBars(const korvanesp::BarDataSpecifier& barSpecifier) override;
    void ReleaseDataStore() override;
    void FireNextBar() override;
    bool Supports(int32_t) override { return false; }

    // library-only: the engine's calls and the provider's finish.
    void historicalDataReady(platform::LibraryKey);
    void historicalDataError(platform::LibraryKey, const std::string& text);
    void finish(platform::LibraryKey) { finishStep(); }
    int32_t clientID(platform::LibraryKey) const { return settings_.clientID; }
    int32_t requestHandle(platform::LibraryKey) const { return requestHandle_; }
    const std::shared_ptr<TWSAPI>& engine(platform::LibraryKey) const { return engine_; }

private:
    void finishStep();
    void fail(const char* member, int32_t number, const std::string& description);
    void notify(int32_t code, const std::string& message);
    void request();
    void deliverNextBar();
    template <typename F> void guarded(const char* member, F&& body);

    std::weak_ptr<HistDataServiceProvider> provider_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> commonConsumer_;
    std::shared_ptr<korvanesp::IBarDataConsumer> dataConsumer_;
    std::shared_ptr<korvanesp::IBarDataInputServiceConsumer> serviceConsumer_;
    ProviderSettings settings_;
    int32_t handle_;
    std::shared_ptr<TWSAPI> engine_;
    std::vector<platform::Connection> engineConnections_;
    bool fetching_ = false;
    bool busy_ = false;
    bool firePending_ = false;
    bool readySent_ = false;
    int32_t requestHandle_ = -1;
    korvanesp::BarDataSpecifier spec_;
    std::shared_ptr<periodix::SessionBuilder> sessionBuilder_;
    std::shared_ptr<periodix::Session> session_;
};

} // namespace brokerlink
