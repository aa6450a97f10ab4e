// The real-time data provider (role 2) on the quote program: made by the client, given the connection
// settings and handed to the trading library's provider registry. It makes one QTRealtimeDataReader per
// ticker; the readers share connections through the library's pool. The password goes only to the
// connection's logon: it is never logged, shown in Details or passed to a listener. Failures of its
// members are reported to the registry as fatal provider errors, except a password that a request cannot
// carry, which its setter refuses. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "providers/quotetracker/QTServiceProvider.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IRealtimeDataServiceProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tickferry {

class QTRealtimeDataReader;

class QTRealtimeDataServiceProvider : public QTServiceProvider<QTRealtimeDataServiceProvider, QTRealtimeDataReader>,
                                      public korvanesp::IRealtimeDataServiceProvider {
public:
    explicit QTRealtimeDataServiceProvider(platform::Passkey<QTRealtimeDataServiceProvider>);
    ~QTRealtimeDataServiceProvider() override;

    using QTServiceProvider::ConnectionRetryIntervalSecs;
    int32_t ConnectionRetryIntervalSecs() const { return settings_.connectionRetryIntervalSecs; }

    // ICommonServiceProvider
    korvanesp::ServiceProviderDetails Details() const override;

    // IRealtimeDataServiceProvider
    std::shared_ptr<korvanesp::IRealtimeDataReader> CreateRealtimeDataReader(
        const std::shared_ptr<korvanesp::IStreamingDataConsumer>& dataConsumer,
        const std::shared_ptr<korvanesp::IRealtimeDataInputServiceConsumer>& serviceConsumer) override;
    bool Supports(int32_t capabilities) override;

private:
    friend std::shared_ptr<QTRealtimeDataServiceProvider> createQTRealtimeDataServiceProvider();
    static platform::Passkey<QTRealtimeDataServiceProvider> key() { return {}; }
};

std::shared_ptr<QTRealtimeDataServiceProvider> createQTRealtimeDataServiceProvider();

} // namespace tickferry
