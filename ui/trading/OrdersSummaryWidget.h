// The orders summary on Qt Widgets: a grid view filling the widget over the OrdersSummary that the widget
// owns and a host reaches through control(), and the in-cell editor above it. Cell changes are repainted at
// most once a frame (17 ms), however fast the profits move. Escape and Enter in the editor go to the control
// and nowhere else. User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/common/GridWidget.h"
#include "ui/common/Namespace.h"
#include "ui/trading/OrdersSummary.h"

#include <QLineEdit>
#include <QWidget>

#include <memory>

namespace korvaneui {

class OrdersSummaryWidget : public QWidget {
public:
    // A little over a 60 Hz frame, so that no second holds more than 60 repaints.
    static constexpr int FrameMilliseconds = 17;

    explicit OrdersSummaryWidget(QWidget* parent = nullptr);
    ~OrdersSummaryWidget() override;
    OrdersSummaryWidget(const OrdersSummaryWidget&) = delete;
    OrdersSummaryWidget& operator=(const OrdersSummaryWidget&) = delete;

    OrdersSummary& control() { return *control_; }
    uicommon::GridWidget& grid() { return *grid_; }
    QLineEdit& editor() { return *editor_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeEditorOverCell();
    void reportScroll();

    std::unique_ptr<OrdersSummary> control_;
    uicommon::GridWidget* grid_;
    QLineEdit* editor_;
    uicommon::Bindings bindings_;
};

} // namespace korvaneui
