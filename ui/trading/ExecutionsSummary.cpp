/*
 * Lists the executions of one or more workspaces, one line per execution id. monitorWorkspace
 * registers a single shared listener with each workspace's executions, and the listener passes
 * added items to executionAdded, which fills in the line. finish unregisters it everywhere and
 * puts a fresh listener in its place, so monitoring can begin again.
 */
#include "ui/trading/ExecutionsSummary.h"

#include "api/orders/Execution.h"
#include "api/orders/Executions.h"
#include "api/workspace/WorkSpace.h"
#include "platform/DecimalText.h"
#include "platform/Error.h"
#include "platform/ErrorNumbers.h"
#include "platform/ScopeGuard.h"
#include "ui/common/ErrorSink.h"
#include "ui/trading/LocaleDates.h"
#include "velmora/CollectionChangeListener.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <string>

namespace korvaneui {

namespace {

struct ColumnSpec {
    const char* header;
    int32_t percent;
};
// Entry 0 describes list column 1, hence the c + 1 in Resize. The percentages add up to 92, which
// leaves 8 per cent of the width free.
constexpr ColumnSpec kColumns[] = {{"Exec id", 25}, {"ID", 10},    {"Action", 8}, {"Quant", 8},
                                   {"Symb", 8},     {"Price", 10}, {"Time", 23}};

// Up to 15 significant digits without trailing zeros, with the user's decimal separator.
std::string priceText(double price) {
    char text[platform::maxGeneralText];
    std::string s(text, platform::writeGeneral(text, price));
    // The separator is handled as a string because it may take more than one byte in UTF-8. With a
    // comma as separator 1.25 becomes 1,25, while 12 has no point and stays as it is.
    const QString point = QLocale().decimalPoint();
    if (point != QStringLiteral(".")) {
        const std::string p = point.toStdString();
        if (const auto at = s.find('.'); at != std::string::npos) s.replace(at, 1, p);
    }
    return s;
}

} // namespace

// Holds a plain pointer to the control, so detach must run before the control goes; a collection
// that still has the listener then reaches nothing.
class ExecutionsSummary::Listener final : public velmora::CollectionChangeListener {
public:
    explicit Listener(ExecutionsSummary& control) : control_(&control) {}
    void detach() { control_ = nullptr; }
    void Change(const velmora::CollectionChangeEvent& ev) override {
        uicommon::guarded("KorvaneUI.ExecutionsSummary::Change", [&] {
            // Only additions count, so a line stays when its execution leaves the collection. An
            // added item of another type fails the cast and is skipped.
            if (!control_ || ev.changeType != velmora::CollectionItemAdded) return;
            if (const auto execution = std::dynamic_pointer_cast<korvane::Execution>(ev.affectedItem))
                control_->executionAdded(*execution);
        });
    }

private:
    ExecutionsSummary* control_;
};

ExecutionsSummary::ExecutionsSummary() : listener_(std::make_shared<Listener>(*this)) {
    for (const ColumnSpec& c : kColumns)
        ExecutionsList.AddColumn(c.header);
    ExecutionsList.ToolTipText("Filled orders");
    ExecutionsList.Sort(ColTime, uicommon::ListViewModel::SortDescending);
    Resize(DefaultWidth, DefaultHeight);
}

ExecutionsSummary::~ExecutionsSummary() {
    listener_->detach();
}

void ExecutionsSummary::Resize(int32_t width, int32_t height) {
    ExecutionsList.Move(0, 0, width, height);
    for (int32_t c = 0; c < static_cast<int32_t>(std::size(kColumns)); ++c) {
        const float share = static_cast<float>(width) * static_cast<float>(kColumns[c].percent) / 100.0F;
        ExecutionsList.ColumnWidth(c + 1, static_cast<int32_t>(std::lrint(share)));
    }
}

void ExecutionsSummary::monitorWorkspace(const std::shared_ptr<korvane::WorkSpace>& pWorkspace) {
    if (!pWorkspace || !pWorkspace->Executions())
        platform::raiseRuntimeError(platform::vberr::ObjectNotSet, "KorvaneUI.ExecutionsSummary::monitorWorkspace");
    pWorkspace->Executions()->addCollectionChangeListener(listener_);
    // Recorded only once the registration has succeeded, so finish does not try to remove a
    // listener that was never added.
    workspaces_.push_back(pWorkspace);
}

void ExecutionsSummary::finish() {
    // Runs on every way out, errors included. A detached listener ignores all events for good, so
    // without the new one a later monitorWorkspace would show nothing.
    const auto detach = platform::ScopeGuard([this] {
        // Whatever an error left registered can reach the control no more.
        listener_->detach();
        listener_ = std::make_shared<Listener>(*this);
        workspaces_.clear();
    });
    try {
        // Needs the same listener that was registered, which is why the replacement waits until
        // this loop has ended.
        while (!workspaces_.empty()) {
            workspaces_.back()->Executions()->removeCollectionChangeListener(listener_);
            workspaces_.pop_back();
        }
    } catch (...) { // NOLINT(bugprone-empty-catch): finish ends silently at its first error
    }
}

void ExecutionsSummary::clear() {
    ExecutionsList.Clear();
}

void ExecutionsSummary::executionAdded(const korvane::Execution& execution) {
    const std::string id = execution.execId();
    // The execution id is the line's key: a repeated id overwrites the texts of its line instead
    // of adding a second one.
    if (ExecutionsList.FindLine(id) < 0) ExecutionsList.AddLine(id, id);
    ExecutionsList.Text(id, ColAction, execution.action() == korvanesp::ActionBuy ? "BUY" : "SELL");
    ExecutionsList.Text(id, ColOrderId, execution.orderBrokerId());
    ExecutionsList.Text(id, ColPrice, priceText(execution.price()));
    ExecutionsList.Text(id, ColQuantity, std::to_string(execution.quantity()));
    const auto spec = execution.ContractSpecifier();
    ExecutionsList.Text(id, ColSymbol, spec ? spec->LocalSymbol() : std::string());
    ExecutionsList.Text(id, ColTime, generalDateText(execution.time()).toStdString());
}

} // namespace korvaneui
