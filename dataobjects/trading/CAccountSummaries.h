// The accounts a factory listed, in name order: a SummaryList of CAccountSummary rows. Made by
// createAccountSummaries(); one thread.
#pragma once
#include "dataobjects/trading/CAccountSummary.h"
#include "dataobjects/trading/SummaryList.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

class CAccountSummaries : public SummaryList<CAccountSummary> {
public:
    explicit CAccountSummaries(platform::Passkey<CAccountSummaries>) {}

private:
    friend std::shared_ptr<CAccountSummaries> createAccountSummaries();
    static platform::Passkey<CAccountSummaries> key() { return {}; }
};

inline std::shared_ptr<CAccountSummaries> createAccountSummaries() {
    return std::make_shared<CAccountSummaries>(CAccountSummaries::key());
}

} // namespace ledgerly
