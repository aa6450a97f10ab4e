// The ticker grid on Qt Widgets: a grid view filling the widget over the TickerGrid that the widget owns
// and a host reaches through control(). Cell changes are repainted at most once a frame (17 ms, under 60 a second),
// however fast the ticks come. User-interface thread only.
#pragma once
#include "ui/common/GridWidget.h"
#include "ui/common/Namespace.h"
#include "ui/trading/TickerGrid.h"

#include <QWidget>

#include <memory>

namespace korvaneui {

class TickerGridWidget : public QWidget {
public:
    // A little over a 60 Hz frame, so that no second holds more than 60 repaints.
    static constexpr int FrameMilliseconds = 17;

    explicit TickerGridWidget(QWidget* parent = nullptr);
    ~TickerGridWidget() override;

    TickerGrid& control() { return *control_; }
    uicommon::GridWidget& grid() { return *grid_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<TickerGrid> control_;
    uicommon::GridWidget* grid_;
    platform::Connection layoutChanged_;
};

} // namespace korvaneui
