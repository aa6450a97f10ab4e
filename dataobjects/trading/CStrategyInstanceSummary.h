// One configured strategy as a picker lists it, its name headed "Configured Strategy name": a NamedSummary row, listed
// by CStrategyInstanceSumms. Made by createStrategyInstanceSummary(); one thread.
#pragma once
#include "dataobjects/trading/NamedSummary.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

struct CStrategyInstanceSummaryTraits {
    static constexpr const char* ListClassName = "CStrategyInstanceSumms";
    static constexpr int32_t HeadingString = 10404;
};

class CStrategyInstanceSummary final : public NamedSummary<CStrategyInstanceSummaryTraits> {
public:
    explicit CStrategyInstanceSummary(platform::Passkey<CStrategyInstanceSummary>) {}

private:
    friend std::shared_ptr<CStrategyInstanceSummary> createStrategyInstanceSummary(platform::LibraryKey);
    static platform::Passkey<CStrategyInstanceSummary> key_() { return {}; }
};

// library-only
inline std::shared_ptr<CStrategyInstanceSummary> createStrategyInstanceSummary(platform::LibraryKey) {
    return std::make_shared<CStrategyInstanceSummary>(CStrategyInstanceSummary::key_());
}

} // namespace ledgerly
