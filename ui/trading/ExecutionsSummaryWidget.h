// The executions summary on Qt Widgets: its list filling the widget, over the ExecutionsSummary that the
// widget owns and a host reaches through control(). User-interface thread only.
#pragma once
#include "ui/common/ListViewWidget.h"
#include "ui/common/Namespace.h"
#include "ui/trading/ExecutionsSummary.h"

#include <QWidget>

#include <memory>

namespace korvaneui {

class ExecutionsSummaryWidget : public QWidget {
public:
    explicit ExecutionsSummaryWidget(QWidget* parent = nullptr);
    ~ExecutionsSummaryWidget() override;
    ExecutionsSummaryWidget(const ExecutionsSummaryWidget&) = delete;
    ExecutionsSummaryWidget& operator=(const ExecutionsSummaryWidget&) = delete;

    ExecutionsSummary& control() { return *control_; }
    uicommon::ListViewWidget& list() { return *list_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<ExecutionsSummary> control_;
    uicommon::ListViewWidget* list_;
};

} // namespace korvaneui
