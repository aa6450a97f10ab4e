// What a contract list needs of the registry that fills it: the load, which asks the registry's
// contract-information providers in turn. The registry implements it; the list holds it weakly.
#pragma once
#include "platform/Passkey.h"

#include <memory>

namespace korvane {

class Contracts;

class ContractRegistryServices {
public:
    virtual ~ContractRegistryServices() = default;

    virtual void LoadContracts(platform::LibraryKey, const std::shared_ptr<Contracts>& contracts) = 0;
};

} // namespace korvane
