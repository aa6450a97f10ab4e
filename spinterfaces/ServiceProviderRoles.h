// The roles a provider declares with ICommonServiceConsumer::RegisterServiceProvider, one bit each, and the
// log levels the registry hands to a provider. A provider registers once per role it plays; any other value
// (0, 32, a sum of bits) is refused by the registry.
#pragma once
#include <cstdint>

namespace korvanesp {

enum ServiceProviderRoles : int32_t {
    SPRoleTickfile = 1,                 // ITickfileServiceProvider
    SPRoleRealtimeData = 2,             // IRealtimeDataServiceProvider
    SPRoleOrderSubmissionSimulated = 4, // IOrderSubmissionSrvcProvider
    SPRoleOrderSubmissionLive = 8,      // IOrderSubmissionSrvcProvider
    SPRoleHistoricalData = 16,          // IBarDataServiceProvider
    SPRoleContractData = 64,            // IContractInfoServiceProvider
};

// Providers compare the level numerically: a higher value logs more.
enum LogLevels : int32_t {
    LogLevelNone = 0,
    LogLevelLow = 1,
    LogLevelMedium = 2,
    LogLevelHigh = 3,
    LogLevelAll = 4,
};

// The handle of a provider that has none; providers pass it where they would pass their own.
inline constexpr int32_t NoServiceProviderHandle = -1;

} // namespace korvanesp
