/*
 * Presents a strategy as a row with one column, counted from 1: other indexes give an empty
 * heading and value, while the widths are 100 for any index.
 */
#include "dataobjects/trading/CStrategySummary.h"

#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/ResourceStrings.h"

namespace ledgerly {

std::shared_ptr<CStrategySummary> createStrategySummary(platform::LibraryKey) {
    return std::make_shared<CStrategySummary>(CStrategySummary::key_());
}

std::string CStrategySummary::heading(int32_t index) {
    return index == 1 ? loadResString(10405) : std::string();
}

float CStrategySummary::rowWidth(int32_t) {
    return 100;
}

float CStrategySummary::listWidth(int32_t) {
    return 100;
}

std::string CStrategySummary::value(int32_t index) const {
    return index == 1 ? name_ : std::string();
}

void CStrategySummary::id(platform::LibraryKey, int32_t value) {
    // Here 0 stands for an id not yet set, as the empty text does for the name.
    detail::setOnce(id_, 0, value);
}

void CStrategySummary::name(platform::LibraryKey, std::string value) {
    detail::setOnce(name_, std::string(), std::move(value));
}

} // namespace ledgerly
