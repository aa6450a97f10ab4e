// One money manager as a picker lists it, its name headed "Money Mgr name": a NamedSummary row, listed by
// CMoneyMgrSumms. Made by createMoneyMgrSummary(); one thread.
#pragma once
#include "dataobjects/trading/NamedSummary.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

struct CMoneyMgrSummaryTraits {
    static constexpr const char* ListClassName = "CMoneyMgrSumms";
    static constexpr int32_t HeadingString = 10403;
};

class CMoneyMgrSummary final : public NamedSummary<CMoneyMgrSummaryTraits> {
public:
    explicit CMoneyMgrSummary(platform::Passkey<CMoneyMgrSummary>) {}

private:
    friend std::shared_ptr<CMoneyMgrSummary> createMoneyMgrSummary(platform::LibraryKey);
    static platform::Passkey<CMoneyMgrSummary> key_() { return {}; }
};

// library-only
inline std::shared_ptr<CMoneyMgrSummary> createMoneyMgrSummary(platform::LibraryKey) {
    return std::make_shared<CMoneyMgrSummary>(CMoneyMgrSummary::key_());
}

} // namespace ledgerly
