// The money managers a factory listed, in name order: a SummaryList of CMoneyMgrSummary rows. Made by
// createMoneyMgrSumms(); one thread.
#pragma once
#include "dataobjects/trading/CMoneyMgrSummary.h"
#include "dataobjects/trading/SummaryList.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

class CMoneyMgrSumms : public SummaryList<CMoneyMgrSummary> {
public:
    explicit CMoneyMgrSumms(platform::Passkey<CMoneyMgrSumms>) {}

private:
    friend std::shared_ptr<CMoneyMgrSumms> createMoneyMgrSumms();
    static platform::Passkey<CMoneyMgrSumms> key() { return {}; }
};

inline std::shared_ptr<CMoneyMgrSumms> createMoneyMgrSumms() {
    return std::make_shared<CMoneyMgrSumms>(CMoneyMgrSumms::key());
}

} // namespace ledgerly
