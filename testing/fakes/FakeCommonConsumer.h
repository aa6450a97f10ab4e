// The registry's side of a provider, for provider tests: records fatal errors, provider errors, log lines
// and role registrations; makes the trading library's own contracts and specifiers (so a test that uses
// it links korvane). Headers only.
#pragma once
#include "api/contracts/Contract.h"
#include "api/contracts/ContractInternal.h"
#include "api/contracts/ContractSpecifier.h"
#include "api/contracts/ContractSpecifierInternal.h"
#include "platform/Format.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "spinterfaces/ICommonServiceConsumer.h"
#include "spinterfaces/IContract.h"
#include "spinterfaces/IContractSpecifier.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct FatalError {
    int32_t number = 0;
    std::string source;
    std::string description;
    int32_t handle = 0;
};

struct ProviderError {
    int32_t number = 0;
    std::string message;
    int32_t handle = 0;
};

// Each notification is appended to its own list, so the order is kept within a list but not
// between a fatal error and a provider error.
class FakeCommonConsumer : public korvanesp::ICommonServiceConsumer {
public:
    void FatalServiceProviderError(int32_t errorCode, const std::string& source, const std::string& errorMessage,
                                   int32_t spHandle) override {
        fatalErrors.push_back({errorCode, source, errorMessage, spHandle});
        // The error is recorded first, so a callback that looks at fatalErrors already finds it
        // there. An unset callback is skipped.
        if (onFatal) onFatal();
    }
    std::shared_ptr<korvanesp::IContract> NewContract() override {
        // The library's factory returns its own type, so the interface is reached by a dynamic
        // cast that shares ownership; the result would be null if the object did not implement it.
        return std::dynamic_pointer_cast<korvanesp::IContract>(korvane::createContract());
    }
    // There is no list behind this fake, so a provider under test that asks for one gets null.
    // NewExecution does the same.
    std::shared_ptr<korvanesp::IContracts> NewContracts() override { return nullptr; }
    std::shared_ptr<korvanesp::IContractSpecifier> NewContractSpecifier() override {
        return std::dynamic_pointer_cast<korvanesp::IContractSpecifier>(korvane::createContractSpecifier());
    }
    std::shared_ptr<korvanesp::IExecution> NewExecution() override { return nullptr; }
    void NotifyListeners(const platform::Variant& value, int32_t valueType,
                         const std::shared_ptr<platform::Object>&) override {
        // The value type comes first and the third argument is dropped: type 3 with the text
        // "connected" is kept as "3 connected".
        logs.push_back(std::to_string(valueType) + " " + platform::CStr(value));
    }
    // The handle is the first of the pair and the role the second.
    void RegisterServiceProvider(int32_t handle, int32_t spType) override { registered.push_back({handle, spType}); }
    void ServiceProviderError(int32_t errorCode, const std::string& errorMessage, int32_t spHandle) override {
        providerErrors.push_back({errorCode, errorMessage, spHandle});
    }

    std::vector<FatalError> fatalErrors;
    std::vector<ProviderError> providerErrors;
    std::vector<std::string> logs;
    std::vector<std::pair<int32_t, int32_t>> registered;
    std::function<void()> onFatal;
};

} // namespace testsupport
