/*
 * Builds the rows and answers for them by column number. Headings, widths and values share one
 * numbering from 1, so the three arrays and the switch in value() must keep the same order. Each
 * setter hands detail::setOnce the field's initial value from the header, 0 or an empty string.
 */
#include "dataobjects/trading/cInstrumentSummary.h"

#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/ResourceStrings.h"

#include <array>

namespace ledgerly {

namespace {
// Matched by position with the two width arrays: column 3 reads entry 2 of each, so 10409, 30 and
// 20.
constexpr std::array<int32_t, 4> Headings{10402, 10408, 10409, 10410};
constexpr std::array<float, 4> RowWidths{50, 20, 30, 20};
constexpr std::array<float, 4> ListWidths{50, 10, 20, 20};
// Guards the lookups below: index 0 would turn into a huge size_t after the subtraction, and 5
// would read past the end. The 4 must follow the array sizes and NumberOfValues.
bool listed(int32_t index) {
    return index >= 1 && index <= 4;
}
} // namespace

std::shared_ptr<cInstrumentSummary> createInstrumentSummary(platform::LibraryKey) {
    return std::make_shared<cInstrumentSummary>(cInstrumentSummary::key_());
}

std::string cInstrumentSummary::heading(int32_t index) {
    return listed(index) ? loadResString(Headings[size_t(index - 1)]) : std::string();
}

float cInstrumentSummary::rowWidth(int32_t index) {
    return listed(index) ? RowWidths[size_t(index - 1)] : 100.0f;
}

float cInstrumentSummary::listWidth(int32_t index) {
    return listed(index) ? ListWidths[size_t(index - 1)] : 100.0f;
}

std::string cInstrumentSummary::value(int32_t index) const {
    switch (index) {
    case 1:
        return name_;
    case 2:
        return symbol_;
    case 3:
        return expiryMonth_;
    case 4:
        return category_;
    default:
        return {};
    }
}

void cInstrumentSummary::id(platform::LibraryKey, int32_t value) {
    detail::setOnce(id_, 0, value);
}
void cInstrumentSummary::name(platform::LibraryKey, std::string value) {
    detail::setOnce(name_, std::string(), std::move(value));
}
void cInstrumentSummary::symbol(platform::LibraryKey, std::string value) {
    detail::setOnce(symbol_, std::string(), std::move(value));
}
void cInstrumentSummary::expiryMonth(platform::LibraryKey, std::string value) {
    detail::setOnce(expiryMonth_, std::string(), std::move(value));
}
void cInstrumentSummary::category(platform::LibraryKey, std::string value) {
    detail::setOnce(category_, std::string(), std::move(value));
}

} // namespace ledgerly
