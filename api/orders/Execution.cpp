#include "api/orders/Execution.h"

#include "api/common/LibraryObject.h"
#include "api/contracts/ContractSpecifier.h"

namespace korvane {

void Execution::ContractSpecifier(const std::shared_ptr<korvanesp::IContractSpecifier>& value) {
    libraryObjectOrNone<korvane::ContractSpecifier>(value, "Korvane25.Execution::IExecution_ContractSpecifier");
    contractSpecifier_ = value;
}

std::shared_ptr<Execution> createExecution() {
    return std::make_shared<Execution>(Execution::key());
}

} // namespace korvane
