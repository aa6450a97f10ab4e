// One tick file or tick stream to replay, as the library and its clients hold it. Its contract is the
// library's Contract; the provider interfaces carry the same fields with an IContract instead.
#pragma once
#include "platform/Date.h"

#include <memory>
#include <string>

namespace korvane {

class Contract;

struct TickfileSpecifier {
    std::string tickfileFormatID; // empty: the provider's default format
    std::string filename;         // the file, or for a stream a description of what is replayed
    std::shared_ptr<korvane::Contract> Contract;
    platform::Date From = 0;
    platform::Date To = 0;
    bool EntireSession = false;
};

} // namespace korvane
