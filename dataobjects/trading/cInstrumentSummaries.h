// The instruments a factory listed, ordered by InstrumentClassName, then ExpiryDate (none first), then
// id: a SummaryList of cInstrumentSummary rows. Made by createInstrumentSummaries(); one thread.
#pragma once
#include "dataobjects/trading/SummaryList.h"
#include "dataobjects/trading/cInstrumentSummary.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

class cInstrumentSummaries : public SummaryList<cInstrumentSummary> {
public:
    explicit cInstrumentSummaries(platform::Passkey<cInstrumentSummaries>) {}

private:
    friend std::shared_ptr<cInstrumentSummaries> createInstrumentSummaries();
    static platform::Passkey<cInstrumentSummaries> key() { return {}; }
};

inline std::shared_ptr<cInstrumentSummaries> createInstrumentSummaries() {
    return std::make_shared<cInstrumentSummaries>(cInstrumentSummaries::key());
}

} // namespace ledgerly
