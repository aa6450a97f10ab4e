#include "api/core/DefaultOrderSimulator.h"

#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IOrderSubmissionSrvcProvider.h"
#include "spinterfaces/ServiceProviderRoles.h"

namespace korvane {

namespace {

// Stands in for the simulated broker until the simulated exchange is part of the library: it takes its
// place in the registry, with the same name and handshake, but makes no submitters yet.
class DefaultOrderSimulator final : public korvanesp::ICommonServiceProvider,
                                    public korvanesp::IOrderSubmissionSrvcProvider {
public:
    void Name(const std::string&) override {}
    std::string Name() override { return "Korvane Default Order Simulator"; }
    korvanesp::ServiceProviderDetails Details() override { return {}; }
    void LogLevel(korvanesp::LogLevels) override {}
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& consumer, int32_t handle) override {
        consumer_ = consumer;
        handle_ = handle;
        consumer->RegisterServiceProvider(handle, korvanesp::SPRoleOrderSubmissionSimulated);
    }
    void Terminate() override {}
    std::shared_ptr<korvanesp::IOrderSubmitter>
    CreateOrderSubmitter(const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>&,
                         const std::shared_ptr<korvanesp::IContract>&) override {
        return nullptr;
    }

private:
    std::shared_ptr<korvanesp::ICommonServiceConsumer> consumer_;
    int32_t handle_ = korvanesp::NoServiceProviderHandle;
};

} // namespace

std::shared_ptr<korvanesp::ICommonServiceProvider> createDefaultOrderSimulator() {
    return std::make_shared<DefaultOrderSimulator>();
}

} // namespace korvane
