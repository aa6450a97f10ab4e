// The configured strategies a factory listed, in name order: a SummaryList of CStrategyInstanceSummary rows. Made by
// createStrategyInstanceSumms(); one thread.
#pragma once
#include "dataobjects/trading/CStrategyInstanceSummary.h"
#include "dataobjects/trading/SummaryList.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

class CStrategyInstanceSumms : public SummaryList<CStrategyInstanceSummary> {
public:
    explicit CStrategyInstanceSumms(platform::Passkey<CStrategyInstanceSumms>) {}

private:
    friend std::shared_ptr<CStrategyInstanceSumms> createStrategyInstanceSumms();
    static platform::Passkey<CStrategyInstanceSumms> key() { return {}; }
};

inline std::shared_ptr<CStrategyInstanceSumms> createStrategyInstanceSumms() {
    return std::make_shared<CStrategyInstanceSumms>(CStrategyInstanceSumms::key());
}

} // namespace ledgerly
