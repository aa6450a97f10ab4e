// The description of an instrument that the listener and study lists hand to their listeners: a plain
// record, each property returned exactly as last set (0, "" or 0:00 when new). Made by
// createInstrumentInfo(); one thread.
#pragma once
#include "platform/Currency.h"
#include "platform/Date.h"
#include "platform/Object.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fundara {

// Each property is a pair of overloads: without an argument it reads, with one it writes. Setters
// neither validate nor notify, and since the record is held by shared pointer, a later change
// shows to everyone holding the same object.
class cInstrumentInfo : public platform::Object {
public:
    // Public because std::make_shared has to reach it; the passkey argument, obtained from the
    // private key(), keeps creation with createInstrumentInfo().
    explicit cInstrumentInfo(platform::Passkey<cInstrumentInfo>) {}

    int32_t ID() const { return ID_; }
    void ID(int32_t value) { ID_ = value; }
    // Refers to the member itself: a later name(value) changes what the caller sees, and the
    // reference dies with the record. Copy the string to keep it; the other text getters behave
    // alike.
    const std::string& name() const { return name_; }
    void name(const std::string& value) { name_ = value; }
    const std::string& Symbol() const { return Symbol_; }
    void Symbol(const std::string& value) { Symbol_ = value; }
    const std::string& category() const { return category_; }
    void category(const std::string& value) { category_ = value; }
    const std::string& month() const { return month_; }
    void month(const std::string& value) { month_ = value; }
    const std::string& exchange() const { return exchange_; }
    void exchange(const std::string& value) { exchange_ = value; }
    double tickSize() const { return tickSize_; }
    void tickSize(double value) { tickSize_ = value; }
    platform::Currency TickValue() const { return TickValue_; }
    void TickValue(platform::Currency value) { TickValue_ = value; }
    int16_t TradingDayOffsetMinutes() const { return TradingDayOffsetMinutes_; }
    // Stored without a range check. A wider integer is narrowed on the way in, so 40000 would
    // arrive as -25536.
    void TradingDayOffsetMinutes(int16_t value) { TradingDayOffsetMinutes_ = value; }
    platform::Date sessionStartTime() const { return sessionStartTime_; }
    // Start and end are set independently, and nothing here compares them.
    void sessionStartTime(platform::Date value) { sessionStartTime_ = value; }
    platform::Date sessionEndTime() const { return sessionEndTime_; }
    void sessionEndTime(platform::Date value) { sessionEndTime_ = value; }
    int16_t priceMultiplier() const { return priceMultiplier_; }
    void priceMultiplier(int16_t value) { priceMultiplier_ = value; }

private:
    static platform::Passkey<cInstrumentInfo> key() { return {}; }
    // Friendship gives the factory function access to the private key().
    friend std::shared_ptr<cInstrumentInfo> createInstrumentInfo();

    int32_t ID_ = 0;
    std::string name_;
    std::string Symbol_;
    std::string category_;
    std::string month_;
    std::string exchange_;
    double tickSize_ = 0;
    // Has no initialiser here, so a new record relies on Currency's own default.
    platform::Currency TickValue_;
    int16_t TradingDayOffsetMinutes_ = 0;
    // Zero is also midnight, so a reader cannot tell a start that was not set from a session
    // starting at 0:00.
    platform::Date sessionStartTime_ = 0;
    platform::Date sessionEndTime_ = 0;
    int16_t priceMultiplier_ = 0;
};

std::shared_ptr<cInstrumentInfo> createInstrumentInfo();

} // namespace fundara
