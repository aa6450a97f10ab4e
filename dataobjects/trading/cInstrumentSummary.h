// One instrument as a picker lists it: id, name, symbol, expiry month and category, each written once by
// the factory that fills the row (a second write raises 0x80040001); read-only for clients. Columns 1 to
// 4 are name, symbol, expiry month and category ("Instrument name", "Symbol", "Expiry month",
// "Category"), at 50, 20, 30 and 20 % in a row and 50, 10, 20 and 20 % in the list; any other column is
// "" with an empty heading and a width of 100. One thread.
#pragma once
#include "dataobjects/framework/IKeyedList.h"
#include "platform/Passkey.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ledgerly {

class cInstrumentSummary : public scaffa::IKeyedList {
public:
    static constexpr const char* ListClassName = "cInstrumentSummaries";
    static constexpr int32_t NumberOfValues = 4;
    static std::string heading(int32_t index);
    static float rowWidth(int32_t index);
    static float listWidth(int32_t index);

    explicit cInstrumentSummary(platform::Passkey<cInstrumentSummary>) {}

    void Class_Terminate() {}
    std::string IKeyedList_value(int32_t index) const { return value(index); }
    std::string IKeyedList_valueHeading(int32_t index) const { return valueHeading(index); }
    int32_t id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::string& symbol() const { return symbol_; }
    const std::string& expiryMonth() const { return expiryMonth_; }
    const std::string& category() const { return category_; }

    std::string key() const override { return std::to_string(id_); }
    std::string value(int32_t index) const override;
    std::string valueHeading(int32_t index) const override { return heading(index); }
    float valueWidthPercent(int32_t index) const override { return rowWidth(index); }

    // library-only
    void id(platform::LibraryKey, int32_t value);
    void name(platform::LibraryKey, std::string value);
    void symbol(platform::LibraryKey, std::string value);
    void expiryMonth(platform::LibraryKey, std::string value);
    void category(platform::LibraryKey, std::string value);

private:
    friend std::shared_ptr<cInstrumentSummary> createInstrumentSummary(platform::LibraryKey);
    static platform::Passkey<cInstrumentSummary> key_() { return {}; }

    int32_t id_ = 0;
    std::string name_;
    std::string symbol_;
    std::string expiryMonth_;
    std::string category_;
};

// library-only
std::shared_ptr<cInstrumentSummary> createInstrumentSummary(platform::LibraryKey);

} // namespace ledgerly
