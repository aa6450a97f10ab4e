// The timeframe specifier on Qt Widgets: the "Length" field (digits only, within a 32-bit integer) and
// the "Units" list over a TimeframeSpecifier, either its own (reached through control()) or one that a
// dialog owns and outlives the widget. User-interface thread only.
#pragma once
#include "ui/common/FieldBinding.h"
#include "ui/trading/TimeframeSpecifier.h"

#include <QWidget>

#include <memory>

namespace korvaneui {

class TimeframeSpecifierWidget : public QWidget {
public:
    explicit TimeframeSpecifierWidget(QWidget* parent = nullptr);
    TimeframeSpecifierWidget(TimeframeSpecifier& control, QWidget* parent);

    TimeframeSpecifier& control() { return *control_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void fitted();

    std::unique_ptr<TimeframeSpecifier> own_;
    TimeframeSpecifier* control_;
    Bindings bindings_;
};

} // namespace korvaneui
