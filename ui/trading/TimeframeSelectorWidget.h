// The timeframe selector on Qt Widgets: one list over a TimeframeSelector, which the widget owns and a
// host reaches through control(); "Custom" shows the "Specify a timeframe" dialog modally. The widget's
// height is the list's. User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/common/Namespace.h"
#include "ui/trading/TimeframeSelector.h"

#include <QWidget>

#include <memory>

namespace uicommon {
class QtModalRunner;
} // namespace uicommon

namespace korvaneui {

class TimeframeSelectorWidget : public QWidget {
public:
    explicit TimeframeSelectorWidget(QWidget* parent = nullptr);
    ~TimeframeSelectorWidget() override;

    TimeframeSelector& control() { return control_; }
    QSize sizeHint() const override;
    // The runner that shows the dialog, for a test that drives the real window.
    QtModalRunner& runner() { return *runner_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitted();

    TimeframeSelector control_;
    std::shared_ptr<QtModalRunner> runner_;
    Bindings bindings_;
};

} // namespace korvaneui
