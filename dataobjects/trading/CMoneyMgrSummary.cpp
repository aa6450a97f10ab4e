/*
 * Answers for a row with a single column, numbered 1, that shows a money manager's name; any other
 * column number gives empty text, while the widths are 100 for every index.
 */
#include "dataobjects/trading/CMoneyMgrSummary.h"

#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/ResourceStrings.h"

namespace ledgerly {

std::shared_ptr<CMoneyMgrSummary> createMoneyMgrSummary(platform::LibraryKey) {
    return std::make_shared<CMoneyMgrSummary>(CMoneyMgrSummary::key_());
}

// Uses the same index test as value(), so heading and name appear in the same column.
std::string CMoneyMgrSummary::heading(int32_t index) {
    return index == 1 ? loadResString(10403) : std::string();
}

float CMoneyMgrSummary::rowWidth(int32_t) {
    return 100;
}

float CMoneyMgrSummary::listWidth(int32_t) {
    return 100;
}

std::string CMoneyMgrSummary::value(int32_t index) const {
    return index == 1 ? name_ : std::string();
}

void CMoneyMgrSummary::id(platform::LibraryKey, int32_t value) {
    detail::setOnce(id_, 0, value);
}

void CMoneyMgrSummary::name(platform::LibraryKey, std::string value) {
    detail::setOnce(name_, std::string(), std::move(value));
}

} // namespace ledgerly
