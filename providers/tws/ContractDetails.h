// What the engine's contract-details queue works with: the library's own record of one contract with the
// order types, times in force and attributes the workstation permits for it, one queued request, and the
// callback interface of whoever asked (the contract-information provider and the order submitter).
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {
class IContract;
class IContracts;
class IContractSpecifier;
} // namespace korvanesp

namespace brokerlink {

// The attributes every contract permits: originator ref, block order, rule 80A, minimum quantity, percent
// offset, NBBO price cap, override constraints, action, limit price, order type, quantity, time in force,
// trigger price and stop-trigger method.
inline constexpr int32_t BaseOrderAttributes = 670666764;

class Contract : public platform::Object {
public:
    std::shared_ptr<korvanesp::IContract> korvaneContract;
    int32_t permittedOrderAttributes = BaseOrderAttributes;
    int32_t permittedOrderTifs = 0;
    int32_t permittedOrderTypes = 0;
    int32_t permittedStopTriggerMethods = 15;
    int32_t priceMagnifier = 1;
};

class ContractDetailsRequester;

struct TWSContractDetailsRequestQueueEntry : platform::Object {
    std::shared_ptr<korvanesp::IContractSpecifier> contractSpec;
    std::shared_ptr<korvanesp::IContracts> korvaneContracts; // none for the order submitter's requests
    std::vector<std::shared_ptr<Contract>> localContracts;
    // Weak: a requester that is gone is simply not told.
    std::weak_ptr<ContractDetailsRequester> requester;
};

// Each request gets exactly one of these calls.
class ContractDetailsRequester {
public:
    virtual ~ContractDetailsRequester() = default;
    virtual void cancelRequest(const TWSContractDetailsRequestQueueEntry& request, const std::string& reason) = 0;
    virtual void contractSpecifierInvalid(const TWSContractDetailsRequestQueueEntry& request,
                                          const std::string& reason) = 0;
    virtual void contractsLoaded(const TWSContractDetailsRequestQueueEntry& request) = 0;
};

} // namespace brokerlink
