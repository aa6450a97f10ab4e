// The contract-information provider (role 64): looks contracts up at the workstation through the shared
// engine's contract-details queue and fills the trading library's contract lists. Made by the client,
// given the connection settings and handed to the provider registry. Failures of its members are reported
// to the registry as fatal provider errors, after which it lets its engine go. User-interface thread only.
#pragma once
#include "platform/Event.h"
#include "platform/Passkey.h"
#include "providers/tws/ContractDetails.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IContractInfoServiceProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvanesp {
class IContractInfoServiceConsumer;
}

namespace brokerlink {

class TWSAPI;

// A client id for settings that leave it at -1: a whole number from 1 to 2147483647.
int32_t drawClientId();

class ContractInfoServiceProvider : public BrokerlinkServiceProvider<ContractInfoServiceProvider, void>,
                                    public korvanesp::IContractInfoServiceProvider,
                                    public ContractDetailsRequester {
public:
    explicit ContractInfoServiceProvider(platform::Passkey<ContractInfoServiceProvider>);
    ~ContractInfoServiceProvider() override;

    using BrokerlinkServiceProvider::clientID;
    int32_t clientID() const { return settings_.clientID; }
    // A value outside 0 to 4 ends in the fatal-error step.
    void TWSLogLevel(int32_t value);

    // ICommonServiceProvider
    korvanesp::ServiceProviderDetails Details() const override;

    // IContractInfoServiceProvider
    void ContractInfoServiceConsumer(const std::shared_ptr<korvanesp::IContractInfoServiceConsumer>& value) override {
        contractConsumer_ = value;
    }
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& pContracts) override;
    void StoreContractDetails(const std::shared_ptr<korvanesp::IContract>&) override {}
    bool Supports(int32_t) override { return false; }

    // ContractDetailsRequester
    void cancelRequest(const TWSContractDetailsRequestQueueEntry& request, const std::string& reason) override;
    void contractSpecifierInvalid(const TWSContractDetailsRequestQueueEntry& request,
                                  const std::string& reason) override;
    void contractsLoaded(const TWSContractDetailsRequestQueueEntry& request) override;

    // library-only
    const std::shared_ptr<TWSAPI>& engine(platform::LibraryKey) const { return engine_; }

private:
    friend std::shared_ptr<ContractInfoServiceProvider> createContractInfoServiceProvider();
    static platform::Passkey<ContractInfoServiceProvider> key() { return {}; }
    // Stopping lets go of the engine and the contract consumer too.
    void unlinked() override;
    void dropEngine();
    void notify(int32_t code, const std::string& message);

    std::shared_ptr<korvanesp::IContractInfoServiceConsumer> contractConsumer_;
    std::shared_ptr<TWSAPI> engine_;
    std::vector<platform::Connection> engineConnections_;
};

std::shared_ptr<ContractInfoServiceProvider> createContractInfoServiceProvider();

} // namespace brokerlink
