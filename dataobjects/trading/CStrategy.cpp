/*
 * Supplies what ComponentRecord needs for a strategy: the column name, the rule numbers, the
 * interface test and the source of the default parameters.
 */
#include "dataobjects/trading/CStrategy.h"

#include "dataobjects/base/IStrategyManagement.h"

namespace ledgerly {

std::shared_ptr<CStrategy> createStrategy(platform::LibraryKey) {
    return std::make_shared<CStrategy>(CStrategy::key());
}

CStrategy::CStrategy(platform::Passkey<CStrategy>)
    : ComponentRecord("CStrategy", "Name", {10030, 10031, 10032, 10033}) {}

bool CStrategy::offersInterface(platform::Object& made) const {
    return dynamic_cast<fundara::IStrategyManagement*>(&made) != nullptr;
}

// Needs an object that passes offersInterface(); for any other the cast gives null, and it is
// dereferenced at once.
std::shared_ptr<knobbox::Parameters> CStrategy::defaultsOf(const std::shared_ptr<platform::Object>& made) const {
    return std::dynamic_pointer_cast<fundara::IStrategyManagement>(made)->parameters();
}

} // namespace ledgerly
