// Stores completed bars for one contract. Bars are written only while the writer has declared itself ready
// (IBarDataOutputServiceConsumer::Ready); ReleaseDataStore ends the output.
#pragma once
#include "platform/Object.h"
#include "spinterfaces/ProviderRecords.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>
#include <memory>

namespace korvanesp {

class IContractSpecifier;

class IBarDataWriter : public virtual platform::Object {
public:
    virtual std::shared_ptr<IContractSpecifier> ContractSpecifier() const = 0;
    virtual void ReleaseDataStore() = 0;
    virtual void WriteBar(const BarData& data, BarTypes barType, int32_t barLength,
                          velmora::TimePeriodUnits barUnit) = 0;
};

} // namespace korvanesp
