// An order-submission provider (role 8 live or 4 simulated, as given). CreateOrderSubmitter records the
// call and returns what the test's factory makes (none without one), and the provider can send any
// order-submission event code (2400 to 2409) to the consumers it was given.
#pragma once
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IOrderSubmissionSrvcConsumer.h"
#include "spinterfaces/IOrderSubmissionSrvcProvider.h"
#include "spinterfaces/IOrderSubmitter.h"
#include "testing/fakes/FakeServiceProvider.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeOrderSubmissionProvider : public FakeServiceProvider, public korvanesp::IOrderSubmissionSrvcProvider {
public:
    FakeOrderSubmissionProvider(std::string name, int32_t role = korvanesp::SPRoleOrderSubmissionLive,
                                std::shared_ptr<CallLog> callLog = makeCallLog())
        : FakeServiceProvider(std::move(name), {role}, std::move(callLog)) {}

    std::shared_ptr<korvanesp::IOrderSubmitter>
    CreateOrderSubmitter(const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>& serviceConsumer,
                         const std::shared_ptr<korvanesp::IContract>& contract) override {
        log->push_back(name_ + ": CreateOrderSubmitter");
        consumers.push_back(serviceConsumer);
        contracts.push_back(contract);
        return makeSubmitter ? makeSubmitter(serviceConsumer, contract) : nullptr;
    }

    void sendEvent(int32_t code, const std::string& message) {
        for (const auto& c : consumers)
            c->NotifyEvent(code, message, handle);
    }

    std::function<std::shared_ptr<korvanesp::IOrderSubmitter>(
        const std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>&, const std::shared_ptr<korvanesp::IContract>&)>
        makeSubmitter;
    std::vector<std::shared_ptr<korvanesp::IOrderSubmissionSrvcConsumer>> consumers;
    std::vector<std::shared_ptr<korvanesp::IContract>> contracts;
};

} // namespace testsupport
