// One output being recorded. The contract is set once, right after creation and before any write; the
// library holds writes back until the writer has declared itself ready. Every write takes the tick's
// timestamp first.
#pragma once
#include "platform/Date.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IContract;

class ITickfileWriter : public virtual platform::Object {
public:
    virtual void Contract(const std::shared_ptr<IContract>& value) = 0;
    virtual std::shared_ptr<IContract> Contract() const = 0;
    virtual void CloseOutputFile() = 0;
    virtual void WriteAsk(platform::Date timestamp, double price, int32_t size) = 0;
    virtual void writeBid(platform::Date timestamp, double price, int32_t size) = 0;
    virtual void writeClose(platform::Date timestamp, double price) = 0; // the previous session's close
    virtual void writeHigh(platform::Date timestamp, double price) = 0;
    virtual void writeLow(platform::Date timestamp, double price) = 0;
    virtual void writeMarketDepthData(platform::Date timestamp, int32_t position, const std::string& marketMaker,
                                      int32_t operation, int32_t side, double price, int32_t size) = 0;
    virtual void writeMarketDepthReset(platform::Date timestamp) = 0;
    virtual void writeTrade(platform::Date timestamp, double price, int32_t size) = 0;
    virtual void writeVolume(platform::Date timestamp, int32_t size) = 0;
    virtual void WriteOpenInterest(platform::Date timestamp, int32_t size) = 0;
};

} // namespace korvanesp
