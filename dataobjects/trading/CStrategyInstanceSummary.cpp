/*
 * Presents a configured strategy as a row with one column: index 1 gives the name and its heading,
 * any other index an empty text. The widths ignore the index.
 */
#include "dataobjects/trading/CStrategyInstanceSummary.h"

#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/ResourceStrings.h"

namespace ledgerly {

std::shared_ptr<CStrategyInstanceSummary> createStrategyInstanceSummary(platform::LibraryKey) {
    return std::make_shared<CStrategyInstanceSummary>(CStrategyInstanceSummary::key_());
}

std::string CStrategyInstanceSummary::heading(int32_t index) {
    return index == 1 ? loadResString(10404) : std::string();
}

float CStrategyInstanceSummary::rowWidth(int32_t) {
    return 100;
}

float CStrategyInstanceSummary::listWidth(int32_t) {
    return 100;
}

std::string CStrategyInstanceSummary::value(int32_t index) const {
    return index == 1 ? name_ : std::string();
}

void CStrategyInstanceSummary::id(platform::LibraryKey, int32_t value) {
    // The 0 marks an id not yet set; the name below uses an empty text the same way.
    detail::setOnce(id_, 0, value);
}

void CStrategyInstanceSummary::name(platform::LibraryKey, std::string value) {
    detail::setOnce(name_, std::string(), std::move(value));
}

} // namespace ledgerly
