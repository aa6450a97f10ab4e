// Contract details from the information base's instruments (role 64). Made by the client and handed to the
// provider registry. A request is queued (at most 100 wait) and served from a one-shot timer, one request an
// expiry in arrival order, so RequestContractDetails returns before any contract is added: one contract per
// matching instrument, then LoadComplete. A failure while serving is reported to the registry as a provider
// error, the list is completed as it stands and the queue goes on; an instrument whose tick size is 0 gives
// no multiplier and is left out, reported the same way. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "spinterfaces/IContractInfoServiceProvider.h"
#include "spinterfaces/ServiceProviderBase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace chronel {
class IntervalTimer;
}
namespace korvanesp {
class IContractInfoServiceConsumer;
class IContracts;
} // namespace korvanesp
namespace ledgerly {
class cInstrument;
}

namespace vaultine {

class ContractInfoServiceProvider : public korvanesp::ServiceProviderBase<ContractInfoServiceProvider, void>,
                                    public korvanesp::IContractInfoServiceProvider {
public:
    static constexpr int32_t QueueSize = 100;

    korvanesp::ServiceProviderDetails Details() const override;
    void LogLevel(korvanesp::LogLevels value) override; // accepted and ignored
    void Terminate() override;                          // changes nothing: waiting requests are still served

    void ContractInfoServiceConsumer(const std::shared_ptr<korvanesp::IContractInfoServiceConsumer>& value) override;
    // Refused with ServiceProviderCantHandle on the list while 100 requests wait.
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& pContracts) override;
    void StoreContractDetails(const std::shared_ptr<korvanesp::IContract>& pContract) override; // nothing stored
    bool Supports(int32_t capabilities) override;

    int32_t waitingRequests() const { return waiting_; }

    explicit ContractInfoServiceProvider(platform::Passkey<ContractInfoServiceProvider>);

private:
    friend std::shared_ptr<ContractInfoServiceProvider> createContractInfoServiceProvider();
    static platform::Passkey<ContractInfoServiceProvider> key() { return {}; }
    void serveNext();
    void fill(korvanesp::IContracts& list);
    std::shared_ptr<korvanesp::IContract> contractFrom(ledgerly::cInstrument& instrument);
    void reportError(int32_t number, const std::string& description) const;

    std::shared_ptr<korvanesp::IContractInfoServiceConsumer> contractConsumer_;
    std::array<std::shared_ptr<korvanesp::IContracts>, QueueSize> queue_;
    int32_t writeIndex_ = 0;
    int32_t readIndex_ = 0;
    int32_t waiting_ = 0;
    std::shared_ptr<chronel::IntervalTimer> timer_;
    platform::Connection timerConnection_;
};

std::shared_ptr<ContractInfoServiceProvider> createContractInfoServiceProvider();

} // namespace vaultine
