/*
 * Holds the columns of one account row for a picker and guards its fields against a second write.
 * heading, rowWidth and value switch on the same column number, counted from 1, so a change to the
 * columns must be made in all three and in NumberOfValues.
 */
#include "dataobjects/trading/CAccountSummary.h"

#include "dataobjects/trading/EntitySupport.h"
#include "dataobjects/trading/ResourceStrings.h"
#include "platform/Variant.h"

namespace ledgerly {

std::shared_ptr<CAccountSummary> createAccountSummary(platform::LibraryKey) {
    return std::make_shared<CAccountSummary>(CAccountSummary::key_());
}

std::string CAccountSummary::heading(int32_t index) {
    switch (index) {
    case 1:
        return loadResString(10400);
    case 2:
        return loadResString(10406);
    case 3:
        return loadResString(10407);
    default:
        return {};
    }
}

float CAccountSummary::rowWidth(int32_t index) {
    switch (index) {
    case 1:
        return 50;
    case 2:
    case 3:
        return 25;
    default:
        return 0;
    }
}

std::string CAccountSummary::value(int32_t index) const {
    switch (index) {
    case 1:
        return name_;
    case 2:
        return platform::CStr(platform::Variant(balance_));
    case 3:
        return currencyCode_;
    default:
        return {};
    }
}

void CAccountSummary::id(platform::LibraryKey, int32_t value) {
    // The middle argument is the field's starting value, which stands for "not yet written".
    detail::setOnce(id_, 0, value);
}

void CAccountSummary::name(platform::LibraryKey, std::string value) {
    detail::setOnce(name_, std::string(), std::move(value));
}

void CAccountSummary::balance(platform::LibraryKey, platform::Currency value) {
    // Zero is a real balance, so an amount far outside normal use marks the unwritten state
    // instead.
    detail::setOnce(balance_, BalanceSentinel, value);
}

void CAccountSummary::currencyCode(platform::LibraryKey, std::string value) {
    detail::setOnce(currencyCode_, std::string(), std::move(value));
}

} // namespace ledgerly
