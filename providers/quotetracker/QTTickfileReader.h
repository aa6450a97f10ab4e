// One replay of the quote program's recorded ticks: ReplayTickfile takes a connection from the pool and,
// once it is logged on, requests the ticks of the span under the symbol's request lock; ticks wait in a
// queue until FireNextTick asks for them. A connection lost in mid-replay resumes after the last tick
// queued, so the replay is the same as an undisturbed one, and Ready comes once per replay. Made only by
// QTTickfileServiceProvider; failures are reported as fatal provider errors, after which it is finished.
// User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "providers/quotetracker/QTAPI.h"
#include "providers/quotetracker/QTReader.h"
#include "providers/quotetracker/QTTickfileServiceProvider.h"
#include "spinterfaces/ITickfileReader.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {
class ICommonServiceConsumer;
class IStreamingDataConsumer;
class ITickfileInputServiceConsumer;
} // namespace korvanesp

namespace tickferry {

class QTTickfileReader : public korvanesp::ITickfileReader,
                         public HistoricalTickReceiver,
                         public QTReader<QTTickfileReader, QTTickfileServiceProvider, korvanesp::IStreamingDataConsumer,
                                         korvanesp::ITickfileInputServiceConsumer> {
public:
    QTTickfileReader(platform::Passkey<QTTickfileServiceProvider>,
                     const std::shared_ptr<QTTickfileServiceProvider>& provider,
                     std::shared_ptr<korvanesp::ICommonServiceConsumer> registry,
                     std::shared_ptr<korvanesp::IStreamingDataConsumer> dataConsumer,
                     std::shared_ptr<korvanesp::ITickfileInputServiceConsumer> serviceConsumer,
                     const QTConnectionSettings& settings);
    ~QTTickfileReader() override;

    // keepConnection and password are QTReader's.

    // ITickfileReader
    std::shared_ptr<korvanesp::IContract> Contract() const override { return request_.Contract; }
    void Contract(const std::shared_ptr<korvanesp::IContract>&) override {}
    std::shared_ptr<korvanesp::IContractSpecifier> ContractSpecifier() const override;
    platform::Date FirstTickFileTime() const override { return platform::Date(0); }
    korvanesp::TickfileSpecifier InputTickfileSpecifier() const override { return request_; }
    void ReplayProgressEventFrequency(int32_t value) override { frequency_ = value == 0 ? 1 : value; }
    int32_t ReplayProgressEventFrequency() const override { return frequency_; }
    int32_t tickfileSizeBytes() const override { return 0; }
    void CloseInputFile() override;
    void FireNextTick() override;
    void ReplayTickfile(const korvanesp::TickfileSpecifier& specifier) override;
    bool Supports(int32_t capabilities, const std::string& FormatIdentifier) override;

    // LockConsumer
    void lockAcquired(int32_t lockId) override;
    void waitingForLock(int32_t lockId) override;

    // HistoricalTickReceiver (the connection)
    void addTick(const Tick& tick) override;
    void noMoreTicks() override;

    // library-only
    void finish(platform::LibraryKey) { finishStep(); }
    int32_t requestHandle(platform::LibraryKey) const { return requestHandle_; }
    const std::shared_ptr<QTAPI>& connection(platform::LibraryKey) const { return qtapi_; }

private:
    friend QTReader;
    void finishStep();
    void sendRequest();
    bool fireQueued();
    void deliver(const Tick& tick);
    void onConnected();
    void onConnectFailed(const std::string& description, bool retrying);
    void onConnectionClosed(bool reconnecting);

    korvanesp::TickfileSpecifier request_;
    bool started_ = false;
    bool readyCalled_ = false;
    int32_t requestHandle_ = -1;
    int32_t lockId_ = 0;
    std::deque<Tick> queue_;
    int32_t ticksFired_ = 0;
    int32_t frequency_ = 0;
    bool historyComplete_ = false;
    bool firePending_ = false;
    std::shared_ptr<QTAPI> qtapi_;
    std::vector<platform::Connection> qtapiConnections_;
};

} // namespace tickferry
