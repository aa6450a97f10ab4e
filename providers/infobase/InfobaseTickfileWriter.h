// Records one contract's ticks into the information base: each tick is encoded into the current minute's
// row (TickEncoding.h) and each finished minute is stored as one row through a tick data accessor of the
// contract's instrument. Made only by the provider, which lists it until it closes or fails; refers back
// to the provider weakly. Failures of its members go to the registry as fatal provider errors (writeTrade's
// are raised to its caller). Finishing stores the row held and logs the total once, however often it is
// asked for. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "providers/infobase/TickEncoding.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IRecordingStore.h"
#include "spinterfaces/ITickfileOutputServiceConsumer.h"
#include "spinterfaces/ITickfileWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ledgerly {
class TickDataAccessor;
}

namespace vaultine {

class TickfileServiceProvider;

class TickfileWriter : public korvanesp::ITickfileWriter,
                       public korvanesp::IRecordingStore,
                       public std::enable_shared_from_this<TickfileWriter> {
public:
    struct Settings {
        std::weak_ptr<TickfileServiceProvider> provider;
        int32_t handle = -1;
        std::shared_ptr<korvanesp::ICommonServiceConsumer> serviceConsumer;
        std::shared_ptr<korvanesp::ITickfileOutputServiceConsumer> outputConsumer;
    };
    TickfileWriter(platform::Passkey<TickfileServiceProvider>, Settings settings);

    // Keeps a clone, finds the contract's instrument and starts its accessor connecting.
    void Contract(const std::shared_ptr<korvanesp::IContract>& value) override;
    std::shared_ptr<korvanesp::IContract> Contract() const override;
    // Closed, and no accessor let go still has rows to store (this writer's among them).
    bool recordingStored() const override;
    void CloseOutputFile() override;
    void WriteAsk(platform::Date timestamp, double price, int32_t size) override;
    void writeBid(platform::Date timestamp, double price, int32_t size) override;
    void writeClose(platform::Date timestamp, double price) override;
    void writeHigh(platform::Date timestamp, double price) override;
    void writeLow(platform::Date timestamp, double price) override;
    void writeMarketDepthData(platform::Date timestamp, int32_t position, const std::string& marketMaker,
                              int32_t operation, int32_t side, double price, int32_t size) override;
    void writeMarketDepthReset(platform::Date timestamp) override;
    void writeTrade(platform::Date timestamp, double price, int32_t size) override;
    void writeVolume(platform::Date timestamp, int32_t size) override;
    void WriteOpenInterest(platform::Date timestamp, int32_t size) override;

    // library-only: stores the row held and logs the total, the first time only.
    void finish(platform::LibraryKey);
    int64_t totalBytesWritten() const { return totalBytes_; }

private:
    template <class F> void guarded(const char* member, F&& body);
    void fail(const char* member, int32_t number, const std::string& description);
    void write(const TickRecord& record);
    void storeRow(platform::Date periodStart, double basePrice, const std::vector<uint8_t>& bytes);
    void finishNow();
    void forgetMe();

    Settings s_;
    std::shared_ptr<korvanesp::IContract> contract_;
    std::shared_ptr<ledgerly::TickDataAccessor> accessor_;
    std::vector<platform::Connection> connections_;
    TickRowEncoder encoder_;
    int64_t totalBytes_ = 0;
    bool finished_ = false;
};

} // namespace vaultine
