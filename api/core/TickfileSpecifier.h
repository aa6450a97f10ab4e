// One tick file or tick stream to replay, as the library and its clients hold it. Its contract is the
// library's Contract; the provider interfaces carry the same fields with an IContract instead. Its text is
// kept here, not with the enumeration texts: those serve the contracts, and this one needs a contract.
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

// The file name when there is one; otherwise the contract's specifier on one line and the period. A
// specifier without a file name or a contract raises 91.
std::string TickfileSpecifierToString(const TickfileSpecifier& TickfileSpec);

} // namespace korvane
