#include "api/orders/Execution.h"

#include "platform/Error.h"

namespace korvane {

void Execution::ContractSpecifier(const std::shared_ptr<korvanesp::IContractSpecifier>& value) {
    // TODO(contracts): accept only the library's own ContractSpecifier once it exists.
    contractSpecifier_ = value;
}

std::shared_ptr<Execution> createExecution() { return std::make_shared<Execution>(Execution::key()); }

} // namespace korvane
