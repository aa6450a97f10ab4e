// The executions summary: one line for every fill that a monitored workspace gains, keyed by its execution
// id, so that a fill reported again rewrites its line and never makes a second one. Sorted at first on the
// time column's text, latest first; a click on a column header sorts on that column's text. Read-only; it
// raises no events and no errors.
//
// A model without Qt: it writes into its ListViewModel, which ExecutionsSummaryWidget shows. User-interface
// thread only.
#pragma once
#include "ui/common/ListViewModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {
class Execution;
class WorkSpace;
} // namespace korvane

namespace korvaneui {

class ExecutionsSummary {
public:
    enum Column : int32_t { ColExecId = 1, ColOrderId, ColAction, ColQuantity, ColSymbol, ColPrice, ColTime };
    // The default size of the control, in twips.
    static constexpr int32_t DefaultWidth = 5535;
    static constexpr int32_t DefaultHeight = 3810;

    ExecutionsSummary();
    ~ExecutionsSummary();
    ExecutionsSummary(const ExecutionsSummary&) = delete;
    ExecutionsSummary& operator=(const ExecutionsSummary&) = delete;

    uicommon::ListViewModel ExecutionsList;

    // Removes every line; monitoring goes on.
    void clear();
    // Stops listening to every monitored workspace, last first; the lines stay. The first error ends it
    // silently; nothing reaches the control afterwards.
    void finish();
    // Lists the fills the workspace gains from now on (those already there are not listed).
    void monitorWorkspace(const std::shared_ptr<korvane::WorkSpace>& pWorkspace);

    // The control's size changed: the list takes all of it and its columns their shares of its width (twips).
    void Resize(int32_t width, int32_t height);

private:
    class Listener;
    void executionAdded(const korvane::Execution& execution);

    std::shared_ptr<Listener> listener_;
    std::vector<std::shared_ptr<korvane::WorkSpace>> workspaces_;
};

} // namespace korvaneui
