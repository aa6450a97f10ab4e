/*
 * Supplies the texts and widths of a one-column exchange row: heading() and value() answer for
 * column 1 alone and give an empty string for any other index, while both widths are 100 whatever
 * the index.
 */
#include "dataobjects/trading/CExchangeSummary.h"

#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/ResourceStrings.h"

namespace ledgerly {

std::shared_ptr<CExchangeSummary> createExchangeSummary(platform::LibraryKey) {
    return std::make_shared<CExchangeSummary>(CExchangeSummary::key_());
}

std::string CExchangeSummary::heading(int32_t index) {
    return index == 1 ? loadResString(10401) : std::string();
}

float CExchangeSummary::rowWidth(int32_t) {
    return 100;
}

float CExchangeSummary::listWidth(int32_t) {
    return 100;
}

// Columns count from 1 here, so index 0 gives an empty string, not the name.
std::string CExchangeSummary::value(int32_t index) const {
    return index == 1 ? name_ : std::string();
}

void CExchangeSummary::id(platform::LibraryKey, int32_t value) {
    detail::setOnce(id_, 0, value);
}

void CExchangeSummary::name(platform::LibraryKey, std::string value) {
    detail::setOnce(name_, std::string(), std::move(value));
}

} // namespace ledgerly
