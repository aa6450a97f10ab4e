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

class OrderSubmissionSrvcProvider : public BrokerlinkServiceProvider<OrderSubmissionSrvcProvider, OrderSubmitter>,
                                    public korvanesp::IOrderSubmissionSrvcProvider {
public:
    explicit OrderSubmissionSrvcProvider(platform::Passkey<OrderSubmissionSrvcProvider>);
    ~OrderSubmissionSrvcProvider() override;

    using BrokerlinkServiceProvider::connectionRetryIntervalSecs;
    int32_t connectionRetryIntervalSecs() const { return settings_.connectionRetryIntervalSecs; }
    void TWSLogLevel(int32_t value) { settings_.twsLogLevel = static_cast<TWSLogLevels>(value); }

    // ICommonServiceProvider
    korvanesp::ServiceProviderDetails Details() const override;

    // IOrderSubmissionSrvcProvider
    std::shared_ptr<korvanesp::IOrderSubmitter>
    CreateOrderSubmitter(const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
                         const std::shared_ptr<korvanesp::IContract>& contract) override;

    // library-only: the submitters are the provider's readers.
    const std::vector<std::shared_ptr<OrderSubmitter>>& submitters(platform::LibraryKey key) const {
        return readers(key);
    }
    void removeSubmitter(platform::LibraryKey key, const OrderSubmitter* submitter) { removeReader(key, submitter); }

private:
    friend std::shared_ptr<OrderSubmissionSrvcProvider> createOrderSubmissionSrvcProvider();
    static platform::Passkey<OrderSubmissionSrvcProvider> key() { return {}; }
};

std::shared_ptr<OrderSubmissionSrvcProvider> createOrderSubmissionSrvcProvider();

} // namespace brokerlink
