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

class ContractInfoServiceProvider : public korvanesp::ICommonServiceProvider,
                                    public korvanesp::IContractInfoServiceProvider,
                                    public ContractDetailsRequester,
                                    public std::enable_shared_from_this<ContractInfoServiceProvider> {
public:
    explicit ContractInfoServiceProvider(platform::Passkey<ContractInfoServiceProvider>);
    ~ContractInfoServiceProvider() override;

    void clientID(int32_t value) { settings_.clientID = value; }
    int32_t clientID() const { return settings_.clientID; }
    void connectionRetryIntervalSecs(int32_t value) { settings_.connectionRetryIntervalSecs = value; }
    void keepConnection(bool value) { settings_.keepConnection = value; }
    void logLevel(korvanesp::LogLevels value) { settings_.logLevel = value; }
    void name(const std::string& value) { name_ = value; }
    std::string name() const { return name_; }
    void port(int32_t value) { settings_.port = value; }
    void providerKey(const std::string& value) { settings_.providerKey = value; }
    void server(const std::string& value) { settings_.server = value.empty() ? std::string("127.0.0.1") : value; }
    // A value outside 0 to 4 ends in the fatal-error step.
    void TWSLogLevel(int32_t value);

    // ICommonServiceProvider
    void Name(const std::string& value) override { name_ = value; }
    std::string Name() const override { return name_; }
    korvanesp::ServiceProviderDetails Details() const override;
    void LogLevel(korvanesp::LogLevels value) override { settings_.logLevel = value; }
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) override;
    void Terminate() override;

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
    void fail(const char* member, int32_t number, const std::string& description);
    void dropEngine();
    void notify(int32_t code, const std::string& message);
    template <typename F> void guarded(const char* member, F&& body);

    std::string name_ = "IB TWS Contract Info Service Provider";
    ProviderSettings settings_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    std::shared_ptr<korvanesp::IContractInfoServiceConsumer> contractConsumer_;
    int32_t handle_ = korvanesp::NoServiceProviderHandle;
    std::shared_ptr<TWSAPI> engine_;
    std::vector<platform::Connection> engineConnections_;
};

std::shared_ptr<ContractInfoServiceProvider> createContractInfoServiceProvider();

} // namespace brokerlink
