// Carries recorded ticks of one instrument between the information base and the tick provider: rows of
// one period (a minute) each, with the period's start, a base price and the encoded ticks. Fetches the
// rows of a range and writes single rows through the procedures FetchTickData and WriteTickData, on a
// connection of its own that works on a worker thread (AccessorEngine.h: order, retries and texts);
// everything it reports arrives as events on the loop's thread. Made by the instrument
// (createTickDataAccessor); lives as long as its holder keeps it, and the rows given to it are stored
// after that too. Loop thread only.
#pragma once
#include "dataobjects/trading/AccessorEngine.h"
#include "dbaccess/Value.h"
#include "platform/Date.h"
#include "platform/Event.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ledgerly {

class TickDataAccessor : public platform::Object, public std::enable_shared_from_this<TickDataAccessor> {
public:
    // The settings store's "connectionstring", read afresh.
    std::string connectionString() const;
    // Starts fetching the rows in [fromTime, toTime) of the instrument and data version; DataFetched
    // follows once they are all in.
    void FetchData(std::string_view Version, platform::Date fromTime, platform::Date toTime);
    // The next fetched row, in period order and, within a period, in the order written; False while a
    // fetch is under way and after the last row (the outputs are then left alone). Before the first
    // FetchData raises 91.
    bool ReadData(platform::Date& PeriodStartTime, double& BasePrice, std::vector<uint8_t>& Data);
    // Stores one row; returns at once. Data is left unchanged.
    void WriteData(std::string_view Version, platform::Date PeriodStartTime, double BasePrice,
                   const std::vector<uint8_t>& Data);

    platform::Event<int32_t, const std::string&> ConnectFailed;
    platform::Event<> DataFetched;
    platform::Event<int32_t, const std::string&> Error;
    platform::Event<> NotReady;
    platform::Event<> Ready;

    int32_t instrumentID() const { return instrumentId_; }

    // library-only
    TickDataAccessor(platform::Passkey<TickDataAccessor>, int32_t instrumentId);
    // What is queued is still stored (drainingAccessors() counts the accessors let go with writes to store).
    ~TickDataAccessor() override;
    void firstRetryDelay(platform::LibraryKey, std::chrono::milliseconds delay) { engine_->firstRetryDelay(delay); }

private:
    friend std::shared_ptr<TickDataAccessor> createTickDataAccessor(platform::LibraryKey, int32_t);
    static platform::Passkey<TickDataAccessor> key() { return {}; }
    void start();
    void fetched(uint64_t ticket, dbaccess::ResultSet& rows);

    const int32_t instrumentId_;
    std::unique_ptr<AccessorEngine> engine_;
    bool fetched_ = false; // a fetch has been started
    bool fetching_ = false;
    uint64_t ticket_ = 0;
    std::vector<std::vector<dbaccess::Value>> rows_;
    size_t next_ = 0;
};

// The command a write sends: @Data with size the number of bytes.
dbaccess::Command makeWriteTickDataCommand(int32_t instrumentId, std::string_view version, platform::Date periodStart,
                                           double basePrice, const std::vector<uint8_t>& data);

// library-only: made by the instrument with its ID; starts connecting at once.
std::shared_ptr<TickDataAccessor> createTickDataAccessor(platform::LibraryKey, int32_t instrumentId);

} // namespace ledgerly
