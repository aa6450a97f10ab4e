#include "api/orders/Execution.h"

#include "api/common/LibraryObject.h"
#include "api/contracts/ContractSpecifier.h"

namespace korvane {

void Execution::ContractSpecifier(const std::shared_ptr<korvanesp::IContractSpecifier>& value) {
    libraryObjectOrNone<korvane::ContractSpecifier>(value, "Korvane25.Execution::IExecution_ContractSpecifier");
    contractSpecifier_ = value;
}

void Execution::fillingExchange(const std::string& value) {
    // A session's executions name a handful of exchanges, mostly one after another the same: the text
    // is shared with the last one given on this thread, so that each execution keeps a pointer, not a
    // string.
    thread_local SharedText last;
    if (last.str() != value) last = SharedText(value);
    fillingExchange_ = last;
}

std::shared_ptr<Execution> createExecution() {
    return std::make_shared<Execution>(Execution::key());
}

} // namespace korvane
