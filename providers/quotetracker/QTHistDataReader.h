// One bar request from the quote program: FetchBars takes a connection from the pool and, once it is
// logged on, has it fetch the bars under the symbol's request lock; FireNextBar hands them over one at a
// time once they are all in, and then BarDataComplete. A lost connection ends a request not yet complete;
// the reader keeps its lock and asks again on Connected. Made only by QTHistDataServiceProvider; failures
// of its members are reported as fatal provider errors, after which it is finished. User-interface thread
// only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTHistDataServiceProvider.h"
#include "providers/quotetracker/QTReader.h"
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

namespace tickferry {

class QTHistDataReader : public korvanesp::IBarDataReader,
                         public HistoricalBarReceiver,
                         public QTReader<QTHistDataReader, QTHistDataServiceProvider, korvanesp::IBarDataConsumer,
                                         korvanesp::IBarDataInputServiceConsumer> {
public:
    QTHistDataReader(platform::Passkey<QTHistDataServiceProvider>,
                     const std::shared_ptr<QTHistDataServiceProvider>& provider,
                     std::shared_ptr<korvanesp::ICommonServiceConsumer> registry,
                     std::shared_ptr<korvanesp::IBarDataConsumer> dataConsumer,
                     std::shared_ptr<korvanesp::IBarDataInputServiceConsumer> serviceConsumer,
                     const QTConnectionSettings& settings);
    ~QTHistDataReader() override;

    // keepConnection and password are QTReader's.
    void providerKey(const std::string& value) { settings_.providerKey = value; }

    // IBarDataReader
    korvanesp::BarDataSpecifier BarDataSpecifier() const override { return request_; }
    int32_t NumberOfBars() const override { return 0; }
    void CancelFetch() override;
    void FetchBars(const korvanesp::BarDataSpecifier& barSpecifier) override;
    void ReleaseDataStore() override;
    void FireNextBar() override;
    bool Supports(int32_t) override { return false; }

    // LockConsumer
    void lockAcquired(int32_t lockId) override;
    void waitingForLock(int32_t lockId) override;

    // HistoricalBarReceiver (the connection)
    void barsReady() override;
    void notifyNoData(const std::string& text) override;

    // library-only
    void finish(platform::LibraryKey) { finishStep(); }
    int32_t requestHandle(platform::LibraryKey) const { return requestHandle_; }
    int32_t lockId(platform::LibraryKey) const { return lockId_; }
    const std::shared_ptr<QTAPI>& connection(platform::LibraryKey) const { return qtapi_; }

private:
    friend QTReader;
    void finishStep();
    void sendRequest();
    void deliverNext();
    void onConnected();
    void onConnectFailed(const std::string& description, bool retrying);
    void onConnectionClosed(bool reconnecting);

    korvanesp::BarDataSpecifier request_;
    int32_t requestHandle_ = -1;
    int32_t lockId_ = 0;
    bool inProgress_ = false;
    bool waitingForData_ = false;
    bool firePending_ = false;
    bool readyCalled_ = false; // Ready once per fetch, also across reconnections
    std::shared_ptr<QTAPI> qtapi_;
    std::vector<platform::Connection> qtapiConnections_;
};

} // namespace tickferry
