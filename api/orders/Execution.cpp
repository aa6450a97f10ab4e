#include "api/orders/Execution.h"

#include "api/common/LibraryObject.h"
#include "api/contracts/ContractSpecifier.h"

namespace korvane {

void Execution::ContractSpecifier(const std::shared_ptr<korvanesp::IContractSpecifier>& value) {
    libraryObjectOrNone<korvane::ContractSpecifier>(value, "Korvane25.Execution::IExecution_ContractSpecifier");
    contractSpecifier_ = value;
}

void Execution::fillingExchange(const std::string& value) {
    // A session's executions name a handful of exchanges, mostly one after another the same.
    thread_local RepeatedText exchanges;
    fillingExchange_ = exchanges(value);
}

std::shared_ptr<Execution> createExecution() {
    return std::make_shared<Execution>(Execution::key());
}

} // namespace korvane
