// The chart demonstrator's window on Qt Widgets: the chart widget above a panel of the settings' boxes and
// the Load and Clear buttons, each bound field by field to the window's logic (ChartForm), which it owns.
// Refusals are shown in a message box as plain text. The panel lays itself out for the window's font; the
// window places the chart and the panel as the logic says on every resize. User-interface thread only.
#pragma once
#include "programs/plotshow/ChartForm.h"
#include "ui/common/FieldBinding.h"
#include "vistrel/qt/Chart.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCloseEvent;
class QResizeEvent;
class QShowEvent;

namespace plotshow {

class ChartFormWidget : public QWidget {
public:
    // message: where refusals go; none shows a message box.
    explicit ChartFormWidget(ChartForm::MessageSink message = {}, RandomSource random = systemRandomSource(),
                             Clock clock = loopClock(), QWidget* parent = nullptr);
    ~ChartFormWidget() override;

    ChartForm& form() { return *form_; }
    vistrel::Chart& chart() { return *chart_; }
    QWidget& panel() { return *panel_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void place();
    void showMessage(const std::string& text);

    ChartForm::MessageSink message_;
    vistrel::Chart* chart_ = nullptr;
    QWidget* panel_ = nullptr;
    std::unique_ptr<ChartForm> form_;
    uicommon::Bindings bindings_;
    platform::Connection closeNow_;
};

} // namespace plotshow
