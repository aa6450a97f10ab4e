// The library's buffering adapter around a provider's tick-file writer. Ticks written before the provider
// has declared itself ready are kept, in arrival order, and written out as soon as it does; afterwards
// they go straight through. Closing keeps the adapter (and the provider writer) for 60 seconds, so that a
// provider finishing its file asynchronously still has its writer. Made by a replay controller for the
// ticker that records; user-interface thread only. An error of the provider writer reaches the caller.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace korvanesp {
class ITickfileWriter;
}

namespace korvane {

class Contract;

class TickfileWriter : public platform::Object, public std::enable_shared_from_this<TickfileWriter> {
public:
    explicit TickfileWriter(std::shared_ptr<korvanesp::ITickfileWriter> serviceProviderWriter);
    ~TickfileWriter() override;

    void Contract(const std::shared_ptr<korvane::Contract>& value);
    // True writes out everything buffered first.
    void Ready(bool value);
    bool Ready() const { return ready_; }
    int32_t bufferedTickCount() const { return static_cast<int32_t>(buffer_.size()); }
    void closeOutputFile();
    // closeOutputFile has been called: the provider writer has been told to close.
    bool closed() const { return closed_; }

    void writeAsk(platform::Date timestamp, double price, int32_t size);
    void writeBid(platform::Date timestamp, double price, int32_t size);
    void writeTrade(platform::Date timestamp, double price, int32_t size);
    void writeVolume(platform::Date timestamp, int32_t size);
    void writeHigh(platform::Date timestamp, double price);
    void writeLow(platform::Date timestamp, double price);
    void writeClose(platform::Date timestamp, double price);
    void writeOpenInterest(platform::Date timestamp, int32_t size);
    void writeMarketDepthData(platform::Date timestamp, int32_t position, const std::string& marketMaker,
                              int32_t operation, int32_t side, double price, int32_t size);
    void writeMarketDepthReset(platform::Date timestamp);

private:
    struct Tick {
        korvanesp::TickTypes type;
        platform::Date timestamp;
        double price = 0;
        int32_t size = 0;
        int32_t position = 0;
        int32_t operation = 0;
        int32_t side = 0;
        std::string marketMaker;
    };
    void put(korvanesp::TickTypes type, platform::Date timestamp, double price = 0, int32_t size = 0,
             int32_t position = 0, int32_t operation = 0, int32_t side = 0, const std::string& marketMaker = {});
    void send(const Tick& tick);

    std::shared_ptr<korvanesp::ITickfileWriter> writer_;
    bool ready_ = false;
    std::deque<Tick> buffer_;
    bool closed_ = false;
};

} // namespace korvane
