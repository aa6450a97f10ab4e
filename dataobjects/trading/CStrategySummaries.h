// The strategies a factory listed, in name order: a SummaryList of CStrategySummary rows. Made by
// createStrategySummaries(); one thread.
#pragma once
#include "dataobjects/trading/CStrategySummary.h"
#include "dataobjects/trading/SummaryList.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

class CStrategySummaries : public SummaryList<CStrategySummary> {
public:
    explicit CStrategySummaries(platform::Passkey<CStrategySummaries>) {}

private:
    friend std::shared_ptr<CStrategySummaries> createStrategySummaries();
    static platform::Passkey<CStrategySummaries> key() { return {}; }
};

inline std::shared_ptr<CStrategySummaries> createStrategySummaries() {
    return std::make_shared<CStrategySummaries>(CStrategySummaries::key());
}

} // namespace ledgerly
