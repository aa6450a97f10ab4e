// The criteria for asking a broker for past executions. A plain record: nothing in the library reads it;
// a broker provider passes its own with its requests.
#pragma once
#include "api/common/TradingEnums.h"
#include "platform/Date.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>

namespace korvane {

class ExecutionFilter : public platform::Object {
public:
    const std::string& accountCode() const { return accountCode_; }
    void accountCode(const std::string& value) { accountCode_ = value; }
    OrderActions action() const { return action_; }
    void action(OrderActions value) { action_ = value; }
    int32_t clientID() const { return clientID_; }
    void clientID(int32_t value) { clientID_ = value; }
    const std::string& exchange() const { return exchange_; }
    void exchange(const std::string& value) { exchange_ = value; }
    SecurityTypes sectype() const { return sectype_; }
    void sectype(SecurityTypes value) { sectype_ = value; }
    const std::string& symbol() const { return symbol_; }
    void symbol(const std::string& value) { symbol_ = value; }
    platform::Date time() const { return time_; }
    void time(platform::Date value) { time_ = value; }

private:
    int32_t clientID_ = 0;
    std::string accountCode_;
    platform::Date time_ = 0;
    std::string symbol_;
    SecurityTypes sectype_ = SecTypeNone;
    std::string exchange_;
    OrderActions action_ = ActionNone;
};

} // namespace korvane
