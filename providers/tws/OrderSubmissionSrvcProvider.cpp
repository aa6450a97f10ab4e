#include "providers/tws/OrderSubmissionSrvcProvider.h"

#include "spinterfaces/ReportingErrors.h"

#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/LibraryKeyInternal.h"
#include "providers/tws/EngineRegistry.h"
#include "providers/tws/OrderSubmitter.h"
#include "spinterfaces/ICommonServiceConsumer.h"

#include <algorithm>
#include <exception>

namespace brokerlink {

namespace {
constexpr const char* sourcePrefix = "BrokerlinkSP.OrderSubmissionServiceProvider::";
}

OrderSubmissionSrvcProvider::OrderSubmissionSrvcProvider(platform::Passkey<OrderSubmissionSrvcProvider>) {}
// Gone without being terminated: a consumer that keeps its submitter only for orders already placed
// hears that nothing more will come through it.
OrderSubmissionSrvcProvider::~OrderSubmissionSrvcProvider() {
    const auto submitters = submitters_;
    for (const auto& s : submitters)
        s->providerGone(platform::libraryKey);
}

std::shared_ptr<OrderSubmissionSrvcProvider> createOrderSubmissionSrvcProvider() {
    return std::make_shared<OrderSubmissionSrvcProvider>(OrderSubmissionSrvcProvider::key());
}

korvanesp::ServiceProviderDetails OrderSubmissionSrvcProvider::Details() const {
    auto d = createRealtimeDataServiceProvider()->Details();
    d.comments = "Live orders and executions through the broker's trading workstation";
    return d;
}

void OrderSubmissionSrvcProvider::Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer,
                                       int32_t handle) {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            EngineRegistry::instance().setSharedServiceConsumer(this, commonServiceConsumer);
            consumer_ = commonServiceConsumer;
            handle_ = handle;
            commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleOrderSubmissionLive);
        },
        [&](int32_t number, const std::string& description) {
            fail("ICommonServiceProvider_Link", number, description);
        });
}

void OrderSubmissionSrvcProvider::releaseAll() {
    const auto submitters = submitters_;
    for (const auto& s : submitters)
        s->release(platform::libraryKey);
}

void OrderSubmissionSrvcProvider::Terminate() {
    auto self = shared_from_this();
    korvanesp::reportingErrors(
        [&] {
            releaseAll();
            EngineRegistry::instance().providerUnlinked(this);
            consumer_.reset();
        },
        [&](int32_t number, const std::string& description) {
            fail("ICommonServiceProvider_Terminate", number, description);
        });
}

std::shared_ptr<korvanesp::IOrderSubmitter> OrderSubmissionSrvcProvider::CreateOrderSubmitter(
    const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
    const std::shared_ptr<korvanesp::IContract>& contract) {
    auto self = shared_from_this();
    return korvanesp::reportingErrors(
        [&] {
            auto submitter =
                std::make_shared<OrderSubmitter>(key(), self, consumer_, serviceConsumer, contract, settings_, handle_);
            submitters_.push_back(submitter);
            submitter->start(platform::libraryKey);
            return submitter;
        },
        [&](int32_t number, const std::string& description) {
            fail("IOrderSubmissionSrvcProvider_CreateOrderSubmitter", number, description);
        });
}

void OrderSubmissionSrvcProvider::removeSubmitter(platform::LibraryKey, const OrderSubmitter* submitter) {
    std::erase_if(submitters_, [&](const auto& s) { return s.get() == submitter; });
}

void OrderSubmissionSrvcProvider::fail(const char* member, int32_t number, const std::string& description) {
    auto consumer = consumer_;
    if (consumer) {
        try {
            consumer->FatalServiceProviderError(number, std::string(sourcePrefix) + member, description, handle_);
        } catch (const std::exception&) {
        }
    }
    releaseAll();
    EngineRegistry::instance().providerUnlinked(this);
    consumer_.reset();
}

} // namespace brokerlink
