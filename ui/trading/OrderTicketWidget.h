// The order ticket on Qt Widgets over an OrderTicket, either its own (reached through control()) or one
// that its owner keeps alive longer than the widget: the scheme list, the tabs, the frames and the three
// pages of fields, each widget bound to its field model. The number fields take only what a number is
// written with, every text field only a short text; leaving a quantity or price that the ticket refuses
// keeps the focus there. The ticker frame's quote boxes take the ticker's quotes at most once a frame (17 ms,
// under 60 a second), however fast they come; the last quote always shows. User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/trading/OrderTicket.h"

#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QFrame;
class QGroupBox;
class QTabBar;

namespace korvaneui {

class OrderTicketWidget : public QWidget {
public:
    // A little over a 60 Hz frame, so that no second holds more than 60 updates of the quote boxes.
    static constexpr int FrameMilliseconds = 17;
    static_assert(FrameMilliseconds * 60 >= 1000, "at most 60 updates of the quotes a second");

    explicit OrderTicketWidget(QWidget* parent = nullptr);
    OrderTicketWidget(OrderTicket& control, QWidget* parent);

    OrderTicket& control() { return *control_; }
    QSize sizeHint() const override;

private:
    void build();
    void fitted();

    std::unique_ptr<OrderTicket> own_;
    OrderTicket* control_;
    std::vector<std::pair<QGroupBox*, TextFieldModel*>> frames_;
    QFrame* pane_ = nullptr;
    QTabBar* tabs_ = nullptr;
    uicommon::FrameDisplays quotes_; // before the bindings, so that it outlives their handlers
    Bindings bindings_;
};

} // namespace korvaneui
