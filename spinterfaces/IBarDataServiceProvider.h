// Role 16: historical bars. Readers come from the first provider in this role; writers from the first whose
// Supports(1) is true (capability 1: it can store bars). The library passes an empty location.
#pragma once
#include "platform/Object.h"
#include "velmora/TimeframeDesignator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {

class IBarDataConsumer;
class IBarDataInputServiceConsumer;
class IBarDataOutputServiceConsumer;
class IBarDataReader;
class IBarDataWriter;
class IContractSpecifier;

class IBarDataServiceProvider : public virtual platform::Object {
public:
    virtual std::vector<velmora::TimeframeDesignator> SupportedTimePeriods() const = 0;
    virtual std::shared_ptr<IBarDataReader>
    CreateBarDataReader(const std::shared_ptr<IBarDataConsumer>& dataConsumer,
                        const std::shared_ptr<IBarDataInputServiceConsumer>& serviceConsumer) = 0;
    virtual std::shared_ptr<IBarDataWriter>
    CreateBarDataWriter(const std::shared_ptr<IBarDataOutputServiceConsumer>& serviceConsumer,
                        const std::shared_ptr<IContractSpecifier>& contractSpec, const std::string& location) = 0;
    virtual bool IsSupportedTimePeriod(const velmora::TimeframeDesignator& period) = 0;
    virtual bool Supports(int32_t capabilities) = 0;
};

} // namespace korvanesp
