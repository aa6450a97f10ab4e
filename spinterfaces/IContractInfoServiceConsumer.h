// How a contract-information provider answers: events (2100 to 2106; the list is none for the connection
// codes) and the end of one look-up. The library's consumer is bound to the provider it was made for.
#pragma once
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvanesp {

class IContracts;

class IContractInfoServiceConsumer : public virtual platform::Object {
public:
    virtual void NotifyEvent(int32_t eventCode, const std::string& eventMessage,
                             const std::shared_ptr<IContracts>& pContracts, int32_t serviceProviderHandle) = 0;
    virtual void LoadComplete(int32_t handle, const std::shared_ptr<IContracts>& pContracts) = 0;
};

} // namespace korvanesp
