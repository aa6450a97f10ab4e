// One strategy as a picker lists it, its name headed "Strategy name": a NamedSummary row, listed by CStrategySummaries.
// Made by createStrategySummary(); one thread.
#pragma once
#include "dataobjects/trading/NamedSummary.h"
#include "platform/Passkey.h"

#include <memory>

namespace ledgerly {

struct CStrategySummaryTraits {
    static constexpr const char* ListClassName = "CStrategySummaries";
    static constexpr int32_t HeadingString = 10405;
};

class CStrategySummary final : public NamedSummary<CStrategySummaryTraits> {
public:
    explicit CStrategySummary(platform::Passkey<CStrategySummary>) {}

private:
    friend std::shared_ptr<CStrategySummary> createStrategySummary(platform::LibraryKey);
    static platform::Passkey<CStrategySummary> key_() { return {}; }
};

// library-only
inline std::shared_ptr<CStrategySummary> createStrategySummary(platform::LibraryKey) {
    return std::make_shared<CStrategySummary>(CStrategySummary::key_());
}

} // namespace ledgerly
