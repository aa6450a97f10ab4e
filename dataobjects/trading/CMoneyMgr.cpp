/*
 * Fits ComponentRecord to money management: it supplies the column name and rule numbers, tests a
 * made component for the interface and fetches its defaults.
 */
#include "dataobjects/trading/CMoneyMgr.h"

#include "dataobjects/base/IMoneyManagement.h"

namespace ledgerly {

std::shared_ptr<CMoneyMgr> createMoneyMgr(platform::LibraryKey) {
    return std::make_shared<CMoneyMgr>(CMoneyMgr::key());
}

CMoneyMgr::CMoneyMgr(platform::Passkey<CMoneyMgr>)
    : ComponentRecord("CMoneyMgr", "name", {10050, 10051, 10052, 10053}) {}

bool CMoneyMgr::offersInterface(platform::Object& made) const {
    return dynamic_cast<fundara::IMoneyManagement*>(&made) != nullptr;
}

// The cast result is used without a null check, so made must be an object that offersInterface()
// accepts.
std::shared_ptr<knobbox::Parameters> CMoneyMgr::defaultsOf(const std::shared_ptr<platform::Object>& made) const {
    return std::dynamic_pointer_cast<fundara::IMoneyManagement>(made)->defaultParameters();
}

} // namespace ledgerly
