// The executions of a ticker (or of its dummy position manager, or of a workspace), keyed by execution id.
// Executions are only ever added.
#pragma once
#include "api/orders/ChangeNotifyingCollection.h"
#include "api/orders/Execution.h"
#include "platform/Passkey.h"

namespace korvane {

// The store reads an execution's id through the execution, which keeps the id it was added under
// (KeyedItems.h).
class Executions
    : public ChangeNotifyingCollection<Execution, Executions, ExecutionId, KeptKeys<Execution, ExecutionId>> {
public:
    explicit Executions(platform::Passkey<Executions>) {}

    // By execution id only.
    std::shared_ptr<Execution> item(const std::string& key) const { return itemByKey(key); }

    // library-only: the execution of that id, or none.
    std::shared_ptr<Execution> find(platform::LibraryKey, const std::string& key) const { return findByKey(key); }
    // library-only: raises 457 for an execution id already present.
    void add(platform::LibraryKey library, const std::shared_ptr<Execution>& execution) {
        addItem(execution, execution->storeId(library));
    }

private:
    static platform::Passkey<Executions> key() { return {}; }
    friend std::shared_ptr<Executions> createExecutions();
};

inline std::shared_ptr<Executions> createExecutions() {
    return std::make_shared<Executions>(Executions::key());
}

} // namespace korvane
