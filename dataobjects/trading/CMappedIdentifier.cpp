/*
 * Presents one id and name pair as text columns. value(), valueHeading() and valueWidthPercent()
 * share one numbering, so a column's text, heading and width stay matched.
 */
#include "dataobjects/trading/CMappedIdentifier.h"

namespace ledgerly {

std::shared_ptr<CMappedIdentifier> createMappedIdentifier() {
    return std::make_shared<CMappedIdentifier>(CMappedIdentifier::key_());
}

// CMappedIdentifiers files the item under this text, so an id of 3 is found as "3".
std::string CMappedIdentifier::key() const {
    return std::to_string(id_);
}

std::string CMappedIdentifier::value(int32_t index) const {
    if (index == 0) return std::to_string(id_);
    if (index == 1) return name_;
    return {};
}

std::string CMappedIdentifier::valueHeading(int32_t index) const {
    if (index == 0) return idHeading_;
    if (index == 1) return nameHeading_;
    return {};
}

float CMappedIdentifier::valueWidthPercent(int32_t index) const {
    if (index == 0) return idWidthPercent_;
    if (index == 1) return nameWidthPercent_;
    return 0;
}

} // namespace ledgerly
