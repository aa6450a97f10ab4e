// The records that travel over the common and bar-data interfaces. Members keep the published order; the
// published byte layout is not kept (both sides are C++ built against this header).
#pragma once
#include "platform/Date.h"
#include "velmora/TimePeriodUnits.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IContract;

enum BarTypes : int32_t {
    BarTypeTrade = 0,
    BarTypeBid = 1,
    BarTypeAsk = 2,
};

// One bar.
struct BarData {
    platform::Date timestamp = 0; // the bar's start time
    double openValue = 0;
    double highValue = 0;
    double lowValue = 0;
    double closeValue = 0;
    int32_t volume = 0;
    int32_t tickVolume = 0; // number of price changes in the bar
    double reserved = 0;    // read by nobody; writers leave it 0
};

// One request for historical bars.
struct BarDataSpecifier {
    std::shared_ptr<IContract> contract;
    int32_t barLength = 0;
    velmora::TimePeriodUnits barUnit{};
    int32_t reserved = 0;        // always 0 from the library
    platform::Date fromTime = 0; // 0 asks for the latest bars
    platform::Date toTime = 0;
    int32_t maxNumberOfBars = 0;
    bool includeBarsOutsideSession = false;
};

// What a provider says of itself, from its own version information.
struct ServiceProviderDetails {
    std::string comments;
    std::string companyName;
    std::string executableName;
    std::string fileDescription;
    std::string legalCopyright;
    std::string legalTrademarks;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    int32_t revisionVersion = 0;
    std::string installationPath;
    std::string productName;
};

// The identifier of a contract at one provider.
struct ProviderIdentifier {
    std::string providerKey;
    std::string localSymbol;
};

} // namespace korvanesp
