// A contract-information provider (role 64) that finds the contracts it was given: on each
// RequestContractDetails it makes one contract per local symbol through the registry's NewContract, with
// the requested specifier's symbol and security type, adds them and calls LoadComplete, at once or when
// the test calls complete(). It can send any contract-information event code (2100 to 2106).
#pragma once
#include "spinterfaces/EventCodes.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractInfoServiceConsumer.h"
#include "spinterfaces/IContractInfoServiceProvider.h"
#include "spinterfaces/IContractSpecifier.h"
#include "spinterfaces/IContracts.h"
#include "testing/fakes/FakeServiceProvider.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeContractInfoProvider : public FakeServiceProvider, public korvanesp::IContractInfoServiceProvider {
public:
    explicit FakeContractInfoProvider(std::string name, std::vector<std::string> symbols = {},
                                      std::shared_ptr<CallLog> callLog = makeCallLog())
        : FakeServiceProvider(std::move(name), {korvanesp::SPRoleContractData}, std::move(callLog)),
          localSymbols(std::move(symbols)) {}

    void ContractInfoServiceConsumer(const std::shared_ptr<korvanesp::IContractInfoServiceConsumer>& value) override {
        log->push_back(name_ + ": ContractInfoServiceConsumer");
        contractConsumer = value;
    }
    void RequestContractDetails(const std::shared_ptr<korvanesp::IContracts>& pContracts) override {
        log->push_back(name_ + ": RequestContractDetails");
        pending = pContracts;
        if (answerAtOnce) complete();
    }
    void StoreContractDetails(const std::shared_ptr<korvanesp::IContract>&) override {
        log->push_back(name_ + ": StoreContractDetails");
    }
    bool Supports(int32_t) override { return false; }

    // Fills the pending list and reports the end of the look-up.
    void complete() {
        auto list = pending;
        pending.reset();
        const auto asked = list->ContractSpecifier();
        for (const auto& local : localSymbols) {
            auto contract = consumer()->NewContract();
            auto spec = consumer()->NewContractSpecifier();
            spec->LocalSymbol(local);
            if (asked) {
                spec->Symbol(asked->Symbol());
                spec->SecType(asked->SecType());
            }
            contract->Specifier(spec);
            contract->MinimumTick(0.25);
            list->AddContract(contract);
        }
        contractConsumer->LoadComplete(completeAs.value_or(handle), list);
    }
    void sendEvent(int32_t code, const std::string& message, const std::shared_ptr<korvanesp::IContracts>& list,
                   std::optional<int32_t> asHandle = {}) {
        contractConsumer->NotifyEvent(code, message, list, asHandle.value_or(handle));
    }

    std::vector<std::string> localSymbols;
    bool answerAtOnce = true;
    std::optional<int32_t> completeAs;
    std::shared_ptr<korvanesp::IContracts> pending;
    std::shared_ptr<korvanesp::IContractInfoServiceConsumer> contractConsumer;
};

} // namespace testsupport
