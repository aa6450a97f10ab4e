/*
 * Joins the provider to its exchange: the constructor creates the exchange, Link gives it the
 * common consumer, and CreateOrderSubmitter ties each new submitter to the caller's consumer and
 * contract and to that same exchange.
 */
#include "api/orders/OrderSimulatorSP.h"

#include "api/common/LibraryObject.h"
#include "api/contracts/Contract.h"
#include "api/orders/AdvancedOrderSimulator.h"
#include "api/orders/SimulatedOrderSubmitter.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "tradingkit/Version.h"

#include <dlfcn.h>
#include <filesystem>

namespace korvane {

namespace {

// The file this code was loaded from: the shared library, or the program it is linked into.
std::filesystem::path ownFile() {
    // dladdr names the module that holds the address of a function defined here. A lookup that
    // fails gives an empty path, and Details then reports an empty name and folder.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&createOrderSimulatorSP), &info) != 0 && info.dli_fname)
        return std::filesystem::path(info.dli_fname);
    return {};
}

} // namespace

OrderSimulatorSP::OrderSimulatorSP(platform::Passkey<OrderSimulatorSP>) : simulator_(createAdvancedOrderSimulator()) {}

std::shared_ptr<OrderSimulatorSP> createOrderSimulatorSP() {
    return std::make_shared<OrderSimulatorSP>(OrderSimulatorSP::key());
}

korvanesp::ServiceProviderDetails OrderSimulatorSP::Details() const {
    korvanesp::ServiceProviderDetails d;
    const auto file = ownFile();
    d.comments = "Fills orders on a simulated exchange against the ticker's own prices";
    d.companyName = "tradingkit";
    // For /opt/app/libdemo.so the stem is libdemo and the folder /opt/app; for libdemo.so.2 the
    // stem is libdemo.so, as only the last extension is cut.
    d.executableName = file.stem().string();
    d.fileDescription = "Korvane trading library";
    d.majorVersion = tradingkit::versionMajor;
    d.minorVersion = tradingkit::versionMinor;
    d.revisionVersion = tradingkit::versionPatch;
    d.installationPath = file.parent_path().string();
    d.productName = "Korvane";
    return d;
}

void OrderSimulatorSP::Link(const std::shared_ptr<korvanesp::ICommonServiceConsumer>& commonServiceConsumer,
                            int32_t handle) {
    // Both fields are set before registering, so a consumer that calls back during registration
    // finds the provider linked. The consumer must not be null.
    commonServiceConsumer_ = commonServiceConsumer;
    handle_ = handle;
    simulator_->commonServiceConsumer(commonServiceConsumer);
    commonServiceConsumer->RegisterServiceProvider(handle, korvanesp::SPRoleOrderSubmissionSimulated);
}

std::shared_ptr<korvanesp::IOrderSubmitter>
OrderSimulatorSP::CreateOrderSubmitter(const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
                                       const std::shared_ptr<korvanesp::IContract>& contract) {
    const char* source = "Korvane25.OrderSimulatorSP::CreateOrderSubmitter";
    // Both arguments are checked before the submitter is made, so a null consumer raises with
    // nothing created.
    auto ownContract = libraryObject<Contract>(contract, source);
    if (!serviceConsumer) platform::raiseRuntimeError(platform::vberr::ObjectNotSet, source);
    auto submitter = createSimulatedOrderSubmitter();
    submitter->serviceConsumer(serviceConsumer);
    submitter->contract(std::move(ownContract));
    submitter->simulator(simulator_);
    return submitter;
}

} // namespace korvane
