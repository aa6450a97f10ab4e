// One exchange as a picker lists it, its name headed "Exchange name": a NamedSummary row, listed by CExchangeSummaries.
// Made by createExchangeSummary(); one thread.
#pragma once
#include "dataobjects/trading/NamedSummary.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

struct CExchangeSummaryTraits {
    static constexpr const char* ListClassName = "CExchangeSummaries";
    static constexpr int32_t HeadingString = 10401;
};

class CExchangeSummary final : public NamedSummary<CExchangeSummaryTraits> {
public:
    explicit CExchangeSummary(platform::Passkey<CExchangeSummary>) {}

private:
    friend std::shared_ptr<CExchangeSummary> createExchangeSummary(platform::LibraryKey);
    static platform::Passkey<CExchangeSummary> key_() { return {}; }
};

// library-only
inline std::shared_ptr<CExchangeSummary> createExchangeSummary(platform::LibraryKey) {
    return std::make_shared<CExchangeSummary>(CExchangeSummary::key_());
}

} // namespace ledgerly
