// The exchanges a factory listed, in name order: a SummaryList of CExchangeSummary rows. Made by
// createExchangeSummaries(); one thread.
#pragma once
#include "dataobjects/trading/CExchangeSummary.h"
#include "dataobjects/trading/SummaryList.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

class CExchangeSummaries : public SummaryList<CExchangeSummary> {
public:
    explicit CExchangeSummaries(platform::Passkey<CExchangeSummaries>) {}

private:
    friend std::shared_ptr<CExchangeSummaries> createExchangeSummaries();
    static platform::Passkey<CExchangeSummaries> key() { return {}; }
};

inline std::shared_ptr<CExchangeSummaries> createExchangeSummaries() {
    return std::make_shared<CExchangeSummaries>(CExchangeSummaries::key());
}

} // namespace ledgerly
