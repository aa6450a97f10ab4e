// The records and enumerations of tick-file replay and recording as the providers see them. The library
// keeps a specifier of its own whose contract is its Contract class; it converts field by field, casting
// the contract, whenever a specifier crosses to or from a reader.
#pragma once
#include "platform/Date.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IContract;

enum TickfileFormatType : int32_t {
    FileBased = 1,
    StreamBased = 2,
};

// Bits of TickfileFormatSpecifier::capabilities that the library tests; providers may set others.
enum TickfileCapabilities : int32_t {
    TickfileCanWrite = 1,
    TickfileCanRead = 4,
};

enum TickTypes : int32_t {
    TickTypeBid = 1,
    TickTypeAsk = 2,
    TickTypeLast = 4, // a trade
    TickTypeHigh = 8,
    TickTypeLow = 16,
    TickTypePrevClose = 32,
    TickTypeVolume = 64,
    TickTypeOpenInterest = 128,
    TickTypeMarketDepth = 256,
    TickTypeMarketDepthL2 = 512,
    TickTypeMarketDepthReset = 1024,
};

// One format that a provider offers.
struct TickfileFormatSpecifier {
    TickfileFormatType FormatType{};
    int32_t capabilities = 0;
    std::string FormalID;      // urn:<authority>:names.tickfileformats.<Name>
    std::string name;          // display name
    std::string FileExtension; // without the dot; stream-based formats may leave it empty
};

// One tick file or tick stream to replay.
struct TickfileSpecifier {
    std::string tickfileFormatID; // empty: the provider's default format
    std::string filename;         // the file, or for a stream a description of what is replayed
    std::shared_ptr<IContract> Contract;
    platform::Date From = 0;
    platform::Date To = 0;
    bool EntireSession = false;
};

} // namespace korvanesp
