#include "api/orders/Execution.h"

#include "api/common/LibraryObject.h"
#include "api/contracts/ContractSpecifier.h"

namespace korvane {

void Execution::ContractSpecifier(const std::shared_ptr<korvanesp::IContractSpecifier>& value) {
    libraryObjectOrNone<korvane::ContractSpecifier>(value, "Korvane25.Execution::IExecution_ContractSpecifier");
    venue(Venue{value, venue_->exchange});
}

void Execution::fillingExchange(const std::string& value) {
    // A session's executions name a handful of exchanges, mostly one after another the same.
    thread_local RepeatedText exchanges;
    venue(Venue{venue_->specifier, exchanges(value)});
}

void Execution::venue(Venue value) {
    thread_local SharedValue<Venue> last;
    venue_.assign(std::move(value), &last);
    last = venue_;
}

void Execution::execId(const std::string& value) {
    // A collection reads the key it holds the execution under through the execution: the id it was added
    // under is kept for it when the execution is given another.
    if (heldByStore_ && (!rare_ || rare_->collectionId.empty()) &&
        execId_.withText([&](std::string_view id) { return value != id; })) {
        if (!rare_) rare_ = std::make_unique<Rare>();
        rare_->collectionId = execId_;
    }
    execId_.assign(value);
}

void Execution::accountIdentifier(const std::string& value) {
    if (!rare_) {
        if (value.empty()) return;
        rare_ = std::make_unique<Rare>();
    }
    rare_->accountIdentifier = value;
}

void Execution::action(korvanesp::OrderActions value) {
    if (value > WideAction && value <= INT8_MAX) {
        action_ = static_cast<int8_t>(value);
        return;
    }
    if (!rare_) rare_ = std::make_unique<Rare>();
    rare_->wideAction = value;
    action_ = WideAction;
}

std::shared_ptr<Execution> createExecution() {
    return std::make_shared<Execution>(Execution::key());
}

} // namespace korvane
