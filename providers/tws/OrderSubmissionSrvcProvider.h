// The live order-submission provider (role 8): made by the client, given the connection settings and
// handed to the trading library's provider registry. It makes one OrderSubmitter per ticker whose orders
// are live; the submitters share engines through the library's engine registry. The client id -1 is
// used as it stands. Failures of its members are reported to the registry as fatal provider errors.
// User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "providers/tws/RealtimeDataServiceProvider.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IOrderSubmissionSrvcProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brokerlink {

class OrderSubmitter;

class OrderSubmissionSrvcProvider : public korvanesp::ICommonServiceProvider,
                                    public korvanesp::IOrderSubmissionSrvcProvider,
                                    public std::enable_shared_from_this<OrderSubmissionSrvcProvider> {
public:
    explicit OrderSubmissionSrvcProvider(platform::Passkey<OrderSubmissionSrvcProvider>);
    ~OrderSubmissionSrvcProvider() override;

    void clientID(int32_t value) { settings_.clientID = value; }
    void connectionRetryIntervalSecs(int32_t value) { settings_.connectionRetryIntervalSecs = value; }
    int32_t connectionRetryIntervalSecs() const { return settings_.connectionRetryIntervalSecs; }
    void keepConnection(bool value) { settings_.keepConnection = value; }
    void logLevel(korvanesp::LogLevels value) { settings_.logLevel = value; }
    void name(const std::string& value) { name_ = value; }
    std::string name() const { return name_; }
    void port(int32_t value) { settings_.port = value; }
    void providerKey(const std::string& value) { settings_.providerKey = value; }
    void server(const std::string& value) { settings_.server = value.empty() ? std::string("127.0.0.1") : value; }
    void TWSLogLevel(int32_t value) { settings_.twsLogLevel = static_cast<TWSLogLevels>(value); }

    // ICommonServiceProvider
    void Name(const std::string& value) override { name_ = value; }
    std::string Name() const override { return name_; }
    korvanesp::ServiceProviderDetails Details() const override;
    void LogLevel(korvanesp::LogLevels value) override { settings_.logLevel = value; }
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) override;
    void Terminate() override;

    // IOrderSubmissionSrvcProvider
    std::shared_ptr<korvanesp::IOrderSubmitter>
    CreateOrderSubmitter(const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
                         const std::shared_ptr<korvanesp::IContract>& contract) override;

    // library-only
    int32_t handle(platform::LibraryKey) const { return handle_; }
    const std::vector<std::shared_ptr<OrderSubmitter>>& submitters(platform::LibraryKey) const { return submitters_; }
    void removeSubmitter(platform::LibraryKey, const OrderSubmitter* submitter);

private:
    friend std::shared_ptr<OrderSubmissionSrvcProvider> createOrderSubmissionSrvcProvider();
    static platform::Passkey<OrderSubmissionSrvcProvider> key() { return {}; }
    void fail(const char* member, int32_t number, const std::string& description);
    void releaseAll();

    std::string name_ = "IB TWS Order Submission Service Provider";
    ProviderSettings settings_;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    int32_t handle_ = korvanesp::NoServiceProviderHandle;
    std::vector<std::shared_ptr<OrderSubmitter>> submitters_;
};

std::shared_ptr<OrderSubmissionSrvcProvider> createOrderSubmissionSrvcProvider();

} // namespace brokerlink
