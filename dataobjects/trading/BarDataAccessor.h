// Carries historical bars of one instrument between the information base and the bar provider: fetches
// at most a number of stored bars of one bar type and length within a range, and writes single bars,
// through the procedures FetchBarData and WriteBarData, on a connection of its own that works on a worker
// thread (AccessorEngine.h: order, retries and texts). The fetch returns the newest bars first and
// ReadBar walks them from the last row back, so bars come out oldest first. A bar written again
// replaces the stored one. Bars given to it are stored after it is let go too. Made by the instrument
// (createBarDataAccessor). Loop thread only.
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
#include <vector>

namespace ledgerly {

class BarDataAccessor : public platform::Object, public std::enable_shared_from_this<BarDataAccessor> {
public:
    std::string connectionString() const;
    // -1 from FetchBars until its rows are in, then the number of rows; before the first FetchBars 91.
    int32_t NumberOfBars() const;
    void FetchBars(int32_t barType, int32_t barLength, int32_t NumberOfBars, platform::Date fromTime,
                   platform::Date toTime);
    // False while fetching and once every row has been read; before the first FetchBars raises 91.
    bool ReadBar(platform::Date& timestamp, int32_t& barType, int32_t& barLength, double& openPrice, double& highPrice,
                 double& lowPrice, double& closePrice, int32_t& volume, int32_t& tickVolume, int32_t& openInterest);
    void WriteBar(platform::Date timestamp, int32_t barType, int32_t barLength, double openPrice, double highPrice,
                  double lowPrice, double closePrice, int32_t volume, int32_t tickVolume, int32_t openInterest);

    platform::Event<int32_t, const std::string&> ConnectFailed;
    platform::Event<> BarsFetched;
    platform::Event<int32_t, const std::string&> Error;
    platform::Event<> NotReady;
    platform::Event<> Ready;

    int32_t instrumentID() const { return instrumentId_; }

    // library-only
    BarDataAccessor(platform::Passkey<BarDataAccessor>, int32_t instrumentId);
    // What is queued is still stored (drainingAccessors() counts the accessors let go with writes to store).
    ~BarDataAccessor() override;
    void firstRetryDelay(platform::LibraryKey, std::chrono::milliseconds delay) { engine_->firstRetryDelay(delay); }

private:
    friend std::shared_ptr<BarDataAccessor> createBarDataAccessor(platform::LibraryKey, int32_t);
    static platform::Passkey<BarDataAccessor> key() { return {}; }
    void start();
    void fetched(uint64_t ticket, dbaccess::ResultSet& rows);
    void checkFetched(const char* procedure) const;

    const int32_t instrumentId_;
    std::unique_ptr<AccessorEngine> engine_;
    bool fetched_ = false;
    bool fetching_ = false;
    uint64_t ticket_ = 0;
    std::vector<std::vector<dbaccess::Value>> rows_;
    size_t remaining_ = 0; // rows not yet read, counted from the last back
};

// library-only: made by the instrument with its ID; starts connecting at once.
std::shared_ptr<BarDataAccessor> createBarDataAccessor(platform::LibraryKey, int32_t instrumentId);

} // namespace ledgerly
