#include "providers/tws/OrderSubmissionSrvcProvider.h"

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
OrderSubmissionSrvcProvider::~OrderSubmissionSrvcProvider() = default;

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
    try {
        EngineRegistry::instance().setSharedServiceConsumer(this, commonServiceConsumer);
        consumer_ = commonServiceConsumer;
        handle_ = handle;
        commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleOrderSubmissionLive);
    } catch (const platform::Error& e) {
        fail("ICommonServiceProvider_Link", e.number(), e.description());
    } catch (const std::exception& e) {
        fail("ICommonServiceProvider_Link", platform::errors::Unexpected, e.what());
    }
}

void OrderSubmissionSrvcProvider::releaseAll() {
    const auto submitters = submitters_;
    for (const auto& s : submitters)
        s->release(platform::libraryKey);
}

void OrderSubmissionSrvcProvider::Terminate() {
    auto self = shared_from_this();
    try {
        releaseAll();
        EngineRegistry::instance().providerUnlinked(this);
        consumer_.reset();
    } catch (const platform::Error& e) {
        fail("ICommonServiceProvider_Terminate", e.number(), e.description());
    } catch (const std::exception& e) {
        fail("ICommonServiceProvider_Terminate", platform::errors::Unexpected, e.what());
    }
}

std::shared_ptr<korvanesp::IOrderSubmitter> OrderSubmissionSrvcProvider::CreateOrderSubmitter(
    const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
    const std::shared_ptr<korvanesp::IContract>& contract) {
    auto self = shared_from_this();
    try {
        auto submitter =
            std::make_shared<OrderSubmitter>(key(), self, consumer_, serviceConsumer, contract, settings_, handle_);
        submitters_.push_back(submitter);
        submitter->start(platform::libraryKey);
        return submitter;
    } catch (const platform::Error& e) {
        fail("IOrderSubmissionSrvcProvider_CreateOrderSubmitter", e.number(), e.description());
    } catch (const std::exception& e) {
        fail("IOrderSubmissionSrvcProvider_CreateOrderSubmitter", platform::errors::Unexpected, e.what());
    }
    return nullptr;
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
