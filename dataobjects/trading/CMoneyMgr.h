// A record of a money-management component (IMoneyManagement) made by prog id: name, prog id, description and the
// component's default parameters, table moneyManager. Rules 10050, 10051, 10052, 10053: name 1 to the defined size of
// the name column, prog id 1 to the defined size of progID, prog id in the form <component>.<class> without spaces, and
// a registered component with the interface. See ComponentRecord.h; made and loaded by CMoneyMgrFactory. One thread.
#pragma once
#include "dataobjects/trading/ComponentRecord.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

class CMoneyMgr : public ComponentRecord {
public:
    // library-only
    explicit CMoneyMgr(platform::Passkey<CMoneyMgr>);

private:
    friend std::shared_ptr<CMoneyMgr> createMoneyMgr(platform::LibraryKey);
    static platform::Passkey<CMoneyMgr> key() { return {}; }

    bool offersInterface(platform::Object& made) const override;
    std::shared_ptr<knobbox::Parameters> defaultsOf(const std::shared_ptr<platform::Object>& made) const override;
};

// library-only: a record without a row, for its factory to initialise.
std::shared_ptr<CMoneyMgr> createMoneyMgr(platform::LibraryKey);

} // namespace ledgerly
