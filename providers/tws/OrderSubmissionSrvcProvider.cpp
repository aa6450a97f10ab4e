/*
 * Makes the live order submitters and keeps them in the list it inherits. A submitter is built
 * from copies of the provider's settings and handle, listed and then started; from there on it
 * works with its engine and consumer by itself and comes back only to be removed from the list.
 * Destroying the provider tells the submitters still listed that it has gone.
 */
#include "providers/tws/OrderSubmissionSrvcProvider.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tws/OrderSubmitter.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ServiceProviderBaseMembers.h"

#include <algorithm>
#include <exception>

namespace brokerlink {

namespace {
constexpr const char* sourcePrefix = "BrokerlinkSP.OrderSubmissionServiceProvider::";
}

OrderSubmissionSrvcProvider::OrderSubmissionSrvcProvider(platform::Passkey<OrderSubmissionSrvcProvider>)
    : BrokerlinkServiceProvider("IB TWS Order Submission Service Provider", korvanesp::SPRoleOrderSubmissionLive,
                                sourcePrefix) {}
// Gone without being terminated: a consumer that keeps its submitter only for orders already placed
// hears that nothing more will come through it.
OrderSubmissionSrvcProvider::~OrderSubmissionSrvcProvider() {
    // At this point the submitters' weak pointers to the provider no longer lock, so a finish made
    // from within submitterReleased leaves readers_ alone.
    const auto submitters = readers_;
    for (const auto& s : submitters)
        s->providerGone(platform::libraryKey);
}

std::shared_ptr<OrderSubmissionSrvcProvider> createOrderSubmissionSrvcProvider() {
    return std::make_shared<OrderSubmissionSrvcProvider>(OrderSubmissionSrvcProvider::key());
}

korvanesp::ServiceProviderDetails OrderSubmissionSrvcProvider::Details() const {
    // A realtime provider is made just for this call to supply the details; the comments are the
    // one field replaced.
    auto d = createRealtimeDataServiceProvider()->Details();
    d.comments = "Live orders and executions through the broker's trading workstation";
    return d;
}

std::shared_ptr<korvanesp::IOrderSubmitter> OrderSubmissionSrvcProvider::CreateOrderSubmitter(
    const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
    const std::shared_ptr<korvanesp::IContract>& contract) {
    return guarded("IOrderSubmissionSrvcProvider_CreateOrderSubmitter", [&] {
        auto submitter = std::make_shared<OrderSubmitter>(key(), shared_from_this(), consumer_, serviceConsumer,
                                                          contract, settings_, handle_);
        // Listed before it starts, because start can already call the consumer, and a finish made
        // from that call must find the submitter in the list to remove it.
        readers_.push_back(submitter);
        submitter->start(platform::libraryKey);
        return submitter;
    });
}

} // namespace brokerlink
