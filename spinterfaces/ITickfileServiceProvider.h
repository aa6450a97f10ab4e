// Role 1: tick files. A reader comes from the first provider in this role whose Supports(4, id) is true, a
// writer from the first whose Supports(1, id) is true. An empty format identifier names the provider's
// default format.
#pragma once
#include "platform/Object.h"
#include "spinterfaces/TickfileRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {

class IStreamingDataConsumer;
class ITickfileInputServiceConsumer;
class ITickfileOutputServiceConsumer;
class ITickfileReader;
class ITickfileWriter;

class ITickfileServiceProvider : public virtual platform::Object {
public:
    // One record per format, in the provider's own order.
    virtual std::vector<TickfileFormatSpecifier> SupportedFormats() const = 0;
    virtual std::shared_ptr<ITickfileReader>
    CreateTickfileReader(const std::shared_ptr<IStreamingDataConsumer>& dataConsumer,
                         const std::shared_ptr<ITickfileInputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier) = 0;
    // location: the folder or data store of the output; empty for the provider's default.
    virtual std::shared_ptr<ITickfileWriter>
    CreateTickfileWriter(const std::shared_ptr<ITickfileOutputServiceConsumer>& serviceConsumer,
                         const std::string& FormatIdentifier, const std::string& location) = 0;
    // True when the provider offers the format and its capabilities include any of the bits asked for.
    virtual bool Supports(int32_t capabilities, const std::string& FormatIdentifier) = 0;
};

} // namespace korvanesp
