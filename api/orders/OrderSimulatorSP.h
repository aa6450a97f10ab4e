// The built-in simulated broker: a service provider of the simulated-orders role whose submitters fill
// orders on a simulated exchange against the prices of the ticker that owns them, live or replayed. The
// registry adds one itself when a ticker needs simulated orders and no client gave such a provider; a
// client may also make one (createOrderSimulatorSP) and add it like any other provider. It owns its
// exchange for its whole life; every submitter it makes has a market of its own there. Log level and
// Terminate are ignored. User-interface thread only.
#pragma once
#include "platform/Passkey.h"
#include "spinterfaces/ICommonServiceProvider.h"
#include "spinterfaces/IOrderSubmissionSrvcProvider.h"

#include <cstdint>
#include <memory>
#include <string>

namespace korvane {

class AdvancedOrderSimulator;

class OrderSimulatorSP : public korvanesp::ICommonServiceProvider,
                         public korvanesp::IOrderSubmissionSrvcProvider,
                         public std::enable_shared_from_this<OrderSimulatorSP> {
public:
    explicit OrderSimulatorSP(platform::Passkey<OrderSimulatorSP>);

    // "Korvane Default Order Simulator" until set.
    const std::string& name() const { return name_; }
    void name(std::string value) { name_ = std::move(value); }

    // ICommonServiceProvider. A name the registry sets is the provider's name from then on.
    void Name(const std::string& value) override { name_ = value; }
    std::string Name() const override { return name_; }
    korvanesp::ServiceProviderDetails Details() const override;
    void LogLevel(korvanesp::LogLevels) override {}
    // Keeps the consumer and the handle, hands the consumer to the exchange and registers role 4.
    void Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer, int32_t handle) override;
    void Terminate() override {}

    // IOrderSubmissionSrvcProvider: a submitter that subscribes to the consumer's prices at once and
    // trades the contract in a new market of the exchange. The contract must be one of the library's.
    std::shared_ptr<korvanesp::IOrderSubmitter>
    CreateOrderSubmitter(const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
                         const std::shared_ptr<korvanesp::IContract>& contract) override;

    // library-only: the exchange, for the library's own tests and tools (seeding, the execution clock).
    const std::shared_ptr<AdvancedOrderSimulator>& simulator(platform::LibraryKey) const { return simulator_; }
    int32_t handle(platform::LibraryKey) const { return handle_; }

private:
    static platform::Passkey<OrderSimulatorSP> key() { return {}; }
    friend std::shared_ptr<OrderSimulatorSP> createOrderSimulatorSP();

    std::string name_ = "Korvane Default Order Simulator";
    int32_t handle_ = korvanesp::NoServiceProviderHandle;
    std::shared_ptr<korvanesp::ICommonServiceConsumer> commonServiceConsumer_;
    std::shared_ptr<AdvancedOrderSimulator> simulator_;
};

std::shared_ptr<OrderSimulatorSP> createOrderSimulatorSP();

} // namespace korvane
